/*
 * Drives UTP over a COM port. TUTPComPortReceiver takes characters from the port's OnRxChar
 * handler and hands them to the frame receiver; TUniversalTavoProtocol adds the decoder and the
 * request methods. The requests build a message with UnitTavoProt, MsgSended wraps it in a
 * datagram and frame, and the answer comes in later through the receive path;
 * TavoFrameSendedAndRespReceived is the one call that waits for it. In installation mode the same
 * characters bypass the frame path and go to InstModeProcessChars. StartComPortReceiver attaches
 * the handler that makes reception possible, and it ends that mode.
 */
#include "pendlor/comm/UnitTavoProtCl.h"

#include <algorithm>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

// ---- TUTPComPortReceiver -------------------------------------------------------------------------

TUTPComPortReceiver::~TUTPComPortReceiver() {
  // The port outlives its receiver only while it is being closed; it must not call back.
  fZentComPort.OnRxChar = nullptr;
}

// Echo and frame state are cleared before the handler is attached, so the first characters meet a
// fresh receiver. The handler captures this; StopComPortReceiver and the destructor take it off
// again.
void TUTPComPortReceiver::StartComPortReceiver() {
  TComPortReceiver::StartComPortReceiver();
  ClearEchoDetection();
  ResetTavoFrameReceiver();
  fZentComPort.OnRxChar = [this](TCustomComPort& sender, int32_t count) { UTPOnRxChar(sender, count); };
  ClearRecTavoFrame();
}

void TUTPComPortReceiver::StopComPortReceiver() {
  fZentComPort.TimerCOMRecTimeOut().stop();
  fZentComPort.OnRxChar = nullptr;
  TComPortReceiver::StopComPortReceiver();
}

void TUTPComPortReceiver::UTPOnRxChar(TCustomComPort& /*sender*/, int32_t count) {
  QTimer& timer = fZentComPort.TimerCOMRecTimeOut();
  // The state has to be read before stop(), which clears it; ReenableRecTimer restarts the timer
  // just when it was running here.
  fRecTimerWasEnabled = timer.isActive();
  timer.stop();
  if (count <= 0) return;
  std::string chars;
  try {
    fZentComPort.ReadStr(chars, count);
  } catch (const std::exception& e) {
    fZentComPort.RecordLibraryError(e);
    return;
  }
  ProcessReceivedChars(chars);
}

void TUTPComPortReceiver::FrameCompletedOnLine() { fZentComPort.DeactivateRTS(); }

void TUTPComPortReceiver::ReenableRecTimer() {
  if (fRecTimerWasEnabled) fZentComPort.TimerCOMRecTimeOut().start();
}

void TUTPComPortReceiver::RecStateChanged() {
  fLocalEchoDetected = EchoDetected();
  fFirstLocalEchoDetected = FirstEchoDetected();
  fLastRecCode = RecCode();
  const std::string_view text = TavoFrameRecCtrl().TavoFrameRecStatus == idgrCharsPreceedingFrameFound
                                    ? std::string_view(TavoFrameRecCtrl().CharsPreceedingFrame)
                                    : std::string_view(RecMsgBytes());
  fLastRecMsg = foundation::AnsiToText(text);
}

bool TUTPComPortReceiver::TavoFrameSended(std::string_view datagram) {
  return fZentComPort.COMFrameSended(BuildTavoFrame(datagram).Str());
}

// Sends one request and blocks until the matching answer is flagged or the time is up. dataSet is
// empty on both failures, and errorNo tells a refused port from a timeout (1034).
bool TUTPComPortReceiver::TavoFrameSendedAndRespReceived(std::string_view msg, uint32_t waitTimeMs, TTavoMsgDataSet& dataSet,
                                                         int32_t& errorNo) {
  ClearTavoMsgDataSet(dataSet);
  errorNo = 0;
  // The expected addresses describe the answer, so they change places here: for analyzer 5 and PC
  // 254 the request goes to 5 from 254, the answer to 254 from 5.
  const TTavoDatagram datagram = BuildTavoDatagram(ExpSrcAddr(), ExpDesAddr(), msg);
  // Must come before sending: an old answer would otherwise end the wait at once, and clearing
  // afterwards could wipe a quick new one.
  ClearRelevantTavoMsg();
  if (!TavoFrameSended(datagram.Str())) {
    errorNo = TUniversalTavoProtocol::ErrPortRefused;
    return false;
  }
  bool timedOut = false;
  foundation::WaitForFlag(RelevantTavoMsgReceivedFlag(), ScaledComAnswerWait(waitTimeMs), timedOut);
  if (timedOut) {
    errorNo = 1034;
    return false;
  }
  dataSet = RelevantTavoMsgDataSet();
  return true;
}

// ---- TUniversalTavoProtocol ----------------------------------------------------------------------

TUniversalTavoProtocol::TUniversalTavoProtocol(TZentComPort& port)
    : TUTPComPortReceiver(port), TTavoProtDecoder(static_cast<TTavoFrameReceiver&>(*this)) {}

// Both base classes have fields of these names, hence the qualifiers; the decoder's values are
// copied to the receiver's, with the message bytes turned into text.
void TUniversalTavoProtocol::RecChanged() {
  TComPortReceiver::fLastRecCode = TTavoProtDecoder::fLastRecCode;
  TComPortReceiver::fLastRecMsg = foundation::AnsiToText(TTavoProtDecoder::fLastRecMsg);
}

void TUniversalTavoProtocol::StartComPortReceiver() {
  InstModeEnded();
  TUTPComPortReceiver::StartComPortReceiver();
}

void TUniversalTavoProtocol::UTPOnRxChar(TCustomComPort& sender, int32_t count) {
  if (fInstModeActive) InstModeOnRxChar();
  else TUTPComPortReceiver::UTPOnRxChar(sender, count);
}

// Drains the port in a loop. With 30 characters waiting, the first pass hands over 30 and the next
// an empty text with count 0, so InstModeProcessChars also learns that the input has run dry.
void TUniversalTavoProtocol::InstModeOnRxChar() {
  for (;;) {
    const int32_t waiting = fZentComPort.InputCount();
    std::string chars;
    if (waiting > 0) {
      try {
        fZentComPort.ReadStr(chars, waiting);
      } catch (const std::exception& e) {
        fZentComPort.RecordLibraryError(e);
        return;
      }
    }
    InstModeProcessChars(chars, static_cast<size_t>(std::max(waiting, 0)), static_cast<size_t>(fZentComPort.InputBufferSize()));
    // The mode is tested again because processing may have ended it; an empty read stops the loop
    // even if the port still reports waiting characters.
    if (waiting <= 0 || chars.empty() || !fInstModeActive) return;
  }
}

bool TUniversalTavoProtocol::StartInstModeSended(bool isDoorSignCtrl, uint8_t faAddr, uint8_t elemCnt, uint8_t numCycles,
                                                 int32_t timerIntv, std::function<void()> onTimerProc, int32_t& errorNo) {
  // Kept even when sending fails; ContinueInstModeSended repeats the command from these values and
  // StopInstModeSended takes the address.
  fInstModeIsDoorSignCtrl = isDoorSignCtrl;
  fInstModeFAAddr = faAddr;
  fInstModeElemCnt = elemCnt;
  fInstModeNumCycles = numCycles;
  if (!MsgSended(BuildStartInstModeMsg(isDoorSignCtrl, faAddr, numCycles).Str(), errorNo)) return false;
  InstModeStarted();
  QTimer& timer = fZentComPort.TimerCOMRecTimeOut();
  // A Qt timer set to 0 would fire on each pass of the event loop, so it is set but not started;
  // negative values count as 0.
  timer.setInterval(std::max(timerIntv, 0));
  fZentComPort.OnTimerCOMRecTimeOut = onTimerProc;
  // An interval of 0 never fires.
  if (onTimerProc && timerIntv > 0) timer.start();
  return true;
}

bool TUniversalTavoProtocol::ContinueInstModeSended(int32_t& errorNo) {
  return MsgSended(BuildStartInstModeMsg(fInstModeIsDoorSignCtrl, fInstModeFAAddr, fInstModeNumCycles).Str(), errorNo);
}

// The timer is silenced first, so its handler cannot send another command behind the stop. If the
// port refuses, the mode stays active with the timer off.
bool TUniversalTavoProtocol::StopInstModeSended(int32_t& errorNo) {
  fZentComPort.TimerCOMRecTimeOut().stop();
  fZentComPort.OnTimerCOMRecTimeOut = nullptr;
  if (!MsgSended(BuildStopInstModeMsg(fInstModeFAAddr).Str(), errorNo)) return false;
  // The mode is still active in this wait, so late characters go to the installation-mode path;
  // the restart then clears the receiver for normal frames.
  foundation::DelayWithMessages(SettleWaitMs);
  StartComPortReceiver();
  return true;
}

bool TUniversalTavoProtocol::StartDoorStateScan(uint8_t faAddr, int32_t& errorNo) {
  fInstModeFAAddr = faAddr;
  SetRequestForAllFAs(faAddr == 0xFF);
  // Switched on before the request goes out, unlike in StartInstModeSended, so the answer already
  // takes the installation-mode path. A refused port does not undo it.
  InstModeStarted();
  return DoorStatusRequestSended(faAddr, errorNo);
}

// True means that the port took the frame, not that the analyzer answered. A success also sets
// errorNo to 0, so callers need not clear it.
bool TUniversalTavoProtocol::MsgSended(std::string_view msg, int32_t& errorNo) {
  const bool sent = TavoFrameSended(BuildTavoDatagram(ExpSrcAddr(), ExpDesAddr(), msg).Str());
  errorNo = sent ? 0 : ErrPortRefused;
  return sent;
}

bool TUniversalTavoProtocol::CommuTestFrameSended(int32_t& errorNo) {
  return MsgSended(BuildCommuTestMsg(fCommuTestPayload).Str(), errorNo);
}
bool TUniversalTavoProtocol::B47DevInfoRequestSended(uint8_t ver, int32_t& errorNo) {
  return MsgSended(BuildB47DevInfoRequestMsg(ver).Str(), errorNo);
}
bool TUniversalTavoProtocol::B47FlashESectValidFlagsRequestSended(int32_t& errorNo) {
  return MsgSended(BuildB47FlashESectValidFlagsRequestMsg().Str(), errorNo);
}
bool TUniversalTavoProtocol::B47SenPhysDataAndSenInfoRequestSended(uint8_t senNo, int32_t& errorNo) {
  return MsgSended(BuildB47SenPhysDataRequestMsg(senNo).Str(), errorNo);
}
bool TUniversalTavoProtocol::B47StatusRequestSended(int32_t& errorNo) { return MsgSended(BuildB47StatusRequestMsg().Str(), errorNo); }
bool TUniversalTavoProtocol::StatusRequestSended(uint8_t ver, int32_t& errorNo) {
  return MsgSended(BuildStatusRequestMsg(ver).Str(), errorNo);
}
bool TUniversalTavoProtocol::ResetB47ErrorsRequestSended(uint8_t senCnt, int32_t& errorNo) {
  return MsgSended(BuildResetB47ErrorsMsg(senCnt).Str(), errorNo);
}
bool TUniversalTavoProtocol::VersionRequestSended(uint8_t ver, int32_t& errorNo) {
  return MsgSended(BuildVersionRequestMsg(ver).Str(), errorNo);
}
bool TUniversalTavoProtocol::GetOperationFlagsCmdSended(int32_t& errorNo) { return MsgSended(BuildGetOperationFlagsMsg().Str(), errorNo); }
bool TUniversalTavoProtocol::SetOperationFlagsCmdSended(uint32_t operationFlags, int32_t& errorNo) {
  return MsgSended(BuildSetOperationFlagsMsg(operationFlags).Str(), errorNo);
}
bool TUniversalTavoProtocol::GetRunLevelCmdSended(int32_t& errorNo) { return MsgSended(BuildGetRunlevelMsg().Str(), errorNo); }
bool TUniversalTavoProtocol::SetRunLevelCmdSended(uint8_t runlevel, int32_t& errorNo) {
  return MsgSended(BuildSetRunlevelMsg(runlevel).Str(), errorNo);
}

bool TUniversalTavoProtocol::CustomProtSetCmdSended(std::string_view customProtType, const TComParamSet& customComParamSet,
                                                    int32_t& errorNo) {
  // An unsuitable combination, such as NAVI with 8N1, is stopped before anything is sent or
  // stored.
  if (!CustomProtSetValid(customProtType, customComParamSet)) {
    errorNo = ErrInvalidProtSwitch;
    return false;
  }
  const TTavoMsg msg = BuildCustomProtSetMsg(customProtType, customComParamSet);
  // Drops letter and version and keeps the payload, stored before the send so that it is in place
  // when the answer arrives. TAVO at 38400 baud 8N1 gives 00 96 00 00 08 'N' 01.
  fProtSwitchConfirmPayload = std::string_view(msg.Str()).substr(2);
  return MsgSended(msg.Str(), errorNo);
}

bool TUniversalTavoProtocol::ReadMemoryCmdSended(uint32_t memAddr, uint8_t memByteCnt, int32_t& errorNo) {
  return MsgSended(BuildReadMemoryMsg(memAddr, memByteCnt).Str(), errorNo);
}
bool TUniversalTavoProtocol::EraseFlashEPROMSectCmdSended(uint32_t flashEPROMSectAddr, int32_t& errorNo) {
  return MsgSended(BuildEraseFlashSectMsg(flashEPROMSectAddr).Str(), errorNo);
}
bool TUniversalTavoProtocol::WriteMemoryCmdSended(uint32_t memAddr, std::string_view memBytes, int32_t& errorNo) {
  // True does not mean that all bytes went out: anything after the first 185 is left off, so
  // longer blocks need several calls with advancing addresses.
  return MsgSended(BuildWriteMemoryMsg(memAddr, memBytes).Str(), errorNo);
}
bool TUniversalTavoProtocol::StartDownloadedModulCmdSended(uint32_t downloadAreaStartAddr, int32_t& errorNo) {
  return MsgSended(BuildStartModuleMsg(downloadAreaStartAddr).Str(), errorNo);
}

bool TUniversalTavoProtocol::CycleTableSetCmdSended(uint8_t faAddr, uint8_t faElemCnt, std::string_view faCycleTabStr,
                                                    uint8_t senOffsForFA, uint16_t faCycleTime, int32_t& errorNo) {
  TTavoMsg msg;
  if (!BuildSetCycleTableMsg(faAddr, faElemCnt, faCycleTabStr, senOffsForFA, faCycleTime, msg)) {
    // An element fell outside the 16 slots; nothing is sent.
    errorNo = -1;
    return false;
  }
  return MsgSended(msg.Str(), errorNo);
}

bool TUniversalTavoProtocol::CycleTableResetCmdSended(int32_t& errorNo) { return MsgSended(BuildResetCycleTableMsg().Str(), errorNo); }
bool TUniversalTavoProtocol::CycleDataRequestSended(uint8_t faNo, int32_t& errorNo) {
  return MsgSended(BuildCycleDataRequestMsg(0x10, faNo).Str(), errorNo);
}
bool TUniversalTavoProtocol::StatisticsRequestSended(uint8_t ver, uint8_t sensorNo, int32_t& errorNo) {
  // sensorNo goes out with version 0x20 and is ignored for the others.
  return MsgSended(BuildStatisticsRequestMsg(ver, sensorNo).Str(), errorNo);
}
bool TUniversalTavoProtocol::DoorStatusRequestSended(uint8_t faAddr, int32_t& errorNo) {
  // faAddr 0xFF gives the same message as AllDoorStatusesRequestSended.
  return MsgSended(BuildDoorStatusRequestMsg(faAddr).Str(), errorNo);
}
bool TUniversalTavoProtocol::AllDoorStatusesRequestSended(int32_t& errorNo) {
  return MsgSended(BuildAllDoorStatusesRequestMsg().Str(), errorNo);
}
bool TUniversalTavoProtocol::SetAllDoorStatusesRequestSended(uint8_t faCnt, const std::array<uint8_t, 16>& faAddrs,
                                                             const std::array<foundation::TDoorStatus, 16>& doorStatuses,
                                                             int32_t& errorNo) {
  return MsgSended(BuildSetAllDoorStatusesMsg(faCnt, faAddrs, doorStatuses).Str(), errorNo);
}
bool TUniversalTavoProtocol::DoorAndCountDataStatusRequestSended(uint8_t faAddr, int32_t& errorNo) {
  return MsgSended(BuildDoorAndCountStatusRequestMsg(faAddr).Str(), errorNo);
}
bool TUniversalTavoProtocol::AllDoorAndCountDataStatusesRequestSended(int32_t& errorNo) {
  return MsgSended(BuildAllDoorAndCountStatusesRequestMsg().Str(), errorNo);
}
bool TUniversalTavoProtocol::CountResultRequestSended(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faAddr, int32_t& errorNo) {
  // The limits take part just when the lower is below the upper; 3 and 3 ask for the result
  // without limits.
  return MsgSended(BuildCountResultRequestMsg(hcLowLim, hcUppLim, faAddr).Str(), errorNo);
}
bool TUniversalTavoProtocol::AllFACountResultsRequestSended(uint8_t hcLowLim, uint8_t hcUppLim, int32_t& errorNo) {
  return MsgSended(BuildAllFACountResultsRequestMsg(hcLowLim, hcUppLim).Str(), errorNo);
}
bool TUniversalTavoProtocol::SetB47CountDataRequestSended(uint8_t hcLowLim, uint8_t hcUppLim, uint8_t faCnt,
                                                          const std::array<uint8_t, 16>& faAddrs,
                                                          const std::array<foundation::TCountDataStatus, 16>& countDataStatuses,
                                                          const std::array<foundation::TCountValues, 16>& countValues,
                                                          int32_t& errorNo) {
  return MsgSended(BuildSetB47CountDataMsg(hcLowLim, hcUppLim, faCnt, faAddrs, countDataStatuses, countValues).Str(), errorNo);
}
bool TUniversalTavoProtocol::SwitchPulsCntRequestSended(uint8_t switchNo, int32_t& errorNo) {
  return MsgSended(BuildSwitchPulsCntRequestMsg(switchNo).Str(), errorNo);
}
bool TUniversalTavoProtocol::GetRTCDateTimeCmdSended(int32_t& errorNo) { return MsgSended(BuildGetRTCDateTimeMsg().Str(), errorNo); }
bool TUniversalTavoProtocol::SetRTCDateTimeCmdSended(foundation::TDateTime dateTime, int32_t& errorNo) {
  return MsgSended(BuildSetRTCDateTimeMsg(dateTime).Str(), errorNo);
}
bool TUniversalTavoProtocol::SynchRTCDateTimeCmdSended(int32_t& errorNo) {
  errorNo = 0;
  // The message holds whole seconds, so the fraction of the current time is lost.
  return SetRTCDateTimeCmdSended(foundation::NowDateTime(), errorNo);
}
bool TUniversalTavoProtocol::ReadLoggerRecordCntListCmdSended(int32_t& errorNo) {
  return MsgSended(BuildReadLoggerRecordCntListMsg().Str(), errorNo);
}
bool TUniversalTavoProtocol::ReadLoggerRecordCmdSended(uint16_t recordIdx, int32_t& errorNo) {
  // The index goes low byte first: record 300 is sent as 2C 01.
  return MsgSended(BuildReadLoggerRecordMsg(recordIdx).Str(), errorNo);
}
bool TUniversalTavoProtocol::EmbCanTavoFrameSended(uint32_t identifier, uint8_t dataLen, const TCANData& data, uint8_t respTimeout,
                                                   uint32_t expRespIdentMask, uint32_t expRespIdentValue, uint8_t expRespFrameCnt,
                                                   int32_t& errorNo) {
  // With respTimeout 0 the mask, value and frame count passed here are left out of the message.
  return MsgSended(
      BuildEmbCanTavoFrameMsg(identifier, dataLen, data, respTimeout, expRespIdentMask, expRespIdentValue, expRespFrameCnt).Str(),
      errorNo);
}

} // namespace pendlor::comm
