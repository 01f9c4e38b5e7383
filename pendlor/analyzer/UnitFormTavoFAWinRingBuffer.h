#pragma once

// The signal window of an analyzer FA: it takes the FA's cycles and device messages, keeps the
// newest cycles in a ring, writes signal files around door openings (or one continuous file),
// and posts door changes and count results to the main window.

#include "pendlor/analyzer/UnitTavoB47Windows.h"
#include "pendlor/analyzer/UnitTavoSignalRingBuffer.h"
#include "pendlor/foundation/RideOutcome.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pendlor::foundation {
class IWindowMessageTarget;
}

namespace pendlor::analyzer {

class TTavoFAB47;
class TTavoFAClass;

using TB47CycleValues = std::array<uint16_t, MaxCycleValues>;

class TFormTavoFAWinRingBuffer : public TFormTavoFAB47Win {
public:
  // Nothing without an FA. A stream that stops while the door is open fails the ride of Outcome.
  static std::unique_ptr<TFormTavoFAWinRingBuffer>
  Create(TTavoFAB47* TavoFAB47, foundation::TRideOutcome& Outcome, TProcessCurrentSignValue ProcessCurrentSignValue,
         bool ToWriteDoorEventList,
         foundation::IWindowMessageTarget* DestinationWindow, int32_t DoorStatusChangeMessageNo,
         int32_t CountResultRecMessageNo, uint32_t PrePostPeriod, bool DividePrePostData);

  TTavoFAB47* TavoFAB47() const;
  void CutFALinkAndClose();

  bool FAConsiderDoorSignal() const { return fFAConsiderDoorSignal; }
  void SetFAConsiderDoorSignal(bool v) { fFAConsiderDoorSignal = v; }
  bool Stopped() const { return fStopped; }
  void SetStopped(bool v) { fStopped = v; }
  const TB47CycleValues& Values() const { return fValues; }
  uint16_t InCount() const { return fInCount; }
  uint16_t OutCount() const { return fOutCount; }
  uint32_t CycleNoRingBuffer() const { return fCycleNoRingBuffer; }
  uint32_t CycleNoUffStart() const { return fCycleNoUffStart; }
  TTavoSignalRingBuffer* TavoSignalRingBuffer() const { return fTavoSignalRingBuffer.get(); }
  bool SignalFileOpen() const;

  void EnableProcessing();
  void DisableProcessing();

  void ProcessNextSignValues(uint32_t CycleCount, std::string& SignValueStr) override;
  void ProcessMessage(int32_t MessageType, std::u16string& Message) override;

  // True once after an opening that the stream's stop cut short.
  bool TakeOpeningCut();
  // The stream's watch, at each of its looks: true once when no cycle came over two looks
  // after cycles had come; cycles coming again arm it anew.
  bool StreamStoppedSinceLastLook();
  // The ride's stop after its wait: a file still waiting for cycles is closed with those it
  // has. False when that close failed.
  bool CloseSignalFileAtStop();

  bool PostDoorStatusChangeMessage();
  bool PostCountResultRecMessage();

  bool OpenSignalFile(const std::string& SignalFileName, const std::string& ApplProgName,
                      const std::string& ApplProgVerStr, const std::string& Location, TUffHandle& SignalFileBuilderPtr);
  bool CloseSignalFile();
  bool OpenSignalFileAndEnableProcessing(const std::string& SignalFileName, const std::string& ApplProgName,
                                         const std::string& ApplProgVerStr, const std::string& Location,
                                         TUffHandle& SignalFileBuilderPtr);
  bool DoorOpenEvent(const std::string& SignalFileName, const std::string& ApplProgName,
                     const std::string& ApplProgVerStr, const std::string& Location);
  void DoorCloseEvent();

private:
  TFormTavoFAWinRingBuffer(TTavoFAB47* fa, foundation::TRideOutcome& outcome);

  bool AddCycleToRingBuffer(const uint16_t* Values);
  bool AddCycleToSignalFile(const uint16_t* Values);
  bool AddRemainingCycleToSignalFile(const uint16_t* Values);
  bool WriteDoorEventList();
  bool WriteSenTempLists();
  bool Post(int32_t MessageNo, intptr_t LParam, const std::u16string& LogLine);
  void ComputeRanks();
  void StreamStopped();

  foundation::TRideOutcome& fOutcome;
  bool fFAConsiderDoorSignal = true;
  TB47CycleValues fValues{};
  TB47CycleValues fHalvedValues{};
  bool fDoorOpen = false;
  bool fOpeningCut = false;
  uint32_t fCycleNoAtLastLook = 0;
  int fIdleLooks = 0;
  bool fStopSeenByWatch = false;
  bool fNewCountResAvail = false;
  uint8_t fB47FAStatuses = 0;
  uint8_t fHeightClassLower = 0;
  uint8_t fHeightClassUpper = 0;
  uint16_t fInCount = 0;
  uint16_t fOutCount = 0;
  uint32_t fCycleNoRingBuffer = 0;
  uint32_t fCycleNoUffStart = 0;
  uint32_t fCycleNoUff = 0;
  uint32_t fCycleTime = 0;
  uint32_t fRemainingCycles = 0;
  std::unique_ptr<TTavoSignalRingBuffer> fTavoSignalRingBuffer;
  mutable std::recursive_mutex fMutex;
  TUffHandle fSignalFileBuilderPtr = nullptr;
  bool fToWriteDoorEventList = true;
  foundation::IWindowMessageTarget* fDestinationWindow = nullptr;
  int32_t fDoorStatusChangeMessageNo = 0;
  int32_t fCountResultRecMessageNo = 0;
  TProcessCurrentSignValue fProcessCurrentSignValue;
  bool fStopped = false;
  bool fDividePrePostData = false;
  std::vector<uint16_t> fContents; // the ring's copy for the pre-data, sized once
};

// The signal window of the first FA of that class on that port with that FA number; null for
// an empty port name or FA number 0.
TFormTavoFAWinRingBuffer* FindFAWinRingBuffer(const TTavoFAClass& FAClass, std::u16string_view PortName,
                                              uint8_t AnaFANo);

} // namespace pendlor::analyzer
