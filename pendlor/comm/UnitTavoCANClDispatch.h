#pragma once

// The CAN-TAVO receiver's dispatcher and device query: the frames of the receive ring are
// filtered into an open collection (answering device responses at once with ini requests) or,
// outside one, handed to the function areas on CAN as signal values, counts and door states.
// The device query builds the device list from the collected answers, and the check of the
// list builds the function areas' cycle tables. Plain code without Qt: the receive ring, the
// pauses, the beep and the log are reached through a host.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pendlor/comm/UnitTavoCANClReceiver.h"

namespace pendlor::comm {

class ICanTavoDispatchHost {
public:
  virtual ~ICanTavoDispatchHost() = default;
  // The next frame of the receive ring; false when it is empty.
  virtual bool TakeReceivedFrame(TCanTavoFrame& frame) = 0;
  virtual uint8_t ReceiveRingStatus() = 0; // fill level in percent
  virtual void ClearReceiveRing() = 0;
  virtual bool QueueFrame(const TCanTavoFrame& frame) = 0;
  // Runs the event loop while it waits.
  virtual void Pause(uint32_t ms) = 0;
  virtual bool StopRequested() = 0; // the CAN interface is closing
  virtual void Beep() = 0;
  virtual void AddLogLine(std::u16string_view line) = 0;
};

inline constexpr uint32_t CanMsgTypeSign8Bit = 9;
inline constexpr uint32_t CanMsgTypeSign16Bit = 10;
inline constexpr uint32_t CanMsgTypeSign16BitTemp = 11;
inline constexpr uint32_t CanMsgTypeSignRequest = 74;
inline constexpr uint32_t CanMsgTypeCountResult = 127;
// A count result's layout ends with the alighting count in data byte 5.
inline constexpr uint8_t CanCountFrameMinLen = 6;
inline constexpr uint32_t CanIniRequestPauseMs = 20;
inline constexpr uint32_t CanMuzzlePauseMs = 100;
inline constexpr uint8_t CanRingRequestLimit = 66;
// Elements of one function area that the device list takes; more are cut.
inline constexpr int CanFAElemLimit = 256;

// Each part only while it and every part before it are not negative; "undefined" for a
// negative medium.
std::u16string BuildCanDevKey(int32_t medium, int32_t devAddr, int32_t byte, int32_t senAddr);
// 64 → 0, 'R' → 1, 'A' → 2, 'C' → 3, 'B' → 4; −1 for any other type.
int CollectedFrameRank(uint32_t msgType);
uint8_t BcdByteToByte(uint8_t b);

// The program-wide marks of the signal-cycle requests.
extern bool SignCyclesRequestSent;
extern bool SignCyclesRequestPending;

class TCanTavoDispatcher {
public:
  TCanTavoDispatcher(TCanTavoReceiver& receiver, ICanTavoDispatchHost& host) : fRec(receiver), fHost(host) {}

  void DispatchCanFrames();
  void ProcessRunModeFrame(const TCanTavoFrame& frame);
  void Process16BitSignalFrame(TTavoFACan& fa, const TCanTavoFrame& frame);
  void Process8BitSignalFrame(TTavoFACan& fa, const TCanTavoFrame& frame);
  void ProcessCountFrame(TTavoFACan& fa, const TCanTavoFrame& frame);
  void ProcessCountMessage(uint8_t faNo, uint8_t boarding, uint8_t alighting);
  void ProcessDoorMsgForFA(TTavoFACan& fa, const TTavoMsgDataSet& msg);
  void ProcessDoorMessage(uint8_t faAddr, uint8_t left, uint8_t right);

  void EventuallyRequestSignCyclesFromTavoCanSen(const TCanTavoFrame& frame, TTavoSenCan* sensor);
  bool SignCyclesRequestToSenSended(uint32_t addr);
  bool SignCyclesRequestToSensSended();
  static void ResetSignCycleRequestMarks();

  // ---- The device query ----
  void CanTavoDeviceQuery(uint16_t& deviceCount, bool& error, std::u16string& errorMsg);
  void CheckCanTavoDeviceList(bool& error, std::u16string& errorMsg);
  void ClearCanTavoDevList();
  // The device class of a 64, 'B' or first 'C' frame, 0 for others; registering also makes
  // the device object and its row.
  uint8_t AddCanDevFromFrame(const TCanTavoFrame& frame, bool dispatchOnly, std::u16string& text, bool& error);
  void InitCanDevFromFrame(const TCanTavoFrame& frame);
  void SortCollectedCanFrames();
  void ProcessNextCollectedDevFrame(bool& error, std::u16string& text);
  void LinkVirtualToPhysSensors();
  void CopyB47SenNosToPhysSensors();
  void TakeSenNamesFromB47Config();
  void TakeSenTypesFromB47Config();
  void SetCanDevDescriptions();
  void FillDevNoColumn();
  uint8_t GetHighestCanFANo() const;
  TTavoFACan* CreateFAForLooseSensors(int n);
  // Frees the device objects of the list and clears it (for a query that fails).
  void FreeCanTavoDevObjects();
  // The row whose key is that text, −1 for none.
  int FindDevRow(const std::u16string& key) const;

private:
  struct TSignalFrame {
    TTavoSenCan* Sen = nullptr;
    int J = 0;
    uint8_t Len = 0;
    TCANData Data{};
    int B = 0;
    uint8_t CycleNo = 0;
    int First = 0;
  };
  // The frame's sensor in the FA, its frame and cycle numbers and first element.
  bool ReadSignalFrame(TTavoFACan& fa, const TCanTavoFrame& frame, TSignalFrame& f) const;
  bool SignCyclesRequestSended(uint32_t recClass, uint32_t addr);
  // Each virtual sensor with the first bus sensor of its address.
  void ForEachVirtualAndPhysSensor(const std::function<void(TTavoSenCan& virt, TTavoSenCan& phys)>& fn);
  // One sensor found in the FA's physical-sensor table, or null.
  TTavoSenCan* FindFrameSensor(TTavoFACan& fa, const TCanTavoFrame& frame, int& j) const;
  void ReportStatusElem(TTavoFACan& fa, int j, bool hasTemp, uint8_t temp, int32_t value);
  std::u16string KeyOfFrame(const TCanTavoFrame& frame, bool withByte) const;
  template <class T> T* DevAt(int row) const;

  TCanTavoReceiver& fRec;
  ICanTavoDispatchHost& fHost;
  // The query's registering met a second analyzer.
  bool fSecondAnalyzer = false;
};

// The program's dispatcher on the CAN interface for the program's receiver; null without one.
TCanTavoDispatcher* CanTavoDispatcher();

} // namespace pendlor::comm
