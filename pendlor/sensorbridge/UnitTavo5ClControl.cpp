// A function area's gateway sensor asked for its statuses and counters and told its doors, and
// the forms that run over every function area.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavo5ClLists.h"
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"
#include "platform/process/Utf16.h"

namespace pendlor::sensorbridge {

using foundation::TTavo5CountData;

namespace {

// Carries out one function area's requests at its gateway sensor, or at a chosen sensor slot, and
// builds the forms for all areas on top of them. A single-area request clears errorNo, looks up
// the sensor through GatewayOf or SensorOfSlot, and makes its library calls inside guarded, which
// turns an exception into an error number. Library lists and sets are deleted after guarded
// returns, so success, refusal and exception share one clean-up. ForEachFA stops at the first
// failing area, while ForEveryFA visits them all and leaves their error numbers in fErrorNos. The
// two reports at the end compare the library's figures with those remembered from the previous
// poll and log only changes.
constexpr int32_t ErrCountListNotCreated = 1438;
constexpr int32_t ErrGetCountsFailed = 1439;
constexpr int32_t ErrStoreCountsFailed = 1440;
constexpr int32_t ErrGetCountsLibrary = 1441;
constexpr int32_t ErrWingPositionsInvalid = 1442;
constexpr int32_t ErrSetDoorFailed = 1443;
constexpr int32_t ErrSetDoorLibrary = 1444;
constexpr int32_t ErrGetDoorFailed = 1445;
constexpr int32_t ErrGetDoorLibrary = 1446;
constexpr int32_t ErrSetCountsFailed = 1453;
constexpr int32_t ErrResetCountsFailed = 1454;
constexpr int32_t ErrResetCountsLibrary = 1455;
constexpr int32_t ErrSenStatusesTooMany = 1464;
constexpr int32_t ErrStatusSetNotCreated = 1465;
constexpr int32_t ErrGetSenStatusesFailed = 1466;
constexpr int32_t ErrFASenNoOutOfRange = 1467;
constexpr int32_t ErrGetSenStatusesLibrary = 1468;
constexpr int32_t ErrResetSenStatusesFailed = 1469;
constexpr int32_t ErrResetSenStatusesLibrary = 1470;
constexpr int32_t ErrFAStatusesTooMany = 1471;
constexpr int32_t ErrFAStatusListNotCreated = 1472;
constexpr int32_t ErrGetFAStatusesFailed = 1473;
constexpr int32_t ErrGetFAStatusesLibrary = 1474;
constexpr int32_t ErrSetCountsLibrary = 1475;
constexpr int32_t ErrNotificationListNotCreated = 1476;

constexpr uint8_t AllCategories = 255;

// The positions are unsigned, so only the upper bound needs a test. The 255 that GetDoorState
// fills in beforehand fails here, so a position the library never wrote is not taken for a real
// one.
bool wingPairValid(uint8_t left, uint8_t right) { return left <= 100 && right <= 100; }

// Runs a request with its error number for a failure the library raises.
template <typename Request> bool guarded(int32_t& errorNo, int32_t libraryErrorNo, Request request) {
  // The request sets errorNo itself for the failures it recognises and returns false; an exception
  // replaces whatever it had set with libraryErrorNo. Objects the request creates must be held in
  // variables outside it, or the caller could not delete them after an exception.
  try {
    return request();
  } catch (...) {
    errorNo = libraryErrorNo;
    return false;
  }
}

// The wall clock is needed here, not a steady one, because the value is printed as a date.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// "yyyy-mm-dd hh:nn:ss.zzz" of a time in ms since 1970, UTC.
std::u16string UtcText(uint64_t ms) {
  // The whole seconds make the date and the remainder the fraction: 1500 ms gives second 1 and
  // 500, printed as 1970-01-01 00:00:01.500.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  // A time whose year cannot be represented still gets into the log, as the plain number of
  // milliseconds.
  if (gmtime_r(&seconds, &parts) == nullptr) return foundation::IntToStr(static_cast<int64_t>(ms)) + u" ms";
  char text[48] = {};
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03u", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<unsigned>(ms % 1000));
  return zent::platform::fromUtf8(text);
}

} // namespace

// Writes errorNo only on failure, so a caller must clear it first, as the requests below do.
zent_Lumo600* TTavo5Sys::GatewayOf(uint8_t faNo, int32_t& errorNo) const {
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return nullptr;
  }
  // The area counts from 0 here but the sensor within it from 1: the gateway of area 3 is
  // SenIdxOf(2, 1).
  zent_Lumo600* sensor = SensorAt(SenIdxOf(faNo - 1, 1));
  if (sensor == nullptr) errorNo = ErrNoSensorObject;
  return sensor;
}

// Asks for the gateway first, which checks the area number before it is used as an index. An area
// whose gateway has no object is therefore refused for its other slots too, even if the requested
// sensor exists.
zent_Lumo600* TTavo5Sys::SensorOfSlot(uint8_t faNo, uint8_t faSenNo, int32_t& errorNo) const {
  if (GatewayOf(faNo, errorNo) == nullptr) return nullptr;
  // Slots run from 1 to SenCnt: in an area with two sensors, 1 and 2 pass while 0 and 3 are
  // refused.
  if (faSenNo == 0 || faSenNo > fFADataList[faNo - 1u].SenCnt) {
    errorNo = ErrFASenNoOutOfRange;
    return nullptr;
  }
  zent_Lumo600* sensor = SensorAt(SenIdxOf(faNo - 1, faSenNo));
  if (sensor == nullptr) errorNo = ErrNoSensorObject;
  return sensor;
}

bool TTavo5Sys::GetSenStatuses(uint8_t faNo, uint8_t faSenNo, foundation::TTavo5SenStatuses& senStatuses,
                               int32_t& errorNo) {
  errorNo = 0;
  // Cleared before the first check, so a refused area or slot does not leave the caller with
  // statuses from an earlier call.
  senStatuses = {};
  zent_Lumo600* sensor = SensorOfSlot(faNo, faSenNo, errorNo);
  if (sensor == nullptr) return false;
  // Declared outside the lambda so that the delete after guarded still reaches it when a library
  // call throws halfway.
  zent_SensorStatusSet* set = nullptr;
  const bool ok = guarded(errorNo, ErrGetSenStatusesLibrary, [&] {
    set = VantelCalls().SensorStatusSet_new();
    if (set == nullptr) {
      errorNo = ErrStatusSetNotCreated;
      return false;
    }
    if (!SensorOk(lumo600_CounterController_getSensorStatuses(sensor, set))) {
      errorNo = ErrGetSenStatusesFailed;
      return false;
    }
    if (ReadVantelSensorStatusSet(set, senStatuses)) return true;
    errorNo = ErrSenStatusesTooMany;
    return false;
  });
  if (set != nullptr) lumo600_CounterController_SensorStatusSet_delete(set);
  return ok;
}

bool TTavo5Sys::ResetSenStatuses(uint8_t faNo, uint8_t faSenNo, const foundation::TTavo5SenStatuses& senStatuses,
                                 int32_t& errorNo) {
  errorNo = 0;
  zent_Lumo600* sensor = SensorOfSlot(faNo, faSenNo, errorNo);
  if (sensor == nullptr) return false;
  zent_SensorStatusSet* set = nullptr;
  zent_SensorStatusNotificationList* notifications = nullptr;
  const bool ok = guarded(errorNo, ErrResetSenStatusesLibrary, [&] {
    set = VantelCalls().SensorStatusSet_new();
    if (set == nullptr) {
      errorNo = ErrStatusSetNotCreated;
      return false;
    }
    // The status list counts from 1. The second bound ends the loop at the highest status number
    // even when SenStatusCnt claims more.
    for (int k = 1; k <= senStatuses.SenStatusCnt && k <= foundation::Tavo5SenStatusNoHigh; ++k)
      lumo600_CounterController_SensorStatusSet_insert(set, senStatuses.SenStatusList[k]);
    notifications = VantelCalls().SensorStatusNotificationList_new();
    if (notifications == nullptr) {
      errorNo = ErrNotificationListNotCreated;
      return false;
    }
    if (!SensorOk(lumo600_CounterController_resetSensorStatuses(sensor, set, notifications))) {
      errorNo = ErrResetSenStatusesFailed;
      return false;
    }
    // The notifications are read and dropped.
    const int32_t count = lumo600_CounterController_SensorStatusNotificationList_size(notifications);
    // This loop is still inside guarded: an exception while reading a notification makes the
    // method return false with the library error, although the sensor has already accepted the
    // reset.
    for (int32_t k = 0; k < count; ++k) {
      lumo600_SensorStatusNotification notification{};
      lumo600_CounterController_SensorStatusNotificationList_get(notifications, k, &notification);
    }
    return true;
  });
  if (notifications != nullptr) lumo600_CounterController_SensorStatusNotificationList_delete(notifications);
  if (set != nullptr) lumo600_CounterController_SensorStatusSet_delete(set);
  return ok;
}

// Unlike the count and door requests, this one passes no area address; the gateway alone
// determines what the list holds.
bool TTavo5Sys::GetFAStatuses(uint8_t faNo, foundation::TTavo5FAStatuses& faStatuses, int32_t& errorNo) {
  errorNo = 0;
  faStatuses = {};
  zent_Lumo600* sensor = GatewayOf(faNo, errorNo);
  if (sensor == nullptr) return false;
  zent_FunctionAreaStatusList* list = nullptr;
  const bool ok = guarded(errorNo, ErrGetFAStatusesLibrary, [&] {
    list = VantelCalls().FunctionAreaStatusList_new();
    if (list == nullptr) {
      errorNo = ErrFAStatusListNotCreated;
      return false;
    }
    if (!SensorOk(lumo600_CounterController_getFunctionAreaStatuses(sensor, list))) {
      errorNo = ErrGetFAStatusesFailed;
      return false;
    }
    if (ReadVantelFAStatusList(list, faStatuses)) return true;
    errorNo = ErrFAStatusesTooMany;
    return false;
  });
  if (list != nullptr) lumo600_CounterController_FunctionAreaStatusList_delete(list);
  return ok;
}

// The shared read behind count results and total counters. The type letter selects which counters
// are read, and resetFlag travels in the same library call, so reading and resetting are one
// request to the sensor.
bool TTavo5Sys::GetCountData(uint8_t faNo, char countDataType, uint8_t categoryIdDes, bool resetFlag,
                             TTavo5CountData& countData, int32_t& errorNo) {
  errorNo = 0;
  countData = {};
  zent_Lumo600* sensor = GatewayOf(faNo, errorNo);
  if (sensor == nullptr) return false;
  const TFAData& fa = fFADataList[faNo - 1u];
  zent_CountList* list = nullptr;
  const bool ok = guarded(errorNo, ErrGetCountsLibrary, [&] {
    list = VantelCalls().CountList_new();
    if (list == nullptr) {
      errorNo = ErrCountListNotCreated;
      return false;
    }
    // The sensor knows the area by its configured address, not by faNo. The type letter goes out
    // as its character code, so 'B' is sent as 66 and 'T' as 84.
    if (!SensorOk(lumo600_CounterController_getCountResults(sensor, fa.Addr, static_cast<uint8_t>(countDataType),
                                                            resetFlag, categoryIdDes, list))) {
      errorNo = ErrGetCountsFailed;
      return false;
    }
    if (ReadVantelCountList(list, countData)) return true;
    errorNo = ErrTooManyCategories;
    return false;
  });
  if (list != nullptr) lumo600_CounterController_CountList_delete(list);
  return ok;
}

// Creates no library object, so the result of guarded can be returned directly, without a clean-up
// step.
bool TTavo5Sys::ResetCountData(uint8_t faNo, char countDataType, int32_t& errorNo) {
  errorNo = 0;
  zent_Lumo600* sensor = GatewayOf(faNo, errorNo);
  if (sensor == nullptr) return false;
  const uint16_t addr = fFADataList[faNo - 1u].Addr;
  return guarded(errorNo, ErrResetCountsLibrary, [&] {
    if (SensorOk(lumo600_CounterController_resetCounts(sensor, addr, static_cast<uint8_t>(countDataType)))) return true;
    errorNo = ErrResetCountsFailed;
    return false;
  });
}

bool TTavo5Sys::SetCountData(uint8_t faNo, char countDataType, uint8_t countingFinished,
                             const TTavo5CountData& countData, int32_t& errorNo) {
  errorNo = 0;
  zent_Lumo600* sensor = GatewayOf(faNo, errorNo);
  if (sensor == nullptr) return false;
  const uint16_t addr = fFADataList[faNo - 1u].Addr;
  zent_CountList* list = nullptr;
  const bool ok = guarded(errorNo, ErrSetCountsLibrary, [&] {
    list = VantelCalls().CountList_new();
    if (list == nullptr) {
      errorNo = ErrCountListNotCreated;
      return false;
    }
    // Categories are sent in list order starting at index 1, and their validity flags are not
    // consulted: a caller must have filled every entry up to CountDataCatCnt.
    for (int k = 1; k <= countData.CountDataCatCnt && k <= foundation::Tavo5CountCatNoHigh; ++k) {
      const foundation::TTavo5CountDataCat& cat = countData.CountDataCatList[k];
      const lumo600_CategoryCounts counts{cat.Category_Id, cat.Boarding, cat.Alighting};
      lumo600_CounterController_CountList_push_back(list, &counts);
    }
    if (SensorOk(lumo600_CounterController_setCountResults(sensor, addr, static_cast<uint8_t>(countDataType),
                                                           countingFinished, list)))
      return true;
    errorNo = ErrSetCountsFailed;
    return false;
  });
  if (list != nullptr) lumo600_CounterController_CountList_delete(list);
  return ok;
}

bool TTavo5Sys::GetDoorState(uint8_t faNo, uint8_t& leftWingPos, uint8_t& rightWingPos, int32_t& errorNo) {
  errorNo = 0;
  // 255 lies outside the valid range 0 to 100, so after an early failure the caller cannot mistake
  // the outputs for a closed or open door.
  leftWingPos = rightWingPos = 255;
  zent_Lumo600* sensor = GatewayOf(faNo, errorNo);
  if (sensor == nullptr) return false;
  const TFAData& fa = fFADataList[faNo - 1u];
  return guarded(errorNo, ErrGetDoorLibrary, [&] {
    if (!SensorOk(lumo600_DoorController_getDoorState(sensor, fa.Addr, fa.DoorAddr, &leftWingPos, &rightWingPos))) {
      errorNo = ErrGetDoorFailed;
      return false;
    }
    // A successful call is still checked: 100 and 255 gives ErrWingPositionsInvalid. The outputs
    // keep what was read, so they count only when the method returns true.
    if (!wingPairValid(leftWingPos, rightWingPos)) {
      errorNo = ErrWingPositionsInvalid;
      return false;
    }
    return true;
  });
}

bool TTavo5Sys::SetDoorState(uint8_t faNo, uint8_t leftWingPos, uint8_t rightWingPos, int32_t& errorNo) {
  errorNo = 0;
  zent_Lumo600* sensor = GatewayOf(faNo, errorNo);
  if (sensor == nullptr) return false;
  // Tested after the sensor lookup, so a wrong area number is reported ahead of a wrong position,
  // and before any door command goes out.
  if (!wingPairValid(leftWingPos, rightWingPos)) {
    errorNo = ErrWingPositionsInvalid;
    return false;
  }
  const TFAData& fa = fFADataList[faNo - 1u];
  return guarded(errorNo, ErrSetDoorLibrary, [&] {
    if (SensorOk(lumo600_DoorController_setDoorState(sensor, fa.Addr, fa.DoorAddr, leftWingPos, rightWingPos)))
      return true;
    errorNo = ErrSetDoorFailed;
    return false;
  });
}

// Reads with the reset flag set, so a caller must keep what it gets and not expect a second call
// to return the same counts.
bool TTavo5Sys::GetCountResults(uint8_t faNo, TTavo5CountData& countResults, int32_t& errorNo) {
  return GetCountData(faNo, 'B', AllCategories, true, countResults, errorNo);
}

// Reads with the reset flag off, so the totals can be polled repeatedly without this call asking
// for them to be cleared.
bool TTavo5Sys::GetTotalCounterStates(uint8_t faNo, TTavo5CountData& totalCounterStates, int32_t& errorNo) {
  return GetCountData(faNo, 'T', AllCategories, false, totalCounterStates, errorNo);
}

// Reads into a local copy and stores it only if its categories match the configured ones in number
// and order. With configured ids 1, 2, 5 and read ids 1, 3, 5, countDataCatNoError becomes 2; a
// differing number of categories leaves it 0. The reset was already requested with the read, so a
// failed store cannot be made good by simply reading again.
bool TTavo5Sys::GetCountResults(uint8_t faNo, uint8_t& countDataCatNoError, int32_t& errorNo) {
  countDataCatNoError = 0;
  TTavo5CountData countResults;
  if (!GetCountResults(faNo, countResults, errorNo)) return false;
  if (StoreCountResults(faNo, countResults, countDataCatNoError)) return true;
  errorNo = ErrStoreCountsFailed;
  return false;
}

// Follows the same path as the count results but fills the totals list, and since nothing was
// reset, a failed store can be followed by another read.
bool TTavo5Sys::GetTotalCounterStates(uint8_t faNo, uint8_t& countDataCatNoError, int32_t& errorNo) {
  countDataCatNoError = 0;
  TTavo5CountData totals;
  if (!GetTotalCounterStates(faNo, totals, errorNo)) return false;
  if (StoreTotalCounterStates(faNo, totals, countDataCatNoError)) return true;
  errorNo = ErrStoreCountsFailed;
  return false;
}

bool TTavo5Sys::ResetCountResults(uint8_t faNo, int32_t& errorNo) { return ResetCountData(faNo, 'B', errorNo); }

// Stops at the first area that fails and leaves that area's number in errorNo: if area 2 of 3
// fails, area 1 stays done and area 3 is never asked. Without areas the caller's trueWithoutFA
// decides, and a false then comes with errorNo 0.
template <typename Each> bool TTavo5Sys::ForEachFA(int32_t& errorNo, Each each, bool trueWithoutFA) {
  errorNo = 0;
  if (FACount() == 0) return trueWithoutFA;
  // The counter is an int because a uint8_t would wrap at 255 and could never pass an upper limit
  // of 255.
  for (int faNo = 1; faNo <= FACount(); ++faNo)
    if (!each(static_cast<uint8_t>(faNo), errorNo)) return false;
  return true;
}

// Goes on after a failure, so one dead area does not keep the others from being served. If only
// area 2 of 3 fails, the result is false and fErrorNos holds 0, its error, 0.
template <typename Each> bool TTavo5Sys::ForEveryFA(Each each) {
  // Rebuilt with zeros on each run so that no error of an earlier run remains. The larger of the
  // two sizes gives every configured area an entry, even one beyond FACount.
  fErrorNos.assign(fFADataList.size() > FACount() ? fFADataList.size() : FACount(), 0);
  bool all = true;
  for (int faNo = 1; faNo <= FACount(); ++faNo) {
    int32_t errorNo = 0;
    if (!each(static_cast<uint8_t>(faNo), errorNo)) all = false;
    fErrorNos[static_cast<size_t>(faNo - 1)] = errorNo;
  }
  return all;
}

bool TTavo5Sys::EnableInstMode(int32_t& errorNo) {
  return ForEachFA(errorNo, [this](uint8_t faNo, int32_t& e) { return EnableInstMode(faNo, e); }, false);
}

// All sensors are taken out of installation mode before the areas are gone through, so an area
// that fails and ends the loop does not leave the sensors of later areas out of that first step.
bool TTavo5Sys::DisableInstMode(int32_t& errorNo) {
  return EndThreadsWork(
      [&] {
        DisableInstModeOfAllSensors();
        return ForEachFA(errorNo, [this](uint8_t faNo, int32_t& e) { return DisableInstMode(faNo, e); }, false);
      },
      TCloserEnd::Leave);
}

bool TTavo5Sys::DisableInstMode() {
  // The ride's end has its signal files whole.
  return EndThreadsWork(
      [this] {
        DisableInstModeOfAllSensors();
        bool all = true;
        // Every area is tried, and the error numbers are dropped: this loop does not go through
        // ForEveryFA, so fErrorNos keeps the result of the last run that did.
        for (int faNo = 1; faNo <= FACount(); ++faNo) {
          int32_t errorNo = 0;
          if (!DisableInstMode(static_cast<uint8_t>(faNo), errorNo)) all = false;
        }
        return all;
      },
      TCloserEnd::WaitUntilClosed);
}

// The position of a mismatching category is dropped here; a failed store shows up only as
// ErrStoreCountsFailed in that area's entry of fErrorNos.
bool TTavo5Sys::GetAllTotalCounterStates() {
  return ForEveryFA([this](uint8_t faNo, int32_t& e) {
    uint8_t countDataCatNoError = 0;
    return GetTotalCounterStates(faNo, countDataCatNoError, e);
  });
}

bool TTavo5Sys::ResetCountResults(int32_t& errorNo) {
  return ForEachFA(errorNo, [this](uint8_t faNo, int32_t& e) { return ResetCountResults(faNo, e); }, false);
}

// Without areas there is no door to move, which counts as success, whereas the installation mode
// and count reset forms return false.
bool TTavo5Sys::SetAllDoorStatesToClosed(int32_t& errorNo) {
  return ForEachFA(errorNo, [this](uint8_t faNo, int32_t& e) { return SetDoorStateToClosed(faNo, e); }, true);
}

bool TTavo5Sys::SetAllDoorStatesToOpen(int32_t& errorNo) {
  return ForEachFA(errorNo, [this](uint8_t faNo, int32_t& e) { return SetDoorStateToOpen(faNo, e); }, true);
}

bool TTavo5Sys::SetAllDoorStatesToClosed() {
  return ForEveryFA([this](uint8_t faNo, int32_t& e) { return SetDoorStateToClosed(faNo, e); });
}

bool TTavo5Sys::SetAllDoorStatesToOpen() {
  return ForEveryFA([this](uint8_t faNo, int32_t& e) { return SetDoorStateToOpen(faNo, e); });
}

// Gathers losses over successive polls and logs one line per run of losses, when a poll finds no
// new ones or endRun is set. Totals of 5, 12 and 12 on three polls give a single line, on the
// third, reporting 12 datagrams.
void TTavo5Sys::ReportDatagramLosses(bool endRun) {
  // Starting from the last known total makes the fresh loss 0 when there is no driver or the query
  // throws. Such a poll therefore also closes an open run and logs it.
  uint64_t total = fDatagramsDroppedSeen;
  try {
    if (fDriverUDP != nullptr) total = VantelCalls().udpGetDroppedDatagrams(fDriverUDP);
  } catch (...) {
    // The count stays as it was; the next poll asks again.
  }
  // A driver made anew counts from 0.
  if (total < fDatagramsDroppedSeen) fDatagramsDroppedSeen = 0;
  // Cannot wrap below 0, because the remembered total was just set to 0 if it was the larger. With
  // 40 remembered and a new driver reporting 3, the fresh loss is 3.
  const uint64_t fresh = total - fDatagramsDroppedSeen;
  fDatagramsDroppedSeen = total;
  fDatagramLossRun += fresh;
  // Silent while nothing is pending, or while losses are still coming in and the run is not being
  // ended.
  if (fDatagramLossRun == 0 || (fresh > 0 && !endRun)) return;
  const std::u16string text =
      u"UDP driver lost " + foundation::IntToStr(static_cast<int64_t>(fDatagramLossRun)) + u" datagrams";
  fDatagramLossRun = 0;
  foundation::AddLogLine(text);
  fOutcome.NoteFailure(text);
}

// Logs only changes in each sensor's unanswered time, where 0 means nothing is outstanding. From 0
// to 5000 logs a silence, 5000 again logs nothing, and back to 0 logs an answer. From 5000 to 9000
// logs both, since the sensor must have answered in between.
void TTavo5Sys::ReportSilentSensors() {
  for (const auto& [senIdx, sensor] : RideSensors()) {
    uint64_t since = 0;
    try {
      since = lumo600_InstallationModeController_getRetriggerUnansweredSince(sensor);
    } catch (...) {
      // Skipping before the remembered time is touched means a failed query is not taken for an
      // answer from the sensor.
      continue; // asked again at the next poll
    }
    // A sensor seen for the first time gets an entry of 0, so it starts as answering and is logged
    // only if it is already silent.
    uint64_t& seen = fRetriggerUnansweredSince[sensor];
    if (since == seen) continue;
    const std::u16string head = u"installation mode: sensor " + GetSensorURL(senIdx);
    if (seen != 0) {
      // Found by this poll; when a new silence began since the last one, it answered before that.
      const uint64_t back = since != 0 ? since : NowMs();
      foundation::AddLogLine(head + u" answers again at " + UtcText(back) + u" UTC");
    }
    if (since != 0) foundation::AddLogLine(head + u" did not answer its re-trigger at " + UtcText(since) + u" UTC");
    seen = since;
  }
}

} // namespace pendlor::sensorbridge
