// The sensor system's search: the sensors behind the selected driver, their data and their
// function areas, the files of a search, and the selection of sensors from their groups.

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"
#include "platform/process/Utf16.h"

namespace pendlor::sensorbridge {

using foundation::AddLogLine;
using foundation::IntToStr;

namespace {

// The library's text of a failure, empty when it gave none.
std::u16string failureOf(const std::exception_ptr& failure) {
  // Rethrowing is the way to get at the type behind an exception_ptr, so the search's catch-all
  // handlers can share this one helper. Whatever is not a std::exception carries no text and gives
  // an empty string.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return foundation::AnsiToText(e.what());
  } catch (...) {
    return {};
  }
}

// The search runs synchronously, so label and progress bar repaint only when pending Qt events are
// handled in between. Other event handlers can therefore run in the middle of a query.
void letMessagesRun() { QCoreApplication::processEvents(); }

// A negative count is taken as 0, because a cast of -1 to size_t would ask for a gigantic list.
template <class List>
void resizeList(List& list, int32_t count) {
  list.resize(static_cast<size_t>(count > 0 ? count : 0));
}

} // namespace

// ---- Lists ---------------------------------------------------------------------------------------

void TTavo5Sys::SetSensorListsLength(int32_t count) {
  // These lists run in parallel with the sensor index as the common key, so one check against
  // fSensorCount covers them all. A new list belongs here too. Shrinking frees no library object
  // behind the raw pointers; ClearSensorData deletes those first.
  resizeList(fSensorURLList, count);
  resizeList(fSensorFilterList, count);
  resizeList(fSensorList, count);
  resizeList(fSensorDataList, count);
  resizeList(fSensorConfigList, count);
  resizeList(fSensorConfigMismatchesList, count);
  resizeList(fSensorConfigDebugInfoStrList, count);
  resizeList(fSensorConfigUnkToPcDebugInfoStrList, count);
  resizeList(fSensorConfigUnkToSeDebugInfoStrList, count);
  // Grows and shrinks at its end only, so the records that stay keep their addresses.
  resizeList(fSensorDataInstModeList, count);
  resizeList(fSensorRecorderList, count);
  resizeList(fDoorStateAdapterList, count);
  resizeList(fNewCountsAdapterList, count);
  // Both counts start at the full length. MakeSensorObjects sets the filtered count back and
  // counts again, while AssignTavo5SysData leaves it, as it stores selected sensors only.
  fSensorCount = count;
  fSensorCountFiltered = count;
}

void TTavo5Sys::SetFAListsLength(int32_t count) {
  // These lists run in parallel as well, indexed by function area number minus 1.
  resizeList(fFADataList, count);
  resizeList(fFADataContainerUpdateList, count);
  resizeList(fFAUpdateMethodList, count);
  resizeList(fSignalFilePathList, count);
  resizeList(fErrorNos, count);
  // The count data, door and result lists are changed under fMutex, here as in ClearFAData and
  // InitCountDataLists. The mutex is recursive, so a thread that already holds it may come in
  // here.
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  resizeList(fCountDataCurrentList, count);
  resizeList(fCountDataResultList, count);
  resizeList(fCountDataTotalList, count);
  resizeList(fCountResultPictureList, count);
  resizeList(fDoorDatumList, count);
  resizeList(fCompletedResultList, count);
  fFACount = count;
}

void TTavo5Sys::ClearFAData() {
  // Installation mode and recording end first: no adapter may hold a record that goes.
  DisableInstMode();
  // The sensor objects may go after this.
  fInstModeDisabled.clear();
  // With the count at 0, FAData answers null for every number, so the accessors stop before the
  // lists behind them are emptied.
  fFACount = 0;
  fFADataList.clear();
  fFADataContainerUpdateList.clear();
  fFAUpdateMethodList.clear();
  fSignalFilePathList.clear();
  fErrorNos.clear();
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  fCountDataCurrentList.clear();
  fCountDataResultList.clear();
  fCountDataTotalList.clear();
  fCountResultPictureList.clear();
  fDoorDatumList.clear();
  fCompletedResultList.clear();
}

// Function areas go before the sensors, because leaving installation mode comes first in
// ClearFAData and the sensor objects must still exist for it.
void TTavo5Sys::ClearSensorData() {
  ClearFAData();
  for (size_t i = 0; i < fSensorList.size(); ++i) {
    fSensorDataList[i].InstModeRunning = false;
    // This class owns the library objects in these slots. The exchange empties a slot before the
    // delete call gets the pointer, so no list is left with a dangling one.
    lumo600_Lumo600_delete(std::exchange(fSensorList[i], nullptr));
    configuration_Lumo600Configuration_delete(std::exchange(fSensorConfigList[i], nullptr));
    lumo600_Lumo600_ConfigurationMismatches_delete(std::exchange(fSensorConfigMismatchesList[i], nullptr));
  }
  // Only now may the lists shrink, since the loop above still needed the pointers in them.
  SetSensorListsLength(0);
  drivers_Driver_AddressList_delete(std::exchange(fSensorAddrList, nullptr));
}

// ---- URL lists -----------------------------------------------------------------------------------

void TTavo5Sys::StoreConfigurationDebugTexts(size_t i) {
  // A missing object leaves its text as it is. QuerySensorData clears the three texts beforehand,
  // so an old sensor's text cannot remain.
  if (fSensorConfigList[i] != nullptr)
    fSensorConfigDebugInfoStrList[i] =
        VantelStringResult(configuration_Lumo600Configuration_createDebugInfoString, fSensorConfigList[i]);
  if (zent_ConfigurationMismatches* mismatches = fSensorConfigMismatchesList[i]) {
    // The record's two sides are its own.
    fSensorConfigUnkToPcDebugInfoStrList[i] =
        VantelStringResult(configuration_Lumo600Configuration_createDebugInfoString,
                           lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(mismatches));
    fSensorConfigUnkToSeDebugInfoStrList[i] =
        VantelStringResult(configuration_Lumo600Configuration_createDebugInfoString,
                           lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(mismatches));
  }
}

bool TTavo5Sys::ReadSensorUrlList(const std::u16string& filePath, const std::u16string& what,
                                  foundation::TStringList& list, int32_t& urlCount) {
  // The old entries go before the read, so a failed read cannot leave the URLs of an earlier file
  // in use.
  list.Clear();
  // -1 stands for a file that could not be read, which keeps it apart from 0, a readable file
  // without URLs.
  urlCount = -1;
  fSensorUrlListError.clear();
  try {
    // A few lines of URLs; a file far beyond a settings file's size is none, and reading it
    // would hold up the start.
    for (const auto& url : VantelUrlListLines(foundation::ReadFileBytes(filePath, foundation::MaxSettingsFileSize.Bytes)))
      list.Add(url);
    // Set only after the last line was added: an exception on the way leaves -1, even if some URLs
    // are already in the list.
    urlCount = list.Count();
  } catch (const std::exception& e) {
    // A file that cannot be read leaves the list as far as it came.
    fSensorUrlListError = zent::platform::fromUtf8(e.what());
  }
  AddLogLine(u"Vantel URL " + what + u" list: " + filePath);
  AddLogLine(urlCount < 0 ? u"File could not be read" : IntToStr(urlCount) + u" items");
  if (!fSensorUrlListError.empty()) AddLogLine(fSensorUrlListError);
  // The entries are logged after a failed read as well, which shows how far it came.
  for (const auto& url : list.Items()) AddLogLine(url);
  return urlCount >= 0;
}

bool TTavo5Sys::ReadSensorUrlIncludeList(const std::u16string& filePath, int32_t& urlCount) {
  return ReadSensorUrlList(filePath, u"include", fSensorURLIncludeList, urlCount);
}

bool TTavo5Sys::ReadSensorUrlExcludeList(const std::u16string& filePath, int32_t& urlCount) {
  return ReadSensorUrlList(filePath, u"exclude", fSensorURLExcludeList, urlCount);
}

bool TTavo5Sys::IsInSensorUrlIncludeList(const std::u16string& url) const {
  return fSensorURLIncludeList.IndexOf(url) >= 0;
}

bool TTavo5Sys::IsInSensorIncludeList(const std::u16string& productName, const std::u16string& deviceNumberStr) const {
  // Product name and device number must both match; the same number under another product is a
  // different sensor. The URL plays no part, so a sensor is still recognised under a changed
  // address.
  for (const auto& rec : fSensorIncludeList.SensorIncludeRecs)
    if (rec.ProductName == productName && rec.DeviceNumberStr == deviceNumberStr) return true;
  return false;
}

// ---- The search ------------------------------------------------------------------------------------

zent_Lumo600* TTavo5Sys::NewLumo600ForUrl(const std::u16string& url) const {
  try {
    // The temporary string object lives until the end of this full expression, so its pointer
    // stays valid for the whole call.
    zent_Sensor* sensor = drivers_DriverManager_getSensorFor(fDriverManager, NewVantelString(url).get());
    // Null means failure to the caller, whether the driver manager knew no sensor, the object
    // could not be made or the library threw.
    return sensor != nullptr ? lumo600_Lumo600_new(sensor) : nullptr;
  } catch (...) {
    // The library throws for a URL it cannot reach: no object came back.
    return nullptr;
  }
}

bool TTavo5Sys::SetSensorObject(size_t sensorIdx, zent_Lumo600* object, int32_t& errorNo) {
  // The slot is written even with null. GetSysData later looks for the first null slot to name the
  // URL that failed.
  fSensorList[sensorIdx] = object;
  if (object != nullptr) return true;
  AddLogLine(u"Error on LUMO600 object creation");
  errorNo = ErrSensorObjectCreation;
  return false;
}

bool TTavo5Sys::MakeSensorObjects(const std::vector<std::u16string>& urls, const std::vector<bool>& excluded,
                                  int32_t& errorNo) {
  // All slots are made before the first object. When the second of three URLs fails, the slots
  // hold an object, null and null, and the first null still points to the culprit.
  SetSensorListsLength(static_cast<int32_t>(urls.size()));
  // SetSensorListsLength has just set this to the full count. Five URLs with two excluded end with
  // fSensorCount at 5 and fSensorCountFiltered at 3.
  fSensorCountFiltered = 0;
  for (size_t i = 0; i < urls.size(); ++i) {
    fSensorURLList[i] = urls[i];
    fSensorFilterList[i] = excluded[i];
    AddLogLine(urls[i] + (excluded[i] ? u", not used" : u""));
    if (!excluded[i]) ++fSensorCountFiltered;
    // Excluded sensors get an object too, so one that cannot be created ends the search even if it
    // would not be used. Objects made so far stay in the list until the next ClearSensorData.
    if (!SetSensorObject(i, NewLumo600ForUrl(urls[i]), errorNo)) return false;
  }
  return true;
}

bool TTavo5Sys::DriverReadyForSearch(int32_t& errorNo) {
  // The address scan builds its URLs from the mnemonic. The include list has complete URLs, but
  // its search goes through the same check.
  if (fDriverMnemonic.empty()) {
    AddLogLine(u"Invalid vantel driver mnemonic");
    errorNo = ErrInvalidDriverMnemonic;
    return false;
  }
  if (fDriver == nullptr) {
    AddLogLine(u"Vantel driver not assigned");
    errorNo = ErrDriverNotAssigned;
    return false;
  }
  return true;
}

bool TTavo5Sys::PerformAddressScan(int32_t& errorNo) {
  AddLogLine(u"Vantel address scan");
  if (!DriverReadyForSearch(errorNo)) return false;
  try {
    // A list from an earlier scan is released before the new one takes its place, and the slot is
    // null should the creation throw.
    drivers_Driver_AddressList_delete(std::exchange(fSensorAddrList, nullptr));
    fSensorAddrList = VantelCalls().AddressList_new();
    (void)drivers_Driver_performAddressScan(fSensorAddrList, fDriver);
    // The number of addresses decides, not the scan call's own result. A count of 0 is no error:
    // MakeSensorObjects then gets empty lists and returns true.
    const int32_t count = fSensorAddrList != nullptr ? drivers_Driver_AddressList_size(fSensorAddrList) : 0;
    AddLogLine(u"Count of TAVO 5 Sensors: " + IntToStr(count));
    std::vector<std::u16string> urls;
    std::vector<bool> excluded;
    for (int32_t i = 0; i < count; ++i) {
      urls.push_back(VantelSensorUrl(fDriverMnemonic, VantelStringResult(drivers_Driver_AddressList_at, fSensorAddrList, i)));
      // Exclusion compares the complete URL, mnemonic included, so the entries of the exclude list
      // must be written in the form built here.
      excluded.push_back(fSensorURLExcludeList.IndexOf(urls.back()) >= 0);
    }
    // Both vectors must have the same length, as MakeSensorObjects reads them with one index.
    return MakeSensorObjects(urls, excluded, errorNo);
  } catch (...) {
    AddLogLine(u"Exception on performing address scan: " + failureOf(std::current_exception()));
    errorNo = ErrAddressScan;
    return false;
  }
}

bool TTavo5Sys::EvalSensorUrlIncludeList(int32_t& errorNo) {
  AddLogLine(u"Vantel URL list");
  if (!DriverReadyForSearch(errorNo)) return false;
  try {
    const std::vector<std::u16string>& urls = fSensorURLIncludeList.Items();
    AddLogLine(u"Count of TAVO 5 Sensors: " + IntToStr(static_cast<int64_t>(urls.size())));
    // Every flag is false: the exclude list has no effect on sensors that come from the include
    // list.
    return MakeSensorObjects(urls, std::vector<bool>(urls.size(), false), errorNo);
  } catch (...) {
    AddLogLine(u"Exception on evaluating Vantel URL include list: " + failureOf(std::current_exception()));
    errorNo = ErrIncludeList;
    return false;
  }
}

bool TTavo5Sys::ReadCountCategories(int32_t sensorIdx, int32_t& errorNo) {
  TSensorData& data = fSensorDataList[static_cast<size_t>(sensorIdx)];
  TVantelCategoryList list(VantelCalls().CategoryList_new());
  if (!list) {
    errorNo = ErrNoCategoryList;
    return false;
  }
  // The request needs the function area address, so FillVantelSensorData must have filled the
  // record before this method runs.
  if (!SensorOk(lumo600_CounterController_getCountCategories(fSensorList[static_cast<size_t>(sensorIdx)],
                                                             data.FAAddr, list.get()))) {
    errorNo = ErrCategoriesRead;
    return false;
  }
  const int32_t count = lumo600_CounterController_CategoryList_size(list.get());
  // More than 10 categories are refused before the record is touched, so no partial list is
  // stored.
  if (count > 10) {
    errorNo = ErrTooManyCategories;
    return false;
  }
  data.CountCategories = {};
  data.CountCategories.CountCategoryCnt = static_cast<uint8_t>(count > 0 ? count : 0);
  // The record counts its categories from 1, the library's list from 0. With three categories,
  // entries 0 to 2 go to slots 1 to 3.
  for (int32_t k = 1; k <= count; ++k)
    data.CountCategories.CountCategoryList[k] =
        VantelCountCategory(lumo600_CounterController_CategoryList_at(list.get(), k - 1));
  return true;
}

bool TTavo5Sys::QuerySensorData(int32_t sensorIdx, bool checkDeviceNumber, int32_t& errorNo) {
  if (sensorIdx < 0 || sensorIdx >= fSensorCount) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  const auto i = static_cast<size_t>(sensorIdx);
  TSensorData& data = fSensorDataList[i];
  // The record, the configuration objects and their texts are emptied before the first step that
  // can fail, so a failed query never leaves values of an earlier one.
  data = {};
  configuration_Lumo600Configuration_delete(std::exchange(fSensorConfigList[i], nullptr));
  lumo600_Lumo600_ConfigurationMismatches_delete(std::exchange(fSensorConfigMismatchesList[i], nullptr));
  fSensorConfigDebugInfoStrList[i].clear();
  fSensorConfigUnkToPcDebugInfoStrList[i].clear();
  fSensorConfigUnkToSeDebugInfoStrList[i].clear();
  zent_Lumo600* sensor = fSensorList[i];
  if (sensor == nullptr) {
    errorNo = ErrNoSensorObject;
    return false;
  }
  bool ok = true;
  // In this mode the configuration is read between a switch to 'C' and a switch back to 'N'. If
  // the first switch fails, the read is skipped but the switch back still takes place.
  if (fToUseConfigAndUpdateMode && !SensorOk(lumo600_Lumo600_setWorkingMode(sensor, 'C'))) {
    errorNo = ErrWorkingMode;
    ok = false;
  }
  // An exception is held back here instead of leaving at once, because the sensor must first be
  // switched back below.
  std::exception_ptr failure;
  if (ok) {
    try {
      // Object and mismatch record are stored in the lists straight away, so the next query or
      // ClearSensorData frees them whatever happens in between.
      fSensorConfigList[i] = VantelCalls().Lumo600Configuration_new();
      if (fSensorConfigList[i] == nullptr) {
        errorNo = ErrNoConfiguration;
        ok = false;
      } else {
        fSensorConfigMismatchesList[i] = VantelCalls().ConfigurationMismatches_new();
        if (fSensorConfigMismatchesList[i] == nullptr) {
          errorNo = ErrNoMismatchRecord;
          ok = false;
        } else if (!SensorOk(lumo600_Lumo600_readConfiguration_checkMismatch(sensor, fSensorConfigList[i],
                                                                              fSensorConfigMismatchesList[i]))) {
          errorNo = ErrConfigurationRead;
          ok = false;
        }
      }
      // The texts also after a failed read: they show what came.
      StoreConfigurationDebugTexts(i);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Back to normal mode whatever came before.
  if (fToUseConfigAndUpdateMode && !SensorOk(lumo600_Lumo600_setWorkingMode(sensor, 'N')) && ok && !failure) {
    // The mode call stands before the ok test in the condition, so it is made after a failure too.
    // Its own failure is reported only when nothing went wrong earlier; otherwise the first error
    // number stands.
    errorNo = ErrWorkingMode;
    ok = false;
  }
  // The data flags are still false at this point, as the record was reset at the start.
  // QueryDataOfAllSensorsNotExcluded catches the exception and turns it into ErrQuerySensorData.
  if (failure) std::rethrow_exception(failure);
  if (ok) {
    const zent_Lumo600Configuration* configuration = fSensorConfigList[i];
    // The lambda hides the library's configuration object behind a plain parameter read. A result
    // of 0 is success; any other value is passed on as the error number.
    const int32_t fillError = FillVantelSensorData(
        [configuration](uint16_t group, uint16_t param, uint8_t* buffer) {
          return configuration_Lumo600Configuration_getParameter_1(configuration, group, param, buffer);
        },
        data);
    if (fillError != 0) {
      errorNo = fillError;
      ok = false;
    }
  }
  // Only firmware type 1 is asked for categories. Both the type and the function area address come
  // from the fill above, so this step cannot move ahead of it.
  if (ok && data.FirmwareType == 1) ok = ReadCountCategories(sensorIdx, errorNo);
  data.SensorInfoKnown = data.DataKnown = ok;
  if (ok) {
    // An invalid device number makes the data invalid but not the query: the method still returns
    // true. Callers that need usable data must look at DataValid, as FilteredSensorIdx does.
    data.DataValid = !checkDeviceNumber || IsValidVantelDeviceNumber(data.DeviceNumberStr);
    data.IsGatewaySensor = data.OwnAddr == data.GatewayAddr;
  }
  return ok;
}

bool TTavo5Sys::QueryDataOfAllSensorsNotExcluded(QLabel* label, QProgressBar* progressBar, int32_t& errorNo) {
  AddLogLine(u"Vantel query sensor data");
  if (progressBar != nullptr) {
    // The range leaves out excluded sensors, since the loop skips them without moving the bar; so
    // it is full after the last one queried.
    progressBar->setRange(0, fSensorCountFiltered);
    progressBar->setValue(0);
  }
  letMessagesRun();
  // No sensors is a success and skips the wait at the end. GetSysData then goes on to determine
  // function areas from empty lists.
  if (fSensorCount == 0) return true;
  bool ok = true;
  try {
    // The first sensor that fails ends the loop. The ones after it keep their empty records.
    for (int32_t i = 0; i < fSensorCount && ok; ++i) {
      if (fSensorFilterList[static_cast<size_t>(i)]) continue;
      if (label != nullptr) label->setText(QString::fromStdU16String(fSensorURLList[static_cast<size_t>(i)]));
      letMessagesRun();
      int32_t sensorError = 0;
      // Developer mode switches off the device number check, so sensors without a valid number
      // count as valid there.
      ok = QuerySensorData(i, !fDeveloperMode, sensorError);
      if (!ok) errorNo = sensorError;
      // Both lines are written before ok ends the loop, so the log also shows the sensor that
      // failed and its error number.
      AddLogLine(VantelQueryLogLineA(i, fSensorConfigList[static_cast<size_t>(i)], sensorError));
      AddLogLine(VantelQueryLogLineB(i, fSensorDataList[static_cast<size_t>(i)], ok, sensorError));
      if (progressBar != nullptr) progressBar->setValue(progressBar->value() + 1);
      letMessagesRun();
    }
  } catch (...) {
    AddLogLine(u"Exception on querying sensor data: " + failureOf(std::current_exception()));
    errorNo = ErrQuerySensorData;
    ok = false;
  }
  // The sensors settle after their working-mode changes.
  if (fToUseConfigAndUpdateMode) VantelFixedWait(250u * static_cast<uint32_t>(fSensorCount));
  return ok;
}

bool TTavo5Sys::DetermineFunctionAreas(int32_t& errorNo, std::u16string& errorStr) {
  errorNo = 0;
  errorStr.clear();
  AddLogLine(u"Determination of function areas");
  try {
    // Areas are rebuilt from the sensor records, never added to, so a second call starts from
    // empty lists.
    ClearFAData();
    TVantelFunctionAreas areas = DetermineVantelFunctionAreas(fSensorDataList, fSensorFilterList);
    for (const auto& line : areas.LogLines) AddLogLine(line);
    SetFAListsLength(static_cast<int32_t>(areas.FAs.size()));
    for (size_t j = 0; j < areas.FAs.size(); ++j) {
      fFADataList[j] = areas.FAs[j];
      // Function areas are numbered from 1 towards the outside, so index 0 becomes number 1.
      fFADataContainerUpdateList[j] = {this, static_cast<uint8_t>(j + 1)};
    }
    for (size_t i = 0; i < fSensorDataList.size(); ++i) {
      if (fSensorFilterList[i]) continue;
      TSensorData& data = fSensorDataList[i];
      data.FAIdx = areas.FAIdx[i];
      // The number is index plus 1 in a uint8_t: index 254 still fits as 255, while 255 would wrap
      // to 0. A sensor outside the range gets an empty record that names no area.
      fSensorDataInstModeList[i] = data.FAIdx >= 0 && data.FAIdx <= 254
                                   ? TSensorDataInstMode{this, data.IsGatewaySensor, static_cast<uint8_t>(data.FAIdx + 1)}
                                   : TSensorDataInstMode{};
    }
    // The order matters: InitCountDataLists shapes the count data after the categories that are
    // filled in here.
    FillCountCategories();
    InitCountDataLists();
    // An error of the determination is reported only now, after the lists are filled, so the areas
    // that were found can still be read when this returns false.
    errorNo = areas.ErrorNo;
    errorStr = areas.ErrorStr;
    return areas.ErrorNo == 0;
  } catch (...) {
    AddLogLine(u"Exception on determining function areas: " + failureOf(std::current_exception()));
    errorNo = -1;
    return false;
  }
}

void TTavo5Sys::FillCountCategories() {
  for (TFAData& fa : fFADataList) {
    // The sensor in slot 1 supplies the categories for the whole area; slots count from 1. If the
    // slot holds no valid sensor index, the area gets an empty set.
    const int32_t slot1 = fa.SenAssignments[1];
    fa.CountCategories = slot1 >= 0 && slot1 < fSensorCount ? fSensorDataList[static_cast<size_t>(slot1)].CountCategories
                                                            : foundation::TTavo5CountCategories{};
  }
}

void TTavo5Sys::InitCountDataLists() {
  // One lock covers all lists, so no other holder of fMutex sees some areas reset and others not.
  std::lock_guard<std::recursive_mutex> guard(fMutex);
  for (size_t j = 0; j < fFADataList.size(); ++j) {
    // Writing by index relies on SetFAListsLength having brought the count lists to the length of
    // fFADataList. Current counts start as valid, results and totals as invalid.
    foundation::InitTavo5CountDataValid(fFADataList[j].CountCategories, fCountDataCurrentList[j]);
    foundation::InitTavo5CountDataInvalid(fFADataList[j].CountCategories, fCountDataResultList[j]);
    foundation::InitTavo5CountDataInvalid(fFADataList[j].CountCategories, fCountDataTotalList[j]);
  }
  fCountResultPictureList.assign(fFADataList.size(), {});
  fDoorDatumList.assign(fFADataList.size(), {});
  fCompletedResultList.assign(fFADataList.size(), {});
}

bool TTavo5Sys::GetSysData(QLabel* label, QProgressBar* progressBar, TSensorSource source, int32_t& errorNo,
                           std::u16string& errorStr) {
  const bool byScan = source == TSensorSource::AddressScan;
  errorNo = 0;
  errorStr.clear();
  // The previous system is gone from here on, even if the search then fails. The steps build on
  // each other: objects, then their data, then the areas made from that data; the first failure
  // ends the chain.
  ClearSensorData();
  if (!(byScan ? PerformAddressScan(errorNo) : EvalSensorUrlIncludeList(errorNo))) {
    // The object creation stops at the first URL the library takes for no sensor: its line.
    if (!byScan && errorNo == ErrSensorObjectCreation)
      for (size_t i = 0; i < fSensorList.size(); ++i)
        if (fSensorList[i] == nullptr) {
          // A long entry is cut for the message: of a URL with 200 characters the first 80 are
          // shown, followed by three dots.
          constexpr size_t shown = 80;
          const std::u16string& url = fSensorURLList[i];
          errorStr = u"line " + IntToStr(static_cast<int64_t>(i + 1)) + u" of the sensor URL include list is no sensor URL: \"" +
                     (url.size() > shown ? url.substr(0, shown) + u"..." : url) + u"\"";
          break;
        }
    return false;
  }
  if (!QueryDataOfAllSensorsNotExcluded(label, progressBar, errorNo)) return false;
  return DetermineFunctionAreas(errorNo, errorStr);
}

bool TTavo5Sys::ScanForSensorsAndGetSysData(QLabel* label, QProgressBar* progressBar, int32_t& errorNo,
                                            std::u16string& errorStr) {
  return GetSysData(label, progressBar, TSensorSource::AddressScan, errorNo, errorStr);
}

bool TTavo5Sys::UseSensorUrlIncludeListToGetSysData(QLabel* label, QProgressBar* progressBar, int32_t& errorNo,
                                                    std::u16string& errorStr) {
  return GetSysData(label, progressBar, TSensorSource::UrlIncludeList, errorNo, errorStr);
}

bool TTavo5Sys::ReadSensorUrlIncludeListFileAndGetSysData(const std::u16string& filePath, QLabel* label,
                                                          QProgressBar* progressBar, int32_t& urlCount,
                                                          int32_t& errorNo, std::u16string& errorStr) {
  // Set here as well, so the caller finds -1 whenever the file could not be read.
  urlCount = -1;
  // A file that cannot be read returns before GetSysData clears anything, so the sensors found
  // earlier stay in place. Only the include list itself has changed by then.
  if (!ReadSensorUrlIncludeList(filePath, urlCount)) {
    errorNo = ErrReadIncludeListFile;
    errorStr = fSensorUrlListError;
    return false;
  }
  return UseSensorUrlIncludeListToGetSysData(label, progressBar, errorNo, errorStr);
}

// ---- Files ---------------------------------------------------------------------------------------

bool TTavo5Sys::WriteSensorScanResultFile(const std::u16string& filePath, int32_t& errorNo) {
  // An empty path means that no file is wanted, which counts as success.
  if (filePath.empty()) return true;
  try {
    std::u16string name, version, prefix;
    GetVantelDriverNames(fDriver, name, version, prefix);
    std::vector<std::u16string> lines{name + u", " + version};
    for (size_t i = 0; i < fSensorDataList.size(); ++i) {
      if (fSensorFilterList[i]) continue;
      // Three empty lines set each sensor's block apart from the driver line or the block before
      // it.
      lines.insert(lines.end(), 3, u"");
      const auto block = VantelSensorBlock(fSensorDataList[i], fSensorURLList[i], fSensorConfigDebugInfoStrList[i],
                                           fSensorConfigUnkToPcDebugInfoStrList[i]);
      lines.insert(lines.end(), block.begin(), block.end());
    }
    // Whole or not at all: a file cut short would pass for a smaller scan.
    foundation::WriteFileWhole(filePath, VantelFileBytes(lines));
    return true;
  } catch (...) {
    errorNo = ErrWriteFile;
    return false;
  }
}

bool TTavo5Sys::WriteSensorDebugInfoFile(const std::u16string& dDir, const std::u16string& fileNameSuffix,
                                         int32_t sensorIdx, std::u16string& errorMsg) {
  if (dDir.empty()) return true;
  // A wrong index gives an empty record here rather than an access outside the list. The index
  // itself is checked further down, when the path for the error message exists.
  const TSensorData data = GetSensorData(sensorIdx);
  // The folder is put in front as it is, so it must end with a separator: "out/", number "123" and
  // suffix "_a" give "out/123_a.txt".
  const std::u16string path = dDir + data.DeviceNumberStr + fileNameSuffix + u".txt";
  try {
    // The name comes from the sensor: it may not leave the folder or hide a line end.
    if (sensorIdx < 0 || sensorIdx >= fSensorCount || !IsSafeVantelFileName(data.DeviceNumberStr))
      throw std::runtime_error("no file name");
    const auto i = static_cast<size_t>(sensorIdx);
    foundation::WriteFileWhole(path, VantelFileBytes(VantelSensorBlock(data, fSensorURLList[i],
                                                                       fSensorConfigDebugInfoStrList[i],
                                                                       fSensorConfigUnkToPcDebugInfoStrList[i])));
    return true;
  } catch (...) {
    errorMsg = u"Error on writing TAVO Sensor debug info file:\n\r\"" + path + u"\"\n\rError no. " +
               ErrorNoText(ErrWriteFile);
    return false;
  }
}

bool TTavo5Sys::WriteSensorDebugInfoFiles(const std::u16string& dDir, const std::u16string& fileNameSuffix,
                                          std::u16string& errorMsg) {
  if (dDir.empty()) return true;
  for (int32_t i = 0; i < fSensorCount; ++i) {
    // Sensors without a successful query have no device number to name a file after, so they are
    // passed over without an error.
    if (fSensorFilterList[static_cast<size_t>(i)] || !fSensorDataList[static_cast<size_t>(i)].SensorInfoKnown) continue;
    // The first failure ends the run and its message is kept; files written before it remain.
    if (!WriteSensorDebugInfoFile(dDir, fileNameSuffix, i, errorMsg)) return false;
  }
  return true;
}

// ---- Groups and selection ------------------------------------------------------------------------

void TTavo5Sys::SetSensorIncludeList(int32_t sensorCount, const TVantelSensorIncludeFlagList& sensorIncludeFlagList,
                                     const TVantelSensorDataList& sensorDataList) {
  // The list is replaced, not extended. The loop ends at the shortest of the three lengths, so a
  // count larger than the lists reads nothing beyond them.
  fSensorIncludeList = {};
  for (int32_t i = 0; i < sensorCount && static_cast<size_t>(i) < sensorIncludeFlagList.size() &&
                      static_cast<size_t>(i) < sensorDataList.size();
       ++i) {
    if (!sensorIncludeFlagList[static_cast<size_t>(i)]) continue;
    const TSensorData& data = sensorDataList[static_cast<size_t>(i)];
    fSensorIncludeList.SensorIncludeRecs.push_back({data.ProductName, data.DeviceNumberStr});
  }
  // This counts the sensors taken, not the ones offered: flags true, false, true give 2.
  fSensorIncludeList.SensorCount = static_cast<int32_t>(fSensorIncludeList.SensorIncludeRecs.size());
}

bool TTavo5Sys::SelectFromGroups(TSensorChoice choice, int32_t& errorNo) {
  int32_t groupCount = 0, sensorCount = 0;
  TVantelGroupSensorCounts groupSensorCounts;
  TVantelSensorGroupIdxList groupIdxList;
  TVantelSensorDataList sensorDataList;
  TVantelSensorURLList urlList;
  if (!GetSensorGroupsOfDriver(fDriver, groupCount, groupSensorCounts, errorNo, groupIdxList, sensorDataList, urlList,
                               sensorCount))
    return false;
  // One flag for each sensor found, by the same index as the other lists. Only the test differs
  // between the two choices: the URL alone, or product name together with device number.
  TVantelSensorIncludeFlagList flags(static_cast<size_t>(sensorCount), false);
  for (size_t i = 0; i < flags.size(); ++i)
    flags[i] = choice == TSensorChoice::ByUrlIncludeList ? IsInSensorUrlIncludeList(urlList[i])
                     : IsInSensorIncludeList(sensorDataList[i].ProductName, sensorDataList[i].DeviceNumberStr);
  return AssignTavo5SysData(sensorCount, flags, errorNo, groupIdxList, sensorDataList, urlList);
}

bool TTavo5Sys::ScanForSensorsAndSelectAccordingToUrlIncludeList(int32_t& errorNo) {
  return SelectFromGroups(TSensorChoice::ByUrlIncludeList, errorNo);
}

bool TTavo5Sys::ScanForSensorsAndSelectAccordingToIncludeList(int32_t& errorNo) {
  return SelectFromGroups(TSensorChoice::ByIncludeList, errorNo);
}

bool TTavo5Sys::AssignTavo5SysData(int32_t sensorCount, const TVantelSensorIncludeFlagList& sensorIncludeFlagList,
                                   int32_t& errorNo, const TVantelSensorGroupIdxList& groupIdxList,
                                   const TVantelSensorDataList& sensorDataList, const TVantelSensorList& sensorList,
                                   const TVantelSensorURLList& urlList) {
  errorNo = 0;
  // Clearing comes before the checks, so a refused call also leaves the system empty rather than
  // with the old sensors.
  ClearSensorData();
  const auto count = static_cast<size_t>(sensorCount > 0 ? sensorCount : 0);
  // All lists are read with one index and must agree in length. Only the sensor list may be empty;
  // the objects are then created from the URLs. A negative count is refused by itself, as it was
  // turned into 0 above.
  if (sensorCount < 0 || sensorIncludeFlagList.size() != count || urlList.size() != count ||
      sensorDataList.size() != count || groupIdxList.size() != count ||
      (!sensorList.empty() && sensorList.size() != count)) {
    errorNo = ErrAssignLists;
    return false;
  }
  try {
    // Needed beside previousGroup, whose start value 0 could be a real group index and would let
    // the first sensor join an area that does not exist.
    bool havePrevious = false;
    uint16_t previousGroup = 0;
    int32_t areaSensors = 0; // taken into the current function area so far
    for (size_t p = 0; p < count; ++p) {
      if (!sensorIncludeFlagList[p]) continue;
      const int32_t idx = fSensorCount;
      // Only the sensor taken last is compared, so the sensors of a group must follow each other.
      // Groups 1, 1, 2, 1 give three function areas, not two.
      const bool joins = havePrevious && groupIdxList[p] == previousGroup;
      // A function area has 16 slots.
      if (joins && areaSensors >= TTavo5FASenNoHigh) {
        errorNo = ErrAssignLists;
        return false;
      }
      // The lists grow by one for each sensor taken, which keeps the indexes without gaps although
      // unselected sensors are skipped. fSensorCount therefore served as the new index before this
      // call.
      SetSensorListsLength(idx + 1);
      const auto i = static_cast<size_t>(idx);
      // An object handed in belongs to this class once it is stored, and ClearSensorData will
      // delete it. Earlier entries stay after a failure here until that call.
      if (!SetSensorObject(i, sensorList.empty() ? NewLumo600ForUrl(urlList[p]) : sensorList[p], errorNo))
        return false;
      fSensorURLList[i] = urlList[p];
      fSensorDataList[i] = sensorDataList[p];
      const TSensorData& data = fSensorDataList[i];
      if (joins) {
        TFAData& fa = fFADataList.back();
        ++areaSensors;
        fa.SenAssignments[areaSensors] = idx;
        // Addresses must run on from the gateway's without a gap. With gateway address 10, sensors
        // 10, 11 and 12 in slots 1 to 3 keep the flag; 10 followed by 12 clears it, and no later
        // sensor can set it again.
        fa.GroupComplete = fa.GroupComplete && data.OwnAddr == data.GatewayAddr + areaSensors - 1;
      } else {
        SetFAListsLength(fFACount + 1);
        TFAData& fa = fFADataList.back();
        fa = {};
        // Address, sensor count and door address are taken from the first sensor of the group;
        // later ones only fill slots.
        fa.Addr = data.FAAddr;
        fa.SenCnt = data.FASenCnt;
        fa.DoorAddr = data.DoorAddr;
        fa.SenAssignments[1] = idx;
        fa.GroupComplete = data.OwnAddr == data.GatewayAddr;
        // SetFAListsLength has already raised fFACount, so it is the 1-based number of the area
        // just added.
        fFADataContainerUpdateList.back() = {this, static_cast<uint8_t>(fFACount)};
        areaSensors = 1;
      }
      havePrevious = true;
      previousGroup = groupIdxList[p];
    }
    return true;
  } catch (...) {
    errorNo = ErrAssignSysData;
    return false;
  }
}

// ---- Read accessors ------------------------------------------------------------------------------

zent_Lumo600* TTavo5Sys::GetSensor(int32_t sensorIdx) const {
  // The object still belongs to this class, so the pointer is good only until the next
  // ClearSensorData.
  return sensorIdx >= 0 && sensorIdx < fSensorCount ? fSensorList[static_cast<size_t>(sensorIdx)] : nullptr;
}

TSensorData TTavo5Sys::GetSensorData(int32_t sensorIdx) const {
  return sensorIdx >= 0 && sensorIdx < fSensorCount ? fSensorDataList[static_cast<size_t>(sensorIdx)] : TSensorData{};
}

bool TTavo5Sys::GetSensorDataValid(int32_t sensorIdx) const { return GetSensorData(sensorIdx).DataValid; }

std::u16string TTavo5Sys::GetSensorInfoStr(int32_t sensorIdx) const {
  if (sensorIdx < 0 || sensorIdx >= fSensorCount) return {};
  return VantelSensorInfoStr(fSensorDataList[static_cast<size_t>(sensorIdx)]);
}

std::u16string TTavo5Sys::GetSensorURL(int32_t sensorIdx) const {
  return sensorIdx >= 0 && sensorIdx < fSensorCount ? fSensorURLList[static_cast<size_t>(sensorIdx)] : u"";
}

bool TTavo5Sys::GetSensorExcluded(int32_t sensorIdx) const {
  // An index out of range gives false, the same answer as for a sensor in use.
  return sensorIdx >= 0 && sensorIdx < fSensorCount && fSensorFilterList[static_cast<size_t>(sensorIdx)];
}

std::u16string TTavo5Sys::GetSensorConfigDebugInfoStr(int32_t sensorIdx) const {
  return sensorIdx >= 0 && sensorIdx < fSensorCount ? fSensorConfigDebugInfoStrList[static_cast<size_t>(sensorIdx)]
                                                    : u"";
}

std::u16string TTavo5Sys::GetSensorConfigUnkToPcDebugInfoStr(int32_t sensorIdx) const {
  return sensorIdx >= 0 && sensorIdx < fSensorCount
             ? fSensorConfigUnkToPcDebugInfoStrList[static_cast<size_t>(sensorIdx)]
             : u"";
}

std::u16string TTavo5Sys::GetSensorConfigUnkToSeDebugInfoStr(int32_t sensorIdx) const {
  return sensorIdx >= 0 && sensorIdx < fSensorCount
             ? fSensorConfigUnkToSeDebugInfoStrList[static_cast<size_t>(sensorIdx)]
             : u"";
}

const TSensorDataInstMode* TTavo5Sys::GetSensorDataInstMode(int32_t sensorIdx) const {
  // The address points into the list and stays good while the list grows or shrinks behind it, but
  // not once the record itself is removed.
  return sensorIdx >= 0 && sensorIdx < fSensorCount ? &fSensorDataInstModeList[static_cast<size_t>(sensorIdx)]
                                                    : nullptr;
}

const TFAData* TTavo5Sys::FAData(int32_t faNo) const {
  // Numbers start at 1, so 0 and anything above fFACount give null. The pointer leads into a list
  // that SetFAListsLength may move, so it should be used at once and not kept.
  return faNo >= 1 && faNo <= fFACount ? &fFADataList[static_cast<size_t>(faNo - 1)] : nullptr;
}

// An unknown area gives 0, which cannot be told from a stored 0.
uint16_t TTavo5Sys::GetFAAddr(int32_t faNo) const { return FAData(faNo) ? FAData(faNo)->Addr : 0; }
uint8_t TTavo5Sys::GetFASenCnt(int32_t faNo) const { return FAData(faNo) ? FAData(faNo)->SenCnt : 0; }
TTavo5FASenAssignments TTavo5Sys::GetFASenAssignments(int32_t faNo) const {
  return FAData(faNo) ? FAData(faNo)->SenAssignments : TTavo5FASenAssignments{};
}
foundation::TTavo5CountCategories TTavo5Sys::GetFACountCategories(int32_t faNo) const {
  return FAData(faNo) ? FAData(faNo)->CountCategories : foundation::TTavo5CountCategories{};
}
bool TTavo5Sys::GetFAGroupComplete(int32_t faNo) const { return FAData(faNo) && FAData(faNo)->GroupComplete; }
uint16_t TTavo5Sys::GetFADoorAddr(int32_t faNo) const { return FAData(faNo) ? FAData(faNo)->DoorAddr : 0; }

int32_t TTavo5Sys::FilteredSensorIdx(int32_t n, int32_t& faNo) const {
  // 0 is no function area number, so it tells the caller that nothing was found, whichever way the
  // method returns.
  faNo = 0;
  if (n < 0 || n >= fSensorCountFiltered) return -1;
  int32_t counted = 0;
  for (int32_t j = 1; j <= fFACount; ++j) {
    const TFAData& fa = fFADataList[static_cast<size_t>(j - 1)];
    // SenCnt is what the sensors reported, not the number of filled slots, so it is capped at the
    // size of the slot array.
    for (int32_t k = 1; k <= std::min<int32_t>(fa.SenCnt, TTavo5FASenNoHigh); ++k) {
      // n counts from 0 through the areas in order. With areas of 3 and 2 sensors, n = 3 passes
      // slots 1 to 3 of the first area and stops at slot 1 of the second.
      if (counted++ != n) continue;
      const int32_t idx = fa.SenAssignments[k];
      // An empty slot or a sensor with invalid data ends the search with -1 instead of moving on,
      // so the positions of the others do not shift. An index out of range counts as invalid here.
      if (!GetSensorDataValid(idx)) return -1;
      faNo = j;
      return idx;
    }
  }
  return -1;
}

int32_t TTavo5Sys::GetFANoOfFilteredSensor(int32_t n) const {
  int32_t faNo = 0;
  (void)FilteredSensorIdx(n, faNo);
  return faNo;
}

std::u16string TTavo5Sys::GetFilteredSensorInfoStr(int32_t n) const {
  int32_t faNo = 0;
  // A position without a usable sensor yields index -1, for which GetSensorInfoStr returns an
  // empty text.
  return GetSensorInfoStr(FilteredSensorIdx(n, faNo));
}

} // namespace pendlor::sensorbridge
