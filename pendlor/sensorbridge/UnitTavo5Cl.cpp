/*
 * Brings up, selects and takes down the library's drivers for the sensor system. Activate
 * registers the drivers and records them in fDriverInfoList and one pointer per kind;
 * StartupSelectedDriver prepares one of them and sets fDriver and fDriverMnemonic, from which
 * GetLumo600ForURL builds sensor URLs. Deactivate goes the other way, sensor objects before
 * drivers. In both start methods an exception from the library becomes a log line, an error box
 * and a false result.
 */
#include "pendlor/sensorbridge/UnitTavo5Cl.h"

#include <exception>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::sensorbridge {

using foundation::AddLogLine;

namespace {

std::u16string boolText(bool value) { return value ? u"true" : u"false"; }

// The text of a failure the library reported, as the program shows it.
std::u16string failureText(const std::exception& e) { return foundation::AnsiToText(e.what()); }

// The log line of a failure, and the same as an error box, each with the library's text when
// there is one.
void reportFailure(const std::u16string& what, const std::u16string& failure) {
  AddLogLine(what + (failure.empty() ? u"" : u": " + failure));
  foundation::ShowErrorBox(what + u"." + (failure.empty() ? u"" : u"\r\n\r\n" + failure));
}

} // namespace

TTavo5Sys::TTavo5Sys(foundation::TRideOutcome& outcome, bool expertMode, bool developerMode,
                     bool toUseConfigAndUpdateMode, bool useUtf8)
    : fOutcome(outcome), fExpertMode(expertMode), fDeveloperMode(developerMode), fToUseConfigAndUpdateMode(toUseConfigAndUpdateMode),
      fUseUtf8(useUtf8), fDoorStatusChangeMessageNo(DoorStatusChangeMessageNo),
      fCounterUpdateRecMessageNo(CounterUpdateRecMessageNo), fCountResultRecMessageNo(CountResultRecMessageNo),
      fContainerUpdateProgressMessageNo(ContainerUpdateProgressMessageNo) {
  // ResetDriverState leaves this pointer alone, so repeated activations work on the same manager.
  fDriverManager = GetVantelDriverManager();
  if (fUseUtf8) uff_UffRecorder_enableUtf8();
}

TTavo5Sys::~TTavo5Sys() {
  // Comes before any teardown, because the download callbacks find this object through the
  // download target and could otherwise store into it while its members go.
  ClearVantelDownloadTargetOf(this);
  (void)EndThreadsWork(
      [this] {
        try {
          Deactivate();
        } catch (...) {
          // Destruction goes on whatever the library reports.
        }
        return true;
      },
      TCloserEnd::Stop);
  fSensorURLExcludeList.Clear();
  fSensorURLIncludeList.Clear();
  fSensorIncludeList = {};
}

bool TTavo5Sys::EndThreadsWork(const std::function<bool()>& endRecordings, TCloserEnd closerEnd) {
  StopPreparer();
  const bool all = endRecordings();
  switch (closerEnd) {
  case TCloserEnd::Leave:
    break;
  case TCloserEnd::WaitUntilClosed:
    WaitForSignalFiles();
    break;
  case TCloserEnd::Stop:
    // Leaves fFileCloser null, so after this nothing may hand over a file or call
    // WaitForSignalFiles. That is why endRecordings has to run first.
    fFileCloser.reset();
    break;
  }
  return all;
}

// Forgets the drivers without stopping or freeing them, so Deactivate copies the pointers out
// before calling this. The flags given to Activate stay, because Deactivate still reads
// fUseDefaultDriversWithoutOptions afterwards.
void TTavo5Sys::ResetDriverState() {
  fDriverInfoList.clear();
  fDriverNOLF = fDriverUDP = fDriverCAN = fDriverSerial = nullptr;
  fUdpDriverOptions = {};
  fCanDriverOptions = {};
  fSerialDriverOptions = {};
  fVantelDriverType = sadUnknown;
  fDriverMnemonic.clear();
  fDriver = nullptr;
  fActivated = false;
}

bool TTavo5Sys::Activate(bool useDefaultDriversWithoutOptions, bool toCheckForLoadableDrivers, bool preferNolf,
                         bool activateCan) {
  ResetDriverState();
  AddLogLine(u"Vantel activation");
  fPreferNolf = preferNolf;
  fActivateCan = activateCan;
  fUseDefaultDriversWithoutOptions = useDefaultDriversWithoutOptions;
  std::u16string failure;
  bool failed = false;
  try {
    AddLogLine(u"UseDefaultDriversWithoutOptions=" + boolText(fUseDefaultDriversWithoutOptions));
    // With preferNolf true the second argument is false, unless expert mode makes it true; the
    // last argument is the inverse of activateCan.
    if (fUseDefaultDriversWithoutOptions)
      (void)drivers_DriverManager_createAndActivateDefaultDrivers(fDriverManager, !fPreferNolf || fExpertMode,
                                                                  !fActivateCan);
    else
      CreateDriversWithOptions();
    fToCheckForLoadableDrivers = toCheckForLoadableDrivers;
    AddLogLine(u"ToCheckForLoadableDrivers=" + boolText(fToCheckForLoadableDrivers));
    if (fToCheckForLoadableDrivers) LoadPluginSerialDriver();
    AddLogLine(u"PreferNolf=" + boolText(fPreferNolf));
    AddLogLine(u"ActivateCan=" + boolText(fActivateCan));
    // Comes after the default or own drivers and the plug-in are registered, so that the list and
    // the pointers include them all.
    ReadDriverInfoList();
    // One known driver is enough, even if none is active. As the last step of the try block it
    // stays false after an exception.
    fActivated = !fDriverInfoList.empty();
  } catch (const std::exception& e) {
    failed = true;
    failure = failureText(e);
  } catch (...) {
    failed = true;
  }
  if (!failed && fActivated) {
    AddLogLine(u"Vantel activated successfully");
    return true;
  }
  // Also reached without an exception when no driver is known; the failure text is then empty and
  // only the bare sentence is shown.
  reportFailure(u"Vantel activation failed", failure);
  return false;
}

void TTavo5Sys::CreateDriversWithOptions() {
  TVantelUdpDriverOptions udp;
  TVantelCanDriverOptions can;
  TVantelSerialDriverOptions serial;
  (void)GetVantelDriverOptionsFromIni(udp, can, serial);
  // Stays null unless this call makes the driver. UDP is made below when it is null, or beside it
  // in expert mode. Each mnemonic is checked first so that a driver the manager already knows is
  // not made twice.
  zent_Driver* nolf = nullptr;
  if (!IsVantelMnemonicKnown(fDriverManager, u"nolf")) {
    nolf = CreateVantelDriver(fDriverManager, sadNOLF);
    if (nolf != nullptr) StartVantelDriver(nolf);
  }
  if ((fExpertMode || nolf == nullptr) && !IsVantelMnemonicKnown(fDriverManager, u"udp"))
    ApplyVantelUdpOptions(CreateVantelDriver(fDriverManager, sadUDP), udp, fUdpDriverOptions);
  if (!IsVantelMnemonicKnown(fDriverManager, u"can"))
    ApplyVantelCanOptions(CreateVantelDriver(fDriverManager, sadCAN), can, fCanDriverOptions);
}

void TTavo5Sys::LoadPluginSerialDriver() {
  if (IsVantelMnemonicKnown(fDriverManager, u"ser")) return;
  const std::u16string path = foundation::ExeDDir + u"SerialDriver1.dll";
  // Still null after an exception, which makes the log line say "Failed".
  zent_Driver* driver = nullptr;
  try {
    driver = LoadVantelDriver(fDriverManager, path, false);
  } catch (const std::exception&) {
    // A missing plug-in is no failure of the activation; the line below reports it.
  }
  AddLogLine(u"Vantel driver load from file " + path + u": " + (driver != nullptr ? u"OK" : u"Failed"));
}

void TTavo5Sys::ReadDriverInfoList() {
  const zent_DriverList* drivers = drivers_DriverManager_getKnownDrivers(fDriverManager);
  const int32_t count = drivers_DriverManager_DriverList_size(drivers);
  // A negative count gives an empty list, and the loop below does not run.
  fDriverInfoList.assign(static_cast<size_t>(count > 0 ? count : 0), {});
  for (int32_t i = 0; i < count; ++i) {
    zent_Driver* driver = drivers_DriverManager_DriverList_at(drivers, i);
    TVantelDriverInfo& info = fDriverInfoList[static_cast<size_t>(i)];
    GetVantelDriverNames(driver, info.Name, info.Version, info.UrlPrefix);
    info.Driver = driver;
    info.Active = IsVantelDriverActive(driver);
    // The pointers are matched by URL prefix. A driver with another prefix appears in the list
    // only, and a kind that is not registered keeps the null from ResetDriverState.
    if (info.UrlPrefix == u"nolf") fDriverNOLF = driver;
    if (info.UrlPrefix == u"udp") fDriverUDP = driver;
    if (info.UrlPrefix == u"can") fDriverCAN = driver;
    if (info.UrlPrefix == u"ser") fDriverSerial = driver;
    // Only the low 32 bits of the driver's address are logged, as a mark to compare lines by; on a
    // 64-bit system it is not the whole pointer.
    AddLogLine(info.UrlPrefix + u": " + info.Name + u", " + info.Version + u", " +
               foundation::LongWordToHex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(driver))) + u", " +
               (info.Active ? u"1" : u"0"));
  }
}

void TTavo5Sys::Deactivate() {
  if (!fActivated) return;
  AddLogLine(u"Vantel deactivation");
  // The sensor objects go before their drivers.
  ClearLumo600ParamLists();
  ClearSensorData();
  // Copied because ResetDriverState nulls the members. From that reset on fActivated is false, so
  // a second call returns at once even if a driver's teardown throws.
  zent_Driver* drivers[] = {fDriverNOLF, fDriverUDP, fDriverCAN};
  // Kept out of the array because it is unloaded rather than shut down or deleted, in both driver
  // modes and after the others.
  zent_Driver* serial = fDriverSerial;
  ResetDriverState();
  for (zent_Driver*& driver : drivers) {
    try {
      // The default set belongs to the library: it is only stopped.
      if (fUseDefaultDriversWithoutOptions) {
        if (driver != nullptr) VantelCalls().shutdownDriver(driver);
      } else {
        DeleteVantelDriver(fDriverManager, driver);
      }
    } catch (const std::exception&) {
      // The other drivers still go.
    }
  }
  try {
    UnloadVantelDriver(fDriverManager, serial);
  } catch (const std::exception&) {
  }
}

// Drops the sensors and parameter lists but keeps the drivers and the selected one, so no new
// Activate is needed afterwards.
void TTavo5Sys::ClearSys() {
  if (!fActivated) return;
  ClearLumo600ParamLists();
  ClearSensorData();
}

// NOLF counts only when it is preferred: with NOLF active, fPreferNolf false and UDP inactive the
// result is sadUnknown.
TVantelDriverTypes TTavo5Sys::GetDefaultEthernetDriver() const {
  if (NolfDriverIsActive() && fPreferNolf) return sadNOLF;
  if (UdpDriverIsActive()) return sadUDP;
  return sadUnknown;
}

bool TTavo5Sys::StartupSelectedDriver(TVantelDriverTypes driverType, const TVantelUdpDriverOptions& udpDriverOptions,
                                      const TVantelCanDriverOptions& canDriverOptions,
                                      const TVantelSerialDriverOptions& serialDriverOptions, uint8_t senderAddress) {
  // The old selection goes first, so a failed startup leaves no driver selected rather than the
  // previous one.
  fVantelDriverType = sadUnknown;
  fDriverMnemonic.clear();
  fDriver = nullptr;
  fSenderAddress = 0;
  std::u16string failure;
  bool failed = false;
  try {
    switch (driverType) {
    case sadNOLF: StartVantelDriver(fDriverNOLF); break;
    case sadUDP: ApplyVantelUdpOptions(fDriverUDP, udpDriverOptions, fUdpDriverOptions); break;
    case sadCAN: ApplyVantelCanOptions(fDriverCAN, canDriverOptions, fCanDriverOptions); break;
    case sadCOM: ApplyVantelSerialOptions(fDriverSerial, serialDriverOptions, fSerialDriverOptions); break;
    default: break;
    }
    if (driverType != sadUnknown) {
      const std::u16string mnemonic = VantelDriverMnemonic(driverType);
      // The manager is asked by mnemonic, and its answer decides. Null is a failure without an
      // exception, so the error box then has no library text. The temporary string lives until the
      // call returns.
      zent_Driver* driver = drivers_DriverManager_getDriverFor(fDriverManager, NewVantelString(mnemonic).get());
      if (driver != nullptr) {
        fDriverMnemonic = mnemonic;
        fVantelDriverType = driverType;
        // Kept whether or not the driver is told: 17 on UDP is stored and sent, 17 on CAN or 252
        // on UDP is only stored.
        fSenderAddress = senderAddress;
        // 252 is the drivers' own default, and 0 is no address.
        if (senderAddress != 0 && senderAddress != 252 && (driver == fDriverNOLF || driver == fDriverUDP))
          SetVantelSenderAddress(driver, senderAddress);
        fDriver = driver;
      }
    }
  } catch (const std::exception& e) {
    failed = true;
    failure = failureText(e);
  } catch (...) {
    failed = true;
  }
  // An exception from setting the sender address comes after type and mnemonic were stored, so
  // they are undone here; a null fDriver then leads to the failure report below.
  if (failed) {
    fVantelDriverType = sadUnknown;
    fDriverMnemonic.clear();
    fDriver = nullptr;
  }
  const std::u16string description =
      VantelDriverDescription(fVantelDriverType, udpDriverOptions, canDriverOptions, serialDriverOptions.PortName);
  const std::u16string what = u"Startup of selected Vantel driver \"" + description + u"\"";
  if (fDriver != nullptr) {
    AddLogLine(what + u" successful");
    return true;
  }
  reportFailure(what + u" failed", failure);
  return false;
}

// Needs a successful StartupSelectedDriver first, since the URL is built from its mnemonic. A
// failure is neither logged nor shown here; the caller sees false and a null pointer.
bool TTavo5Sys::GetLumo600ForURL(const std::u16string& sensorAddr, zent_Lumo600*& lumo600) {
  lumo600 = nullptr;
  try {
    const std::u16string url = VantelSensorUrl(fDriverMnemonic, sensorAddr);
    zent_Sensor* sensor = drivers_DriverManager_getSensorFor(fDriverManager, NewVantelString(url).get());
    if (sensor != nullptr) lumo600 = lumo600_Lumo600_new(sensor);
  } catch (...) {
    // The library throws for an address it cannot reach: no sensor object.
    lumo600 = nullptr;
  }
  return lumo600 != nullptr;
}

// For callers only: the stored mnemonic keeps its case, and the sensor URLs are built from that.
std::u16string TTavo5Sys::DriverMnemonic() const { return foundation::UpperCase(fDriverMnemonic); }

// ---- Unit start ------------------------------------------------------------------------------

foundation::TMsgs UnitTavo5ClMsgs;

void InitializeUnitTavo5Cl() {
  if (foundation::TavoIni && foundation::TavoIni->TAVOTessel && !foundation::TavoIni->ComOwnTAVOAddrSet)
    foundation::TavoIni->ComOwnTAVOAddr = 252;
  // Cleared before loading, so that without settings the table is empty instead of keeping earlier
  // texts.
  UnitTavo5ClMsgs.Clear();
  if (foundation::TavoIni)
    foundation::LoadUnitLanguageTexts(foundation::TavoIni->LanguageLibFilePath, u"UnitTavo5Cl", nullptr,
                                      &UnitTavo5ClMsgs);
}

void FinalizeUnitTavo5Cl() { UnitTavo5ClMsgs.Clear(); }

} // namespace pendlor::sensorbridge
