// The CAN sensors behind a B47 analyzer of class C or CL: their search and their new addresses,
// through the analyzer's CAN-TAVO relay over UTP.

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::comm {

namespace {

// Every relayed request waits this long for its answers.
constexpr uint8_t CanSenRespTimeout = 100;

// Failure shows an error box even when errorMsg is empty. Success shows a warning box if there is
// text, otherwise nothing.
void ShowCanSenResult(bool result, const std::u16string& errorMsg) {
  if (!result) foundation::ShowErrorBox(errorMsg);
  else if (!errorMsg.empty()) foundation::ShowWarningBox(errorMsg);
}

// A null list and an empty one give the same line. The search calls this after failures too, so it
// logs whatever the list held when the run stopped.
void LogCanSenList(const TTavoSenB47CanDevNoList* list) {
  if (!list || list->Count() == 0) {
    foundation::AddLogLine(u"No TAVO Sensors found");
    return;
  }
  foundation::AddLogLine(foundation::IntToStr(list->Count()) + u" TAVO Sensors connected:");
  for (int i = 0; i < list->Count(); ++i) {
    const TTavoSenB47AssignObject* object = list->Objects(i);
    if (object)
      foundation::AddLogLine((*list)[i] + u", " + CanAddrToHexWithPrefix(object->Addr()) + u", " + object->SenInfo());
    else
      foundation::AddLogLine((*list)[i] + u", " + u"TAVO Sensor assign object invalid");
  }
}

// The outer operations' frame: the message without an analyzer, else the log line naming it
// and the run with the analyzer involved.
bool RunWithInvolvedAnalyzer(TTavoB47ComPort& port, TTavoAnaCom* tavoAnaCom, const std::u16string& logText,
                             std::u16string& errorMsg, const std::function<bool()>& run) {
  // Without an analyzer the run is not called at all, so the port is not opened and no request is
  // sent.
  if (!tavoAnaCom) {
    errorMsg = TavoB47ComClMsg(15);
    return false;
  }
  foundation::AddLogLine(logText + foundation::AnsiToText(tavoAnaCom->DevDesc().Str()));
  int32_t errorNo = 0;
  port.AssignInvolvedTavoAnaCom(tavoAnaCom, errorNo);
  const bool result = run();
  // Involvement ends after a failed run as well, so the next operation has to assign its own
  // analyzer.
  port.UnassignInvolvedTavoAnaCom();
  return result;
}

} // namespace

// ---- On an analyzer in UTP ----

bool TTavoB47ComPort::CanTavoSensorsFound(uint8_t expSenCnt, TTavoSenB47CanDevNoList* tavoSenDevNoList, int32_t& errorNo) {
  // Refused before the relay is switched on, so this return has nothing to undo.
  if (!tavoSenDevNoList) {
    errorNo = ErrB47NoInvolvedAna;
    return false;
  }
  TUniversalTavoProtocol* protocol = Protocol();
  // The relay must be on before the search. The && chain stops at the first failure and leaves
  // that step's number in errorNo.
  bool result = protocol->ActivateCToverUTPMode(CanSenRespTimeout, errorNo) &&
                protocol->SearchForPresentCanTavoSensors(expSenCnt, CanSenRespTimeout, tavoSenDevNoList, errorNo);
  for (int i = 0; result && i < tavoSenDevNoList->Count(); ++i) {
    TTavoSenB47AssignObject* object = tavoSenDevNoList->Objects(i);
    if (!object) continue;
    // Read before the query, which gets the same object, so the test uses the address as the
    // search left it.
    const bool logical = object->HasLogicalAddr();
    std::string devNoStr;
    result = protocol->QueryCanTavoSensorDevImmaData(object, false, CanSenRespTimeout, devNoStr, errorNo);
    // Only an entry with a logical address takes the queried number as its text. The others keep
    // the text from the search.
    if (result && logical) (*tavoSenDevNoList)[i] = foundation::AnsiToText(devNoStr);
  }
  // The relay is switched off after a failure too. Its own error number keeps the first error from
  // being overwritten.
  int32_t offErrorNo = 0;
  const bool off = protocol->DeactivateCToverUTPMode(CanSenRespTimeout, offErrorNo);
  if (result) errorNo = offErrorNo;
  return result && off;
}

// Common end of the search and of the address change. The reset goes out while the relay is still
// on, because it has to reach the sensors through it.
bool TTavoB47ComPort::CanSenRunEnded(bool relayOn, bool result, int32_t& errorNo) {
  TUniversalTavoProtocol* protocol = Protocol();
  int32_t resetErrorNo = 0, offErrorNo = 0;
  // The sensors restart and take their addresses.
  const bool reset = !relayOn || protocol->TriggerSensorSoftwareReset(CanSenRespTimeout, resetErrorNo);
  const bool off = protocol->DeactivateCToverUTPMode(CanSenRespTimeout, offErrorNo);
  // The earliest failure wins. If the run failed with 5, errorNo stays 5. If the run succeeded but
  // the reset failed with 7, errorNo is 7 and the result is false.
  if (result) errorNo = reset ? offErrorNo : resetErrorNo;
  return result && reset && off;
}

bool TTavoB47ComPort::CanTavoSensorsFoundAdv(uint8_t expSenCnt, TTavoSenB47CanDevNoList* tavoSenDevNoList, int32_t& errorNo) {
  if (!tavoSenDevNoList) {
    errorNo = ErrB47NoInvolvedAna;
    return false;
  }
  TUniversalTavoProtocol* protocol = Protocol();
  const bool relayOn = protocol->ActivateCToverUTPMode(CanSenRespTimeout, errorNo);
  // relayOn is kept apart from result so that CanSenRunEnded sends the sensor reset whenever the
  // relay came up, even if service mode or the search failed.
  bool result = relayOn && protocol->ActivateSensorServiceMode(CanSenRespTimeout, errorNo) &&
                protocol->SearchForPresentCanTavoSensors(expSenCnt, CanSenRespTimeout, tavoSenDevNoList, errorNo);
  for (int i = 0; result && i < tavoSenDevNoList->Count(); ++i) {
    TTavoSenB47AssignObject* object = tavoSenDevNoList->Objects(i);
    if (!object) continue;
    // Must come before SetAddr below, which may replace the address the search found. After that,
    // only PhysAddr still holds it.
    object->SetPhysAddr(object->Addr());
    uint32_t senAddr = 0;
    result = protocol->QueryCanTavoSensorDevImmaData(object, CanSenRespTimeout, errorNo) &&
             protocol->QueryCanTavoSensorAddr(object, CanSenRespTimeout, senAddr, errorNo);
    // An address outside the valid logical range is ignored, and Addr then stays equal to
    // PhysAddr.
    if (result && IsValidLogCanSenAddr(senAddr)) object->SetAddr(senAddr);
  }
  return CanSenRunEnded(relayOn, result, errorNo);
}

bool TTavoB47ComPort::CanTavoSenAddrsChanged(TTavoSenB47CanDevNoList* tavoSenDevNoList, int32_t& errorNo) {
  if (!tavoSenDevNoList) {
    errorNo = ErrB47NoInvolvedAna;
    return false;
  }
  TUniversalTavoProtocol* protocol = Protocol();
  const bool relayOn = protocol->ActivateCToverUTPMode(CanSenRespTimeout, errorNo);
  bool result = relayOn && protocol->ActivateSensorServiceMode(CanSenRespTimeout, errorNo);
  for (int i = 0; result && i < tavoSenDevNoList->Count(); ++i) {
    const TTavoSenB47AssignObject* object = tavoSenDevNoList->Objects(i);
    // Sensors whose address does not change get no request. A failure ends the loop without taking
    // back the changes already sent, and the closing reset still follows.
    if (object && object->NewAddr() != object->Addr()) result = protocol->ChangeCanTavoSensorAddr(object, CanSenRespTimeout, errorNo);
  }
  return CanSenRunEnded(relayOn, result, errorNo);
}

// ---- With the port opened and closed ----

bool TTavoB47ComPort::B47CSensorsRun(const std::function<bool(int32_t&)>& inner, std::u16string& errorMsg) {
  errorMsg.clear();
  // Both flags are raised before the port opens and dropped in reverse order after it has closed,
  // so they cover the whole run.
  SetCriticalCommuRunning(true);
  SetCOMOccupiedByOtherTask(true);
  int32_t errorNo = 0;
  bool result = false;
  std::u16string comParamStr;
  if (OpenComForInvolvedTavoAnaCom(comParamStr, errorNo)) {
    uint16_t asc0 = 0, can1 = 0, senInterf = 0, optHardw = 0, logger = 0;
    uint8_t senCnt = 0;
    analyzer::TB47SenStatuses senStatuses{};
    // The status values are discarded. The call is made to bring the analyzer into UTP and to see
    // that it answers there.
    if (SwitchInvolvedTavoAnaComToTavoProt(asc0, can1, senInterf, optHardw, logger, senCnt, senStatuses, errorNo)) {
      result = inner(errorNo);
      // The analyzer restarts into its start-up protocol, its CAN sensors with it.
      int32_t backErrorNo = 0;
      // Runs even when inner failed, since the analyzer is in UTP by now. backErrorNo counts only
      // if inner succeeded.
      const bool back = SwitchInvolvedTavoAnaComToStartUpProtByReset(backErrorNo);
      WaitForEndOfB47CanSenInit();
      if (result) errorNo = backErrorNo;
      result = result && back;
    }
  }
  int32_t closeErrorNo = 0;
  // Reached from every branch above, including a failed opening.
  const bool closed = ComClose(closeErrorNo);
  if (result) errorNo = closeErrorNo;
  result = result && closed;
  // The number becomes hex text only if it is not 0. A failure without a number leaves errorMsg
  // empty.
  if (errorNo != 0) errorMsg = foundation::IntToHexMin(errorNo);
  SetCOMOccupiedByOtherTask(false);
  SetCriticalCommuRunning(false);
  return result;
}

// The label and the bar are accepted but not used, so this search shows no progress.
bool TTavoB47ComPort::B47CSensorsFound(uint8_t expSenCnt, IB47QueryLabel*, IB47QueryProgressBar*,
                                       TTavoSenB47CanDevNoList* tavoSenDevNoList, std::u16string& errorMsg) {
  return B47CSensorsRun([&](int32_t& e) { return CanTavoSensorsFoundAdv(expSenCnt, tavoSenDevNoList, e); }, errorMsg);
}

bool TTavoB47ComPort::AddrOfB47CSensorsChanged(TTavoSenB47CanDevNoList* tavoSenDevNoList, IB47QueryLabel*, IB47QueryProgressBar*,
                                               std::u16string& errorMsg) {
  return B47CSensorsRun([&](int32_t& e) { return CanTavoSenAddrsChanged(tavoSenDevNoList, e); }, errorMsg);
}

// ---- With boxes and log lines ----

bool TTavoB47ComPort::FindCanSensorsConnectedToB47C(TTavoAnaCom* tavoAnaCom, uint8_t expSenCnt,
                                                    TTavoSenB47CanDevNoList* sortedTavoSenDevNoList, IB47QueryLabel* label,
                                                    IB47QueryProgressBar* progressBar) {
  foundation::AddLogLine(u"Search for up to " + foundation::IntToStr(expSenCnt) + u" TAVO Sensors using TAVO-A v5.0 messages");
  std::u16string errorMsg;
  const bool result = RunWithInvolvedAnalyzer(*this, tavoAnaCom, u"Search for TAVO Sensors connected to ", errorMsg, [&] {
    // Switched off before the search fills the list, and nothing here turns it on again, so the
    // caller gets the list unsorted.
    if (sortedTavoSenDevNoList) sortedTavoSenDevNoList->SetSorted(false);
    if (!B47CSensorsFound(expSenCnt, label, progressBar, sortedTavoSenDevNoList, errorMsg)) return false;
    std::u16string duplicate;
    // The list cannot be null here, because CanTavoSensorsFoundAdv fails on a null list and the
    // line above has then returned.
    if (sortedTavoSenDevNoList->StringsInListUnique(duplicate)) return true;
    // Two entries with the same text turn a completed search into a failure. The list stays filled
    // and is still logged below.
    errorMsg = TavoB47ComClMsg(13) + duplicate + TavoB47ComClMsg(14);
    return false;
  });
  ShowCanSenResult(result, errorMsg);
  LogCanSenList(sortedTavoSenDevNoList);
  if (!errorMsg.empty()) foundation::AddLogLine(errorMsg);
  return result;
}

bool TTavoB47ComPort::ChangeAddrsOfCanSensorsConnectedToB47C(TTavoAnaCom* tavoAnaCom, TTavoSenB47CanDevNoList* sortedTavoSenDevNoList,
                                                             IB47QueryLabel* label, IB47QueryProgressBar* progressBar) {
  foundation::AddLogLine(u"Change TAVO Sensors addresses using TAVO-A v5.0 messages");
  std::u16string errorMsg;
  // errorMsg is shared by reference: the frame fills it when the analyzer is missing, the inner
  // run in the other cases.
  const bool result = RunWithInvolvedAnalyzer(*this, tavoAnaCom, u"Change addresses of TAVO Sensors connected to ", errorMsg,
                                              [&] { return AddrOfB47CSensorsChanged(sortedTavoSenDevNoList, label, progressBar, errorMsg); });
  ShowCanSenResult(result, errorMsg);
  if (!errorMsg.empty()) foundation::AddLogLine(errorMsg);
  return result;
}

} // namespace pendlor::comm
