/*
 * Wraps the sensor library's C-style driver calls for the program: it makes, registers,
 * configures, starts and removes drivers, and carries their options between the settings and the
 * library. The settings are read into three option records, and the Apply routines compare such a
 * record with the one in force before they touch the driver. Driver kinds are told by URL prefix
 * through one table, which also supplies the display texts. The calls that tests replace go
 * through a single shared call table. Version data of the library file exists only between
 * InitializeUnitTavoVantel and FinalizeUnitTavoVantel.
 */
#include "pendlor/sensorbridge/UnitTavoVantel.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "pendlor/foundation/PortNamesAndRates.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::sensorbridge {

using foundation::TavoIni;

// 1413, for example, gives "585".
std::u16string ErrorNoText(int32_t errorNo) { return foundation::IntToHexMin(errorNo); }

bool TVantelLumo600Param::SetValue(const std::u16string& groupName, const std::u16string& paramName,
                                   const std::u16string& paramStr) {
  // The check stands before the first assignment, so a refused call leaves the earlier parameter
  // whole.
  if (groupName.empty() || paramName.empty() || paramStr.empty()) return false;
  fGroupName = groupName;
  fParamName = paramName;
  fParamStr = paramStr;
  // 0xFFFF marks an id as not yet resolved. Ids and value bytes belong to the previous names, so
  // they must be reset together with the texts.
  fGroupId = 0xFFFF;
  fParamId = 0xFFFF;
  fParamArrayLen = 0;
  fParamArray.fill(0);
  return true;
}

// ---- Driver types ---------------------------------------------------------------------------

namespace {

// One driver kind with its URL prefix and display name. The views point at string literals, so
// rows can be handed out by reference without lifetime concerns.
struct TVantelDriverTypeRow {
  TVantelDriverTypes type;
  std::u16string_view mnemonic;
  std::u16string_view displayName;
};

// rowOf uses the enum value as the index, so the rows must stay in the order of
// TVantelDriverTypes. A new kind needs its row at the matching place, and HighestVantelDriverType
// raised with it.
constexpr TVantelDriverTypeRow driverTypeRows[] = {
    {sadUnknown, u"", u"unknown"},
    {sadNOLF, u"nolf", u"Ethernet, NOLF"},
    {sadUDP, u"udp", u"Ethernet, UDP"},
    {sadCAN, u"can", u"CAN"},
    {sadCOM, u"ser", u"COM"},
};

// A value above the highest kind, such as 9, falls back to the sadUnknown row instead of reading
// past the table.
const TVantelDriverTypeRow& rowOf(TVantelDriverTypes type) {
  return type <= HighestVantelDriverType ? driverTypeRows[type] : driverTypeRows[sadUnknown];
}

} // namespace

std::u16string VantelDriverMnemonic(TVantelDriverTypes type) { return std::u16string(rowOf(type).mnemonic); }
std::u16string VantelDriverTypeName(TVantelDriverTypes type) { return std::u16string(rowOf(type).displayName); }

// Collects one text per option and drops the empty ones at the end. NOLF and unknown kinds have no
// options and give an empty list.
std::vector<std::u16string> VantelDriverOptionTexts(TVantelDriverTypes type, const TVantelUdpDriverOptions& udp,
                                                    const TVantelCanDriverOptions& can, const std::u16string& portName) {
  std::vector<std::u16string> texts;
  switch (type) {
  case sadUDP:
    // A suppress option shows its own name only when it is exactly "true"; otherwise it yields an
    // empty text, which the erase below removes.
    texts = {udp.IpAddrStr, udp.SuppressLocalSubnetBroadcastsStr == u"true" ? u"SuppressLocalSubnetBroadcasts" : u"",
             udp.SuppressGlobalBroadcastStr == u"true" ? u"SuppressGlobalBroadcast" : u"", udp.AddNetworksStr};
    break;
  case sadCAN: texts = {can.ImplementationStr, can.BusSpeedStr}; break;
  case sadCOM: texts = {portName}; break;
  default: break;
  }
  std::erase_if(texts, [](const std::u16string& text) { return text.empty(); });
  return texts;
}

// The first text opens the parenthesis and later ones follow a comma. Default CAN options give
// "CAN (softingCanUsb, 125)"; NOLF has no texts and stays "Ethernet, NOLF".
std::u16string VantelDriverDescription(TVantelDriverTypes type, const TVantelUdpDriverOptions& udp,
                                       const TVantelCanDriverOptions& can, const std::u16string& portName) {
  std::u16string description = VantelDriverTypeName(type);
  const auto texts = VantelDriverOptionTexts(type, udp, can, portName);
  for (size_t i = 0; i < texts.size(); ++i) description += (i == 0 ? u" (" : u", ") + texts[i];
  if (!texts.empty()) description += u")";
  return description;
}

std::u16string VantelSensorUrl(std::u16string_view mnemonic, std::u16string_view address) {
  return std::u16string(mnemonic) + u"://" + std::u16string(address);
}

// The comparison is exact, so "True" or "1" does not count as a boolean text.
bool IsVantelBoolText(std::u16string_view text) { return text == u"true" || text == u"false"; }

// ---- Calls that tests script, and the fixed waits ----------------------------------------------

namespace {
// Shared by the whole program: a swapped entry stays in effect for every caller until
// ResetVantelCalls.
TVantelCalls vantelCalls;
// 1.0 keeps the waits at production length.
double waitScale = 1.0;
std::function<void(uint32_t)> waitObserver;
} // namespace

TVantelCalls& VantelCalls() { return vantelCalls; }
// Assigning a fresh table brings back the library functions named as defaults in the struct.
void ResetVantelCalls() { vantelCalls = TVantelCalls{}; }

// Goes through the call table, so a replaced delete sees this listing go as well.
void DeleteVantelDataSourceInfoList(zent_DataSourceInfoList* list) { vantelCalls.DataSourceInfoList_delete(list); }

// The fraction is cut off: 25 ms at scale 0.5 is 12.5 and gives 12, and a small enough scale gives
// 0. The product must fit into uint32_t, because converting a floating value outside that range is
// undefined.
uint32_t VantelScaledWaitMs(uint32_t ms) { return static_cast<uint32_t>(ms * waitScale); }
void SetVantelWaitScale(double scale) { waitScale = scale; }
// An empty function switches the observation off.
void SetVantelWaitObserver(std::function<void(uint32_t)> observer) { waitObserver = std::move(observer); }
// VantelScaledWaitMs does not call this, so the code that waits has to report the unscaled time
// itself.
void NotifyVantelWait(uint32_t ms) {
  if (waitObserver) waitObserver(ms);
}

// ---- Driver routines ------------------------------------------------------------------------------

zent_DriverManager* GetVantelDriverManager() {
  zent_DriverManager* manager = drivers_DriverManager_getInstance();
  zent_enableNewUtp();
  return manager;
}

// The temporary library string lives until the end of the full expression, so its pointer is valid
// throughout the call.
bool IsVantelMnemonicKnown(zent_DriverManager* manager, std::u16string_view mnemonic) {
  return drivers_DriverManager_isMnemonicKnown(manager, NewVantelString(mnemonic).get());
}

// Each case picks the constructor together with its matching delete function, so a failed
// registration can free the driver the right way. sadCOM and sadUnknown have no constructor here
// and give null.
zent_Driver* CreateVantelDriver(zent_DriverManager* manager, TVantelDriverTypes kind) {
  zent_Driver* driver = nullptr;
  void (*deleteDriver)(zent_Driver*) = nullptr;
  switch (kind) {
  case sadNOLF: driver = drivers_nolf_NolfDriver_new(), deleteDriver = drivers_nolf_NolfDriver_delete; break;
  case sadUDP: driver = drivers_udp_UdpDriver_new(), deleteDriver = drivers_udp_UdpDriver_delete; break;
  case sadCAN: driver = drivers_can_CanDriver_new(), deleteDriver = drivers_can_CanDriver_delete; break;
  default: return nullptr;
  }
  if (driver == nullptr) return nullptr;
  try {
    drivers_DriverManager_registerDriver(manager, driver, false);
  } catch (...) {
    // Not registered: nobody else holds it.
    deleteDriver(driver);
    // The caller still gets the library's exception; only the unregistered driver has been cleaned
    // up.
    throw;
  }
  return driver;
}

// Accepted addresses are 240 to 255. A CAN or other driver takes no sender address, yet the result
// is still true, so true does not prove that a call was made.
bool SetVantelSenderAddress(zent_Driver* driver, uint8_t address) {
  if (driver == nullptr) return false;
  if (address <= 239) return false;
  switch (VantelDriverTypeOf(driver)) {
  case sadNOLF: VantelCalls().nolfSetSenderAddress(driver, address); break;
  case sadUDP: VantelCalls().udpSetSenderAddress(driver, address); break;
  default: break;
  }
  return true;
}

// The caller's variable is cleared before the first library call, so it never keeps a pointer to a
// driver that is going, even if a call throws. A null driver is ignored.
void DeleteVantelDriver(zent_DriverManager* manager, zent_Driver*& driver) {
  zent_Driver* const going = std::exchange(driver, nullptr);
  if (going == nullptr) return;
  // The kind comes from asking the driver for its URL prefix, so it must be read before the driver
  // is unregistered and deleted.
  const TVantelDriverTypes type = VantelDriverTypeOf(going);
  drivers_DriverManager_unregisterDriver(manager, going, true);
  switch (type) {
  case sadNOLF: drivers_nolf_NolfDriver_delete(going); break;
  case sadUDP: drivers_udp_UdpDriver_delete(going); break;
  case sadCAN: drivers_can_CanDriver_delete(going); break;
  default: break; // a plug-in's driver goes with its library
  }
}

zent_Driver* LoadVantelDriver(zent_DriverManager* manager, const std::u16string& path, bool startup) {
  return drivers_DriverManager_loadDriver(manager, NewVantelString(path).get(), startup);
}

// Counterpart of LoadVantelDriver. As in DeleteVantelDriver, the variable is null before the
// library is called.
void UnloadVantelDriver(zent_DriverManager* manager, zent_Driver*& driver) {
  zent_Driver* const going = std::exchange(driver, nullptr);
  if (going != nullptr) drivers_DriverManager_unloadDriver(manager, going);
}

// The two library strings are temporaries, released once setOption has returned. True means the
// call was made, not that the library accepted the value.
bool SetVantelDriverOption(zent_Driver* driver, std::u16string_view name, std::u16string_view value) {
  if (driver == nullptr || name.empty() || value.empty()) return false;
  VantelCalls().setOption(driver, NewVantelString(name).get(), NewVantelString(value).get());
  return true;
}

// The null test comes first, so the library is not asked about a null driver.
bool IsVantelDriverActive(const zent_Driver* driver) { return driver != nullptr && drivers_Driver_isActive(driver); }

void GetVantelDriverNames(const zent_Driver* driver, std::u16string& name, std::u16string& version,
                          std::u16string& urlPrefix) {
  name = VantelObjectText(drivers_Driver_getName, driver);
  version = VantelObjectText(drivers_Driver_getVersion, driver);
  urlPrefix = VantelObjectText(drivers_Driver_getUrlPrefix, driver);
}

// Compares the driver's prefix with the table's mnemonics: "udp" gives sadUDP and "ser" gives
// sadCOM. A prefix outside the table, as a plug-in may have, gives sadUnknown.
TVantelDriverTypes VantelDriverTypeOf(const zent_Driver* driver) {
  const std::u16string prefix = VantelObjectText(drivers_Driver_getUrlPrefix, driver);
  for (const auto& row : driverTypeRows)
    if (row.type != sadUnknown && prefix == row.mnemonic) return row.type;
  return sadUnknown;
}

namespace {

// A running driver takes a new option only while it is shut down.
bool setOptionRestarting(zent_Driver* driver, std::u16string_view key, const std::u16string& value, bool boolKey) {
  if (driver == nullptr) return false;
  // Nothing to set counts as success and leaves a running driver undisturbed. This lets the Apply
  // routines chain the setters without testing for empty options.
  if (value.empty() || (boolKey && !IsVantelBoolText(value))) return true;
  // The state is remembered before the shutdown, so that only a driver that was running is started
  // again; a stopped one stays stopped.
  const bool wasActive = IsVantelDriverActive(driver);
  if (wasActive) VantelCalls().shutdownDriver(driver);
  const bool set = SetVantelDriverOption(driver, key, value);
  if (wasActive && set) VantelCalls().startupDriver(driver);
  return set;
}

void shutDownWhenActive(zent_Driver* driver) {
  if (IsVantelDriverActive(driver)) VantelCalls().shutdownDriver(driver);
}

} // namespace

bool SetVantelBindAddress(zent_Driver* driver, const std::u16string& value) {
  return setOptionRestarting(driver, VantelOptionBindAddress, value, false);
}
bool SetVantelSuppressLocalSubnetBroadcasts(zent_Driver* driver, const std::u16string& value) {
  return setOptionRestarting(driver, VantelOptionSuppressLocalSubnetBroadcasts, value, true);
}
bool SetVantelSuppressGlobalBroadcast(zent_Driver* driver, const std::u16string& value) {
  return setOptionRestarting(driver, VantelOptionSuppressGlobalBroadcast, value, true);
}
bool SetVantelAdditionalNetworks(zent_Driver* driver, const std::u16string& value) {
  return setOptionRestarting(driver, VantelOptionAdditionalNetworks, value, false);
}
bool SetVantelBusSpeed(zent_Driver* driver, const std::u16string& value) {
  return setOptionRestarting(driver, VantelOptionBusSpeed, value, false);
}

// "COM10" becomes "//./COM10". There is no shutdown here, so a caller with a running driver must
// stop it first, as applyOptions does.
bool SetVantelPortName(zent_Driver* driver, const std::u16string& portName) {
  return SetVantelDriverOption(driver, VantelOptionPortName, u"//./" + portName);
}

// Without a complete name and value pair this is a plain start. With a pair, the option goes in
// before the start, which is why a driver that already runs is refused.
bool StartVantelDriver(zent_Driver* driver, std::u16string_view optionName, std::u16string_view optionValue) {
  if (driver == nullptr) return false;
  if (optionName.empty() || optionValue.empty()) {
    VantelCalls().startupDriver(driver);
    return true;
  }
  if (IsVantelDriverActive(driver)) return false;
  // The result can be ignored: driver, name and value have all been checked, and these are the
  // only grounds for false.
  SetVantelDriverOption(driver, optionName, optionValue);
  VantelCalls().startupDriver(driver);
  return true;
}

namespace {

// A changed record is set on the stopped driver and becomes the one in force; the driver is
// started in any case unless a setting failed.
template <class Options, class SetAll>
bool applyOptions(zent_Driver* driver, const Options& options, Options& inForce, SetAll setAll) {
  if (driver == nullptr) return false;
  bool result = true;
  // Equal records skip the shutdown and the setters, so the driver is only asked to start.
  if (!(options == inForce)) {
    // Stopping once here means that the setters find an inactive driver and do not restart it
    // themselves. Four UDP options thus cost one restart, not four.
    shutDownWhenActive(driver);
    result = setAll();
    inForce = options;
  }
  if (result) VantelCalls().startupDriver(driver);
  return result;
}

} // namespace

// The setters run in this order and the first false ends the chain, in which case applyOptions
// does not start the driver.
bool ApplyVantelUdpOptions(zent_Driver* driver, const TVantelUdpDriverOptions& options, TVantelUdpDriverOptions& inForce) {
  return applyOptions(driver, options, inForce, [&] {
    return SetVantelBindAddress(driver, options.IpAddrStr) &&
           SetVantelSuppressLocalSubnetBroadcasts(driver, options.SuppressLocalSubnetBroadcastsStr) &&
           SetVantelSuppressGlobalBroadcast(driver, options.SuppressGlobalBroadcastStr) &&
           SetVantelAdditionalNetworks(driver, options.AddNetworksStr);
  });
}

bool ApplyVantelCanOptions(zent_Driver* driver, const TVantelCanDriverOptions& options, TVantelCanDriverOptions& inForce) {
  // The implementation has no key: a change of it only restarts the driver.
  return applyOptions(driver, options, inForce, [&] { return SetVantelBusSpeed(driver, options.BusSpeedStr); });
}

bool ApplyVantelSerialOptions(zent_Driver* driver, const TVantelSerialDriverOptions& options,
                              TVantelSerialDriverOptions& inForce) {
  return applyOptions(driver, options, inForce, [&] { return SetVantelPortName(driver, options.PortName); });
}

// ---- Driver settings ---------------------------------------------------------------------------

bool GetVantelDriverOptionsFromIni(TVantelUdpDriverOptions& udp, TVantelCanDriverOptions& can,
                                   TVantelSerialDriverOptions& serial) {
  // Resetting first gives each option its default, so whatever the settings leave out or have
  // unusable keeps that default.
  udp = {};
  can = {};
  serial = {};
  if (!TavoIni) return false;
  foundation::TTavoIni& ini = *TavoIni;
  // An unusable address, network or CAN setting only clears this flag; reading goes on, so the
  // caller still gets the other options.
  bool result = true;

  if (!ini.IPAddressStr.empty()) {
    if (foundation::IsLocalIPAddressStr(ini.IPAddressStr))
      udp.IpAddrStr = ini.IPAddressStr;
    else
      result = false;
  }
  if (ini.IPSuppressLocalSubnetBroadcasts) udp.SuppressLocalSubnetBroadcastsStr = u"true";
  if (ini.IPSuppressGlobalBroadcast) udp.SuppressGlobalBroadcastStr = u"true";
  if (!ini.IPAddNetworksStr.empty()) {
    const std::u16string& networks = ini.IPAddNetworksStr;
    if (foundation::IsValidIPv4Text(networks) && networks.substr(0, networks.find(u'/')) != u"0.0.0.0")
      udp.AddNetworksStr = networks;
    else
      result = false;
  }

  // Upper case makes the file name comparison independent of how the setting is written. An empty
  // name keeps the default implementation without an error.
  const std::u16string canDll = foundation::UpperCase(ini.CANDLL);
  if (canDll == u"CANUSB.DLL")
    can.ImplementationStr = u"softingCanUsb";
  else if (canDll == u"CANACPCI.DLL")
    can.ImplementationStr = u"softingCanPci";
  else if (!canDll.empty())
    result = false;

  // 125 and 250 are taken over and another value up to 250 makes the result false. A value above
  // 250 keeps the default "125" without an error, so 500 ends as 125 in the settings too.
  if (ini.CANBaudRate <= 250) {
    if (ini.CANBaudRate == 125 || ini.CANBaudRate == 250)
      can.BusSpeedStr = ini.CANBaudRate == 125 ? u"125" : u"250";
    else
      result = false;
  }
  // The speed in use is the one the settings keep from now on.
  ini.CANBaudRate = can.BusSpeedStr == u"250" ? 250 : 125;

  const std::u16string port = ini.InterrogatedComPort();
  // An unknown port ends the routine with false, and the serial record keeps its default. The UDP
  // and CAN records are already filled by then.
  if (foundation::ComPortNames.IndexOf(port) < 0) return false;
  serial.PortName = port;
  return result;
}

// Each flag is a comparison with the same type, so at most one ends up on. sadUnknown, or any
// value outside the four, switches all of them off.
void SetIniInterrogationToDriverType(TVantelDriverTypes type) {
  if (!TavoIni) return;
  TavoIni->InterrogateNOLF = type == sadNOLF;
  TavoIni->InterrogateUDP = type == sadUDP;
  TavoIni->InterrogateCAN = type == sadCAN;
  TavoIni->InterrogateCom = type == sadCOM;
}

// With UDP and CAN both on, the first in table order wins: type is sadUDP, the count is 2 and the
// result is false. No flag on, or no settings at all, is a valid answer: sadUnknown with true.
bool GetDriverTypeFromIni(TVantelDriverTypes& type) {
  type = sadUnknown;
  if (!TavoIni) return true;
  const std::pair<bool, TVantelDriverTypes> flags[] = {{TavoIni->InterrogateNOLF, sadNOLF},
                                                       {TavoIni->InterrogateUDP, sadUDP},
                                                       {TavoIni->InterrogateCAN, sadCAN},
                                                       {TavoIni->InterrogateCom, sadCOM}};
  int on = 0;
  for (const auto& [set, flagType] : flags) {
    if (!set) continue;
    if (on++ == 0) type = flagType;
  }
  return on <= 1;
}

// ---- The library file -----------------------------------------------------------------------------

namespace {
// Null until InitializeUnitTavoVantel has found the library's path.
std::unique_ptr<foundation::TVersionInfo> vantelVersionInfo;
} // namespace

// Asks the dynamic loader which file holds string_new, a function of the library, and resolves
// symbolic links to get the real file. A failed lookup or an unresolvable path gives an empty
// text, not an exception from the path resolution.
std::u16string VantelLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&string_new), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const auto path = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::u16string() : zent::platform::fromUtf8(path.string());
}

// The pointer is borrowed; it ends with FinalizeUnitTavoVantel or with another initialization that
// replaces the object.
const foundation::TVersionInfo* VantelVersionInfo() { return vantelVersionInfo.get(); }

void InitializeUnitTavoVantel() {
  const std::u16string path = VantelLibraryPath();
  if (!path.empty()) vantelVersionInfo = std::make_unique<foundation::TVersionInfo>(path);
}

void FinalizeUnitTavoVantel() { vantelVersionInfo.reset(); }

} // namespace pendlor::sensorbridge
