/*
 * Turns each message completed in the receiver into plain public fields, with a bool beside them
 * to mark the arrival and a std::function to pass the values on. Data runs from the receiver
 * through Msg() and Frame() into the Decode methods, and from there to the fields and handlers;
 * refusals end in the last receive code and its text. The installation mode takes raw characters
 * instead and keeps its cycle state and request list between calls, bracketed by InstModeStarted
 * and InstModeEnded. The class has no lock of its own, so feeding bytes, dispatching and reading
 * fields need one thread or outside locking.
 */
#pragma once

// The answer side of TUniversalTavoProtocol without its port: the dispatchers that decode each
// relevant message into fields, raise the received flags and call the owner's handlers, the
// acknowledgement rule, and the installation mode's decoding of the streamed cycles, doors and
// counts with its count-request list. It works on a TTavoFrameReceiver, so tests and the fuzz
// targets feed it bytes. No Qt.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/comm/UnitTavoProt.h"
#include "pendlor/comm/UnitTavoProtClRec.h"

namespace pendlor::comm {

using THandleB47DevInfoProc =
    std::function<void(const analyzer::TB47ProductName&, bool, const analyzer::TB47DevNo&, uint8_t,
                       const analyzer::TB47FAAddrs&, const analyzer::TB47FAApplCodes&)>;
using THandleB47FlashESectValidFlagsProc = std::function<void(uint8_t, const analyzer::TB47FlashESectBoolAr&)>;
using THandleB47SenPhysDataProc =
    std::function<void(uint8_t, const analyzer::TTavoSenShortProdName&, const analyzer::TTavoSenDevNoStr&,
                       const analyzer::TTavoSenFirmwName&)>;
using THandleVersionProc = std::function<void(const std::string&)>;
using THandleB47StatusProc = std::function<void(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint8_t,
                                                const analyzer::TB47SenStatuses&)>;
using THandleOperationFlagsProc = std::function<void(uint32_t)>;
using THandleDoorAndCountStatusProc =
    std::function<void(uint8_t, uint8_t, const analyzer::TB47FAAddrs&, const analyzer::TB47DoorStatuses&,
                       const analyzer::TB47DoorStatuses&, const analyzer::TB47CountDataStatuses&)>;
using THandleCountResProc =
    std::function<void(uint8_t, uint8_t, uint8_t, const analyzer::TB47FAAddrs&, const analyzer::TB47FAStatuses&,
                       const analyzer::TB47HCCountValueHCFAArr&, bool)>;
using THandleMemoryInfoProc = std::function<void(uint32_t, uint8_t, const TMemoryContent&)>;
using THandleDateTimeProc = std::function<void(foundation::TDateTime, uint32_t, uint16_t)>;
using THandleLoggerRespProc = std::function<void(uint16_t, const analyzer::TB47LoggerRecordCntList&,
                                                 const std::vector<analyzer::TB47LoggerRecord>&, bool)>;
// CommuTestRespReceived, ProtSwitchConfirmReceived, Runlevel, RunlevelReceived,
// MemProgConfirmReceived, SetCycleTableConfirmReceived.
using THandleConfirmationProc = std::function<void(bool, bool, uint8_t, bool, bool, bool)>;
using THandleErrorMsg10Proc = std::function<void(char, uint8_t, const TTavoPayload&)>;
using THandleErrorMsg11Proc = std::function<void(uint8_t, char, uint8_t, const TTavoPayload&)>;
using THandleUnknownMsgProc = std::function<void(char, uint8_t, const std::string&)>;
using TNotifyProc = std::function<void()>;
using THandlePayloadProc = std::function<void(const TTavoPayload&, uint8_t)>;
using THandleStatusProc = std::function<void(uint8_t, const TTavoPayload&, uint8_t)>;
using TErrMsgFADispProc = std::function<void(uint8_t)>;
// FAAddr, RecCycleNo, CycleCount (the gap), SignValueStr.
using TSignValuesMsgValidProc = std::function<void(uint8_t, uint8_t, uint32_t, const std::string&)>;
using TSignValuesFADispProc = std::function<void(uint8_t, uint32_t, const std::string&)>;

// An entry stays in the list while its request is under way; the flag separates one still to be
// sent from one already sent.
struct TCountsRequest {
  uint8_t FAAddr = 0;
  bool RequestSended = false;
};

// The flag is independent of the vector: it can be true while no single address is queued.
struct TCountsRequestList {
  std::vector<TCountsRequest> CountsRequests;
  bool RequestForAllFAs = false;
};

// Holds the receiver by reference and does not own it, so the receiver must outlive this object.
// The virtual destructor and RecChanged are there for owners that derive from it.
class TTavoProtDecoder {
public:
  // The frames of 'A' answers kept outside a tunnel exchange.
  static constexpr size_t MaxEmbCanTavoFrames = 255;

  explicit TTavoProtDecoder(TTavoFrameReceiver& receiver);
  virtual ~TTavoProtDecoder() = default;
  // Deleting the copy operations also leaves the class without moves, so an instance stays at one
  // address and handlers may capture a pointer to it.
  TTavoProtDecoder(const TTavoProtDecoder&) = delete;
  TTavoProtDecoder& operator=(const TTavoProtDecoder&) = delete;

  // The two dispatchers, for the message the receiver has just completed.
  void DispatchTavoMsg();
  void DispatchTavoMsgEMC();
  // Sets acknowledgement flags only for ErrNo 0, and is then true.
  bool EvalAcknowledgement(char rdk, uint8_t errNo, std::string_view err);

  // Five of these parameters share the type THandlePayloadProc (statistics, cycleData,
  // allDoorStatuses, port, time), so the compiler accepts them in a wrong order. Check the order
  // at the call whenever the list changes.
  void AssignEMC(THandleB47DevInfoProc devInfo, THandlePayloadProc statistics, THandlePayloadProc cycleData,
                 THandlePayloadProc allDoorStatuses, THandleStatusProc status, THandlePayloadProc port,
                 THandlePayloadProc time, THandleConfirmationProc confirmation);
  void UnassignEMC();
  void BackupMethods();
  void RestoreMethods();
  void UseDispatchTavoMsg();

  // ---- Installation mode ----
  void InstModeStarted();
  void InstModeEnded();
  // One pass of the installation-mode receive event over the characters now waiting; waiting is
  // what the port reports queued and inputBufSize its input queue's size.
  void InstModeProcessChars(std::string_view chars, size_t waiting, size_t inputBufSize);

  // Counts every queued entry, sent or not, and ignores RequestForAllFAs: with that flag set and
  // an empty vector the result is false.
  bool GetInstModeCountsPending() const { return !fInstModeCountsRequestList.CountsRequests.empty(); }
  void AddInstModeCountsRequest(uint8_t faAddr);
  void RemoveInstModeCountsRequest(uint8_t faAddr);
  uint8_t GetNextInstModeCountsRequestAddr();
  bool IsInstModeCountsRequestAddr(uint8_t faAddr) const;
  // This is the live list, not a copy. Adding or removing a request can invalidate iterators into
  // its vector, so finish a loop over it before changing it.
  const TCountsRequestList& InstModeCountsRequestList() const { return fInstModeCountsRequestList; }
  // Touches the flag alone; entries already queued stay as they are.
  void SetRequestForAllFAs(bool value) { fInstModeCountsRequestList.RequestForAllFAs = value; }

  int32_t LastRecCode() const { return fLastRecCode; }
  // The text of the last code as bytes.
  const std::string& LastRecMsg() const { return fLastRecMsg; }
  void EmptyRecEmbCanTavoFrameList() { fRecEmbCanTavoFrameList.clear(); }
  // Refers to the live list, so EmptyRecEmbCanTavoFrameList invalidates references to its strings.
  // Copy a frame that is needed longer.
  const std::vector<std::string>& RecEmbCanTavoFrameList() const { return fRecEmbCanTavoFrameList; }

  // ---- Decoded answers and their flags ----
  TTavoPayload fCommuTestPayload{std::string(10, '\0')};
  TTavoPayload fProtSwitchConfirmPayload;
  analyzer::TB47ProductName fB47ProductName;
  bool fB47ProductNameValid = false;
  analyzer::TB47DevNo fB47DevNo{};
  uint8_t fB47FACnt = 0;
  analyzer::TB47FAAddrs fB47FAAddrs{};
  analyzer::TB47FAApplCodes fB47FAApplCodes{};
  // Like the other Received flags, this stays true until something assigns false. A waiter that
  // does not clear it before a new request would take the previous answer for the new one.
  bool fB47DevInfoReceived = false;
  uint8_t fB47FlashESectCnt = 0;
  analyzer::TB47FlashESectBoolAr fB47FlashESectValidFlags{};
  bool fB47FlashESectValidFlagsReceived = false;
  uint8_t fB47SenNo = 0;
  analyzer::TTavoSenShortProdName fTavoSenShortProdName;
  analyzer::TTavoSenDevNoStr fTavoSenDevNoStr;
  analyzer::TTavoSenFirmwName fTavoSenFirmwName;
  analyzer::TTavoSenInfo fTavoSenInfo{};
  bool fB47SenPhysDataAndSenInfoReceived = false;
  std::string fVersion;
  bool fVersionReceived = false;
  // THandleB47StatusProc takes five uint16_t in a row for these words, so a swapped pair compiles
  // without complaint.
  uint16_t fB47ASC0StatusBits = 0, fB47CAN1StatusBits = 0, fB47SenInterfStatusBits = 0, fB47OptHardwStatusBits = 0,
           fB47LoggerStatusBits = 0;
  uint8_t fB47SenCnt = 0;
  analyzer::TB47SenStatuses fB47SenStatuses{};
  bool fB47StatusReceived = false;
  uint32_t fOperationFlags = 0;
  bool fOperationFlagsReceived = false;
  analyzer::TB47DoorStatuses fB47FADoorStatuses{};
  analyzer::TB47CountDataStatuses fB47FACountStatuses{};
  bool fDoorAndCountDataStatusesReceived = false;
  analyzer::TB47DoorStatuses fB47FADoorStatusesOld{};
  bool fDoorStatusesSetConfirmReceived = false;
  analyzer::TB47FAStatuses fB47FAStatuses{};
  // THandleCountResProc carries no argument of this type, only the HCFA array, so an owner wanting
  // these values reads the field.
  analyzer::TB47HCCountValueFAArr fB47FACountResults{};
  bool fHeightClassificationUsed = false;
  uint8_t fB47HCCnt = 0;
  analyzer::TB47HCCountValueHCFAArr fB47HCCountValueHCFAArr{};
  bool fCountResultsReceived = false;
  uint32_t fMemoryStartAddress = 0;
  TMemoryContent fMemoryContent;
  // Eight bits limit one block to 255 bytes. Reading 1024 bytes therefore takes at least five
  // blocks, as four give no more than 1020.
  uint8_t fMemoryContentLength = 0;
  bool fMemoryBlockReceived = false;
  foundation::TDateTime fDateTime{};
  uint32_t fSystemTickCnt = 0;
  uint16_t fLoggerIntv = 0;
  bool fDateTimeReceived = false;
  uint16_t fB47LoggerRecordCnt = 0;
  analyzer::TB47LoggerRecordCntList fB47LoggerRecordCntList{};
  std::vector<analyzer::TB47LoggerRecord> fB47LoggerRecords;
  bool fB47LoggerRespValid = false;
  bool fLoggerRespReceived = false;
  bool fCommuTestRespReceived = false;
  // Zero is also the starting value, so this means something only once fRunlevelReceived is true.
  uint8_t fRunlevel = 0;
  bool fRunlevelReceived = false;
  bool fProtSwitchConfirmReceived = false;
  bool fMemWriteConfirmReceived = false;
  // THandleConfirmationProc has no parameter for this flag or for fModulStartConfirmReceived; an
  // owner has to read both here.
  bool fFESectErasureConfirmReceived = false;
  bool fModulStartConfirmReceived = false;
  bool fSetCycleTableConfirmReceived = false;
  bool fErrorMsgReceived = false;

  // ---- Installation mode ----
  bool fInstModeActive = false;
  bool fInstModeIsDoorSignCtrl = false;
  uint8_t fInstModeFAAddr = 0;
  uint8_t fInstModeElemCnt = 0;
  uint8_t fInstModeNumCycles = 0;
  bool fInstModeFstCycleRec = false;
  uint32_t fInstModeCycleCnt = 0;
  // Zero can be the starting value or a real cycle number, so this field alone cannot tell whether
  // a cycle has arrived. Being eight bits wide it repeats after at most 256 values, while
  // fInstModeCycleCnt has 32 bits to count on.
  uint8_t fInstModePrevCycleNo = 0;
  bool fInstModeEMCStatusRequested = false;

  // ---- The owner's handlers ----
  THandleB47DevInfoProc fHandleB47DevInfoProc;
  THandleB47FlashESectValidFlagsProc fHandleB47FlashESectValidFlagsProc;
  THandleB47SenPhysDataProc fHandleB47SenPhysDataProc;
  THandleVersionProc fHandleVersionProc;
  THandleB47StatusProc fHandleB47StatusProc;
  THandleOperationFlagsProc fHandleOperationFlagsProc;
  THandleDoorAndCountStatusProc fHandleDoorAndCountStatusProc;
  THandleCountResProc fHandleCountResProc;
  THandleMemoryInfoProc fHandleMemoryInfoProc;
  THandleDateTimeProc fHandleDateTimeProc;
  THandleLoggerRespProc fHandleLoggerRespProc;
  THandleConfirmationProc fHandleConfirmationProc;
  THandleErrorMsg10Proc fHandleErrorMsg10Proc;
  THandleErrorMsg11Proc fHandleErrorMsg11Proc;
  THandleUnknownMsgProc fHandleUnknownMsgProc;
  TNotifyProc fShowRespDispStrProc, fSendQueryMsgProc;
  THandlePayloadProc fHandleStatisticsProc, fHandleCycleDataProc, fHandleAllDoorStatusesProc, fHandlePortProc,
      fHandleTimeProc;
  THandleStatusProc fHandleStatusProc;
  TErrMsgFADispProc fErrMsgFADispProc;
  // Gets the cycle number as well as the gap; fSignValuesFADispProc gets the address, a 32-bit
  // value and the text without it.
  TSignValuesMsgValidProc fSignValuesMsgValidProc;
  TSignValuesFADispProc fSignValuesFADispProc;

protected:
  // Msg() and Frame() borrow the receiver's storage. Copy whatever must survive before the
  // receiver is given more bytes.
  const TTavoMsgDataSet& Msg() const { return fReceiver.TavoFrameRecCtrl().RecTavoMsgDataSet; }
  std::string_view Frame() const { return fReceiver.TavoFrameRecCtrl().RecTavoFrame; }
  void SetRec(int32_t code, std::string text);
  // After every new receive code, for an owner that publishes it.
  virtual void RecChanged() {}
  // 259 with the version's text; false.
  bool WrongVersion();
  // The row's error code with the payload's text; false.
  bool Rejected(int32_t code);

  // The decoders without parameters leave their results in the fields above. Since WrongVersion
  // and Rejected return false, a decoder can report a refusal and fail in one return statement.
  bool DecodeB47DevInfo();
  bool DecodeVersion();
  bool DecodeFlashESectValidFlags();
  bool DecodeSenPhysData();
  bool DecodeOperationFlags();
  bool DecodeMemoryBlock();
  bool DecodeClock();
  bool DecodeLogger();
  bool DecodeEmbCanTavoFrame();
  // Hands its results back through the arguments instead of fields, so the caller can pass rdk,
  // errNo and err straight on to AcknowledgementOrError10.
  bool DecodeErrorMsg(uint8_t& errNo, TTavoPayload& err, uint8_t& rVer, char& rdk);
  bool DecodeDoorAndCountStatuses();
  bool DecodeDoorStatusSetAnswer();
  bool DecodeCountRecords();
  bool DecodeHCCountResults();
  bool DecodeB47Status();
  void Unrecognised();
  void CallConfirmation();
  // The arguments stand in the order of THandleErrorMsg10Proc: character, number, payload.
  void AcknowledgementOrError10(char rdk, uint8_t errNo, const TTavoPayload& err);
  void DevInfoAnswer();

  // The installation mode's handling of one relevant message; FA is left for the error display.
  void InstModeMessage(uint8_t& fa, std::string& values, uint32_t& gap);
  // Of the three specific handlers only this one can fill values and gap. For doors and counts
  // they keep what the caller put in, so they must be initialised beforehand.
  void InstModeCycles(uint8_t& fa, std::string& values, uint32_t& gap);
  void InstModeDoors(uint8_t& fa);
  void InstModeCounts(uint8_t& fa);
  bool InstModeFAExpected(uint8_t fa) const;

  TTavoFrameReceiver& fReceiver;
  int32_t fLastRecCode = 0;
  std::string fLastRecMsg;
  // Frames are bytes held in std::string and may contain zeros; take the length from size(), not
  // from a C string function.
  std::vector<std::string> fRecEmbCanTavoFrameList;
  // Outsiders see this list only as const, so its changes go through the request methods and
  // SetRequestForAllFAs.
  TCountsRequestList fInstModeCountsRequestList;
};

} // namespace pendlor::comm
