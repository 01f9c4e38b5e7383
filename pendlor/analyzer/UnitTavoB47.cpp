/*
 * Turns the raw configuration record, names, version texts and sensor bytes of a TAVO-B47 device
 * into typed values, and writes some of them back into the record. A table of block places ties
 * flash addresses to offsets in TB47Config, and the item range functions narrow this down to one
 * entry of a block. Function areas and sensors are numbered from 1, while the arrays that hold
 * them start at 0, so many functions shift by one. Unusable input mostly ends in a marker value
 * such as 0, 255, an empty text or an unknown enum value instead of an exception. The functions
 * keep no changing state of their own; callers own the records and arrays, and AssignFASensors
 * carries its progress from call to call in the caller's taken array.
 */
#include "pendlor/analyzer/UnitTavoB47.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/PortNamesAndRates.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::analyzer {

using foundation::TVersion2Byte;

namespace {

constexpr std::string_view B47NamePrefix = "TAVO-B47";

// A text shorter than the prefix is no special case: substr stops at its end and the comparison is
// simply unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A whole decimal text as a number, as the class library reads one.
bool WholeNumber(std::string_view s, int32_t& value) {
  const auto v = foundation::ParseInt32(foundation::AnsiToText(s));
  // A text that is no number leaves 0 here, which is also a valid number, so callers have to test
  // the returned flag.
  value = v.value_or(0);
  return v.has_value();
}

// The bit must lie within 0 to 15. The casts are there because the operators work on int, and
// ~mask would otherwise carry set bits above the 16-bit word.
uint16_t WithBit(uint16_t word, int bit, bool on) {
  const auto mask = static_cast<uint16_t>(1u << bit);
  return on ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
}

// The door input bytes are read as one 32-bit word through memcpy, which needs no alignment and
// breaks no aliasing rule. The sign logic bit and the close delay share this word, so each setter
// reads it, changes its own bits and writes the whole word back.
uint32_t DoorInputWord(const TFunctionAreaROM_& item) {
  uint32_t w;
  std::memcpy(&w, item.Door.Input, sizeof w);
  return w;
}

void SetDoorInputWord(TFunctionAreaROM_& item, uint32_t w) { std::memcpy(item.Door.Input, &w, sizeof w); }

constexpr uint32_t DoorSignPositiveBit = 0x1000;
// Tells a stored delay from a filler value in the top byte; GetB47DoorCloseDelay ignores that byte
// while this bit is clear.
constexpr uint32_t DoorCloseDelayStoredBit = 0x8000;

bool ItemRange(int idx, int count, uint32_t base, uint32_t itemSize, uint32_t& start, uint32_t& end, uint32_t& size) {
  if (idx < 0 || idx >= count) {
    // A bad index yields a range whose start lies above its end, so a test for an address between
    // the two fails even if the caller ignores the returned false.
    start = 0xFFFFF;
    end = 0;
    size = 0;
    return false;
  }
  start = base + itemSize * static_cast<uint32_t>(idx);
  // The end is the last byte of the item, not the one after it. Function area index 1 gives 0x4100
  // + 24 = 0x4118 as start and 0x412F as end.
  end = start + itemSize - 1;
  size = itemSize;
  return true;
}

int8_t ClampTemp(double t) {
  // Rounding comes before the clamp, and the clamp before the narrowing cast; a value such as 358
  // would otherwise wrap in int8_t instead of ending at 127.
  const int64_t r = foundation::RoundHalfEvenToInt64(t);
  return static_cast<int8_t>(std::clamp<int64_t>(r, -128, 127));
}

} // namespace

// ---- Texts of the record ----

std::string B47FieldText(const char* field, size_t size) {
  // A text that fills the whole field has no closing zero, so the search is bounded by the field
  // size and the full size is used when no zero turns up.
  const auto* end = static_cast<const char*>(std::memchr(field, 0, size));
  return std::string(field, end ? static_cast<size_t>(end - field) : size);
}

void SetB47FieldText(char* field, size_t size, std::string_view text) {
  // Clearing first removes the tail of a longer old text. A text as long as the field or longer is
  // cut and leaves no closing zero, which B47FieldText copes with.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// ---- Places in the flash ----

#define ZENT_B47_BLOCK(name, addr, field, params, cantu)                                                              \
  TB47ConfigBlockPlace {                                                                                            \
    name, addr, static_cast<uint16_t>(sizeof(TB47Config::field)), static_cast<uint16_t>(offsetof(TB47Config, field)), \
        params, cantu                                                                                               \
  }
// For members of the unversioned part, the size comes from that part's own type but the offset is
// counted from the start of TB47Config. Thus each entry of the table can be applied to the same
// base address, whichever macro made it.
#define ZENT_B47_UBLOCK(name, addr, field, params, cantu)                                                \
  TB47ConfigBlockPlace {                                                                               \
    name, addr, static_cast<uint16_t>(sizeof(TAnaB47UnversionedConfiguration::field)),                \
        static_cast<uint16_t>(offsetof(TB47Config, Unversioned.field)), params, cantu                  \
  }

// In the order in which the blocks are copied between a device or an image and the record.
const std::array<TB47ConfigBlockPlace, 23> B47ConfigBlockPlaces{{
    ZENT_B47_BLOCK("DevImmaConfData", 0x3F00, DevImmaConfData, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_BLOCK("Versioned", 0x4000, Versioned, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Configuration_TAVO_ROM", 0x40C0, Configuration_TAVO_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Function_Area_ROM", 0x4100, Function_Area_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Sensor_Config_ROM", 0x4300, Sensor_Config_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Cycle_Table_ROM", 0x4500, Cycle_Table_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Sensor_Type_ROM", 0x5000, Sensor_Type_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("OBC_Data_ROM", 0x5800, OBC_Data_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Logger_Config_ROM", 0x5820, Logger_Config_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Register_ROM", 0x5F00, Register_ROM, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Mirtel_ROM", B47MirtelFlashAddr, Mirtel_ROM, B47FirmwParamVer107, NoVersion2Byte),
    ZENT_B47_UBLOCK("HeightClasses_ROM", 0x4280, HeightClasses_ROM, B47FirmwParamVer106, NoVersion2Byte),
    ZENT_B47_UBLOCK("SectorInfo", 0x5FCE, SectorInfo, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("FirmwareName", 0x20000, FirmwareName, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("FirmwareName2", 0x30000, FirmwareName2, NoVersion2Byte, TavoCantuVer408),
    ZENT_B47_UBLOCK("Module_Name_ROM", 0x4084, Module_Name_ROM, B47FirmwParamVer107, NoVersion2Byte),
    ZENT_B47_UBLOCK("PortPin_FA_ROM", 0x42C0, PortPin_FA_ROM, B47FirmwParamVer107, NoVersion2Byte),
    ZENT_B47_UBLOCK("Ext_Sen_Config_ROM", 0x43E0, Ext_Sen_Config_ROM, B47FirmwParamVer107, NoVersion2Byte),
    ZENT_B47_UBLOCK("Ext_Funct_Area_ROM", 0x4F00, Ext_Funct_Area_ROM, B47FirmwParamVer107, NoVersion2Byte),
    ZENT_B47_UBLOCK("Kernel1SectorInfo", 0x3FCE, Kernel1SectorInfo, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Comm1SectorInfo", 0x1FFCE, Comm1SectorInfo, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Appl1SectorInfo", 0x2FFCE, Appl1SectorInfo, NoVersion2Byte, NoVersion2Byte),
    ZENT_B47_UBLOCK("Cantu_PJT_Name_ROM", 0x3EC4, Cantu_PJT_Name_ROM, NoVersion2Byte, TavoCantuVer591),
}};
#undef ZENT_B47_BLOCK
#undef ZENT_B47_UBLOCK

// The index starts at 0. The 16 items of 24 bytes take up 0x180 bytes and end at 0x427F, right
// before HeightClasses_ROM at 0x4280, so neither count nor size can grow in place.
bool B47FunctionAreaROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size) {
  return ItemRange(idx, 16, 0x4100, 24, start, end, size);
}
// 16 items of 14 bytes fill 0x4300 to 0x43DF; Ext_Sen_Config_ROM follows directly at 0x43E0.
bool B47SensorConfigROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size) {
  return ItemRange(idx, 16, 0x4300, 14, start, end, size);
}
// 256 items of 8 bytes reach from 0x4500 to 0x4CFF.
bool B47CycleTableROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size) {
  return ItemRange(idx, 256, 0x4500, 8, start, end, size);
}
// The index is the sensor type number minus 1, as in B47SenTypeName: type 6 is index 5 and starts
// at 0x50A0.
bool B47SensorTypeROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size) {
  return ItemRange(idx, 6, 0x5000, 32, start, end, size);
}
// 16 items of 16 bytes end at 0x4FFF, directly below Sensor_Type_ROM at 0x5000.
bool B47ExtFunctAreaROMItemRange(int idx, uint32_t& start, uint32_t& end, uint32_t& size) {
  return ItemRange(idx, 16, 0x4F00, 16, start, end, size);
}

// Each of the three values has to be plausible, so an entry of zeros counts as free, and so does
// one whose sensor count is above 16.
bool FunctionAreaROMItemOccupied(const TFunctionAreaROM_& item) {
  return item.Address != 0 && item.Cycle_Time != 0 && item.No_Of_Sensors >= 1 && item.No_Of_Sensors <= 16;
}

// Only the first area assignment is looked at, so a sensor with an empty Area[0] counts as free
// whatever its other assignments hold. The address limit 0x3FFFF is the largest 18-bit value.
bool SensorConfigROMItemOccupied(const TSensorConfigROM_& item) {
  const uint32_t addr = item.Address;
  return item.Type_No >= 1 && item.Type_No <= 6 && addr >= 1 && addr <= 0x3FFFF && item.Area[0].FA_No >= 1 &&
         item.Area[0].FA_No <= 16 && item.Area[0].Sensor_No >= 1 && item.Area[0].Sensor_No <= 16;
}

bool CycleTableROMItemOccupied(const TCycleTableROM_& item) { return item.Sensor >= 1 && item.Sensor <= 16; }

// Both bytes of each entry get the fill value. With 0xFF the entries equal those that
// RemoveSenElemsFromCycleTab puts at the end of a table.
void ClearB47SimpCycleTab(TB47SimpCycleTab& tab, uint8_t fill) { tab.fill(TB47ElemAccessData{fill, fill}); }

// ---- Product name, class and communication ----

TB47ProductName FullB47ProductName(std::string_view name) {
  // A name that already has the prefix passes unchanged, so applying the function twice does no
  // harm: "CL" and "TAVO-B47CL" both give "TAVO-B47CL".
  if (StartsWith(name, B47NamePrefix)) return TB47ProductName(name);
  return TB47ProductName(std::string(B47NamePrefix) + std::string(name));
}

TB47ShortProdName ShortB47ProductName(std::string_view name) {
  if (StartsWith(name, B47NamePrefix)) name.remove_prefix(B47NamePrefix.size());
  return TB47ShortProdName(name);
}

TB47Classes B47ClassFromProductName(std::string_view name) {
  // The short name is held in a variable because base is only a view into it and would dangle on a
  // temporary.
  const TB47ShortProdName shortName = ShortB47ProductName(name);
  std::string_view base = shortName;
  // Only the part before the first hyphen decides: "TAVO-B47CL-16" becomes "CL-16" and then "CL".
  // Without a hyphen, find returns npos and the whole name is kept.
  base = base.substr(0, base.find('-'));
  if (base == "C" || base == "C8") return classB47C;
  if (base == "CL") return classB47CL;
  if (base == "S") return classB47S;
  return classB47Unknown;
}

bool IsB47COrCLProductName(std::string_view name) {
  const TB47Classes c = B47ClassFromProductName(name);
  return c == classB47C || c == classB47CL;
}

// 0 means that no default rate is known for this name; callers must not use it as a rate.
int32_t B47DefaultBaudRate(std::string_view name) {
  switch (B47ClassFromProductName(name)) {
    case classB47C:
    case classB47CL: return 38400;
    case classB47S: return 115200;
    default: return 0;
  }
}

bool B47HasLogger(std::string_view rtcName, uint16_t nvramSize) { return !rtcName.empty() && nvramSize != 0; }

bool IsMirtelMasterSysInterf(std::string_view sysInterfName) { return StartsWith(sysInterfName, "MIRTEL"); }

bool IsSwitchOutputsSysInterf(std::string_view sysInterfName) {
  return sysInterfName == "OSW4" || sysInterfName == "TSW2" || sysInterfName == "ASC0-RS232 + TSW2";
}

// Picks the variant by row (base class) and column (equipment). A classB47CL base with logger and
// Mirtel master gives classB47CLG; a Mirtel master without a logger stays in the base column. A
// base class that is itself a variant, such as classB47CO, gives classB47Unknown.
TB47Classes B47ClassOf(TB47Classes baseClass, bool hasLogger, bool isMirtelMaster, bool hasSwitchOutputs) {
  // Columns: base, with logger ("O"), logger and Mirtel master ("G"), switch outputs ("SW").
  static constexpr TB47Classes variants[3][4] = {{classB47C, classB47CO, classB47CG, classB47CSW},
                                                 {classB47CL, classB47CLO, classB47CLG, classB47CLSW},
                                                 {classB47S, classB47SO, classB47SG, classB47SSW}};
  int row;
  switch (baseClass) {
    case classB47C: row = 0; break;
    case classB47CL: row = 1; break;
    case classB47S: row = 2; break;
    default: return classB47Unknown;
  }
  int column = 0;
  if (hasLogger) column = isMirtelMaster ? 2 : 1;
  // This comes last because switch outputs outrank the logger columns: with both present,
  // classB47CL becomes classB47CLSW.
  if (hasSwitchOutputs) column = 3;
  return variants[row][column];
}

// The enum value is the index, so the list has to follow the order of TB47Classes. The first entry
// is null and must not reach the u16string constructor, hence the check for the unknown class
// before the lookup.
std::u16string B47ClassName(TB47Classes b47Class) {
  static constexpr const char16_t* names[] = {nullptr,         u"TAVO-B47C",    u"TAVO-B47CL",  u"TAVO-B47S",  u"TAVO-B47CO",
                                              u"TAVO-B47CLO",  u"TAVO-B47SO",   u"TAVO-B47CG",  u"TAVO-B47CLG", u"TAVO-B47SG",
                                              u"TAVO-B47CSW",  u"TAVO-B47CLSW", u"TAVO-B47SSW"};
  if (b47Class == classB47Unknown || b47Class >= std::size(names)) return foundation::StrUnknown;
  return names[b47Class];
}

// Without sensors the CAN baud rate decides the role: above 0 it is this one, at 0 it is
// IsUsedAsObcEmulator. With sensors configured, neither holds.
bool IsUsedAsTavo5Gateway(const TB47Config& config) {
  return config.Versioned.Sensors == 0 && config.Versioned.CAN_Baud_Rate > 0;
}

bool IsUsedAsObcEmulator(const TB47Config& config) {
  return config.Versioned.Sensors == 0 && config.Versioned.CAN_Baud_Rate == 0;
}

void GetFAAddrsFromB47Config(const TB47Config& config, uint8_t& faCount, TB47FAAddrs& faAddrs) {
  // The count is handed on as stored, while the copy loop stops at B47FANoMax. Callers that index
  // by faCount need the same limit, and address entries beyond the copied ones keep their former
  // content.
  faCount = config.Versioned.Function_Areas;
  const int n = std::min<int>(faCount, B47FANoMax);
  for (int i = 1; i <= n; ++i)
    faAddrs[static_cast<size_t>(i - 1)] = static_cast<uint8_t>(config.Unversioned.Function_Area_ROM[i - 1].Address & 0xFF);
}

// Stored digits are turned into characters for the converters, so 8 data bits become '8', while
// the parity is already stored as a character.
bool B47ComParamsFromDevInfo(const TB47Config& config, foundation::TComParamSet& comParams) {
  const TASC& asc = config.Versioned.ASC0;
  bool ok = foundation::DataBitsFromChar(static_cast<char16_t>('0' + asc.Data_Bits), comParams.DataBits);
  // The call stands left of "&& ok" so that it still runs after an earlier failure and the
  // remaining parameters are converted. The detour over uint8_t keeps a character above 127 from
  // being sign-extended.
  ok = foundation::ParityBitsFromChar(static_cast<char16_t>(static_cast<uint8_t>(asc.Parity)), comParams.ParityBits) && ok;
  ok = foundation::StopBitsFromChar(static_cast<char16_t>('0' + asc.Stop_Bits), comParams.StopBits) && ok;
  comParams.BaudRate = static_cast<int32_t>(asc.Baud_Rate);
  return ok;
}

TB47ComProts B47ComProtFromId(uint8_t id) {
  // The device's ids start at 0 and the enum's protocols one higher, so id 0 maps to enum value 1
  // and id 6 to 7. The order of the enum and of the texts in B47ComProtDesc has to match these
  // ids.
  return id <= 6 ? static_cast<TB47ComProts>(id + 1) : b47protUnknown;
}

std::u16string B47ComProtDesc(uint8_t id) {
  static constexpr const char16_t* descs[] = {u"TAVO Protocol", u"CL Protocol",       u"IBIS Protocol",   u"J1708 Protocol",
                                              u"ICS Protocol",  u"Exaboard Protocol", u"Navineo Protocol"};
  return id < std::size(descs) ? descs[id] : u"";
}

std::string B47SenTypeName(const TB47Config& config, int senIdx) {
  if (senIdx < 0 || senIdx >= B47SenNoMax) return {};
  // The type number counts from 1 and comes straight from the record, so it is checked before it
  // indexes the type table; an unset sensor gives an empty name.
  const uint8_t typeNo = config.Unversioned.Sensor_Config_ROM[senIdx].Type_No;
  if (typeNo < 1 || typeNo > 6) return {};
  return B47FieldText(config.Unversioned.Sensor_Type_ROM[typeNo - 1].SensorType);
}

bool IsSenMountedRotated(const TB47Config& config, int senIdx) {
  if (senIdx < 0 || senIdx >= B47SenNoMax) return false;
  return (config.Unversioned.Sensor_Config_ROM[senIdx].Environment & 1) != 0;
}

// ---- Device numbers ----

namespace {

TB47DevNoStr DevNoText(const TB47DevNo& devNo, char separator) {
  char text[32];
  // Year and serial number are padded with zeros: year 17 and serial 42 give "17 0042". This fixed
  // form of 7 characters is what StrToB47DevNo expects for serials up to 9999.
  std::snprintf(text, sizeof text, "%2.2d%c%4.4d", int{devNo.B47ProductionYear}, separator, int{devNo.B47SerialNoOfYear});
  return TB47DevNoStr(text);
}

} // namespace

TB47DevNoStr B47DevNoToStr(const TB47DevNo& devNo) { return DevNoText(devNo, ' '); }

// The underscore form is one-way; StrToB47DevNo refuses it because it wants a space in third
// place.
TB47DevNoStr B47DevNoToFileStr(const TB47DevNo& devNo) { return DevNoText(devNo, '_'); }

// Reads the form of B47DevNoToStr: "17 0042" gives year 17 and serial 42. Years 16 to 31 and the
// special text "00" are accepted, so "15 0042" gives the default device number, as does any other
// misfit.
TB47DevNo StrToB47DevNo(std::string_view s) {
  if (s.size() != 7 || s[2] != ' ') return {};
  int32_t year = 0;
  const std::string_view yearText = s.substr(0, 2);
  if (yearText != "00" && !(WholeNumber(yearText, year) && year >= 16 && year <= 31)) return {};
  int32_t serial = 0;
  if (!WholeNumber(s.substr(3), serial) || serial < 0 || serial > 9999) return {};
  return TB47DevNo{static_cast<uint8_t>(year), static_cast<uint16_t>(serial)};
}

// ---- Sensors, cycle tables and function areas ----

uint8_t SenNoToElemAddrBase(uint8_t senNo) {
  // Each sensor has 32 element addresses: sensor 1 starts at 0 and sensor 8 at 224. Higher sensor
  // numbers do not fit into the 8-bit address and get 255, which is no multiple of 32 and
  // therefore never a real base.
  return senNo >= 1 && senNo <= 8 ? static_cast<uint8_t>((senNo - 1) * 32) : 255;
}

uint8_t ElemAddrBaseToSenNo(uint8_t base) {
  // Inverse of SenNoToElemAddrBase: 224 gives sensor 8, while 255 or an address inside a sensor's
  // block gives 0.
  return base % 32 == 0 && base <= 224 ? static_cast<uint8_t>(base / 32 + 1) : 0;
}

void ClearFASenUsage(TB47SenUsages& usage) { usage.fill(false); }

void BuildFASenUsage(uint8_t senCount, const TTavoSenInfoList& senInfos, uint8_t faNo, uint8_t& usedCount,
                     TB47SenUsages& usage) {
  ClearFASenUsage(usage);
  usedCount = 0;
  const int n = std::min<int>(senCount, B47SenNoMax);
  for (int s = 1; s <= n; ++s) {
    // Element 5 of a sensor's info holds the number of its function area. Sensors of other areas
    // stay false from the clearing above.
    if (senInfos[static_cast<size_t>(s - 1)][5] != faNo) continue;
    usage[static_cast<size_t>(s - 1)] = true;
    ++usedCount;
  }
}

void RemoveSenElemsFromCycleTab(uint8_t senNo, TB47SimpCycleTab& cycleTab) {
  if (senNo < 1 || senNo > 8) return;
  const uint8_t base = SenNoToElemAddrBase(senNo);
  // remove_if moves the kept entries to the front in their old order but leaves stale copies
  // behind them, so the rest of the table has to be overwritten with the 0xFF filler. The table
  // keeps its size.
  const auto kept = std::remove_if(cycleTab.begin(), cycleTab.end(),
                                   [base](const TB47ElemAccessData& e) { return e.Tavo3SenAddr == base; });
  std::fill(kept, cycleTab.end(), TB47ElemAccessData{0xFF, 0xFF});
}

// Gives one function area a run of consecutive sensors. The search starts at the first sensor that
// is not taken and has a type; taken then makes the next call start further on, so the areas have
// to be assigned in order with the same array.
void AssignFASensors(const TB47SenTypeInfos& senTypeInfos, uint8_t anaFACount, uint16_t totalElemCnt,
                     TB47SenUsages& taken, TB47SenUsages& faSenUsage, uint8_t faNo, const TB47SenElemCnts& senElemCnts,
                     const TB47FAElemCnts& faElemCnts) {
  ClearFASenUsage(faSenUsage);
  size_t i = 0;
  while (i < 16 && (taken[i] || senTypeInfos[i] == 0)) ++i;
  if (i == 16) return;
  // With no area count, one area gets the elements of the whole device; otherwise the area's own
  // element count is the goal. With 8 elements per sensor and a goal of 24, the run ends after
  // three sensors.
  uint16_t target = totalElemCnt;
  if (anaFACount != 0) target = faNo >= 1 && faNo <= 16 ? faElemCnts[faNo - 1u] : 0;
  uint8_t sum = 0;
  for (; i < 16; ++i) {
    faSenUsage[i] = true;
    taken[i] = true;
    sum = static_cast<uint8_t>(sum + senElemCnts[i]);
    if (sum == target) break;
  }
}

// ---- Bits of the FA items ----

bool GetB47HeightClassificationUsed(const TFunctionAreaROM_& item) { return (item.AreaFunction & 0x0008) != 0; }

// Bit 3 is the mask 0x0008 tested by the getter; the other function bits of the word are kept.
void SetB47HeightClassificationUsed(TFunctionAreaROM_& item, bool used) {
  item.AreaFunction = WithBit(item.AreaFunction, 3, used);
}

bool GetB47ScalableFASenCnt(const TFunctionAreaROM_& item) { return (item.AreaFunction & 0x0010) != 0; }

void SetB47AreaFunctionBit5(TFunctionAreaROM_& item, bool on) { item.AreaFunction = WithBit(item.AreaFunction, 5, on); }

TB47DoorSignLogic GetB47DoorSignLogic(const TFunctionAreaROM_& item) {
  return (DoorInputWord(item) & DoorSignPositiveBit) != 0 ? b47dslPositive : b47dslNegative;
}

void SetB47DoorSignLogic(TFunctionAreaROM_& item, TB47DoorSignLogic logic) {
  const uint32_t w = DoorInputWord(item);
  // Only this one bit changes, because the close delay and its marker bit live in the same word.
  SetDoorInputWord(item, logic == b47dslPositive ? w | DoorSignPositiveBit : w & ~DoorSignPositiveBit);
}

uint16_t GetB47DoorCloseDelay(const TFunctionAreaROM_& item) {
  const uint32_t w = DoorInputWord(item);
  // The top byte counts in steps of 100: a stored 5 gives 500, and the largest byte, 255, gives
  // 25500, which still fits the 16-bit result.
  return (w & DoorCloseDelayStoredBit) != 0 ? static_cast<uint16_t>(100 * (w >> 24)) : 0;
}

// The parameter is the raw step count, not the value the getter returns: passing 5 makes
// GetB47DoorCloseDelay return 500. For 0 the marker bit is cleared and 10 goes into the top byte,
// yet the getter reports 0 because it goes by the marker.
void SetB47DoorCloseDelay(TFunctionAreaROM_& item, uint8_t delay) {
  uint32_t w = DoorInputWord(item) & 0x00FFFFFF;
  if (delay > 0) w = (w | DoorCloseDelayStoredBit) | (uint32_t{delay} << 24);
  else w = (w & ~DoorCloseDelayStoredBit) | (uint32_t{10} << 24);
  SetDoorInputWord(item, w);
}

void SetB47FlagsBit(TFunctionAreaROM_& item, int bit, bool on) {
  // Other bit numbers are ignored without notice, so this setter cannot touch the remaining flags.
  if (bit == 0 || bit == 1 || bit == 4) item.Door.Info.Flags = WithBit(item.Door.Info.Flags, bit, on);
}

void SetB47FlagsBit(TExtFunctAreaROM_& item, int bit, bool on) {
  if (bit == 0 || bit == 1 || bit == 4) item.CountingFlags = WithBit(item.CountingFlags, bit, on);
}

// ---- Firmware names and sensor product names ----

std::string FirmwNameStem(std::string_view name) { return std::string(name.substr(0, name.find('.')).substr(0, 16)); }

bool IsC8OrC9FirmwName(std::string_view name) {
  const std::string stem = FirmwNameStem(name);
  if (stem != "C8To" && stem != "C8Ko" && stem != "C9To" && stem != "C9Ko") return false;
  // The stem alone is not enough; a dot and a version must follow. This check also keeps the
  // substr below within the text.
  if (name.size() <= stem.size() || name[stem.size()] != '.') return false;
  std::string_view rest = name.substr(stem.size() + 1);
  // One letter M or P may stand before the version: "C8To.M12" is read as version 12. A lone "M"
  // is left in place and then fails as a number.
  if (rest.size() > 1 && (rest[0] == 'M' || rest[0] == 'P')) rest.remove_prefix(1);
  int32_t version = 0;
  return WholeNumber(rest, version) && version >= 1 && version <= 99;
}

// The stem comes without its dot part, as FirmwNameStem delivers it. The result can be passed to
// Tavo4ProductLineFromPattern: "C8To" gives "C8yo", which leads to tavo4plBasicCan.
std::string FirmwNamePattern(std::string_view stem) {
  if (stem == "LUMO4") return "LUMO4.xx";
  if (stem == "C8To" || stem == "C8Ko") return "C8yo";
  if (stem == "C9To" || stem == "C9Ko") return "C9yo";
  return {};
}

TTavo4ProductLines Tavo4ProductLineFromPattern(std::string_view pattern) {
  if (pattern == "8Koxx" || pattern == "9Koxx") return tavo4plBasic;
  if (pattern == "8xxxx" || pattern == "9yT") return tavo4plAdvanced;
  if (pattern == "C8yo" || pattern == "C9yo") return tavo4plBasicCan;
  if (pattern == "LUMO4.xx") return tavo4pl3D;
  return tavo4plUnknown;
}

bool IsLumo4ProdName(std::string_view shortProdName) { return StartsWith(shortProdName, "LUMO4"); }
bool IsLumo408ProdName(std::string_view shortProdName) { return shortProdName == "LUMO4.08"; }
bool IsCSeriesProdName(std::string_view shortProdName) { return StartsWith(shortProdName, "C"); }

const TB47FirmwName& EmptyB47FirmwName() {
  // Built once on first use and kept until the program ends, so the returned reference stays
  // valid. The name consists of 59 bytes of 0xFF and is not an empty string, so empty() is no test
  // for it.
  static const TB47FirmwName empty(std::string(59, '\xFF'));
  return empty;
}

// A segment starts with its letter, either at the very start of the name or after an underscore,
// and runs to the next underscore: in "S12_A34_C5" the letter A gives "34". The letter has to be
// passed in upper case because the name is converted to it before the search.
bool B47FirmwNameSegment(std::string_view name, char letter, std::string& segment) {
  segment.clear();
  const std::string upper = foundation::TextToAnsi(foundation::UpperCase(foundation::AnsiToText(name)));
  size_t start;
  if (!upper.empty() && upper[0] == letter) {
    start = 1;
  } else {
    const char pair[] = {'_', letter, 0};
    const size_t at = upper.find(pair);
    if (at == std::string::npos) return false;
    start = at + 2;
  }
  const std::string_view rest = std::string_view(upper).substr(start);
  segment = std::string(rest.substr(0, rest.find('_')));
  // False means that nothing at all follows the letter. In "S_A1" the segment S is empty but the
  // result is true, as more text follows.
  return !rest.empty();
}

// The results can be ignored because B47FirmwNameSegment clears its output first, so a missing
// segment ends up empty.
void SplitB47FirmwName(std::string_view name, TB47FirmwNameSegments& segments) {
  B47FirmwNameSegment(name, 'S', segments.S);
  B47FirmwNameSegment(name, 'A', segments.A);
  B47FirmwNameSegment(name, 'C', segments.C);
  B47FirmwNameSegment(name, 'I', segments.I);
  B47FirmwNameSegment(name, 'P', segments.P);
}

// ---- Versions and flash sectors ----

bool VersionWordFromStr(std::string_view s, uint16_t& value) {
  // The word is set even when the length is wrong, so callers never see an old value. The first
  // byte is the high one: the bytes 1 and 7 give 0x0107.
  value = 0;
  if (s.size() != 2) return false;
  value = static_cast<uint16_t>(static_cast<uint8_t>(s[0]) * 256 + static_cast<uint8_t>(s[1]));
  return true;
}

bool B47diConfStructVerValid(std::string_view s, uint16_t& version) {
  if (!VersionWordFromStr(s, version)) return false;
  // Version 1.1 is treated as 1.0, so callers see only 0x0100 or 0x0102 when the result is true.
  // On false, the version may still hold the refused word.
  if (version == 0x0101) version = 0x0100;
  return version == 0x0100 || version == 0x0102;
}

TB47diConfDataStructVerIdx B47diConfStructVerIdx(uint16_t version) {
  // Anything but 0x0102 falls to the 1.0 layout, so the version should have passed
  // B47diConfStructVerValid before.
  return version == 0x0102 ? B47diConfDataStructVer12 : B47diConfDataStructVer10;
}

bool B47FirmwParamStructVerValid(std::string_view s, uint16_t& version) {
  return VersionWordFromStr(s, version) && version >= 0x0103 && version <= 0x0107;
}

bool IsValidTavoCantuMajorVer(const TVersion2Byte& version) { return version.MainVer >= 2 && version.MainVer <= 6; }

TVersion2Byte SectorInfoTavoCantuVer(const TSectorInformation& info) { return TVersion2Byte{info.Version, info.Revision}; }

bool B47FlashESectsValid(const TVersion2Byte& cantuVer, uint8_t sectCnt, const TB47FlashESectBoolAr& valid) {
  if (!IsValidTavoCantuMajorVer(cantuVer) || sectCnt == 0) return false;
  const bool withSect6 = foundation::Version2ByteAtLeast(cantuVer, TavoCantuVer408);
  // Sector 2 is left out, so its state has no influence. Sector 6 counts from TavoCantuVer408 on,
  // and sectors at or beyond sectCnt are skipped: with sectCnt 4, the sectors 0, 1 and 3 must be
  // valid.
  for (int sect : {0, 1, 3, 4, 5, 6}) {
    if (sect == 6 && !withSect6) continue;
    if (sect < sectCnt && !valid[static_cast<size_t>(sect)]) return false;
  }
  return true;
}

void ClearB47diConfData(TB47diConfData& data) { data = TB47diConfData{}; }

// ---- Operation flags, messages and switches ----

bool MergeMaskedOperationFlags(bool useLowHalf, uint32_t actual, uint32_t desired, uint32_t mask, uint32_t& merged) {
  // Only masked bits in the chosen half are compared. For the low half with mask 0x00FF, actual
  // 0x1212 and desired 0x0034 differ and merge to 0x1234; if the compared bits agree, merged is
  // simply actual and the result is false.
  const uint32_t m = mask & (useLowHalf ? 0x0000FFFFu : 0xFFFF0000u);
  const bool differ = (actual & m) != (desired & m);
  merged = differ ? (actual & ~mask) | (desired & m) : actual;
  return differ;
}

// The message has one character per function area, whose code is the status value, in the order of
// the area numbers. A count above B47FANoMax is cut so that the status array is not overrun.
void AllDoorStatusesToMsg(uint8_t faCount, const TB47DoorStatuses& statuses, int32_t& msgType, std::u16string& msg) {
  msgType = 1;
  msg.clear();
  for (int fa = 1; fa <= std::min<int>(faCount, B47FANoMax); ++fa) msg += static_cast<char16_t>(statuses[fa - 1u]);
}

void AllCountStatusesToMsg(uint8_t faCount, const TB47CountDataStatuses& statuses, int32_t& msgType,
                           std::u16string& msg) {
  msgType = 2;
  msg.clear();
  for (int fa = 1; fa <= std::min<int>(faCount, B47FANoMax); ++fa) msg += static_cast<char16_t>(statuses[fa - 1u]);
}

void AllCountResultsToMsg(uint8_t faCount, const TB47FAStatuses& faStatuses, const TB47HCCountValueFAArr& values,
                          int32_t& msgType, std::u16string& msg) {
  msgType = 3;
  msg.clear();
  for (int fa = 1; fa <= std::min<int>(faCount, B47FANoMax); ++fa) {
    uint8_t kind;
    std::u16string one;
    // The kind reported for each area is dropped, since the joined message carries the fixed type
    // 3; only the texts are strung together in area order.
    foundation::CountResultEventStr(faStatuses[fa - 1u], values[fa - 1u], kind, one);
    msg += one;
  }
}

// Reads port, address, baud rate and protocol from one comma-separated parameter. Each part that
// is missing or refused falls back to its default on its own, so the outputs are filled even when
// the function returns false, which only says that the parameter was not given.
bool GetB47AutoConnectParams(std::u16string& portName, uint8_t& address, int32_t& baudRate, TB47ComProts& protocol) {
  portName.clear();
  address = 0;
  baudRate = 0;
  protocol = b47protUnknown;
  std::u16string value;
  const bool given = foundation::CmdLineNextParamValue(u"A", value);
  if (given) {
    std::u16string fields[4];
    size_t from = 0;
    // Fields that are not reached stay empty and so lead to the defaults. After a trailing comma,
    // from equals the text length, where substr still gives an empty text instead of throwing.
    for (int f = 0; f < 4 && from <= value.size(); ++f) {
      const size_t comma = value.find(u',', from);
      fields[f] = value.substr(from, comma == std::u16string::npos ? std::u16string::npos : comma - from);
      if (comma == std::u16string::npos) break;
      from = comma + 1;
    }
    portName = fields[0];
    foundation::ComPortNameFromNumber(portName);
    int32_t n = 0;
    // An address outside 1 to 239 leaves the 0 from above, which becomes address 1 below.
    if (foundation::TryStrToIntWhole(fields[1], n) && n >= 1 && n <= 239) address = static_cast<uint8_t>(n);
    // n may still hold the address from the line before, so it is reset on failure; otherwise that
    // number could pass for a baud rate.
    if (!foundation::TryStrToIntWhole(fields[2], n)) n = 0;
    int32_t realRate = 0;
    if (foundation::ComBaudRateByDivisor(static_cast<float>(n), realRate)) baudRate = realRate;
    const std::u16string prot = foundation::UpperCase(fields[3]);
    if (prot == u"S" || prot == u"I") protocol = b47protIBIS;
    else if (prot == u"J") protocol = b47protJ1708;
  }
  if (portName.empty()) portName = u"COM1";
  if (address == 0) address = 1;
  if (baudRate == 0) baudRate = 38400;
  if (protocol == b47protUnknown) protocol = b47protUTP;
  return given;
}

bool IsIbis8N1Switch() { return foundation::CmdLineSwitchOn(u"IBIS8N1"); }

// ---- Sensor temperatures ----

int8_t Lumo4SenTempLinear(uint8_t v) { return ClampTemp((v * 4.096 / 256 - 0.5) * 100); }

// Works back from the 8-bit reading to the NTC's resistance and from there to degrees Celsius. A
// reading of 61 gives about 1.43 V and 7535 ohms for the network, about 10343 ohms for the NTC
// alone, and so 24 degrees.
int8_t Lumo408SenTempNtc(uint8_t v) {
  const double u = 2 * (3.0 * v / 256);
  // A reading of 0 would divide by zero in the next line; it is reported as the lowest value,
  // -128.
  if (u <= 0) return ClampTemp(-32768);
  double r = (3.3 - u) / u * 5760;
  r = 1 / (1 / r - 0.0000625); // the 16 kOhm resistor in parallel
  r = r - 3900;                // the series resistor
  // The logarithm needs a positive resistance. A reading of 200, for example, puts u above the 3.3
  // V supply, makes r negative and ends at the upper limit 127.
  if (r <= 0) return ClampTemp(32767);
  // This is the beta equation of an NTC with 10000 ohms at 25 degrees and a beta of 3428; 0.003354
  // is 1/298.15, the reference temperature in kelvin. The final subtraction turns kelvin into
  // Celsius.
  return ClampTemp(1 / (std::log(r / 10000) / 3428 + 0.00335401643468053) - 273.15);
}

} // namespace pendlor::analyzer
