#pragma once

// The program's side of the sensor library: its records of sensors and function areas, the
// driver types with their options, and the routines that make, start and set up drivers.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/foundation/VersionInfo.h"
#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"
#include "pendlor/sensorbridge/Vantel.h"

namespace pendlor::sensorbridge {

// ---- Error numbers -------------------------------------------------------------------------
// Every operation that can fail gives one of these (or a number of its own, 1408..1516).
inline constexpr int32_t ErrNoSensorObject = 1413;
inline constexpr int32_t ErrFANoOutOfRange = 1422;
inline constexpr int32_t ErrNoConfiguration = 1447;
inline constexpr int32_t ErrNoRecorder = 1449;
// An error number as log texts write it: the shortest upper-case hexadecimal text.
std::u16string ErrorNoText(int32_t errorNo);

// ---- Records of sensors and function areas ---------------------------------------------------

using TTavo5SensorConfParamBuf = std::array<uint8_t, 256>;

struct TSensorData {
  std::u16string ProductName;
  std::u16string DeviceNumberStr;
  uint8_t FirmwareType = 0;
  std::u16string FirmwareName;
  uint8_t OwnAddr = 0;
  uint8_t GatewayAddr = 0;
  uint8_t FASenCnt = 0;
  uint16_t FAAddr = 0;
  uint16_t DoorAddr = 0;
  uint16_t ModulationFreq = 0;
  uint16_t DesIntegTime = 0;
  uint16_t DesPictureRate = 0;
  int16_t XPosition = 0;
  int16_t YPosition = 0;
  uint16_t MountingHeight = 0;
  uint16_t LeftWallDist = 0;
  uint16_t RightWallDist = 0;
  uint16_t DoorWidth = 0;
  bool DoorWidthKnown = false;
  foundation::TTavo5CountCategories CountCategories;
  bool SensorInfoKnown = false;
  bool DataKnown = false;
  bool DataValid = false;
  bool IsGatewaySensor = false;
  int32_t FAIdx = 0;
  bool InstModeRunning = false;
  uint16_t Temperature = 0;
  uint16_t ActIntegTime = 0;
};

// Sensor numbers 1..16 inside a function area.
inline constexpr int TTavo5FASenNoLow = 1;
inline constexpr int TTavo5FASenNoHigh = 16;
// For each sensor number the sensor's index in the sensor system's lists; -1 for none.
struct TTavo5FASenAssignments : foundation::TIndexedArray<int32_t, TTavo5FASenNoLow, TTavo5FASenNoHigh> {
  TTavo5FASenAssignments() { Items.fill(-1); }
};

struct TFAData {
  uint16_t Addr = 0;
  uint8_t SenCnt = 0;
  TTavo5FASenAssignments SenAssignments;
  bool GroupComplete = false;
  uint16_t DoorAddr = 0;
  foundation::TTavo5CountCategories CountCategories;
};

// One configuration parameter to be written to a sensor by its names.
class TVantelLumo600Param {
public:
  const std::u16string& GroupName() const { return fGroupName; }
  const std::u16string& ParamName() const { return fParamName; }
  const std::u16string& ParamStr() const { return fParamStr; }
  // False, and nothing changed, when a text is empty; else the three texts, the ids not yet
  // resolved and an empty value.
  bool SetValue(const std::u16string& groupName, const std::u16string& paramName, const std::u16string& paramStr);

  uint16_t fGroupId = 0xFFFF;
  uint16_t fParamId = 0xFFFF;
  std::u16string fGroupName;
  std::u16string fParamName;
  TTavo5SensorConfParamBuf fParamArray{};
  int32_t fParamArrayLen = 0;
  std::u16string fParamStr;
};

using TVantelSensorURLList = std::vector<std::u16string>;
using TVantelSensorList = std::vector<zent_Lumo600*>;
using TVantelSensorDataList = std::vector<TSensorData>;
using TVantelSensorGroupIdxList = std::vector<uint16_t>;
using TVantelGroupSensorCounts = std::vector<int32_t>;
using TVantelSensorIncludeFlagList = std::vector<bool>;
using TVantelLumo600ParamList = std::vector<TVantelLumo600Param>;

// ---- Driver types and their options ------------------------------------------------------------

enum TVantelDriverTypes : uint8_t { sadUnknown = 0, sadNOLF = 1, sadUDP = 2, sadCAN = 3, sadCOM = 4 };
inline constexpr TVantelDriverTypes HighestVantelDriverType = sadCOM;

struct TVantelUdpDriverOptions {
  std::u16string IpAddrStr;
  std::u16string SuppressLocalSubnetBroadcastsStr = u"false";
  std::u16string SuppressGlobalBroadcastStr = u"false";
  std::u16string AddNetworksStr;
  bool operator==(const TVantelUdpDriverOptions&) const = default;
};

struct TVantelCanDriverOptions {
  std::u16string ImplementationStr = u"softingCanUsb";
  std::u16string BusSpeedStr = u"125";
  bool operator==(const TVantelCanDriverOptions&) const = default;
};

struct TVantelSerialDriverOptions {
  std::u16string PortName = u"COM1";
  bool operator==(const TVantelSerialDriverOptions&) const = default;
};

// The keys the options are set with.
inline constexpr std::u16string_view VantelOptionBindAddress = u"bindAddress";
inline constexpr std::u16string_view VantelOptionSuppressLocalSubnetBroadcasts = u"suppressLocalSubnetBroadcasts";
inline constexpr std::u16string_view VantelOptionSuppressGlobalBroadcast = u"suppressGlobalBroadcast";
inline constexpr std::u16string_view VantelOptionAdditionalNetworks = u"additionalNetworks";
inline constexpr std::u16string_view VantelOptionBusSpeed = u"busSpeed";
inline constexpr std::u16string_view VantelOptionPortName = u"portName";

struct TVantelDriverInfo {
  std::u16string UrlPrefix;
  std::u16string Name;
  std::u16string Version;
  zent_Driver* Driver = nullptr;
  bool Active = false;
};

// The mnemonic (URL prefix) of a type, empty for sadUnknown, and its display name.
std::u16string VantelDriverMnemonic(TVantelDriverTypes type);
std::u16string VantelDriverTypeName(TVantelDriverTypes type);
// The option texts a type shows: the UDP texts, the CAN implementation and speed, or the port.
std::vector<std::u16string> VantelDriverOptionTexts(TVantelDriverTypes type, const TVantelUdpDriverOptions& udp,
                                                    const TVantelCanDriverOptions& can, const std::u16string& portName);
// The display name, with the non-empty option texts in parentheses.
std::u16string VantelDriverDescription(TVantelDriverTypes type, const TVantelUdpDriverOptions& udp,
                                       const TVantelCanDriverOptions& can, const std::u16string& portName);
std::u16string VantelSensorUrl(std::u16string_view mnemonic, std::u16string_view address);
bool IsVantelBoolText(std::u16string_view text);

// ---- The library calls that tests script ---------------------------------------------------------
// Defaults to the header's functions. The constructors and the installation-mode end never fail
// in the library, nor does it leave a sensor out of an update's results or fail a save by an
// exception, so tests swap them to reach the program's handling of such a failure; the driver
// calls are swapped for recorders that pass on to the library, and the data-source listing's
// save and delete for ones that hold a preparation in the making of its file and see when a
// listing goes.
struct TVantelCalls {
  decltype(&drivers_Driver_AddressList_new) AddressList_new = drivers_Driver_AddressList_new;
  decltype(&lumo600_Lumo600List_new) Lumo600List_new = lumo600_Lumo600List_new;
  decltype(&lumo600_CounterController_CategoryList_new) CategoryList_new = lumo600_CounterController_CategoryList_new;
  decltype(&lumo600_CounterController_CountList_new) CountList_new = lumo600_CounterController_CountList_new;
  decltype(&lumo600_CounterController_SensorStatusSet_new) SensorStatusSet_new =
      lumo600_CounterController_SensorStatusSet_new;
  decltype(&lumo600_CounterController_SensorStatusNotificationList_new) SensorStatusNotificationList_new =
      lumo600_CounterController_SensorStatusNotificationList_new;
  decltype(&lumo600_CounterController_FunctionAreaStatusList_new) FunctionAreaStatusList_new =
      lumo600_CounterController_FunctionAreaStatusList_new;
  decltype(&lumo600_InstallationModeController_DataSourceInfoList_new) DataSourceInfoList_new =
      lumo600_InstallationModeController_DataSourceInfoList_new;
  decltype(&lumo600_InstallationModeController_DataSourceInfoList_delete) DataSourceInfoList_delete =
      lumo600_InstallationModeController_DataSourceInfoList_delete;
  decltype(&uff_UffRecorder_saveDataSourceInfos) saveDataSourceInfos = uff_UffRecorder_saveDataSourceInfos;
  decltype(&lumo600_FirmwareController_UpdateMethodSet_new) UpdateMethodSet_new =
      lumo600_FirmwareController_UpdateMethodSet_new;
  decltype(&lumo600_FirmwareController_UpdateResultMap_new) UpdateResultMap_new =
      lumo600_FirmwareController_UpdateResultMap_new;
  decltype(&configuration_Lumo600Configuration_new) Lumo600Configuration_new = configuration_Lumo600Configuration_new;
  decltype(&lumo600_Lumo600_ConfigurationMismatches_new) ConfigurationMismatches_new =
      lumo600_Lumo600_ConfigurationMismatches_new;
  decltype(&lumo600_Lumo600_disableInstallationMode) disableInstallationMode = lumo600_Lumo600_disableInstallationMode;
  decltype(&lumo600_FirmwareController_UpdateResultMap_find) UpdateResultMap_find =
      lumo600_FirmwareController_UpdateResultMap_find;
  decltype(&lumo600_Lumo600_saveConfigurationToFlash) saveConfigurationToFlash = lumo600_Lumo600_saveConfigurationToFlash;

  decltype(&drivers_Driver_startupDriver) startupDriver = drivers_Driver_startupDriver;
  decltype(&drivers_Driver_shutdownDriver) shutdownDriver = drivers_Driver_shutdownDriver;
  decltype(&drivers_Driver_setOption) setOption = drivers_Driver_setOption;
  decltype(&drivers_udp_UdpDriver_setSenderAddress) udpSetSenderAddress = drivers_udp_UdpDriver_setSenderAddress;
  decltype(&drivers_udp_UdpDriver_getDroppedDatagrams) udpGetDroppedDatagrams = drivers_udp_UdpDriver_getDroppedDatagrams;
  decltype(&drivers_nolf_NolfDriver_setSenderAddress) nolfSetSenderAddress = drivers_nolf_NolfDriver_setSenderAddress;
};
TVantelCalls& VantelCalls();
void ResetVantelCalls();

// The bridge's fixed waits (per sensor, after restarts, for updates) in production length,
// scaled for tests; the observer sees every wait asked for, before scaling.
uint32_t VantelScaledWaitMs(uint32_t ms);
void SetVantelWaitScale(double scale);
void SetVantelWaitObserver(std::function<void(uint32_t ms)> observer);
void NotifyVantelWait(uint32_t ms);

// ---- Driver routines -------------------------------------------------------------------------

// The library's driver manager; switches the library to the UTP 2.0 frame layout.
zent_DriverManager* GetVantelDriverManager();
bool IsVantelMnemonicKnown(zent_DriverManager* manager, std::u16string_view mnemonic);
// A new Nolf, UDP or CAN driver, registered and not started; null for another type.
zent_Driver* CreateVantelDriver(zent_DriverManager* manager, TVantelDriverTypes kind);
// The PC's address as the sender of a Nolf or UDP driver's frames, set only above 239.
bool SetVantelSenderAddress(zent_Driver* driver, uint8_t address);
// Unregistered, shut down and deleted; the variable is null afterwards.
void DeleteVantelDriver(zent_DriverManager* manager, zent_Driver*& driver);
zent_Driver* LoadVantelDriver(zent_DriverManager* manager, const std::u16string& path, bool startup);
void UnloadVantelDriver(zent_DriverManager* manager, zent_Driver*& driver);
// False, and no call, for a null driver or an empty text.
bool SetVantelDriverOption(zent_Driver* driver, std::u16string_view name, std::u16string_view value);
bool IsVantelDriverActive(const zent_Driver* driver);
void GetVantelDriverNames(const zent_Driver* driver, std::u16string& name, std::u16string& version,
                          std::u16string& urlPrefix);
// Which of the four kinds a driver is, by its URL prefix.
TVantelDriverTypes VantelDriverTypeOf(const zent_Driver* driver);

// One option of a driver that may be running: shut down, set, started again. An empty value
// (and for the suppress keys a value other than "true" or "false") is taken as done.
bool SetVantelBindAddress(zent_Driver* driver, const std::u16string& value);
bool SetVantelSuppressLocalSubnetBroadcasts(zent_Driver* driver, const std::u16string& value);
bool SetVantelSuppressGlobalBroadcast(zent_Driver* driver, const std::u16string& value);
bool SetVantelAdditionalNetworks(zent_Driver* driver, const std::u16string& value);
bool SetVantelBusSpeed(zent_Driver* driver, const std::u16string& value);
// The port name with "//./" before it, without a shutdown or restart.
bool SetVantelPortName(zent_Driver* driver, const std::u16string& portName);
// Starts the driver (also when it runs); with an option, sets it and starts a driver that is
// not running, and does nothing with a running one (false).
bool StartVantelDriver(zent_Driver* driver, std::u16string_view optionName = {}, std::u16string_view optionValue = {});

// The options in force become the new ones where they differ (the driver shut down first), then
// the driver is started.
bool ApplyVantelUdpOptions(zent_Driver* driver, const TVantelUdpDriverOptions& options, TVantelUdpDriverOptions& inForce);
bool ApplyVantelCanOptions(zent_Driver* driver, const TVantelCanDriverOptions& options, TVantelCanDriverOptions& inForce);
bool ApplyVantelSerialOptions(zent_Driver* driver, const TVantelSerialDriverOptions& options,
                              TVantelSerialDriverOptions& inForce);

// ---- Driver settings ----------------------------------------------------------------------------

// The three option records from the settings; false when a setting cannot be used. The bus
// speed chosen is written back to the settings.
bool GetVantelDriverOptionsFromIni(TVantelUdpDriverOptions& udp, TVantelCanDriverOptions& can,
                                   TVantelSerialDriverOptions& serial);
void SetIniInterrogationToDriverType(TVantelDriverTypes type);
// The first type whose interrogation flag is on; false when more than one is on.
bool GetDriverTypeFromIni(TVantelDriverTypes& type);

// ---- The library file ---------------------------------------------------------------------------

// The version data of the libVantel1.so this program loaded; null when its file is not found.
const foundation::TVersionInfo* VantelVersionInfo();
// The loaded library's path, empty when it cannot be told.
std::u16string VantelLibraryPath();
void InitializeUnitTavoVantel();
void FinalizeUnitTavoVantel();

} // namespace pendlor::sensorbridge
