#pragma once

// The program's CAN-TAVO client: the requests it sends to analyzers and sensors, the collection
// of their answers in a frame list that the dispatcher fills, UTP messages tunnelled over
// CAN-TAVO to a B47 analyzer, and the reading of a sensor's EEPROM. Plain code without Qt: the
// adapter, the collection timer and the message loop are reached through a host that the
// interface unit provides.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pendlor/comm/UnitTavoCAN.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"
#include "pendlor/comm/UnitTavoProt.h"

namespace pendlor::comm {

using TCTMsgTypeSet = std::bitset<256>;
using TCTRecClassSet = std::bitset<256>;

TCTMsgTypeSet MakeCTSet(std::initializer_list<uint8_t> members);

// Message types of the requests and answers.
inline constexpr uint32_t CanMsgTypeDevRequest = 0;
inline constexpr uint32_t CanMsgTypeAnaIniRequest = 1;
inline constexpr uint32_t CanMsgTypeSenIniRequest = 2;
inline constexpr uint32_t CanMsgTypeMuzzle = 17;
inline constexpr uint32_t CanMsgTypeDevResponse = 64;
inline constexpr uint32_t CanMsgTypeSenEEPRead = 100;
inline constexpr uint32_t CanMsgTypeSenEEPData = 101;
inline constexpr uint32_t CanMsgTypeSenEEPSelect = 104;
inline constexpr uint32_t CanMsgTypeSenEEPSelectAck = 105;
inline constexpr uint32_t CanMsgTypeUTPoverCTRequest = 112;
inline constexpr uint32_t CanMsgTypeUTPoverCTAnswer = 113;

inline constexpr uint32_t CanNoDispatcherErrorNo = 66080;
inline constexpr uint32_t CanB47MemAddrLimit = 0xFFFFF;
inline constexpr uint8_t CanB47MemBlockMax = 98;
inline constexpr uint32_t CanTavoPauseMs = 10;

// The adapter, the collection timer and the message loop as the receiver uses them.
class ICanTavoReceiverHost {
public:
  virtual ~ICanTavoReceiverHost() = default;
  virtual bool QueueFrame(const TCanTavoFrame& frame) = 0;
  virtual bool InterfaceActive() = 0;
  // Sets the interface up with the dispatcher; true when it is active afterwards.
  virtual bool SetupInterface(std::function<void()> dispatcher) = 0;
  virtual bool DispatcherAssigned() = 0;
  // The collection timer: one interval, then it switches itself off through TimerElapsed.
  virtual void SetTimer(bool on, uint32_t intervalMs) = 0;
  virtual void ProcessMessages() = 0;
  virtual void Delay(uint32_t ms) = 0;
};

// The device list: rows of ten texts with the device object in the slot of column 0, and
// always one empty row after the last device.
class TCanTavoDevList {
public:
  static constexpr int ColCount = 10;
  TCanTavoDevList() { Clear(); }
  void Clear();
  int RowCount() const { return static_cast<int>(fRows.size()); }
  // Fills the last row and adds an empty one; the row's number.
  int AddRow(analyzer::TTavoDevice* object, const std::array<std::u16string, ColCount>& cells);
  analyzer::TTavoDevice* Object(int row) const;
  void SetObject(int row, analyzer::TTavoDevice* object);
  std::u16string Cell(int col, int row) const;
  void SetCell(int col, int row, const std::u16string& text);

private:
  struct TRow {
    analyzer::TTavoDevice* Object = nullptr;
    std::array<std::u16string, ColCount> Cells;
  };
  std::vector<TRow> fRows;
};

// The callbacks that the query dialog assigns.
using TQueryListenModeFunc = std::function<bool(uint32_t faListIdx)>;
using TProcessCanTavoSignalsProc = std::function<void(TTavoFACan* fa, uint8_t senCycleNo, int32_t elemNo, int32_t value)>;
using TUpdateFAGraphForTavoFACan = std::function<void(uint32_t faListIdx)>;
using TRequestSignCyclesProc = std::function<void(const TCanTavoFrame& frame)>;
using TStopSignCycleRequestProc = std::function<void()>;

class TCanTavoReceiver : public ICanTavoInstModeLink {
public:
  TCanTavoReceiver(ICanTavoReceiverHost* host, uint32_t receiveTimerMs);
  ~TCanTavoReceiver() override;
  TCanTavoReceiver(const TCanTavoReceiver&) = delete;
  TCanTavoReceiver& operator=(const TCanTavoReceiver&) = delete;

  void StartCanTavoReceiver(uint8_t commuMediaNo) { fCommuMediaNo = commuMediaNo; }
  void AssignMethods(TQueryListenModeFunc queryListenMode, TProcessCanTavoSignalsProc processSignals,
                     TUpdateFAGraphForTavoFACan updateFAGraph, TRequestSignCyclesProc requestSignCycles,
                     TStopSignCycleRequestProc stopSignCycleRequest);
  void AssignData(uint32_t desOperationFlags, uint32_t desOperationFlagMask);

  const std::u16string& Port() const { return fPort; }
  uint8_t CommuMediaNo() const { return fCommuMediaNo; }

  // ---- Frame collection ----
  void LockCanFrameList() { fCanFrameListMutex.lock(); }
  void UnlockCanFrameList() { fCanFrameListMutex.unlock(); }
  void AddCollectedCanFrame(std::unique_ptr<TCanTavoFrame> frame);
  void DeleteCollectedCanFrame(int index);
  void ClearCollectedCanFrames();
  int CollectedCanFrameCount();
  // A copy of the collected frame, false for another index.
  bool CollectedCanFrame(int index, TCanTavoFrame& frame);
  void ResetCanFrameCounts(uint32_t expected);
  void StartCanFrameCollection(const TCTMsgTypeSet& types, const TCTRecClassSet& classes, uint32_t expected);
  bool StartUTPoverCTCollection(uint32_t expected);
  // The dispatcher's side of a collection: whether the frame passes both filters, and the
  // count of an accepted frame (all-received only with a known expected count).
  bool CollectionAccepts(const TCanTavoFrame& frame) const;
  void CountReceivedCanFrame();
  void AddExpectedCanFrames(uint32_t n);
  bool CollectingCanFrames() const { return fCollectingCanFrames; }
  void SetCollectingCanFrames(bool on) { fCollectingCanFrames = on; }
  uint32_t ExpectedCanFrameCnt() const { return fExpectedCanFrameCnt; }
  uint32_t ReceivedCanFrameCnt() const { return fReceivedCanFrameCnt; }
  bool AllExpectedCanFramesReceived() const { return fAllExpectedCanFramesReceived; }
  bool CanFrameDispatching() const { return fCanFrameDispatching; }
  void SetCanFrameDispatching(bool on) { fCanFrameDispatching = on; }

  void SetCanTavoMsgReceiveTimer(bool on);
  bool GetCanTavoMsgReceiveTimerFlag() const { return fTimerEnabled; }
  // The timer's handler: one interval passed.
  void CanTavoMsgReceiveTimerTimer() { SetCanTavoMsgReceiveTimer(false); }
  void WaitForCanFrames();

  // ---- Requests ----
  bool MuzzleCommandBroadcasted(bool enable);
  bool MuzzleCommandToAnasSended(bool enable);
  bool MuzzleCommandToSensSended(bool enable);
  bool SenIniDataRequestSended(uint32_t addr);
  bool AnaIniDataRequestSended();
  bool SenEEPAreaSelCmdSended(uint32_t addr, uint8_t code);
  bool SenEEPAreaReadCmdSended(uint32_t addr, const TCANData& eepAddrs);
  bool UTPoverCANTAVOMsgSended(const TTavoMsg& msg);
  bool CANRequestDeviceResponseSended(std::function<void()> dispatcher, int32_t& errorNo);
  bool B47DevInfoQuerySended(uint8_t ver);
  bool B47HeightClassesQuerySended();
  bool B47FlashESectValidFlagsQuerySended();
  bool B47SenPhysDataAndSenInfoQuerySended(uint8_t senNo);
  bool B47VersionQuerySended(uint8_t ver);
  bool B47OperationFlagQuerySended();
  bool B47OperationFlagSetCmdSended(uint32_t flags);
  bool B47MemoryQuerySended(uint32_t addr, uint8_t count);
  bool B47DoorQuerySended(uint8_t faAddr) override;
  bool SenEEPAreaReadCmdsSended(uint32_t addr);
  bool SenEEPROM_00_FF_QueriesSended(uint32_t addr);

  // ---- UTP over CT ----
  void ClearUTPoverCTMsg() {
    ClearTavoMsgDataSet(fTavoMsgDataSet);
    fUTPoverCTNextFrame = 0;
    fUTPoverCTTotal = 0;
  }
  bool AddUTPoverCTFrame(const TCanTavoFrame& frame, bool& complete);
  void ProcessNextUTPoverCTFrame(bool& error, std::u16string& text);
  bool WaitForUTPoverCTAnswers(bool& error, std::u16string& text);
  bool QueryAndSetB47OperationFlags(bool& error, std::u16string& text);
  bool QueryB47SensorData(bool& error, std::u16string& text);
  bool ReadB47MemoryBlock(uint32_t addr, uint8_t count, std::u16string& text, bool& error, uint8_t* target);
  bool ReadB47MemoryArea(uint32_t addr, uint32_t length, std::u16string& text, bool& error, uint32_t& chunk,
                         uint32_t& nextAddr, uint8_t* target);
  bool ReadB47ConfigOverCT(bool& error, std::u16string& text);
  void SetB47OperationFlags(uint32_t flags);
  const TTavoMsgDataSet& TavoMsgDataSet() const { return fTavoMsgDataSet; }

  // ---- Sensor EEPROM ----
  void StartSenEEPRead(uint32_t addr, std::array<uint8_t, 256>& target);
  bool AddSenEEPFrame(const TCanTavoFrame& frame, std::array<uint8_t, 256>& target, bool& complete);
  void ProcessNextSenEEPFrame(std::array<uint8_t, 256>& target, bool& complete, std::u16string& text, bool& error);
  void ReadEEPROMOfPhysSensors(bool& error, std::u16string& text);
  int32_t SenEEPAreaAddr() const { return fSenEEPAreaAddr; }
  bool SenEEPAreaSelAckReceived() const { return fSenEEPAreaSelAckReceived; }

  // ---- The device list ----
  TCanTavoDevList& CanTavoDevList() { return fCanTavoDevList; }
  uint16_t CanTavoDevCount() const { return fCanTavoDevCount; }
  void SetCanTavoDevCount(uint16_t count) { fCanTavoDevCount = count; }
  void ResetPhysTavoSenSearch() { fSearchSenRow = -1; }
  bool PhysTavoSenFoundInCanTavoDevList(TTavoSenCan*& sensor);
  TTavoSenCan* FindPhysTavoSenInCanTavoDevList(uint8_t b47SenNo) const;

  // ---- The last device query ----
  TTavoAnaCan* TavoAnaCan() const { return fTavoAnaCan; }
  void SetTavoAnaCan(TTavoAnaCan* ana) { fTavoAnaCan = ana; }
  uint32_t B47DevAddr() const { return fB47DevAddr; }
  void SetB47DevAddr(uint32_t addr) { fB47DevAddr = addr; }
  bool UTPoCTSupportedByAna() const { return fUTPoCTSupportedByAna; }
  void SetUTPoCTSupportedByAna(bool on) { fUTPoCTSupportedByAna = on; }
  bool UseListenMode() const override { return fUseListenMode; }
  void SetUseListenMode(bool on) { fUseListenMode = on; }
  bool SenDoorStateUpdByFAStatusMsg() const override { return fSenDoorStateUpdByFAStatusMsg; }
  void SetSenDoorStateUpdByFAStatusMsg(bool on) { fSenDoorStateUpdByFAStatusMsg = on; }
  uint32_t MemAddr() const { return fMemAddr; }
  uint8_t MemByteCnt() const { return fMemByteCnt; }
  const std::string& MemBytes() const { return fMemBytes; }

  const TQueryListenModeFunc& QueryListenModeFunc() const { return fQueryListenModeFunc; }
  const TProcessCanTavoSignalsProc& ProcessCanTavoSignalsProc() const { return fProcessCanTavoSignalsProc; }
  const TUpdateFAGraphForTavoFACan& UpdateFAGraphForTavoFACan() const { return fUpdateFAGraphForTavoFACan; }
  const TRequestSignCyclesProc& RequestSignCyclesProc() const { return fRequestSignCyclesProc; }
  const TStopSignCycleRequestProc& StopSignCycleRequestProc() const { return fStopSignCycleRequestProc; }

private:
  bool SendFrame(uint32_t msgType, uint32_t recClass, uint32_t devAddr, uint8_t dataLen, const TCANData& data);
  void StoreUTPoverCTMsg(bool& error, std::u16string& text);
  bool TakeFirstCollectedFrame(TCanTavoFrame& frame);

  ICanTavoReceiverHost* fHost;
  uint8_t fCommuMediaNo = 0;
  std::u16string fPort = u"CAN1";
  std::recursive_mutex fCanFrameListMutex;
  std::vector<std::unique_ptr<TCanTavoFrame>> fFrames;
  TCanTavoFrame fCanTavoFrameTransmit;
  TCTMsgTypeSet fCTMsgTypeSet;
  TCTRecClassSet fCTRecClassSet;
  uint16_t fCanTavoDevCount = 0;
  TTavoAnaCan* fTavoAnaCan = nullptr;
  TCanTavoDevList fCanTavoDevList;
  bool fCanFrameDispatching = false;
  bool fCollectingCanFrames = false;
  uint32_t fExpectedCanFrameCnt = 0;
  uint32_t fReceivedCanFrameCnt = 0;
  bool fAllExpectedCanFramesReceived = false;
  uint32_t fReceiveTimerMs;
  bool fTimerEnabled = false;
  uint32_t fB47DevAddr = 0;
  std::array<uint32_t, 32> fSenB47DevAddrs{};
  TTavoMsgDataSet fTavoMsgDataSet;
  // The frame the message being reassembled needs next and its total (0: none started).
  int fUTPoverCTNextFrame = 0;
  int fUTPoverCTTotal = 0;
  bool fUTPoCTSupportedByAna = false;
  uint32_t fDesB47OperationFlags = 0;
  uint32_t fDesB47OperationFlagMask = 0;
  bool fUseListenMode = false;
  bool fSenDoorStateUpdByFAStatusMsg = false;
  uint32_t fMemAddr = 0;
  uint8_t fMemByteCnt = 0;
  std::string fMemBytes;
  uint32_t fQueriedSenAddr = 0;
  bool fSenEEPAreaSelAckReceived = false;
  int32_t fSenEEPAreaAddr = -1;
  TQueryListenModeFunc fQueryListenModeFunc;
  TProcessCanTavoSignalsProc fProcessCanTavoSignalsProc;
  TUpdateFAGraphForTavoFACan fUpdateFAGraphForTavoFACan;
  TRequestSignCyclesProc fRequestSignCyclesProc;
  TStopSignCycleRequestProc fStopSignCycleRequestProc;
  int fSearchSenRow = -1;
};

// The program's receiver, made by the CAN interface unit's start-up.
extern std::unique_ptr<TCanTavoReceiver> CanTavoReceiver;

} // namespace pendlor::comm
