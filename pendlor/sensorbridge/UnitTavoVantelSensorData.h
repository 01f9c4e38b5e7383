#pragma once

// What the sensor search makes of a sensor's answers, without the library's objects: the URL
// list files, the values of a configuration in the sensor's record, its count categories, the
// device number rules, the texts of the log and the files, and the grouping of the sensors into
// function areas.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/sensorbridge/UnitTavoVantel.h"

namespace pendlor::sensorbridge {

// ---- Error numbers of the search -----------------------------------------------------------
inline constexpr int32_t ErrInvalidDriverMnemonic = 1408;
inline constexpr int32_t ErrDriverNotAssigned = 1409;
inline constexpr int32_t ErrSensorObjectCreation = 1411;
inline constexpr int32_t ErrAddressScan = 1412;
inline constexpr int32_t ErrQuerySensorData = 1417;
inline constexpr int32_t ErrFAAddrTwice = 1418;
inline constexpr int32_t ErrGatewayAddr = 1419;
inline constexpr int32_t ErrOwnAddr = 1420;
inline constexpr int32_t ErrFASenCnt = 1421;
inline constexpr int32_t ErrParameterNotRead = 1433;
inline constexpr int32_t ErrParameterLength = 1434;
inline constexpr int32_t ErrCategoriesRead = 1435;
inline constexpr int32_t ErrNoCategoryList = 1436;
inline constexpr int32_t ErrTooManyCategories = 1437;
inline constexpr int32_t ErrConfigurationRead = 1448;
inline constexpr int32_t ErrWorkingMode = 1451;
inline constexpr int32_t ErrWriteFile = 1456;
inline constexpr int32_t ErrNoMismatchRecord = 1457;
inline constexpr int32_t ErrReadIncludeListFile = 1463;
inline constexpr int32_t ErrNoGroupList = 1480;
inline constexpr int32_t ErrGrouping = 1481;
inline constexpr int32_t ErrNoSensorObjectList = 1482;
inline constexpr int32_t ErrReadGroups = 1483;
inline constexpr int32_t ErrAssignSysData = 1488;
inline constexpr int32_t ErrIncludeList = 1490;
inline constexpr int32_t ErrNoGroup = 1504;
inline constexpr int32_t ErrAssignLists = 1515;

// ---- URL list files -------------------------------------------------------------------------
// The lines of a list file's CP1252 bytes, each taken whole: only the CR of a CR LF end goes.
// A last line without an end counts; an empty file has no lines.
std::vector<std::u16string> VantelUrlListLines(std::string_view bytes);

// ---- A sensor's configuration in its record ---------------------------------------------------
enum class TVantelParamKind : uint8_t { Text, Byte, Word, SmallInt };

// One value as the configuration gives it: length written and the 256-byte buffer. 0 and the
// text or number, ErrParameterNotRead for nothing written, ErrParameterLength for a length that
// does not fit the kind (a text takes the bytes up to its first zero byte, at most 256).
int32_t DecodeVantelParam(TVantelParamKind kind, uint16_t length, const uint8_t* bytes, std::u16string& text,
                          int32_t& number);

// Reads one parameter into the buffer and gives the bytes written.
using TVantelParamReader = std::function<uint16_t(uint16_t groupId, uint16_t paramId, uint8_t* buffer)>;
// The sensor's identity, addresses and mounting from its configuration, in the record's order;
// 0, or the error number of the first value that fails (the fields before it stay filled).
int32_t FillVantelSensorData(const TVantelParamReader& read, TSensorData& data);

// A count category of the library as the program keeps it.
foundation::TTavo5CountCategory VantelCountCategory(const lumo600_Category& category);

// A device number of 8 to 15 characters, each a digit or an underscore.
bool IsValidVantelDeviceNumber(std::u16string_view deviceNumber);
// A text that may name a file inside a folder: not empty, not "." or "..", and without "/", "\"
// or control characters.
bool IsSafeVantelFileName(std::u16string_view name);

// ---- Texts ---------------------------------------------------------------------------------------
// The 1-based sensor number as the log writes it: padded with blanks to 2 characters.
std::u16string VantelSensorNo(int32_t sensorIdx);
// ProductName, DeviceNumberStr, FirmwareName and the numbers of the record, joined by ", ".
std::u16string VantelSensorText(const TSensorData& data);
// ProductName + ", " + DeviceNumberStr + ", " + FirmwareName.
std::u16string VantelSensorInfoStr(const TSensorData& data);
// The two log lines of a queried sensor; the configuration handle null for none.
std::u16string VantelQueryLogLineA(int32_t sensorIdx, const void* configuration, int32_t errorNo);
std::u16string VantelQueryLogLineB(int32_t sensorIdx, const TSensorData& data, bool ok, int32_t errorNo);
// The lines of a sensor's block in the scan result and debug info files.
std::vector<std::u16string> VantelSensorBlock(const TSensorData& data, const std::u16string& url,
                                              const std::u16string& debugInfo, const std::u16string& unkToPcDebugInfo);
// The CP1252 bytes of lines, each ended by CR LF.
std::string VantelFileBytes(const std::vector<std::u16string>& lines);

// ---- Function areas --------------------------------------------------------------------------
struct TVantelFunctionAreas {
  std::vector<TFAData> FAs;
  // Per sensor: the 0-based function area that took it (0 for none, as in a zeroed record).
  std::vector<int32_t> FAIdx;
  std::vector<std::u16string> LogLines;
  int32_t ErrorNo = 0;
  std::u16string ErrorStr;
};
// The function areas of the sensors that are not excluded and have valid data: one per gateway
// sensor's address, numbered in the text order of the addresses padded to two digits, its
// sensors in the slots of their own addresses. Stops at the first function area that fails
// (the ones before it stay).
TVantelFunctionAreas DetermineVantelFunctionAreas(const std::vector<TSensorData>& sensors,
                                                  const std::vector<bool>& excluded);

// ---- Sensor groups ----------------------------------------------------------------------------
struct TVantelSensorGroupInfo {
  int32_t SensorCount = 0;
  int32_t SlaveCount = 0;
  std::u16string Description;
  std::u16string Location;
  std::u16string SubLocation;
  uint16_t GroupNumber = 0;
  uint16_t FunctionArea = 0;
  uint16_t DoorNumber = 0;
};
// False, and nothing read, for a null group.
bool ReadVantelSensorGroupInfo(const zent_SensorGroup* group, TVantelSensorGroupInfo& info);

struct TVantelSensorInfo {
  std::u16string DriverName;
  std::u16string DriverVersion;
  std::u16string TypeName;
  std::u16string IconName;
  std::u16string Serial;
  std::u16string Url;
  std::u16string FirmwareName;
  std::u16string FirmwareTimestamp;
  std::u16string FirmwareVersion;
  std::u16string Location;
  std::u16string Usage;
  uint8_t GroupIndex = 0; // the low byte of the library's number
  uint16_t FunctionArea = 0;
  uint16_t DoorNumber = 0;
};
// The sensor information as the library has it (not asked anew); false for a null sensor or no
// information. The library's record is read whole before anything else asks for one.
bool ReadVantelSensorInfo(zent_Lumo600* sensor, TVantelSensorInfo& info);

// The sensors of a started driver, grouped by the library: per sensor, in group order (the
// master first), its URL, its record from the sensor information and its group's number, and
// per group its sensor count. The sensor objects made for this are deleted before it returns.
bool GetSensorGroupsOfDriver(zent_Driver* driver, int32_t& groupCount, TVantelGroupSensorCounts& groupSensorCounts,
                             int32_t& errorNo, TVantelSensorGroupIdxList& groupIdxList,
                             TVantelSensorDataList& sensorDataList, TVantelSensorURLList& urlList,
                             int32_t& sensorCount);

} // namespace pendlor::sensorbridge
