// A function area's signal recording and installation mode. Enabling starts the area's own
// recording first (when it has a path), then attaches the door and count adapters, then enables
// installation mode, so that the file holds the mode's first data. A ride's openings record into
// files that the preparer makes ahead of them, off the window's thread; the door-state callback
// starts them. Ending a recording detaches the further sensors' recorders before the gateway's
// and hands them to the closer, whose close of the gateway's recorder finishes the file; a
// prepared file that no opening started is deleted at once.

#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"
#include "platform/process/Utf16.h"

namespace pendlor::sensorbridge {

namespace {

constexpr int32_t ErrNoSignalFilePath = 1423;
constexpr int32_t ErrRecorderExists = 1424;
constexpr int32_t ErrNoFileRecorder = 1426;
constexpr int32_t ErrStartRecordingFailed = 1427;
constexpr int32_t ErrStopRecordingFailed = 1428;
constexpr int32_t ErrEnableInstModeFailed = 1429;
constexpr int32_t ErrDisableInstModeFailed = 1430;
constexpr int32_t ErrEnableInstModeLibrary = 1431;
constexpr int32_t ErrDisableInstModeLibrary = 1432;
constexpr int32_t ErrWriteConfigurationFailed = 1450;
constexpr int32_t ErrNoCountAdapter = 1477;
constexpr int32_t ErrNoDoorAdapter = 1478;
constexpr int32_t ErrSaveDataSourcesFailed = 1506;
// A disabling that the library answered with an exception, beside its results.
constexpr int32_t DisableInstModeThrew = INT32_MIN;

// The gateway sensor's number in the file.
constexpr uint8_t GatewayFileSensorNo = 1;

// A 1-byte parameter of a configuration; false when its length is another.
bool readByteParameter(const zent_Lumo600Configuration* configuration, uint16_t group, uint16_t parameter,
                       uint8_t& value) {
  uint8_t buffer[256] = {};
  const uint16_t length = configuration_Lumo600Configuration_getParameter_1(configuration, group, parameter, buffer);
  value = buffer[0];
  return length == 1;
}

} // namespace

std::u16string LateSignalFileFailure(const std::u16string& path) {
  return u"Signal file \"" + path + u"\" misses the start of its door opening: the file was made after the opening began";
}

zent_Lumo600* TTavo5Sys::SensorAt(int32_t senIdx) const {
  return senIdx >= 0 && static_cast<size_t>(senIdx) < fSensorList.size() ? fSensorList[static_cast<size_t>(senIdx)]
                                                                          : nullptr;
}

zent_UffRecorder* TTavo5Sys::RecorderAt(int32_t senIdx) const {
  return senIdx >= 0 && static_cast<size_t>(senIdx) < fSensorRecorderList.size()
             ? fSensorRecorderList[static_cast<size_t>(senIdx)]
             : nullptr;
}

std::vector<zent_UffRecorder*> TTavo5Sys::RecordersOf(int32_t faIdx) const {
  std::vector<zent_UffRecorder*> recorders;
  if (faIdx < 0 || static_cast<size_t>(faIdx) >= fFADataList.size()) return recorders;
  for (int slot = 1; slot <= fFADataList[static_cast<size_t>(faIdx)].SenCnt && slot <= TTavo5FASenNoHigh; ++slot)
    if (zent_UffRecorder* recorder = RecorderAt(SenIdxOf(faIdx, slot))) recorders.push_back(recorder);
  return recorders;
}

int32_t TTavo5Sys::SenIdxOf(int32_t faIdx, int slot) const {
  if (faIdx < 0 || static_cast<size_t>(faIdx) >= fFADataList.size()) return -1;
  if (slot < TTavo5FASenNoLow || slot > TTavo5FASenNoHigh) return -1;
  return fFADataList[static_cast<size_t>(faIdx)].SenAssignments[slot];
}

void TTavo5Sys::SetSignalFilePath(uint8_t faNo, const std::u16string& path) {
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  if (!FANoValid(faNo) || faNo > fSignalFilePathList.size()) return;
  std::u16string& current = fSignalFilePathList[faNo - 1u];
  if (current.empty()) current = path;
}

zent_UffRecorder* TTavo5Sys::NewFileRecorder(const std::u16string& path, const std::u16string& location,
                                             zent_SensorInfoProvider* provider) {
  const std::u16string version = foundation::ExeVersionInfo ? foundation::ExeVersionInfo->ProductVersion() : u"";
  std::u16string user;
  try {
    foundation::GetWindowsUserName(user);
  } catch (const std::exception& e) {
    foundation::AddLogLine(foundation::AnsiToText(e.what()));
    user.clear();
  }
  if (user.empty()) user = u"unknown user";
  return uff_UffRecorder_new(NewVantelString(path, fUseUtf8).get(), NewVantelString(foundation::ExeName).get(),
                             NewVantelString(version).get(), NewVantelString(user, fUseUtf8).get(),
                             NewVantelString(location, fUseUtf8).get(), provider);
}

bool TTavo5Sys::WriteRecorderConfiguration(int32_t senIdx, zent_UffRecorder* recorder, int32_t& errorNo) {
  const size_t i = static_cast<size_t>(senIdx);
  zent_Lumo600Configuration* configuration = i < fSensorConfigList.size() ? fSensorConfigList[i] : nullptr;
  zent_ConfigurationMismatches* mismatches =
      i < fSensorConfigMismatchesList.size() ? fSensorConfigMismatchesList[i] : nullptr;
  if (recorder == nullptr) {
    errorNo = ErrNoRecorder;
    return false;
  }
  if (configuration == nullptr) {
    errorNo = ErrNoConfiguration;
    return false;
  }
  uint8_t faSenCnt = 0;
  uint8_t ownAddr = 0;
  if (!readByteParameter(configuration, 0x500, 0x300, faSenCnt) ||
      !readByteParameter(configuration, 0x500, 0x400, ownAddr)) {
    errorNo = ErrParameterLength;
    return false;
  }
  if (ownAddr == 0 || ownAddr > faSenCnt) {
    errorNo = ErrOwnAddr;
    return false;
  }
  const bool written =
      mismatches != nullptr
          ? uff_UffRecorder_writeSensorConfiguration_Mismatch(recorder, ownAddr, configuration, mismatches)
          : uff_UffRecorder_writeSensorConfiguration(recorder, ownAddr, configuration);
  if (!written) {
    errorNo = ErrWriteConfigurationFailed;
    return false;
  }
  return true;
}

zent_UffRecorder* TTavo5Sys::NewSensorRecorder(int32_t faIdx, int slot, zent_UffRecorder* fileRecorder,
                                               const std::u16string& path, const std::u16string& location,
                                               uint8_t leftWingPos, uint8_t rightWingPos, int32_t& errorNo) {
  const int32_t senIdx = SenIdxOf(faIdx, slot);
  zent_Lumo600* sensor = SensorAt(senIdx);
  const size_t i = static_cast<size_t>(senIdx);
  if (sensor == nullptr || i >= fSensorRecorderList.size() || i >= fSensorDataInstModeList.size()) {
    errorNo = ErrNoSensorObject;
    return nullptr;
  }
  zent_Lumo600Configuration* configuration = i < fSensorConfigList.size() ? fSensorConfigList[i] : nullptr;
  zent_SensorInfoProvider* provider = lumo600_SensorInfoProvider_assignLumo600Configuration(configuration);
  zent_UffRecorder* recorder = nullptr;
  if (fSensorDataInstModeList[i].IsGatewaySensor) {
    recorder = NewFileRecorder(path, location, provider);
  } else if (fileRecorder == nullptr) {
    errorNo = ErrNoFileRecorder;
    return nullptr;
  } else {
    recorder = uff_UffRecorder_newExisting(fileRecorder, provider);
  }
  if (recorder == nullptr) {
    errorNo = ErrNoRecorder;
    return nullptr;
  }
  uff_UffRecorder_attachAll(recorder, sensor);
  if (leftWingPos <= 100 && rightWingPos <= 100)
    (void)uff_UffRecorder_writeInitialDoorState(recorder, fFADataList[static_cast<size_t>(faIdx)].DoorAddr,
                                                leftWingPos, rightWingPos);
  return recorder;
}

bool TTavo5Sys::StartSensorRecording(int32_t faIdx, int slot, uint8_t leftWingPos, uint8_t rightWingPos,
                                     int32_t& errorNo) {
  const int32_t senIdx = SenIdxOf(faIdx, slot);
  zent_Lumo600* sensor = SensorAt(senIdx);
  if (sensor == nullptr || static_cast<size_t>(senIdx) >= fSensorRecorderList.size() ||
      static_cast<size_t>(senIdx) >= fSensorDataInstModeList.size()) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  const size_t i = static_cast<size_t>(senIdx);
  if (fSensorRecorderList[i] != nullptr) {
    errorNo = ErrRecorderExists;
    return false;
  }
  const int32_t gatewayIdx = SenIdxOf(faIdx, 1);
  // Started at once, the data come first: the file holds what arrives from here on, and what
  // the file needs besides (the gateway's data sources may take a request to the sensor)
  // follows.
  zent_UffRecorder* recorder =
      NewSensorRecorder(faIdx, slot, gatewayIdx != senIdx ? RecorderAt(gatewayIdx) : nullptr,
                        fSignalFilePathList[static_cast<size_t>(faIdx)], fLocation, leftWingPos, rightWingPos, errorNo);
  if (recorder == nullptr) return false;
  fSensorRecorderList[i] = recorder;
  uff_UffRecorder_startRecording(recorder, 0, 0);
  if (fSensorDataInstModeList[i].IsGatewaySensor) {
    const zent_DataSourceInfoList* sources = DataSourcesOf(senIdx, sensor);
    if (sources != nullptr && !VantelCalls().saveDataSourceInfos(recorder, GatewayFileSensorNo, sources)) {
      errorNo = ErrSaveDataSourcesFailed;
      return false;
    }
  }
  if (!AttachCountAdapter(senIdx, errorNo)) return false;
  return WriteRecorderConfiguration(senIdx, recorder, errorNo);
}

TVantelDataSourceInfoList& TTavo5Sys::DataSourcesSlot(int32_t senIdx) {
  const size_t i = static_cast<size_t>(senIdx);
  if (fSensorDataSourcesList.size() <= i) fSensorDataSourcesList.resize(i + 1);
  if (fSensorListingUnanswered.size() <= i) fSensorListingUnanswered.resize(i + 1, false);
  return fSensorDataSourcesList[i];
}

TVantelDataSourceInfoList TTavo5Sys::ListDataSources(zent_Lumo600* sensor, bool& unanswered) {
  unanswered = false;
  TVantelDataSourceInfoList sources(VantelCalls().DataSourceInfoList_new());
  if (!sources) return {};
  const SENSOR_RESULT result = lumo600_InstallationModeController_listDebugDataSources(sensor, sources.get());
  if (SensorOk(result)) return sources;
  unanswered = result == SENSOR_NO_REPLY;
  return {};
}

const zent_DataSourceInfoList* TTavo5Sys::DataSourcesOf(int32_t senIdx, zent_Lumo600* sensor) {
  TVantelDataSourceInfoList& sources = DataSourcesSlot(senIdx);
  // A listing that failed on an answer is tried again at the next recording; one left
  // unanswered is not, for its time-out would fall on every opening.
  const size_t i = static_cast<size_t>(senIdx);
  if (!sources && !fSensorListingUnanswered[i]) {
    bool unanswered = false;
    sources = ListDataSources(sensor, unanswered);
    fSensorListingUnanswered[i] = unanswered;
  }
  return sources.get();
}

bool TTavo5Sys::AttachCountAdapter(int32_t senIdx, int32_t& errorNo) {
  const size_t i = static_cast<size_t>(senIdx);
  if (senIdx < 0 || i >= fNewCountsAdapterList.size() || i >= fSensorList.size()) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  if (fNewCountsAdapterList[i] != nullptr) return true;
  zent_CountResultSinkCallbackAdapter* adapter =
      lumo600_CountResultSinkCallbackAdapter_new(CountResultCallback, &fSensorDataInstModeList[i]);
  fNewCountsAdapterList[i] = adapter;
  if (adapter == nullptr) {
    errorNo = ErrNoCountAdapter;
    return false;
  }
  lumo600_CountResultSinkCallbackAdapter_attachSource(adapter, fSensorList[i]);
  return true;
}

bool TTavo5Sys::AttachDoorAdapter(int32_t senIdx, int32_t& errorNo) {
  const size_t i = static_cast<size_t>(senIdx);
  if (senIdx < 0 || i >= fDoorStateAdapterList.size() || i >= fSensorList.size() || i >= fSensorDataInstModeList.size()) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  // One attached before keeps its place ahead of the recorders attached after it.
  if (fDoorStateAdapterList[i] != nullptr) return true;
  zent_DoorStateSinkCallbackAdapter* adapter =
      lumo600_DoorStateSinkCallbackAdapter_new(DoorStateCallback, &fSensorDataInstModeList[i]);
  fDoorStateAdapterList[i] = adapter;
  if (adapter == nullptr) {
    errorNo = ErrNoDoorAdapter;
    return false;
  }
  lumo600_DoorStateSinkCallbackAdapter_attachSource(adapter, fSensorList[i]);
  return true;
}

void TTavo5Sys::AttachAdaptersOfArea(uint8_t faNo) {
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  if (!FANoValid(faNo)) return;
  const int32_t faIdx = faNo - 1;
  try {
    for (int slot = 1; slot <= fFADataList[static_cast<size_t>(faIdx)].SenCnt && slot <= TTavo5FASenNoHigh; ++slot) {
      const int32_t senIdx = SenIdxOf(faIdx, slot);
      if (SensorAt(senIdx) == nullptr) continue;
      int32_t errorNo = 0;
      // A failure here meets the enabling of installation mode again, which reports it.
      if (AttachDoorAdapter(senIdx, errorNo)) (void)AttachCountAdapter(senIdx, errorNo);
    }
  } catch (...) {
    // The same: the enabling reports what the library refused.
  }
}

bool TTavo5Sys::StartUffRecording(uint8_t faNo, uint8_t leftWingPos, uint8_t rightWingPos, int32_t& errorNo) {
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  errorNo = 0;
  if (!FANoValid(faNo) || faNo > fSignalFilePathList.size()) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  const int32_t faIdx = faNo - 1;
  if (fSignalFilePathList[static_cast<size_t>(faIdx)].empty()) {
    errorNo = ErrNoSignalFilePath;
    return false;
  }
  const uint8_t senCnt = fFADataList[static_cast<size_t>(faIdx)].SenCnt;
  try {
    for (int slot = 1; slot <= senCnt && slot <= TTavo5FASenNoHigh; ++slot)
      if (!StartSensorRecording(faIdx, slot, leftWingPos, rightWingPos, errorNo)) return false;
  } catch (...) {
    errorNo = ErrStartRecordingFailed;
    return false;
  }
  return true;
}

void TTavo5Sys::RemoveCountAdapter(int32_t senIdx) {
  if (senIdx < 0 || static_cast<size_t>(senIdx) >= fNewCountsAdapterList.size()) return;
  zent_CountResultSinkCallbackAdapter*& adapter = fNewCountsAdapterList[static_cast<size_t>(senIdx)];
  if (adapter == nullptr) return;
  zent_CountResultSinkCallbackAdapter* doomed = adapter;
  adapter = nullptr;
  lumo600_CountResultSinkCallbackAdapter_detach(doomed);
  lumo600_CountResultSinkCallbackAdapter_delete(doomed);
}

void TTavo5Sys::RemoveDoorAdapter(int32_t senIdx) {
  if (senIdx < 0 || static_cast<size_t>(senIdx) >= fDoorStateAdapterList.size()) return;
  zent_DoorStateSinkCallbackAdapter*& adapter = fDoorStateAdapterList[static_cast<size_t>(senIdx)];
  if (adapter == nullptr) return;
  zent_DoorStateSinkCallbackAdapter* doomed = adapter;
  adapter = nullptr;
  lumo600_DoorStateSinkCallbackAdapter_detach(doomed);
  lumo600_DoorStateSinkCallbackAdapter_delete(doomed);
}

bool TTavo5Sys::StopUffRecording(uint8_t faNo, int32_t& errorNo) { return EndUffRecording(faNo, nullptr, errorNo); }

bool TTavo5Sys::StopUffRecording(uint8_t faNo, const std::u16string& path, int32_t& errorNo) {
  return EndUffRecording(faNo, path.empty() ? nullptr : &path, errorNo);
}

TSignalFileRecorders TTavo5Sys::SignalFileOf(const std::vector<zent_UffRecorder*>& recorders) {
  TSignalFileRecorders file;
  if (recorders.empty()) return file;
  file.First = recorders.front();
  file.Dependents.assign(recorders.rbegin(), recorders.rend() - 1);
  return file;
}

void TTavo5Sys::EndFile(const std::u16string& path, const std::vector<zent_UffRecorder*>& recorders, TFileEnd end) {
  if (recorders.empty()) return;
  // Detached first, the further sensors' before the gateway's: the detach waits for a push in
  // flight, so the datum that completed the result (posted by the count adapter before the
  // recorder had it) is in the file.
  for (auto recorder = recorders.rbegin(); recorder != recorders.rend(); ++recorder) {
    uff_UffRecorder_detachAll(*recorder);
    uff_UffRecorder_stopRecording(*recorder);
  }
  FinishRecorders(path, SignalFileOf(recorders), end);
}

bool TTavo5Sys::EndUffRecording(uint8_t faNo, const std::u16string* only, int32_t& errorNo) {
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  errorNo = 0;
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  const int32_t faIdx = faNo - 1;
  int32_t lateErrorNo = 0;
  TEndedFile running, prepared, spare;
  {
    // Taken out under the lock, ended outside it: a callback that waits for this lock may hold
    // up the push that the detach waits for.
    std::lock_guard<std::mutex> preparedLock(fPreparedMutex);
    TPreparedArea& area = fPreparedAreas[faNo];
    lateErrorNo = std::exchange(area.LateErrorNo, 0);
    if (only == nullptr || area.RunningPath == *only) {
      running = {std::exchange(area.RunningPath, {}), std::exchange(area.RunningRecorders, {})};
    }
    if (only != nullptr && area.State == TPreparedArea::TState::Making && area.Opened && area.Path == *only) {
      // Its opening's cycle ended before the file existed; the next opening gets a preparation of its own.
      fEndedWhileMaking.push_back({faNo, area.Ticket});
      area.Reset();
    } else if (only == nullptr) {
      // From here on no opening starts what was prepared, and a preparation not yet made is
      // given up. One whose file is being made right now, outside this lock, is not waited
      // for: when an opening counts on it, the preparer still makes its file and closes it
      // with what it has; else it deletes what it made.
      if (area.State == TPreparedArea::TState::Making && area.Opened) fEndedWhileMaking.push_back({faNo, area.Ticket});
      if (area.State == TPreparedArea::TState::Prepared) prepared = {area.Path, std::move(area.Recorders)};
      if (area.Spare.State == TPreparedArea::TState::Prepared) spare = {area.Spare.Path, std::move(area.Spare.Recorders)};
      area.Reset();
      area.Spare = {};
    }
  }
  const size_t i = static_cast<size_t>(faIdx);
  // The window's own recording: ended by a stop of the area or of its path.
  const std::u16string path = i < fSignalFilePathList.size() ? fSignalFilePathList[i] : u"";
  const bool own = only == nullptr || (!path.empty() && path == *only);
  std::vector<zent_UffRecorder*> ownRecorders;
  bool failed = false;
  try {
    for (int slot = fFADataList[i].SenCnt; own && slot >= 1; --slot) {
      const int32_t senIdx = SenIdxOf(faIdx, slot);
      // In installation mode the count adapter stays: the area's counts do not wait for a recording.
      if (senIdx < 0 || static_cast<size_t>(senIdx) >= fSensorDataList.size() ||
          !fSensorDataList[static_cast<size_t>(senIdx)].InstModeRunning)
        RemoveCountAdapter(senIdx);
      if (senIdx < 0 || static_cast<size_t>(senIdx) >= fSensorRecorderList.size()) continue;
      zent_UffRecorder* recorder = std::exchange(fSensorRecorderList[static_cast<size_t>(senIdx)], nullptr);
      if (recorder != nullptr) ownRecorders.insert(ownRecorders.begin(), recorder);
    }
    if (own && i < fSignalFilePathList.size()) fSignalFilePathList[i].clear();
    EndFile(path, ownRecorders, TFileEnd::Close);
    EndFile(running.Path, running.Recorders, TFileEnd::Close);
    EndFile(prepared.Path, prepared.Recorders, TFileEnd::Discard);
    EndFile(spare.Path, spare.Recorders, TFileEnd::Discard);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    errorNo = ErrStopRecordingFailed;
    return false;
  }
  if (lateErrorNo != 0) {
    errorNo = lateErrorNo;
    return false;
  }
  return true;
}

void TTavo5Sys::FinishRecorders(const std::u16string& path, TSignalFileRecorders file, TFileEnd end) {
  if (end == TFileEnd::Close) {
    // Detached, the recorders are finished off this thread, dependents first.
    fFileCloser->Close(path, std::move(file));
    return;
  }
  // A prepared file that no opening started holds only its declarations. It goes here and now,
  // so that no file of the ride's numbering is left empty, and a new recording into the same
  // path cannot meet it.
  for (zent_UffRecorder* recorder : file.Dependents) uff_UffRecorder_delete(recorder);
  if (file.First != nullptr) uff_UffRecorder_delete(file.First);
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(std::filesystem::path(zent::platform::toUtf8(path)), ignored);
}

bool TTavo5Sys::EnableInstMode(uint8_t faNo, InstallationModeType installationModeType, int32_t& errorNo) {
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  errorNo = 0;
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  const int32_t faIdx = faNo - 1;
  if (static_cast<size_t>(faIdx) < fSignalFilePathList.size() && !fSignalFilePathList[static_cast<size_t>(faIdx)].empty() &&
      !StartUffRecording(faNo, errorNo))
    return false;
  try {
    for (int slot = 1; slot <= fFADataList[static_cast<size_t>(faIdx)].SenCnt && slot <= TTavo5FASenNoHigh; ++slot) {
      const int32_t senIdx = SenIdxOf(faIdx, slot);
      zent_Lumo600* sensor = SensorAt(senIdx);
      const size_t i = static_cast<size_t>(senIdx);
      if (sensor == nullptr || i >= fDoorStateAdapterList.size() || i >= fSensorDataInstModeList.size()) {
        errorNo = ErrNoSensorObject;
        return false;
      }
      TSensorDataInstMode& userData = fSensorDataInstModeList[i];
      // The next stop asks it again.
      fInstModeDisabled.erase(sensor);
      // The adapter of a preparation made ahead stays ahead of that file's recorders.
      if (!AttachDoorAdapter(senIdx, errorNo)) return false;
      // Counts reach the store from now on, whether a recording runs or not.
      if (!AttachCountAdapter(senIdx, errorNo)) return false;
      if (!SensorOk(lumo600_Lumo600_enableInstallationMode(sensor, installationModeType, &userData, nullptr, nullptr,
                                                           0, 0))) {
        errorNo = ErrEnableInstModeFailed;
        return false;
      }
      if (i < fSensorDataList.size()) fSensorDataList[i].InstModeRunning = true;
    }
  } catch (...) {
    errorNo = ErrEnableInstModeLibrary;
    return false;
  }
  return true;
}

bool TTavo5Sys::DisableInstMode(uint8_t faNo, int32_t& errorNo) {
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  errorNo = 0;
  if (!FANoValid(faNo)) {
    errorNo = ErrFANoOutOfRange;
    return false;
  }
  const int32_t faIdx = faNo - 1;
  const int senCnt = fFADataList[static_cast<size_t>(faIdx)].SenCnt;
  int done = 0;
  bool libraryFailed = false;
  for (int slot = 1; slot <= senCnt && slot <= TTavo5FASenNoHigh; ++slot) {
    const int32_t senIdx = SenIdxOf(faIdx, slot);
    zent_Lumo600* sensor = SensorAt(senIdx);
    try {
      if (libraryFailed) {
        // The loop has ended; the adapters still go, so that no callback outlives the area.
      } else if (sensor == nullptr) {
        if (errorNo == 0) errorNo = ErrNoSensorObject;
      } else if (const int32_t result = DisableInstModeOnce(sensor); result == DisableInstModeThrew) {
        if (errorNo == 0) errorNo = ErrDisableInstModeLibrary;
        libraryFailed = true;
      } else if (SensorOk(result)) {
        if (static_cast<size_t>(senIdx) < fSensorDataList.size()) fSensorDataList[static_cast<size_t>(senIdx)].InstModeRunning = false;
        ++done;
      } else if (errorNo == 0) {
        errorNo = ErrDisableInstModeFailed;
      }
    } catch (...) {
      if (errorNo == 0) errorNo = ErrDisableInstModeLibrary;
      libraryFailed = true;
    }
    try {
      RemoveDoorAdapter(senIdx);
      RemoveCountAdapter(senIdx);
      if (senIdx >= 0 && static_cast<size_t>(senIdx) < fSensorDataSourcesList.size()) {
        fSensorDataSourcesList[static_cast<size_t>(senIdx)] = {};
        fSensorListingUnanswered[static_cast<size_t>(senIdx)] = false;
      }
    } catch (...) {
      if (errorNo == 0) errorNo = ErrDisableInstModeLibrary;
      libraryFailed = true;
    }
  }
  const bool disabled = !libraryFailed && done == senCnt;
  int32_t stopErrorNo = 0;
  const bool stopped = StopUffRecording(faNo, stopErrorNo);
  if (errorNo == 0) errorNo = stopErrorNo;
  return disabled && stopped;
}

int32_t TTavo5Sys::DisableInstModeOnce(zent_Lumo600* sensor) {
  if (const auto asked = fInstModeDisabled.find(sensor); asked != fInstModeDisabled.end()) return asked->second;
  int32_t result = DisableInstModeThrew;
  try {
    result = VantelCalls().disableInstallationMode(sensor);
  } catch (...) {
    // Kept as the library's failure.
  }
  fInstModeDisabled[sensor] = result;
  return result;
}

std::vector<std::pair<int32_t, zent_Lumo600*>> TTavo5Sys::RideSensors() const {
  std::vector<std::pair<int32_t, zent_Lumo600*>> sensors;
  for (int faNo = 1; faNo <= FACount(); ++faNo) {
    const int32_t faIdx = faNo - 1;
    for (int slot = 1; slot <= fFADataList[static_cast<size_t>(faIdx)].SenCnt && slot <= TTavo5FASenNoHigh; ++slot) {
      const int32_t senIdx = SenIdxOf(faIdx, slot);
      zent_Lumo600* sensor = SensorAt(senIdx);
      if (sensor != nullptr && std::find_if(sensors.begin(), sensors.end(),
                                            [sensor](const auto& known) { return known.second == sensor; }) == sensors.end())
        sensors.emplace_back(senIdx, sensor);
    }
  }
  return sensors;
}

void TTavo5Sys::DisableInstModeOfAllSensors() {
  std::vector<zent_Lumo600*> sensors;
  for (const auto& [senIdx, sensor] : RideSensors())
    if (fInstModeDisabled.count(sensor) == 0) sensors.push_back(sensor);
  std::vector<int32_t> results(sensors.size(), DisableInstModeThrew);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < sensors.size(); ++i) {
    try {
      threads.emplace_back([&results, &sensors, i] {
        try {
          results[i] = VantelCalls().disableInstallationMode(sensors[i]);
        } catch (...) {
          // Kept as the library's failure.
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: the rest are asked one after another by the areas' loop.
      sensors.resize(i);
      break;
    }
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < sensors.size(); ++i) fInstModeDisabled[sensors[i]] = results[i];
}

void TTavo5Sys::NumberSignalFiles(uint8_t faNo, int32_t base, TSignalFilePathOf pathOf) {
  if (!FANoValid(faNo)) return;
  std::lock_guard<std::mutex> prepared(fPreparedMutex);
  TPreparedArea& area = fPreparedAreas[faNo];
  area.PathOf = std::move(pathOf);
  area.NumberBase = base;
  area.Openings = 0;
  area.Started.clear();
}

void TTavo5Sys::QueuePreparationLocked(uint8_t faNo, TPreparedArea& area, const std::u16string& path, int32_t number) {
  area.Reset();
  area.State = TPreparedArea::TState::Making;
  area.Path = path;
  area.Number = number;
  fPreparer.Submit({TPrepareRequest{faNo, area.Ticket, path, area.Location}});
}

void TTavo5Sys::QueueSpareLocked(uint8_t faNo, TPreparedArea& area) {
  if (!area.PathOf || fPreparerStopping || area.State == TPreparedArea::TState::Idle ||
      area.Spare.State != TPreparedArea::TState::Idle)
    return;
  const int32_t number = area.Number + 1;
  area.Spare = {TPreparedArea::TState::Making, area.PathOf(number), ++area.Tickets, number, {}};
  fPreparer.Submit({TPrepareRequest{faNo, area.Spare.Ticket, area.Spare.Path, area.Location}});
}

bool TTavo5Sys::PromoteSpareLocked(TPreparedArea& area) {
  if (area.Spare.State == TPreparedArea::TState::Idle) return false;
  area.State = area.Spare.State;
  area.Path = std::move(area.Spare.Path);
  area.Ticket = area.Spare.Ticket;
  area.Number = area.Spare.Number;
  area.Recorders = std::move(area.Spare.Recorders);
  area.Opened = false;
  area.Spare = {};
  return true;
}

void TTavo5Sys::ResetPreparationLocked(TPreparedArea& area, uint64_t ticket) {
  if (area.Spare.State != TPreparedArea::TState::Idle && area.Spare.Ticket == ticket) {
    area.Spare = {};
    return;
  }
  if (area.Ticket != ticket) return;
  area.Reset();
  area.Spare = {};
}

void TTavo5Sys::PrepareUffRecordingOnDoorOpen(uint8_t faNo, const std::u16string& path,
                                              const std::u16string& location) {
  if (!FANoValid(faNo) || path.empty()) return;
  // Before the recorders: a push reaches the sinks in the order they were attached, so the door
  // adapter starts the file on the opening's datum before the file's recorders take that datum.
  AttachAdaptersOfArea(faNo);
  {
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    TPreparedArea& area = fPreparedAreas[faNo];
    if (area.State != TPreparedArea::TState::Idle) return;
    area.Location = location;
    fPreparerStopping = false;
    // The window may not have taken every opening yet: the numbering knows the next one's file.
    const int32_t number = area.NumberBase + area.Openings + 1;
    if (!area.PathOf || !PromoteSpareLocked(area)) QueuePreparationLocked(faNo, area, area.PathOf ? area.PathOf(number) : path, number);
    QueueSpareLocked(faNo, area);
  }
  fPreparer.Start();
}

bool TTavo5Sys::PreparationCurrent(uint8_t faNo, uint64_t ticket) const {
  const TPreparedArea& area = fPreparedAreas[faNo];
  if (area.Spare.State == TPreparedArea::TState::Making && area.Spare.Ticket == ticket) return true;
  return area.State == TPreparedArea::TState::Making && area.Ticket == ticket;
}

void TTavo5Sys::ListDataSourcesForPreparation(uint8_t faNo) {
  zent_Lumo600* gateway = nullptr;
  int32_t senIdx = -1;
  {
    std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
    senIdx = SenIdxOf(faNo - 1, 1);
    if (senIdx < 0) return;
    if (!DataSourcesSlot(senIdx) && !fSensorListingUnanswered[static_cast<size_t>(senIdx)]) gateway = SensorAt(senIdx);
  }
  if (gateway == nullptr) return;
  // The sensor objects outlive the preparer: installation mode's end joins it before they go.
  bool unanswered = false;
  TVantelDataSourceInfoList sources = ListDataSources(gateway, unanswered);
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  TVantelDataSourceInfoList& kept = DataSourcesSlot(senIdx);
  if (sources && !kept) kept = std::move(sources);
  fSensorListingUnanswered[static_cast<size_t>(senIdx)] = unanswered && !kept;
}

bool TTavo5Sys::PreparationWanted(const TPrepareRequest& request) {
  // An opening that counted on it, also when its stop came first, still gets its file.
  return !fPreparerStopping || PreparationCurrent(request.FANo, request.Ticket) ||
         EndedWhileMaking(request.FANo, request.Ticket);
}

void TTavo5Sys::PreparerTurn(std::vector<TPreparerItem>& items) {
  for (TPreparerItem& item : items) {
    if (const TEndedFile* file = std::get_if<TEndedFile>(&item.What)) {
      try {
        EndFile(file->Path, file->Recorders, TFileEnd::Close);
      } catch (...) {
        // Nothing leaves the thread; the closer reports a file that was not finished whole.
      }
    }
  }
  for (TPreparerItem& item : items) {
    const TPrepareRequest* request = std::get_if<TPrepareRequest>(&item.What);
    if (request == nullptr) continue;
    {
      std::lock_guard<std::mutex> prepared(fPreparedMutex);
      if (!PreparationWanted(*request)) continue;
    }
    try {
      MakePreparedRecording(*request);
    } catch (...) {
      // Nothing leaves the thread; the area goes to the window's own start at its opening.
      std::lock_guard<std::mutex> prepared(fPreparedMutex);
      if (PreparationCurrent(request->FANo, request->Ticket))
        ResetPreparationLocked(fPreparedAreas[request->FANo], request->Ticket);
    }
  }
}

bool TTavo5Sys::EndedWhileMaking(uint8_t faNo, uint64_t ticket) const {
  return std::find(fEndedWhileMaking.begin(), fEndedWhileMaking.end(), std::make_pair(faNo, ticket)) !=
         fEndedWhileMaking.end();
}

bool TTavo5Sys::TakeEndedWhileMaking(uint8_t faNo, uint64_t ticket) {
  const auto entry = std::find(fEndedWhileMaking.begin(), fEndedWhileMaking.end(), std::make_pair(faNo, ticket));
  if (entry == fEndedWhileMaking.end()) return false;
  fEndedWhileMaking.erase(entry);
  return true;
}

void TTavo5Sys::MakePreparedRecording(const TPrepareRequest& request) {
  const uint8_t faNo = request.FANo;
  const int32_t faIdx = faNo - 1;
  // A file of this name that is still being finished would meet the new one.
  fFileCloser->WaitUntilPathClosed(request.Path);
  ListDataSourcesForPreparation(faNo);
  // The kept listing is the preparer's while it makes the file: the end of installation mode
  // may drop the kept one meanwhile.
  TVantelDataSourceInfoList sources;
  const int32_t gatewayIdx = SenIdxOf(faIdx, 1);
  uint8_t senCnt = 0;
  {
    std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    const bool current = PreparationCurrent(faNo, request.Ticket);
    // An opening that counted on it still gets its file, also when its stop came first.
    if (!current && !EndedWhileMaking(faNo, request.Ticket)) return;
    if (static_cast<size_t>(faIdx) >= fSignalFilePathList.size() || static_cast<size_t>(faIdx) >= fFADataList.size() ||
        (current && !RecordersOf(faIdx).empty())) {
      // The area has lost its records, or has recorders of its own.
      if (current) ResetPreparationLocked(fPreparedAreas[faNo], request.Ticket);
      return;
    }
    if (current) fLocation = request.Location;
    senCnt = fFADataList[static_cast<size_t>(faIdx)].SenCnt;
    if (gatewayIdx >= 0) sources = std::move(DataSourcesSlot(gatewayIdx));
  }
  if (fPreparerSeam) fPreparerSeam(request.Path);
  // The file is made holding no lock that the window's thread takes, for the disk may be slow;
  // its recorders are the preparer's own until they are entered below. The opening's datum
  // starts them; until then they write only the file's declarations.
  std::vector<zent_UffRecorder*> made;
  int32_t errorNo = 0;
  try {
    for (int slot = 1; slot <= senCnt && slot <= TTavo5FASenNoHigh; ++slot) {
      zent_UffRecorder* recorder = NewSensorRecorder(faIdx, slot, made.empty() ? nullptr : made.front(), request.Path,
                                                     request.Location, 100, 100, errorNo);
      if (recorder == nullptr) break;
      made.push_back(recorder);
      if (slot == 1 && sources && !VantelCalls().saveDataSourceInfos(recorder, GatewayFileSensorNo, sources.get())) {
        errorNo = ErrSaveDataSourcesFailed;
        break;
      }
      if (!WriteRecorderConfiguration(SenIdxOf(faIdx, slot), recorder, errorNo)) break;
    }
  } catch (...) {
    errorNo = ErrStartRecordingFailed;
  }
  bool entered = false;
  bool lateStart = false;
  bool keepFile = false;
  {
    std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
    // Back to the kept slot while installation mode lasts, or is about to (its adapters are
    // attached ahead of the ride's first files), and no other listing took it.
    if (sources && gatewayIdx >= 0 && static_cast<size_t>(gatewayIdx) < fSensorDataList.size() &&
        (fSensorDataList[static_cast<size_t>(gatewayIdx)].InstModeRunning ||
         (static_cast<size_t>(gatewayIdx) < fDoorStateAdapterList.size() &&
          fDoorStateAdapterList[static_cast<size_t>(gatewayIdx)] != nullptr))) {
      TVantelDataSourceInfoList& kept = DataSourcesSlot(gatewayIdx);
      if (!kept) kept = std::move(sources);
    }
    bool current = false, ended = false, opened = false;
    {
      std::lock_guard<std::mutex> prepared(fPreparedMutex);
      current = PreparationCurrent(faNo, request.Ticket);
      ended = TakeEndedWhileMaking(faNo, request.Ticket);
      opened = fPreparedAreas[faNo].Ticket == request.Ticket && fPreparedAreas[faNo].Opened;
    }
    if (current && errorNo == 0 && RecordersOf(faIdx).empty()) {
      for (int slot = 1; errorNo == 0 && slot <= static_cast<int>(made.size()); ++slot)
        (void)AttachCountAdapter(SenIdxOf(faIdx, slot), errorNo);
    }
    if (current && errorNo == 0 && RecordersOf(faIdx).empty()) {
      std::lock_guard<std::mutex> prepared(fPreparedMutex);
      TPreparedArea& area = fPreparedAreas[faNo];
      if (area.Spare.State == TPreparedArea::TState::Making && area.Spare.Ticket == request.Ticket) {
        area.Spare.Recorders = std::move(made);
        area.Spare.State = TPreparedArea::TState::Prepared;
      } else {
        area.Recorders = std::move(made);
        area.State = TPreparedArea::TState::Prepared;
        // An opening came while it was made: what came before its file existed is lost, no
        // more, and the ride says so. The preparer asks itself for the next file.
        if (area.Opened) {
          StartPreparedRecordingLocked(faNo, area);
          lateStart = true;
        }
      }
      made.clear();
      entered = true;
    } else if (current) {
      // Not made: the area has no preparation from here on; what was made goes with its file.
      std::lock_guard<std::mutex> prepared(fPreparedMutex);
      ResetPreparationLocked(fPreparedAreas[faNo], request.Ticket);
    } else if (ended) {
      // The door cycle that named this file ended while it was made: the file is kept with what
      // it has (its declarations), and the ride says what it misses.
      keepFile = errorNo == 0;
      fOutcome.NoteFailure(u"Signal file \"" + request.Path +
                                  (keepFile ? u"\" holds nothing of its door opening: the opening ended while the file was made"
                                            : u"\" could not be made. Error code: " + foundation::IntToHexMin(errorNo)));
    }
    if (lateStart) fOutcome.NoteFailure(LateSignalFileFailure(request.Path));
    // Without an opening the window's own start meets the same failure and reports it; with
    // one, the area's next stop does.
    if (!entered && current && errorNo != 0 && opened) {
      std::lock_guard<std::mutex> prepared(fPreparedMutex);
      fPreparedAreas[faNo].LateErrorNo = errorNo;
    }
  }
  // Detached, they record nothing more.
  EndFile(request.Path, made, keepFile ? TFileEnd::Close : TFileEnd::Discard);
}

void TTavo5Sys::WaitForPreparedRecordings() { fPreparer.WaitUntilIdle(); }

void TTavo5Sys::StopPreparer() {
  {
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    fPreparerStopping = true;
    // What no opening counts on is given up: its area is free for its own start. What one
    // counts on is still made (the row names it), and the area's stop ends it.
    for (TPreparedArea& area : fPreparedAreas) {
      if (area.State == TPreparedArea::TState::Making && !area.Opened) area.Reset();
      if (area.Spare.State == TPreparedArea::TState::Making) area.Spare = {};
    }
  }
  // Drains: the files openings ended are finished, the preparations still wanted made.
  fPreparer.Stop();
}

bool TTavo5Sys::TakePreparedUffRecording(uint8_t faNo, const std::u16string& path) {
  {
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    TPreparedArea& area = fPreparedAreas[faNo];
    if (std::find(area.Started.begin(), area.Started.end(), path) != area.Started.end()) return true;
    if (area.State == TPreparedArea::TState::Idle || area.Path != path) return false;
    // An opening that the door datum did not count (the window counts it): it starts here, as
    // late as the window takes it; one still being made starts when made, which reports it.
    const bool made = area.State == TPreparedArea::TState::Prepared;
    OpenPreparedLocked(faNo, area);
    if (!made || area.RunningPath != path) return true;
  }
  fOutcome.NoteFailure(LateSignalFileFailure(path));
  return true;
}

bool TTavo5Sys::UffRecordingRunning(uint8_t faNo, const std::u16string& path) {
  {
    std::lock_guard<std::mutex> prepared(fPreparedMutex);
    const TPreparedArea& area = fPreparedAreas[faNo];
    if (!area.RunningPath.empty() && area.RunningPath == path) return true;
    if (area.State != TPreparedArea::TState::Idle && area.Path == path) return false;
  }
  // A recording of the window's own start.
  std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
  if (!FANoValid(faNo) || faNo > fSignalFilePathList.size() || fSignalFilePathList[faNo - 1u] != path) return false;
  return RecorderAt(SenIdxOf(faNo - 1, 1)) != nullptr;
}

void TTavo5Sys::EndRunningLocked(TPreparedArea& area) {
  if (area.RunningPath.empty()) return;
  for (zent_UffRecorder* recorder : area.RunningRecorders) uff_UffRecorder_stopRecording(recorder);
  fPreparer.Submit({TEndedFile{std::exchange(area.RunningPath, {}), std::exchange(area.RunningRecorders, {})}});
}

void TTavo5Sys::StartPreparedRecordingLocked(uint8_t faNo, TPreparedArea& area) {
  EndRunningLocked(area);
  // A flag under each recorder's own lock: no disk, no request.
  for (zent_UffRecorder* recorder : area.Recorders) uff_UffRecorder_startRecording(recorder, 0, 0);
  area.RunningPath = area.Path;
  area.RunningRecorders = std::move(area.Recorders);
  area.Reset();
  // The files after it are made while this one records.
  if (!area.PathOf || fPreparerStopping) return;
  const int32_t number = area.NumberBase + area.Openings + 1;
  if (!PromoteSpareLocked(area)) QueuePreparationLocked(faNo, area, area.PathOf(number), number);
  QueueSpareLocked(faNo, area);
}

void TTavo5Sys::OpenPreparedLocked(uint8_t faNo, TPreparedArea& area) {
  if (fPreparerStopping) return;
  ++area.Openings;
  // Its file holds its own opening only; unnumbered, it records until its stop or the next file.
  if (area.PathOf) EndRunningLocked(area);
  if (area.PathOf && area.State == TPreparedArea::TState::Making && area.Opened) {
    // A second opening while the file is made: the first one's cycle has ended, and this one
    // gets the next file.
    fEndedWhileMaking.push_back({faNo, area.Ticket});
    area.Reset();
    const int32_t number = area.NumberBase + area.Openings;
    if (!PromoteSpareLocked(area)) QueuePreparationLocked(faNo, area, area.PathOf(number), number);
  } else if (area.PathOf && area.State == TPreparedArea::TState::Idle) {
    // The file after one that its stop gave up while it was made.
    (void)PromoteSpareLocked(area);
  }
  constexpr size_t startedKept = 4096;
  switch (area.State) {
  case TPreparedArea::TState::Prepared:
    area.Started.push_back(area.Path);
    StartPreparedRecordingLocked(faNo, area);
    break;
  case TPreparedArea::TState::Making:
    if (!area.Opened) {
      area.Opened = true;
      area.Started.push_back(area.Path);
    }
    break;
  case TPreparedArea::TState::Idle:
    break;
  }
  QueueSpareLocked(faNo, area);
  while (area.Started.size() > startedKept) area.Started.pop_front();
}

void TTavo5Sys::DoorChangeOfPreparedArea(uint8_t faNo, bool open) {
  // Every opening is a new one, as the window has it: the library drops repeated door messages,
  // so an opening while the door is open follows a closing the wire lost. A closing ends
  // nothing here: the file records up to the next opening.
  if (!open) return;
  std::lock_guard<std::mutex> prepared(fPreparedMutex);
  OpenPreparedLocked(faNo, fPreparedAreas[faNo]);
}

} // namespace pendlor::sensorbridge
