// The sensor system's firmware container update of one function area: the hardware check,
// the choice of the update method, the update with its progress callbacks, and the result of
// each sensor.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"

namespace pendlor::sensorbridge {

using foundation::AddLogLine;

namespace {

// Where the download callbacks, which carry no user data, store their progress. The lock is
// held while a callback stores, so an owner that clears the target on its way out waits for it.
struct TDownloadTarget {
  // A null owner means no target. storeDownloadProgress then drops the callback before it looks at
  // FANo, so 255 is never used as a function area number.
  TTavo5Sys* Owner = nullptr;
  uint8_t FANo = 255;
};
// Taken before fMutexCallback: storeDownloadProgress holds this lock while it reads and writes the
// system's record. Code that holds fMutexCallback must therefore not ask for this one, or two
// threads can block each other.
std::mutex downloadTargetMutex;
TDownloadTarget downloadTarget;

// Owner and number change together under the lock, so a callback cannot pair one system with
// another's function area. There is one target for the whole process: a later call replaces the
// earlier one, and all further download progress goes to the new owner.
void setDownloadTarget(TTavo5Sys* owner, uint8_t faNo) {
  const std::lock_guard lock(downloadTargetMutex);
  downloadTarget = {owner, faNo};
}

} // namespace

// Called by the destructor's path as well: a target of a gone system is never used.
void ClearVantelDownloadTargetOf(const TTavo5Sys* owner) {
  const std::lock_guard lock(downloadTargetMutex);
  // The comparison keeps a target that another system has set in the meantime; only the owner's
  // own entry is removed.
  if (downloadTarget.Owner == owner) downloadTarget = {};
}

// ---- Function-area lists -----------------------------------------------------------------------

UPDATE_METHOD TTavo5Sys::GetFAUpdateMethod(int32_t faNo) const {
  // Function areas count from 1 and the list from 0, so faNo 3 reads index 2. The list's size is
  // tested besides fFACount, because the two are separate values. A number out of range gives the
  // same answer as an area with no method chosen.
  if (faNo < 1 || faNo > fFACount || static_cast<size_t>(faNo) > fFAUpdateMethodList.size()) return UPDATE_METHOD_NONE;
  return fFAUpdateMethodList[static_cast<size_t>(faNo - 1)];
}

// A number out of range is ignored without an error. PerformContainerUpdate reads the value stored
// here to decide whether it passes a progress callback.
void TTavo5Sys::SetFAUpdateMethod(int32_t faNo, UPDATE_METHOD method) {
  if (faNo < 1 || faNo > fFACount || static_cast<size_t>(faNo) > fFAUpdateMethodList.size()) return;
  fFAUpdateMethodList[static_cast<size_t>(faNo - 1)] = method;
}

// The pointer leads into the list itself, so it must not be kept across a change of the list's
// length. Null means that the number is out of range.
const TFADataContainerUpdate* TTavo5Sys::GetFADataContainerUpdate(int32_t faNo) const {
  if (faNo < 1 || faNo > fFACount || static_cast<size_t>(faNo) > fFADataContainerUpdateList.size()) return nullptr;
  return &fFADataContainerUpdateList[static_cast<size_t>(faNo - 1)];
}

// Splits a function area into its gateway, the sensor of slot 1, and a list of the others in slot
// order. With three sensors the list is slots 2, 3, and with AtTheEnd 2, 3, 1. The number is not
// checked here: callers must have passed FANoValid first, as faNo 0 would index far outside the
// list.
bool TTavo5Sys::BuildFASensorList(uint8_t faNo, TGatewayInList gatewayInList, zent_Lumo600*& gateway,
                                  TVantelLumo600List& list, int32_t& errorNo) const {
  gateway = nullptr;
  const TFAData& fa = fFADataList[static_cast<size_t>(faNo - 1)];
  if (fa.SenCnt == 0) {
    errorNo = ErrNoFASensor;
    return false;
  }
  list = TVantelLumo600List(VantelCalls().Lumo600List_new());
  if (!list) {
    errorNo = ErrNoSensorObjectList;
    return false;
  }
  gateway = SensorAt(fa.SenAssignments[1]);
  try {
    // The second condition keeps the loop inside the assignment array even if the sensor count is
    // larger than the number of slots.
    for (int slot = 2; slot <= fa.SenCnt && slot <= TTavo5FASenNoHigh; ++slot)
      lumo600_Lumo600List_push_back(list.get(), SensorAt(fa.SenAssignments[slot]));
    // The query for update methods wants the gateway in the list too. The update itself gets it as
    // a separate argument, so there an area of one sensor gives an empty list.
    if (gatewayInList == TGatewayInList::AtTheEnd) lumo600_Lumo600List_push_back(list.get(), gateway);
  } catch (...) {
    errorNo = ErrSensorListAppend;
    return false;
  }
  return true;
}

// ---- The hardware check ------------------------------------------------------------------------

bool TTavo5Sys::CheckFirmwareFitsHardware(zent_Lumo600* sensor, const std::u16string& l6fcFilePath, bool useUtf8,
                                          int32_t& resultCode, int32_t& errorNo) {
  // Starts as a failure, so that the early returns below cannot leave a passing code behind; 0 is
  // the only code that passes.
  resultCode = 1;
  if (sensor == nullptr) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  if (!foundation::FileExists(l6fcFilePath)) {
    errorNo = ErrFirmwareFileMissing;
    return false;
  }
  resultCode = lumo600_FirmwareController_firmwareFitsHardware_single(
      sensor, NewVantelString(l6fcFilePath, useUtf8).get(), nullptr);
  // A container of this extension is taken as it is.
  if (IsVantelCl6fcFile(l6fcFilePath)) resultCode = 0;
  return resultCode == 0;
}

// Checks the sensors in list order and stops at the first that does not fit, so msg then describes
// that sensor. After a full pass it holds the text of the last sensor checked. If all sensors are
// excluded, the result is true and msg is still "Unknown result".
bool TTavo5Sys::CheckL6fcFileMatchOfAllSensorsNotExcluded(const std::u16string& l6fcFilePath, bool useUtf8,
                                                          std::u16string& msg) {
  msg = u"Unknown result";
  AddLogLine(u"Vantel check of sensor hardware match with L6FC file " + l6fcFilePath);
  if (fSensorCount == 0) {
    msg = u"No sensor";
    return true;
  }
  try {
    for (int32_t i = 0; i < fSensorCount; ++i) {
      const auto idx = static_cast<size_t>(i);
      // True in the filter list means excluded. A sensor beyond the end of that list counts as
      // included and is checked.
      if (idx < fSensorFilterList.size() && fSensorFilterList[idx]) continue;
      int32_t code = 1;
      // CheckFirmwareFitsHardware writes errorNo only when it gives up before asking the library,
      // so the value has to start at 0 for each sensor.
      int32_t errorNo = 0;
      const bool passed = CheckFirmwareFitsHardware(fSensorList[idx], l6fcFilePath, useUtf8, code, errorNo);
      msg = VantelFirmwareCheckText(code) + (errorNo != 0 ? u" (" + ErrorNoText(errorNo) + u")" : u"");
      const TSensorData& data = fSensorDataList[idx];
      AddLogLine(data.SensorInfoKnown ? data.ProductName + u" " + data.DeviceNumberStr + u": " + msg : msg);
      if (!passed) return false;
    }
    return true;
  } catch (...) {
    msg = u"TTavo5Sys.CheckL6fcFileMatchOfAllSensorsNotExcluded: " + VantelFailureText(std::current_exception());
    AddLogLine(msg);
    return false;
  }
}

// ---- Update method and preparation ----------------------------------------------------------------

bool TTavo5Sys::CheckUpdateMethod(uint8_t faNo, const std::u16string& l6fcFilePath, bool useUtf8,
                                  UPDATE_METHOD& updateMethod, int32_t& errorNo) {
  // Both outputs are reset before the first check, so an early return does not leave a value from
  // a previous call.
  updateMethod = UPDATE_METHOD_NONE;
  errorNo = 0;
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  if (!foundation::FileExists(l6fcFilePath)) {
    errorNo = ErrUpdateFileMissing;
    return false;
  }
  // Read from the file before the sensors are asked, and needed at the end to judge whether the
  // chosen method suits this firmware.
  uint32_t version = 0;
  try {
    if (!lumo600_FirmwareController_getApplicationVersionFromFile(VantelTextBytes(l6fcFilePath, useUtf8).c_str(),
                                                                  &version)) {
      errorNo = ErrApplicationVersion;
      return false;
    }
  } catch (...) {
    errorNo = ErrApplicationVersion;
    return false;
  }
  try {
    zent_Lumo600* gateway = nullptr;
    TVantelLumo600List list;
    if (!BuildFASensorList(faNo, TGatewayInList::AtTheEnd, gateway, list, errorNo)) return false;
    try {
      TVantelUpdateMethodSet methods(VantelCalls().UpdateMethodSet_new());
      if (!methods) {
        errorNo = ErrUpdateMethodSet;
        return false;
      }
      if (!lumo600_FirmwareController_getSupportedUpdateMethodsForSensors(gateway, list.get(), methods.get())) {
        errorNo = ErrNoUpdateMethods;
        return false;
      }
      // The order of these two tests sets the preference: if the set holds both methods, the
      // second assignment overwrites the first and download wins. If it holds neither, the method
      // stays UPDATE_METHOD_NONE and goes on to the version check.
      if (lumo600_FirmwareController_UpdateMethodSet_count(methods.get(), UPDATE_METHOD_ADDRESSBASED))
        updateMethod = UPDATE_METHOD_ADDRESSBASED;
      if (lumo600_FirmwareController_UpdateMethodSet_count(methods.get(), UPDATE_METHOD_DOWNLOAD))
        updateMethod = UPDATE_METHOD_DOWNLOAD;
    } catch (...) {
      errorNo = ErrSupportedUpdateMethods;
      return false;
    }
    // On this failure updateMethod keeps the method that was found, so the caller must go by the
    // return value and not by the method alone.
    if (!VantelUpdateMethodFitsVersion(updateMethod, version)) {
      errorNo = ErrUpdateMethodVersion;
      return false;
    }
    return true;
  } catch (...) {
    // Reached by exceptions from outside the inner block, such as creating the list or comparing
    // the version; those of the method query have their own number above.
    errorNo = ErrUpdateMethodLibrary;
    return false;
  }
}

// Sets up what the download method needs before PerformContainerUpdate runs: the callback target,
// the gateway's three callbacks and the HTTP server settings. Other methods need none of this and
// succeed at once.
bool TTavo5Sys::PrepareUpdate(uint8_t faNo, UPDATE_METHOD updateMethod, int32_t& errorNo) {
  if (updateMethod != UPDATE_METHOD_DOWNLOAD) {
    // Removes the target of an earlier download, so that its late callbacks are dropped.
    setDownloadTarget(nullptr, 255);
    return true;
  }
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  // Must come before the callbacks are registered, or a first early callback would find no target
  // and its progress would be lost.
  setDownloadTarget(this, faNo);
  // SenIdxOf takes the function area from 0 but the slot from 1, so this is the gateway's slot,
  // the same sensor that BuildFASensorList picks.
  zent_Lumo600* gateway = SensorAt(SenIdxOf(faNo - 1, 1));
  try {
    lumo600_FirmwareController_setDownloadingUpdateCallbacks(gateway, UpdaterStatusCallback, ServerStatusCallback,
                                                             DownloadProgressCallback);
  } catch (...) {
    errorNo = ErrDownloadCallbacks;
    return false;
  }
  try {
    TVantelHttpServerSettings settings(fileserver_HttpServerSettings_new());
    const std::u16string listen = foundation::TavoIni ? foundation::TavoIni->GetVantelListenIPAddressStr() : u"";
    fileserver_HttpServerSettings_setListenNicAddress(settings.get(), VantelTextBytes(listen).c_str());
    // The library copies the settings; they go when this returns.
    lumo600_FirmwareController_setHttpServerSettings(gateway, settings.get());
  } catch (...) {
    errorNo = ErrHttpServerSettings;
    return false;
  }
  return true;
}

// ---- The update ----------------------------------------------------------------------------------

bool TTavo5Sys::PerformContainerUpdate(uint8_t faNo, const std::u16string& l6fcFilePath, bool useUtf8,
                                       bool checkSensorConsistency, bool defaultValues, uint32_t addRestartWaitTime,
                                       bool& updateResult, TVantelUpdateResultRecList& updateResultRecList,
                                       int32_t& errorNo) {
  // The return value tells whether the results could be collected, not whether the update
  // succeeded; that is in updateResult. A caller has to look at both.
  updateResultRecList.clear();
  updateResult = false;
  errorNo = 0;
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  if (!foundation::FileExists(l6fcFilePath)) {
    errorNo = ErrUpdateFileMissing;
    return false;
  }
  // Drops progress left from an earlier update, so the count of unread records starts at 0 before
  // the first callback of this one.
  ClearContainerUpdateCallbackData();
  try {
    // Only the address-based method reports through this callback. Download progress comes through
    // the callbacks that PrepareUpdate registered. The method is the one stored with
    // SetFAUpdateMethod; CheckUpdateMethod returns its choice without storing it.
    const zent_ContainerUpdateCallback callback =
        GetFAUpdateMethod(faNo) == UPDATE_METHOD_ADDRESSBASED ? ContainerUpdateProgressCallback : nullptr;
    // ContainerUpdateProgressCallback gets this address back and reads the system and function
    // area from it, so the list must not change its length while the update runs.
    void* userData = &fFADataContainerUpdateList[static_cast<size_t>(faNo - 1)];
    zent_Lumo600* gateway = nullptr;
    TVantelLumo600List list;
    if (!BuildFASensorList(faNo, TGatewayInList::No, gateway, list, errorNo)) return false;
    TVantelUpdateResultMap results(VantelCalls().UpdateResultMap_new());
    if (!results) {
      errorNo = ErrUpdateResultMap;
      return false;
    }
    // An exception from the library does not return at once: the flag lets the restart wait below
    // run first, for a failed call as well.
    bool called = true;
    try {
      updateResult = lumo600_FirmwareController_performContainerUpdateDefaults(
          gateway, NewVantelString(l6fcFilePath, useUtf8).get(), list.get(), results.get(), checkSensorConsistency,
          defaultValues, userData, callback);
    } catch (...) {
      errorNo = ErrContainerUpdate;
      called = false;
    }
    // Seconds become milliseconds in 64 bits and are then capped. 90 gives 90000; 5000000 gives
    // 5000000000, which is cut to 4294967295, where a 32-bit product would have wrapped to
    // 705032704.
    VantelFixedWait(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{addRestartWaitTime} * 1000, UINT32_MAX)));
    if (!called) return false;
    // The gateway goes first and the list follows, so the records come out in slot order: record 0
    // belongs to slot 1, record 1 to slot 2.
    std::vector<zent_Lumo600*> sensors{gateway};
    for (int32_t k = 0; k < lumo600_Lumo600List_size(list.get()); ++k)
      sensors.push_back(lumo600_Lumo600List_at(list.get(), k));
    for (zent_Lumo600* sensor : sensors) {
      TVantelUpdateResultRec rec;
      if (sensor == nullptr) {
        errorNo = ErrUpdateResultMissingSensor;
        return false;
      }
      int32_t code = CONTAINER_UPDATE_FAILED;
      const zent_SensorFirmwareList* skipped = nullptr;
      const zent_ParameterUpdateInformationList* infos = nullptr;
      // A sensor without an entry ends the collection with an error; the records gathered before
      // it stay in the caller's list.
      if (!VantelCalls().UpdateResultMap_find(results.get(), sensor, &code, &skipped, &infos)) {
        errorNo = ErrUpdateResultMissing;
        return false;
      }
      // Both lists belong to the map and change with the next find: read them whole now.
      rec.UpdateResultCode = code;
      rec.SkippedListLen = lumo600_FirmwareController_SensorFirmwareList_size(skipped);
      for (int32_t k = 0; k < rec.SkippedListLen; ++k)
        rec.SkippedList.push_back(lumo600_FirmwareController_SensorFirmwareList_at(skipped, k));
      rec.UpdateInfoListLen = lumo600_FirmwareController_ParameterUpdateInformationList_size(infos);
      for (int32_t k = 0; k < rec.UpdateInfoListLen; ++k)
        rec.UpdateInfoList.push_back(lumo600_FirmwareController_ParameterUpdateInformationList_at(infos, k));
      updateResultRecList.push_back(std::move(rec));
    }
    // The update's own answer is in updateResult; the results of every sensor are here.
    return true;
  } catch (...) {
    errorNo = ErrUpdateLibrary;
    return false;
  }
}

// ---- Progress records ------------------------------------------------------------------------------

bool TTavo5Sys::WriteContainerUpdateCallbackData(const TVantelContainerUpdateCallbackData& data) {
  const std::lock_guard lock(fMutexCallback);
  fContainerUpdateCallbackData = data;
  // The count stops at 65535 instead of wrapping to 0, which would look like nothing unread. Only
  // the latest record is kept, so the count can be higher than the number of records still
  // readable.
  if (fContainerUpdateCallbackDataAdvCnt != 0xFFFF) ++fContainerUpdateCallbackDataAdvCnt;
  return true;
}

bool TTavo5Sys::WriteDownloadUpdateCallbackData(const TVantelDownloadUpdateCallbackData& data) {
  const std::lock_guard lock(fMutexCallback);
  fDownloadUpdateCallbackData = data;
  // Download records share this counter with the container records; there is no separate one.
  if (fContainerUpdateCallbackDataAdvCnt != 0xFFFF) ++fContainerUpdateCallbackDataAdvCnt;
  return true;
}

TVantelContainerUpdateCallbackData TTavo5Sys::ReadContainerUpdateCallbackData(uint16_t& advCnt) {
  const std::lock_guard lock(fMutexCallback);
  // Reading takes the record and leaves an empty one. After three writes the first read gives the
  // newest record with advCnt 3, and the next two give empty records with 2 and 1.
  TVantelContainerUpdateCallbackData data = std::exchange(fContainerUpdateCallbackData, {});
  advCnt = fContainerUpdateCallbackDataAdvCnt;
  if (fContainerUpdateCallbackDataAdvCnt != 0) --fContainerUpdateCallbackDataAdvCnt;
  return data;
}

TVantelDownloadUpdateCallbackData TTavo5Sys::ReadDownloadUpdateCallbackData(uint16_t& advCnt) {
  const std::lock_guard lock(fMutexCallback);
  // The caller gets the count before it is lowered, so 1 means that nothing more is waiting after
  // this read.
  advCnt = fContainerUpdateCallbackDataAdvCnt;
  if (fContainerUpdateCallbackDataAdvCnt != 0) --fContainerUpdateCallbackDataAdvCnt;
  // Unlike the container record, this one stays in place, because each download callback changes
  // only its own fields of the stored record.
  return fDownloadUpdateCallbackData;
}

// For the callbacks' read-change-write: it leaves the counter alone, so only the window's reads
// lower it.
TVantelDownloadUpdateCallbackData TTavo5Sys::GetDownloadUpdateCallbackData() {
  const std::lock_guard lock(fMutexCallback);
  return fDownloadUpdateCallbackData;
}

void TTavo5Sys::ClearContainerUpdateCallbackData() {
  const std::lock_guard lock(fMutexCallback);
  fContainerUpdateCallbackData = {};
  fContainerUpdateCallbackDataAdvCnt = 0;
}

// The message carries only the function area and the kind of progress, 0 for a container update
// and 1 for a download. The window fetches the record itself, so a record must be stored before
// its message is posted.
void TTavo5Sys::PostUpdateProgress(uint8_t faNo, intptr_t lParam) {
  IWindowMessageTarget* target = fDestinationWindowHandle;
  if (target == nullptr || !target->PostWindowMessage(fContainerUpdateProgressMessageNo, faNo, lParam))
    ReportPostMessageError();
}

// ---- Callbacks -------------------------------------------------------------------------------------

void ContainerUpdateProgressCallback(void* userData, zent_Lumo600* sensor, CONTAINER_UPDATE_STATE updateState,
                                     uint32_t step, uint32_t totalSteps, double stepPercentage,
                                     double totalPercentage) {
  try {
    const auto* user = static_cast<const TFADataContainerUpdate*>(userData);
    if (user == nullptr || user->Tavo5Sys == nullptr) return;
    TTavo5Sys* sys = user->Tavo5Sys;
    const uint8_t faNo = user->FANo;
    // The number is tested against the count and the list's size before it is used as an index; 0
    // would wrap around when 1 is subtracted.
    if (faNo == 0 || faNo > sys->FACount() || faNo > sys->fFADataList.size()) return;
    const TFAData& fa = sys->fFADataList[faNo - 1u];
    // The library names the sensor only by its object, so the slot is found by comparing pointers.
    // Slots with a negative index are unassigned and skipped. A sensor outside this function area
    // stores and posts nothing.
    for (int slot = TTavo5FASenNoLow; slot <= TTavo5FASenNoHigh; ++slot) {
      const int32_t senIdx = fa.SenAssignments[slot];
      if (senIdx < 0 || sys->SensorAt(senIdx) != sensor) continue;
      TVantelContainerUpdateCallbackData data;
      data.FANo = faNo;
      data.FAAddr = fa.Addr;
      data.FASenNo = static_cast<uint8_t>(slot);
      data.DeviceNumberStr = sys->fSensorDataList[static_cast<size_t>(senIdx)].DeviceNumberStr;
      data.UpdateState = updateState;
      data.Step = step;
      data.TotalSteps = totalSteps;
      data.StepPercentage = stepPercentage;
      data.TotalPercentage = totalPercentage;
      sys->WriteContainerUpdateCallbackData(data);
      sys->PostUpdateProgress(faNo, 0);
      return;
    }
  } catch (...) {
    // Nothing may pass back into the library.
  }
}

namespace {

// The current download record of the target's function area, changed and stored, then
// announced; nothing without a target or a sensor in its function area.
template <class Change>
void storeDownloadProgress(Change&& change) {
  try {
    // Held until the message is posted, so the owner cannot finish clearing its target while its
    // record is in use. PostWindowMessage must therefore not wait for a thread that is itself
    // waiting to clear the target.
    const std::lock_guard lock(downloadTargetMutex);
    TTavo5Sys* sys = downloadTarget.Owner;
    const uint8_t faNo = downloadTarget.FANo;
    // The sensor count matters to UpdaterStatusCallback, whose change looks up the sensor in slot
    // 1.
    if (sys == nullptr || faNo == 0 || faNo > sys->FACount() || sys->GetFASenCnt(faNo) == 0) return;
    // Reading and writing take fMutexCallback separately; it is the target lock that keeps a
    // second download callback from slipping in between and losing one of the changes.
    TVantelDownloadUpdateCallbackData data = sys->GetDownloadUpdateCallbackData();
    change(*sys, faNo, data);
    sys->WriteDownloadUpdateCallbackData(data);
    IWindowMessageTarget* target = sys->DestinationWindowHandle();
    if (target == nullptr || !target->PostWindowMessage(sys->ContainerUpdateProgressMessage(), faNo, 1))
      ReportPostMessageError();
  } catch (...) {
    // Nothing may pass back into the library.
  }
}

} // namespace

void UpdaterStatusCallback(const zent_string* statusText) {
  const std::u16string text = ReadVantelString(statusText);
  // Capturing the text by reference is enough, since storeDownloadProgress runs the change before
  // it returns. This is the one download callback that fills in the function area and the
  // gateway's device number; the other two leave them as stored.
  storeDownloadProgress([&text](TTavo5Sys& sys, uint8_t faNo, TVantelDownloadUpdateCallbackData& data) {
    data.FANo = faNo;
    data.FAAddr = sys.GetFAAddr(faNo);
    data.FASenNo = 1;
    data.DeviceNumberStr = sys.GetSensorData(sys.GetFASenAssignments(faNo)[1]).DeviceNumberStr;
    data.StatusStrUpdater = text;
  });
}

void ServerStatusCallback(const zent_string* statusText) {
  const std::u16string text = ReadVantelString(statusText);
  storeDownloadProgress(
      [&text](TTavo5Sys&, uint8_t, TVantelDownloadUpdateCallbackData& data) { data.StatusStrServer = text; });
}

// Changes only the step and its progress, so both status texts survive in the record.
void DownloadProgressCallback(DOWNLOADING_UPDATE_STATE step, float stepProgress) {
  storeDownloadProgress([step, stepProgress](TTavo5Sys&, uint8_t, TVantelDownloadUpdateCallbackData& data) {
    data.Step = step;
    data.StepProgress = stepProgress;
  });
}

// ---- A system of one sensor ------------------------------------------------------------------------

void TTavo5Sys::BuildTavo5SysWithSingleSensor(const std::u16string& productName, const std::u16string& deviceNumberStr,
                                              const std::u16string& sensorURL, zent_Lumo600* sensor) {
  // The sensor object is the system's from now on, as the ones a search makes.
  ClearSensorData();
  // Both lengths must be set before the entries at index 0 are written below.
  SetSensorListsLength(1);
  SetFAListsLength(1);
  TSensorData& data = fSensorDataList[0];
  data = {};
  data.ProductName = productName;
  data.DeviceNumberStr = deviceNumberStr;
  // The only sensor is its own gateway, so both addresses and the sensor count are 1.
  data.OwnAddr = data.GatewayAddr = data.FASenCnt = 1;
  data.FAAddr = data.DoorAddr = 1;
  fSensorURLList[0] = sensorURL;
  fSensorList[0] = sensor;
  fSensorFilterList[0] = false;
  fSensorIncludeList.SensorCount = 1;
  fSensorIncludeList.SensorIncludeRecs = {{productName, deviceNumberStr}};
  TFAData& fa = fFADataList[0];
  fa = {};
  fa.Addr = 1;
  fa.DoorAddr = 1;
  fa.SenCnt = 1;
  // Slots count from 1 and sensor indexes from 0: slot 1, the gateway's, points to the first
  // sensor in the lists.
  fa.SenAssignments[1] = 0;
  fa.GroupComplete = true;
  // The progress callback finds its way back through this pointer, so the system must stay at its
  // address as long as the record is in use.
  fFADataContainerUpdateList[0] = {this, 1};
  // No method is chosen until SetFAUpdateMethod stores one; an update started before that runs
  // without a progress callback.
  fFAUpdateMethodList[0] = UPDATE_METHOD_NONE;
}

} // namespace pendlor::sensorbridge
