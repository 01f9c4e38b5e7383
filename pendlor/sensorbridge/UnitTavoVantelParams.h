#pragma once

// The parameters the program writes into a sensor's configuration, without the library's
// objects: the conversion of a value text by the parameter's type, the lists of parameters
// with their names and texts, the parameter files they are read from, and the texts of the
// firmware checks and updates.

#include <cstdint>
#include <string>
#include <string_view>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"

namespace pendlor::sensorbridge {

// ---- Error numbers of the configuration write-back and the firmware update ------------------
inline constexpr int32_t ErrUpdateSensorData = 1417;
inline constexpr int32_t ErrFirmwareFileMissing = 1479;
inline constexpr int32_t ErrUpdateFileMissing = 1484;
inline constexpr int32_t ErrUpdateResultMissingSensor = 1486;
inline constexpr int32_t ErrUpdateResultMissing = 1487;
inline constexpr int32_t ErrUpdateResultMap = 1489;
inline constexpr int32_t ErrUpdateLibrary = 1485;
inline constexpr int32_t ErrResetDsp = 1491;
inline constexpr int32_t ErrSaveToFlash = 1492;
inline constexpr int32_t ErrWriteConfiguration = 1494;
inline constexpr int32_t ErrParamValue = 1495;
inline constexpr int32_t ErrParamType = 1496;
inline constexpr int32_t ErrParamTextEmpty = 1497;
inline constexpr int32_t ErrParamAdd = 1498;
inline constexpr int32_t ErrGroupName = 1499;
inline constexpr int32_t ErrParamName = 1500;
inline constexpr int32_t ErrContainerUpdate = 1503;
inline constexpr int32_t ErrNoFASensor = 1505;
inline constexpr int32_t ErrApplicationVersion = 1507;
inline constexpr int32_t ErrUpdateMethodLibrary = 1508;
inline constexpr int32_t ErrSensorListAppend = 1509;
inline constexpr int32_t ErrUpdateMethodSet = 1510;
inline constexpr int32_t ErrSupportedUpdateMethods = 1511;
inline constexpr int32_t ErrUpdateMethodVersion = 1512;
inline constexpr int32_t ErrHttpServerSettings = 1513;
inline constexpr int32_t ErrDownloadCallbacks = 1514;
inline constexpr int32_t ErrNoUpdateMethods = 1516;

// ---- Values by parameter type ---------------------------------------------------------------
// The value text as the parameter's type takes it, into the zeroed buffer: 0 and the length,
// ErrParamValue for a text that does not convert, ErrParamType for a type the program cannot
// write (the length is 0 then).
int32_t ConvertVantelParamValue(int32_t paramType, std::u16string_view text, TTavo5SensorConfParamBuf& buffer,
                                int32_t& length);

// ---- Lists of parameters --------------------------------------------------------------------
// Appends a parameter with the three texts; false with ErrParamTextEmpty when one is empty,
// ErrParamAdd when it cannot be stored.
bool AddToLumo600ParamList(const std::u16string& groupName, const std::u16string& paramName, int32_t& errorNo,
                           TVantelLumo600ParamList& list, const std::u16string& paramStr);
// Every key of every section, in file order, as group, parameter and value; false at the first
// entry that fails, with the message that names it (the entries before it stay).
bool ReadVantelParamEntries(const foundation::TZentIniFile& file, TVantelLumo600ParamList& list, std::u16string& msg);
// An IP address or mask as the configuration takes it: its numbers separated by blanks.
std::u16string VantelIPParamText(std::u16string_view dottedText);

// ---- Firmware --------------------------------------------------------------------------------
// The text of a hardware check's result code; "Unknown result code" for any other code.
std::u16string VantelFirmwareCheckText(int32_t code);
// A container whose extension is ".CL6FC" in any case.
bool IsVantelCl6fcFile(std::u16string_view path);
// Whether the update method fits a container of the application version: address-based for 1
// and 2, the download above 2.
bool VantelUpdateMethodFitsVersion(UPDATE_METHOD method, uint32_t version);

} // namespace pendlor::sensorbridge
