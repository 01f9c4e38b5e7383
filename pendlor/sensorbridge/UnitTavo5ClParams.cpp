// The sensor system's configuration write-back: the parameter lists of the sensors, from
// parameter files, IP settings or single entries, written into the sensors' configurations,
// saved to their flash and followed by a restart.

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"

namespace pendlor::sensorbridge {

using foundation::AddLogLine;
using foundation::IntToStr;

namespace {

// Lets Qt handle its pending events, so that the label and the bar repaint during a long run.
// Other event handlers can run inside this call.
void letMessagesRun() { QCoreApplication::processEvents(); }

// An empty path gives false, and the error_code overload turns a failed query into false instead
// of an exception.
bool directoryExists(const std::u16string& dDir) {
  std::error_code ec;
  return !dDir.empty() && std::filesystem::is_directory(std::filesystem::path(VantelTextBytes(dDir, true)), ec);
}

// An empty folder stays empty: adding the slash would turn a relative file name into one at the
// root.
std::u16string withTrailingSlash(const std::u16string& dDir) {
  if (dDir.empty() || dDir.back() == u'/' || dDir.back() == u'\\') return dDir;
  return dDir + u"/";
}

std::u16string fileFrame(const std::u16string& path, const std::u16string& state) {
  return u"LUMO600 parameter file\r\n" + path + u"\r\n" + state;
}

std::u16string sensorName(const TSensorData& data) { return data.ProductName + u" " + data.DeviceNumberStr; }

// Callers may pass no bar. A count of 0 sets the range 0 to 0, which Qt shows as a busy indicator.
void resetBar(QProgressBar* progressBar, int32_t count) {
  if (progressBar == nullptr) return;
  progressBar->setRange(0, count);
  progressBar->setValue(0);
}

void advanceBar(QProgressBar* progressBar) {
  if (progressBar != nullptr) progressBar->setValue(progressBar->value() + 1);
}

void showText(QLabel* label, const std::u16string& text) {
  if (label != nullptr) label->setText(QString::fromStdU16String(text));
}

} // namespace

// ---- Lists ---------------------------------------------------------------------------------------

void TTavo5Sys::ClearLumo600ParamLists() { fLumo600ParamLists.clear(); }

// Empties the list but keeps its slot, since a list's position is its sensor's index. An index out
// of range does nothing.
void TTavo5Sys::ClearLumo600ParamList(int32_t sensorIdx) {
  if (sensorIdx < 0 || static_cast<size_t>(sensorIdx) >= fLumo600ParamLists.size()) return;
  fLumo600ParamLists[static_cast<size_t>(sensorIdx)].clear();
}

// Replaces one sensor's list with the entries of a file. The slot must exist already, because this
// method does not resize the lists; ReadLumo600ParamLists does so before it calls here.
bool TTavo5Sys::ReadLumo600ParamFile(const std::u16string& filePath, int32_t sensorIdx, std::u16string& msg) {
  if (sensorIdx < 0 || static_cast<size_t>(sensorIdx) >= fLumo600ParamLists.size()) {
    msg = u"Invalid LUMO600 sensor index " + IntToStr(sensorIdx);
    return false;
  }
  // Cleared before the file is looked for, so that a missing file leaves an empty list and not the
  // entries of an earlier read.
  ClearLumo600ParamList(sensorIdx);
  if (!foundation::FileExists(filePath)) {
    msg = fileFrame(filePath, u"does not exist");
    return false;
  }
  try {
    foundation::TZentIniFile file(filePath, true, false, foundation::MaxSettingsFileSize);
    file.SetReadOnly(true);
    return ReadVantelParamEntries(file, fLumo600ParamLists[static_cast<size_t>(sensorIdx)], msg);
  } catch (const std::exception& e) {
    // A file that cannot be read is one that is not there for the list.
    msg = fileFrame(filePath, u"does not exist") + u"\r\n" + foundation::AnsiToText(e.what());
    return false;
  }
}

// Fills the lists of the sensors that are not filtered out. With a global path they all read that
// one file; without it each reads "<product name> <device number>.txt" in the folder. The folder
// must exist in both cases. The loop ends at the first failure, and msg then describes that
// sensor; otherwise it holds the last message made.
bool TTavo5Sys::ReadLumo600ParamLists(const std::u16string& lumo600ParamFileDDir,
                                      const std::u16string& globalConfigFilePath, bool readMandatory,
                                      std::u16string& msg) {
  const bool dirExists = directoryExists(lumo600ParamFileDDir);
  msg = u"Directory\r\n" + lumo600ParamFileDDir + u"\r\n" + u"for LUMO600 parameter files " +
        (dirExists ? u"exists" : u"does not exist");
  AddLogLine(msg);
  if (!dirExists) {
    // Without the folder no list survives, so a later write cannot send entries from an earlier
    // read.
    ClearLumo600ParamLists();
    return false;
  }
  // Resizing keeps the lists already there and adds empty ones for new sensors. A negative sensor
  // count is taken as 0.
  fLumo600ParamLists.resize(static_cast<size_t>(fSensorCount > 0 ? fSensorCount : 0));
  bool ok = true;
  for (int32_t i = 0; i < fSensorCount && ok; ++i) {
    const auto idx = static_cast<size_t>(i);
    // True in the filter list means excluded; a sensor beyond the end of that list is included.
    if (idx < fSensorFilterList.size() && fSensorFilterList[idx]) continue;
    const TSensorData& data = fSensorDataList[idx];
    std::u16string path = globalConfigFilePath;
    bool safeName = true;
    if (path.empty()) {
      // The name comes from the sensor: it may name a file in the folder and nothing else.
      const std::u16string name = sensorName(data) + u".txt";
      safeName = IsSafeVantelFileName(name);
      path = withTrailingSlash(lumo600ParamFileDDir) + name;
    }
    // An unsafe name is handled like a missing file: the path is not even looked up, and
    // readMandatory decides whether that is a failure.
    const bool exists = safeName && foundation::FileExists(path);
    msg = fileFrame(path, exists ? u"exists" : u"does not exist");
    AddLogLine(msg);
    if (!exists) {
      // A missing optional file leaves ok true, so the loop goes on to the next sensor; a
      // mandatory one ends it.
      ok = !readMandatory;
      continue;
    }
    std::u16string errorText;
    const bool read = ReadLumo600ParamFile(path, i, errorText);
    msg = fileFrame(path, read ? u"read" : u"not read");
    AddLogLine(msg);
    if (!read) {
      AddLogLine(errorText);
      msg += u"\r\n" + errorText;
      ok = false;
    }
  }
  return ok;
}

// Builds one sensor's list from the address, the mask and the gateway, in that order. The list is
// cleared first, so entries read from a file before are gone afterwards. Like the file reader it
// needs the slot to exist.
bool TTavo5Sys::WriteIPSettingsToLumo600ParamList(const std::u16string& ipAddress, const std::u16string& netMask,
                                                  int32_t sensorIdx, std::u16string& msg,
                                                  const std::u16string& gateway) {
  if (sensorIdx < 0 || static_cast<size_t>(sensorIdx) >= fLumo600ParamLists.size()) {
    msg = u"Invalid LUMO600 sensor index " + IntToStr(sensorIdx);
    return false;
  }
  ClearLumo600ParamList(sensorIdx);
  // Only the sensor's address is checked here; an unusable mask or gateway shows when its entry is
  // refused below.
  if (!foundation::IsValidIPv4Text(ipAddress)) {
    msg = u"Invalid IP address " + ipAddress;
    return false;
  }
  TVantelLumo600ParamList& list = fLumo600ParamLists[static_cast<size_t>(sensorIdx)];
  // The number is not passed on: the caller gets a text for the entry that failed instead.
  int32_t errorNo = 0;
  if (!AddToLumo600ParamList(u"communication", u"ipaddr", errorNo, list, VantelIPParamText(ipAddress))) {
    msg = u"LUMO600 IP address not valid";
    return false;
  }
  if (!AddToLumo600ParamList(u"communication", u"netmask", errorNo, list, VantelIPParamText(netMask))) {
    msg = u"LUMO600 IP network mask not valid";
    return false;
  }
  if (!AddToLumo600ParamList(u"communication", u"gateway", errorNo, list, VantelIPParamText(gateway))) {
    msg = u"LUMO600 IP network gateway address not valid";
    return false;
  }
  return true;
}

// Gives each included gateway sensor an address counted up from the base by its function area
// address less one: area address 1 gets the base itself, 3 gets the base plus 2. Other sensors
// only get a log line. The loop ends at the first failure, so msg is then the failing sensor's
// line, else the last sensor's.
bool TTavo5Sys::WriteIPSettingsToLumo600ParamLists(const std::u16string& ipAddressStrBase,
                                                   const std::u16string& ipNetworkMaskStr,
                                                   const std::u16string& ipAddrGatewayStr, std::u16string& msg) {
  fLumo600ParamLists.resize(static_cast<size_t>(fSensorCount > 0 ? fSensorCount : 0));
  bool ok = true;
  for (int32_t i = 0; i < fSensorCount && ok; ++i) {
    const auto idx = static_cast<size_t>(i);
    if (idx < fSensorFilterList.size() && fSensorFilterList[idx]) continue;
    const TSensorData& data = fSensorDataList[idx];
    std::u16string line = sensorName(data) + u": ";
    // This address stands for "none found". It stays when the area address is 0 or when the
    // addition yields no address, and the branches below test for it rather than for the
    // addition's result.
    std::u16string address = u"0.0.0.0";
    // Zero is ruled out first, because 0 - 1u would wrap to the largest unsigned value.
    if (data.IsGatewaySensor && data.FAAddr != 0)
      (void)foundation::IPv4AddToLastOctet(ipAddressStrBase, data.FAAddr - 1u, address);
    if (data.IsGatewaySensor && address != u"0.0.0.0") {
      line += address;
      std::u16string listMsg;
      if (!WriteIPSettingsToLumo600ParamList(address, ipNetworkMaskStr, i, listMsg, ipAddrGatewayStr)) {
        line += u" - " + listMsg;
        ok = false;
      }
    } else if (data.IsGatewaySensor) {
      line += u"IP address exceeds available range because of function area address " + IntToStr(data.FAAddr);
      ok = false;
    } else {
      line += u"no update of IP settings necessary";
    }
    msg = line;
    AddLogLine(msg);
  }
  return ok;
}

// Appends one entry to the list of each included sensor. It gives false when a sensor's entry is
// refused, and the sensors before that one then have theirs already. It also gives false when no
// sensor is included, and errorNo is then left as it was.
bool TTavo5Sys::AddToLumo600ParamLists(const std::u16string& groupName, const std::u16string& paramName,
                                       const std::u16string& paramStr, int32_t& errorNo) {
  fLumo600ParamLists.resize(static_cast<size_t>(fSensorCount > 0 ? fSensorCount : 0));
  bool any = false;
  for (int32_t i = 0; i < fSensorCount; ++i) {
    const auto idx = static_cast<size_t>(i);
    if (idx < fSensorFilterList.size() && fSensorFilterList[idx]) continue;
    any = true;
    if (!AddToLumo600ParamList(groupName, paramName, errorNo, fLumo600ParamLists[idx], paramStr)) return false;
  }
  return any;
}

// ---- Writing to the sensors ------------------------------------------------------------------------

bool TTavo5Sys::SetLumo600ParameterByName(zent_Lumo600Configuration* configuration, const std::u16string& groupName,
                                          const std::u16string& paramName, int32_t& errorNo,
                                          const std::u16string& paramStr) {
  // This method changes only the configuration object; the sensor gets the value when that object
  // is written to it.
  if (configuration == nullptr) {
    errorNo = ErrNoConfiguration;
    return false;
  }
  // Both name lookups answer 0xFFFF for an unknown name, so neither id may be used before it is
  // compared with that value.
  const uint16_t groupId =
      configuration_Lumo600Configuration_getGroupIdForName(configuration, NewVantelString(groupName).get());
  if (groupId == 0xFFFF) {
    errorNo = ErrGroupName;
    return false;
  }
  // A null group is not reported by itself: it gives the parameter id 0xFFFF and so ends as
  // ErrParamName.
  const zent_ParameterGroup* group = configuration_Lumo600Configuration_getWritableParameterGroup_1(configuration, groupId);
  // The type of an id that no parameter has would read as "unsigned byte": the id comes first.
  const uint16_t paramId =
      group == nullptr ? uint16_t{0xFFFF}
                       : configuration_ParameterGroup_getParamIdForName(group, NewVantelString(paramName).get());
  if (paramId == 0xFFFF) {
    errorNo = ErrParamName;
    return false;
  }
  TTavo5SensorConfParamBuf buffer{};
  int32_t length = 0;
  const int32_t convertError =
      ConvertVantelParamValue(configuration_ParameterGroup_getParamType_1(group, paramId), paramStr, buffer, length);
  // The parameter's type decides how the text becomes bytes and how many there are; a text that
  // does not fit stops here, before the configuration is touched.
  if (convertError != 0) {
    errorNo = convertError;
    return false;
  }
  const uint16_t taken = configuration_Lumo600Configuration_setParameter_1(configuration, groupId, paramId, buffer.data());
  // The library returns the number of bytes it took. If the conversion made 4 and it took 2, the
  // entry counts as failed.
  if (taken != length) {
    errorNo = ErrParameterLength;
    return false;
  }
  return true;
}

// Puts the sensor's list into its configuration object, writes that object to the sensor and
// refreshes the sensor's data record from it. An empty list still sends the whole configuration.
// With switchMode false the caller must have put the sensor into mode 'C' already, as
// UpdateDataOfAllSensorsNotExcluded does. errorNo is set only on failure, so the caller
// initialises it.
bool TTavo5Sys::WriteLumo600ConfigurationFromParamList(int32_t sensorIdx, bool checkDeviceNumber, bool save,
                                                       bool switchMode, int32_t& errorNo) {
  if (sensorIdx < 0 || sensorIdx >= fSensorCount || static_cast<size_t>(sensorIdx) >= fSensorList.size()) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  const auto i = static_cast<size_t>(sensorIdx);
  TSensorData& data = fSensorDataList[i];
  // The function area the sensor belongs to stays: the function areas are not determined anew.
  const int32_t faIdx = data.FAIdx;
  // Emptied before the first step that can fail, so that a failed run does not leave the earlier
  // values looking current.
  data = {};
  data.FAIdx = faIdx;
  fSensorConfigDebugInfoStrList[i].clear();
  fSensorConfigUnkToPcDebugInfoStrList[i].clear();
  fSensorConfigUnkToSeDebugInfoStrList[i].clear();
  zent_Lumo600* sensor = fSensorList[i];
  if (sensor == nullptr) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  zent_Lumo600Configuration* configuration = fSensorConfigList[i];
  zent_ConfigurationMismatches* mismatches = fSensorConfigMismatchesList[i];
  static const TVantelLumo600ParamList noParams;
  // A sensor without a slot is treated as one with an empty list.
  const TVantelLumo600ParamList& params = i < fLumo600ParamLists.size() ? fLumo600ParamLists[i] : noParams;
  // The values before this run's entries: unless the sensor takes the configuration they go
  // back, since every write sends the whole configuration and would carry a refused run's entries.
  struct TEarlierValue {
    // Points into the sensor's parameter list, which therefore must not change while this method
    // runs.
    const TVantelLumo600Param* Param;
    TTavo5SensorConfParamBuf Bytes{};
    uint16_t Length = 0;
  };
  // This vector and the flag after it must be declared before the restore object: locals are
  // destroyed in reverse order, and its destructor still reads both.
  std::vector<TEarlierValue> earlier;
  bool written = false;
  // Puts the earlier values back when the scope is left by a return or an exception. It refers to
  // the flag instead of copying it, so what counts is the flag's value at the end.
  struct TRestore {
    zent_Lumo600Configuration* Configuration;
    const std::vector<TEarlierValue>& Earlier;
    const bool& Written;
    ~TRestore() {
      if (Written || Configuration == nullptr) return;
      // Backwards, because a list may name a parameter twice. If 5 is replaced by 7 and then by 9,
      // the saved values are 5 and 7; restoring 7 and then 5 ends at the original. A length of 0
      // means that no value could be read, and that entry is skipped.
      for (auto value = Earlier.rbegin(); value != Earlier.rend(); ++value)
        if (value->Length > 0)
          (void)configuration_Lumo600Configuration_setParameter_2(
              Configuration, NewVantelString(value->Param->fGroupName).get(),
              NewVantelString(value->Param->fParamName).get(), value->Bytes.data());
    }
  } restore{configuration, earlier, written};
  bool ok = true;
  for (const TVantelLumo600Param& param : params) {
    TEarlierValue value{&param};
    if (configuration != nullptr)
      value.Length = configuration_Lumo600Configuration_getParameter_2(
          configuration, NewVantelString(param.fGroupName).get(), NewVantelString(param.fParamName).get(),
          value.Bytes.data());
    // Saved before the attempt, so that the entry on which the loop fails is restored as well.
    earlier.push_back(value);
    ok = SetLumo600ParameterByName(configuration, param.fGroupName, param.fParamName, errorNo, param.fParamStr);
    if (!ok) break;
  }
  if (ok) {
    if (switchMode && !SensorOk(lumo600_Lumo600_setWorkingMode(sensor, 'C'))) {
      errorNo = ErrWorkingMode;
      ok = false;
    }
    // An exception is held back until mode 'N' has been requested, and thrown on after that.
    std::exception_ptr failure;
    if (ok) {
      try {
        if (configuration == nullptr) {
          errorNo = ErrNoConfiguration;
          ok = false;
        } else if (mismatches == nullptr) {
          // The write needs the mismatch record as an argument, so a missing one is an error of
          // its own.
          errorNo = ErrNoMismatchRecord;
          ok = false;
        } else if (!SensorOk(lumo600_Lumo600_writeConfiguration_Mismatch(sensor, configuration, mismatches))) {
          errorNo = ErrWriteConfiguration;
          ok = false;
        } else {
          // Set before the texts are stored: if storing them throws, the sensor has already taken
          // the values and the object must keep them.
          written = true;
        }
        // The texts also after a failed write: they show what the sensor did not take.
        StoreConfigurationDebugTexts(i);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // The mode request stands before the tests of ok and failure, so it is also sent after a
    // failed write. Its own failure is reported only when nothing failed earlier, which keeps the
    // first error number.
    if (switchMode && !SensorOk(lumo600_Lumo600_setWorkingMode(sensor, 'N')) && ok && !failure) {
      errorNo = ErrWorkingMode;
      ok = false;
    }
    if (failure) std::rethrow_exception(failure);
  }
  if (ok && configuration != nullptr) {
    // The data come from the configuration object, through a reader that is handed over as a
    // function.
    const int32_t fillError = FillVantelSensorData(
        [configuration](uint16_t group, uint16_t param, uint8_t* buffer) {
          return configuration_Lumo600Configuration_getParameter_1(configuration, group, param, buffer);
        },
        data);
    if (fillError != 0) {
      errorNo = fillError;
      ok = false;
    }
    // The count categories are read for firmware type 1 only; a failure there fails the run and so
    // prevents the save.
    if (ok && data.FirmwareType == 1) ok = ReadCountCategories(sensorIdx, errorNo);
  }
  // The restart is requested only once the flash save has succeeded. This method does not wait for
  // the restart to finish.
  if (ok && save) {
    if (!SensorOk(lumo600_Lumo600_saveConfigurationToFlash(sensor))) {
      errorNo = ErrSaveToFlash;
      ok = false;
    } else if (!SensorOk(lumo600_Lumo600_resetDsp(sensor))) {
      errorNo = ErrResetDsp;
      ok = false;
    }
  }
  // Both flags follow the whole run, so a failed save or reset marks the data as unknown although
  // the configuration was written.
  data.SensorInfoKnown = data.DataKnown = ok;
  if (ok) {
    // Without the check any device number counts as valid.
    data.DataValid = !checkDeviceNumber || IsValidVantelDeviceNumber(data.DeviceNumberStr);
    // The gateway sensor is the one whose own address equals the gateway address it is configured
    // with.
    data.IsGatewaySensor = data.OwnAddr == data.GatewayAddr;
  }
  return ok;
}

// Writes the parameter lists to the included sensors in three phases, each going over all sensors
// before the next begins. The first failure ends the phase and skips the later ones. A sensor with
// an empty list gets no request, only its label, progress step and log lines. The label and the
// bar may be null. With no sensors the result is true and errorNo stays unchanged.
bool TTavo5Sys::UpdateDataOfAllSensorsNotExcluded(QLabel* label, QProgressBar* progressBar,
                                                  uint32_t addRestartWaitTime, int32_t& errorNo) {
  AddLogLine(u"Vantel update sensor data");
  resetBar(progressBar, fSensorCountFiltered);
  letMessagesRun();
  if (fSensorCount == 0) return true;
  const auto count = static_cast<size_t>(fSensorCount);
  // Decided once, before the first phase: the phases then agree on which sensors take part, even
  // if an event handler changes the lists in between.
  std::vector<bool> hasParams(count, false);
  std::vector<bool> included(count, false);
  for (size_t i = 0; i < count; ++i) {
    hasParams[i] = i < fLumo600ParamLists.size() && !fLumo600ParamLists[i].empty();
    included[i] = !(i < fSensorFilterList.size() && fSensorFilterList[i]);
  }
  bool ok = true;
  try {
    // Phase 1: the sensors with parameters go to configuration mode.
    for (size_t i = 0; i < count && ok; ++i) {
      if (!included[i]) continue;
      showText(label, fSensorURLList[i]);
      letMessagesRun();
      // The list test comes first, so a sensor with nothing to write is not switched.
      if (hasParams[i] && !SensorOk(lumo600_Lumo600_setWorkingMode(fSensorList[i], 'C'))) {
        errorNo = ErrWorkingMode;
        ok = false;
      }
      advanceBar(progressBar);
      letMessagesRun();
    }
    // Phase 2: their configurations are written, not yet saved.
    if (ok) {
      resetBar(progressBar, fSensorCountFiltered);
      for (size_t i = 0; i < count && ok; ++i) {
        if (!included[i]) continue;
        showText(label, fSensorURLList[i]);
        letMessagesRun();
        const auto idx = static_cast<int32_t>(i);
        // A number for each sensor, so that the log lines below show 0 for one that succeeded or
        // had nothing to write. It reaches errorNo only on failure.
        int32_t sensorError = 0;
        // Neither saves nor switches the mode, since phases 1 and 3 do that. In developer mode the
        // device number is not checked.
        if (hasParams[i]) ok = WriteLumo600ConfigurationFromParamList(idx, !fDeveloperMode, false, false, sensorError);
        if (!ok) errorNo = sensorError;
        // Both lines are logged before the loop tests ok again, so the sensor that failed has its
        // lines too.
        AddLogLine(VantelQueryLogLineA(idx, fSensorConfigList[i], sensorError));
        AddLogLine(VantelQueryLogLineB(idx, fSensorDataList[i], ok, sensorError));
        advanceBar(progressBar);
        letMessagesRun();
      }
    }
    // Phase 3: saved, then restarted, then the restart waited for.
    if (ok) {
      // One pass over the sensors with one request for those with parameters.
      auto pass = [&](SENSOR_RESULT (*request)(zent_Lumo600*), const std::u16string& done,
                      const std::u16string& notNecessary, const std::u16string& failed, int32_t failure) {
        // The bar starts again for each pass. ok is shared by reference, so a failure in the save
        // pass also keeps the reset pass from running.
        resetBar(progressBar, fSensorCountFiltered);
        for (size_t i = 0; i < count && ok; ++i) {
          if (!included[i]) continue;
          showText(label, fSensorURLList[i]);
          letMessagesRun();
          const std::u16string name = sensorName(fSensorDataList[i]);
          if (!hasParams[i]) {
            AddLogLine(name + notNecessary);
          } else if (SensorOk(request(fSensorList[i]))) {
            AddLogLine(name + done);
          } else {
            errorNo = failure;
            ok = false;
            AddLogLine(name + failed + ErrorNoText(errorNo) + u" occured");
          }
          advanceBar(progressBar);
          letMessagesRun();
        }
      };
      pass(VantelCalls().saveConfigurationToFlash, u": LUMO600 configuration updated",
           u": LUMO600 configuration update not necessary", u": LUMO600 configuration update failed, Error ",
           ErrSaveToFlash);
      if (ok)
        pass(lumo600_Lumo600_resetDsp, u": LUMO600 resetted", u": LUMO600 reset not necessary",
             u": LUMO600 reset failed, Error ", ErrResetDsp);
      showText(label, u"Waiting for restart of LUMO600 sensor(s)...");
      // Added in 64 bits, so a large wait time cannot wrap. A wait time of 10 gives 18 seconds and
      // 18000 milliseconds; a product beyond 32 bits is cut to the largest value the wait can
      // take.
      const uint64_t seconds = uint64_t{addRestartWaitTime} + 8;
      VantelFixedWait(static_cast<uint32_t>(std::min<uint64_t>(seconds * 1000, UINT32_MAX)));
      AddLogLine(u"LUMO600 restart wait time of " + foundation::IntToStr(static_cast<int64_t>(seconds)) + u"s elapsed");
    }
  } catch (...) {
    AddLogLine(u"Exception on updating sensor data: " + VantelFailureText(std::current_exception()));
    // Replaces any number set before; the cause itself is found only in the log. An exception
    // thrown on by WriteLumo600ConfigurationFromParamList also ends here.
    errorNo = ErrUpdateSensorData;
    ok = false;
  }
  return ok;
}

} // namespace pendlor::sensorbridge
