// The single firmware parameters of a B47 image where they lie in the flash, the parameter
// defaults, and the log dump of the parameter sector.

#include <algorithm>
#include <cstring>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::analyzer {

using foundation::TVersion2Byte;

namespace {

// Gives typed access to the parameters of a B47 image at fixed flash addresses. Values, records
// and items pass through ReadRecord and WriteParamRecord, which test presence first and, on a
// write, can renew the parameter CRC; for text fields the CRC is in part left to the caller.
// Counts, product line and the height-classification state are derived from items read this way.
// The default resets build on these reads and rely on the order in ResetB47FirmwParamsToDefaults.
// The log dump works on a masked copy of the image.
constexpr uint32_t ParamStructVerAddr = 0x4000;
constexpr uint32_t ParamModuleNameAddr = 0x4084;
constexpr uint32_t ParamModuleNameSize = 60;
constexpr uint32_t ParamInfoDataAddr = 0x5FCE;
// The 12 date bytes end at 0x5FEB, directly before the time at 0x5FEC, so a longer date field
// would run into the time.
constexpr uint32_t ParamDateAddr = 0x5FE0;
constexpr uint32_t ParamTimeAddr = 0x5FEC;
constexpr uint32_t OBCDataAddr = 0x5800;
constexpr uint32_t LoggerIntvAddr = 0x5820;
constexpr uint32_t HeightClassesAddr = 0x4280;
// The 60 bytes end at 0x3EFF, directly before the device-immanent data at 0x3F00; a larger size
// would overwrite the structure version there.
constexpr uint32_t CantuPJTNameAddr = 0x3EC4;
constexpr uint32_t CantuPJTNameSize = 60;
constexpr uint32_t ParamLogSta = 0x4000;
constexpr uint32_t ParamLogEnd = 0x5FFF;

// Zeros count as padding next to blanks, because the writes below fill the name fields with 0.
// Padding inside the text stays.
std::string TrimBlanksAndZeros(std::string_view s) {
  const auto isPad = [](char c) { return c == ' ' || c == '\0'; };
  while (!s.empty() && isPad(s.front())) s.remove_prefix(1);
  while (!s.empty() && isPad(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// With maxLen below size at least one 0 remains behind the text as its end, however long the input
// is.
std::string Padded(std::string_view text, size_t maxLen, size_t size) {
  std::string s(text.substr(0, std::min(maxLen, size)));
  s.resize(size, '\0');
  return s;
}

} // namespace

// ---- Presence, reads and writes ----

std::string TTavoB47Mem::PresentBytes(uint32_t addr, uint32_t size) const {
  // The order of the tests keeps the unsigned arithmetic from wrapping: size - 1 needs a size
  // above 0, and LastB47MemAddr - addr needs an address not beyond the last. At the last address a
  // size of 1 passes and a size of 2 gives an empty string.
  if (size == 0 || addr > LastB47MemAddr || LastB47MemAddr - addr < size - 1) return {};
  return ReadB47MemAreaPart(addr, addr + size - 1);
}

// The value is zeroed before the read, and the getters depend on this: they ignore the result and
// return zeros for bytes that are absent. The bytes are copied as they lie in the image, so T must
// be trivially copyable and its layout must match the flash.
template <typename T>
bool TTavoB47Mem::ReadRecord(uint32_t addr, T& value) const {
  std::memset(static_cast<void*>(&value), 0, sizeof(T));
  const std::string bytes = PresentBytes(addr, sizeof(T));
  if (bytes.size() != sizeof(T)) return false;
  std::memcpy(static_cast<void*>(&value), bytes.data(), sizeof(T));
  return true;
}

// Nothing is written unless the whole record is available. The CRC comes after the data, since it
// has to be computed over the new bytes.
template <typename T>
bool TTavoB47Mem::WriteParamRecord(uint32_t addr, const T& value, bool updateCrc) {
  if (!B47MemAreaPartAvailable(addr, addr + sizeof(T) - 1)) return false;
  WriteRawData(addr, sizeof(T), &value);
  if (updateCrc) CalcAndUpdB47FirmwParamCRC32();
  return true;
}

// Leaves the parameter CRC alone, because the field may lie outside the parameter sector, as the
// PJT name at 0x3EC4 does. The padded temporary lives until the WriteRawData call has returned.
bool TTavoB47Mem::WriteTextField(uint32_t addr, uint32_t size, std::string_view text, size_t maxLen) {
  if (!B47MemAreaPartAvailable(addr, addr + size - 1)) return false;
  WriteRawData(addr, size, Padded(text, maxLen, size).data());
  return true;
}

// ---- Single fields ----

#define ZENT_B47_GET(Type, Name, Addr)   \
  Type TTavoB47Mem::Get##Name() const {  \
    Type v;                              \
    ReadRecord(Addr, v);                 \
    return v;                            \
  }
// Get cannot tell a stored 0 from absent bytes; Read gives the same value but reports the
// difference.
#define ZENT_B47_READ(Type, Name, Addr) \
  bool TTavoB47Mem::Read##Name(Type& v) const { return ReadRecord(Addr, v); }
#define ZENT_B47_WRITE(Type, Name, Addr) \
  bool TTavoB47Mem::Write##Name(Type v) { return WriteParamRecord(Addr, v); }

// Absent bytes yield MemInitByte here instead of the 0 of the macro getters, and the half-duplex
// byte below follows the same rule.
uint8_t TTavoB47Mem::GetB47ComProtId() const {
  uint8_t v;
  return ReadRecord(B47FlashAddrComProtId, v) ? v : MemInitByte();
}
TB47ComProts TTavoB47Mem::GetB47ComProt() const { return B47ComProtFromId(GetB47ComProtId()); }
// On false the protocol is b47protUnknown, but a stored id may map to that as well, so only the
// result shows whether the byte was there. The protocol-dependent resets rely on it.
bool TTavoB47Mem::ReadB47ComProt(TB47ComProts& prot) const {
  uint8_t id;
  prot = b47protUnknown;
  if (!ReadRecord(B47FlashAddrComProtId, id)) return false;
  prot = B47ComProtFromId(id);
  return true;
}

ZENT_B47_GET(uint32_t, B47ASC0BaudRate, B47FlashAddrASC0BaudRate)
ZENT_B47_READ(uint32_t, B47ASC0BaudRate, B47FlashAddrASC0BaudRate)
ZENT_B47_WRITE(uint32_t, B47ASC0BaudRate, B47FlashAddrASC0BaudRate)

uint8_t TTavoB47Mem::GetB47ASC0HalfDuplexByte() const {
  uint8_t v;
  return ReadRecord(B47FlashAddrHalfDuplex, v) ? v : MemInitByte();
}
// Only the value 1 means half duplex; any other byte counts as off.
bool TTavoB47Mem::GetB47ASC0HalfDuplexFlag() const { return GetB47ASC0HalfDuplexByte() == 1; }
bool TTavoB47Mem::ReadB47ASC0HalfDuplexFlag(bool& flag) const {
  uint8_t v;
  const bool ok = ReadRecord(B47FlashAddrHalfDuplex, v);
  flag = ok && v == 1;
  return ok;
}
bool TTavoB47Mem::WriteB47ASC0HalfDuplexFlag(bool flag) {
  return WriteParamRecord(B47FlashAddrHalfDuplex, static_cast<uint8_t>(flag ? 1 : 0));
}

ZENT_B47_GET(uint16_t, B47ASC0SendDelay, B47FlashAddrSendDelay)
ZENT_B47_READ(uint16_t, B47ASC0SendDelay, B47FlashAddrSendDelay)
ZENT_B47_WRITE(uint16_t, B47ASC0SendDelay, B47FlashAddrSendDelay)
ZENT_B47_GET(uint32_t, B47SSCBaudRate, B47FlashAddrSSCBaudRate)
ZENT_B47_GET(uint8_t, B47FACnt, B47FlashAddrFunctionAreas)
ZENT_B47_READ(uint8_t, B47FACnt, B47FlashAddrFunctionAreas)
ZENT_B47_WRITE(uint8_t, B47FACnt, B47FlashAddrFunctionAreas)
ZENT_B47_GET(uint8_t, B47SenCnt, B47FlashAddrSensors)
ZENT_B47_READ(uint8_t, B47SenCnt, B47FlashAddrSensors)
ZENT_B47_WRITE(uint8_t, B47SenCnt, B47FlashAddrSensors)
ZENT_B47_GET(uint16_t, B47ElemCnt, B47FlashAddrElements)
ZENT_B47_WRITE(uint16_t, B47ElemCnt, B47FlashAddrElements)
ZENT_B47_GET(uint8_t, B47SenTypeCnt, B47FlashAddrSensorTypes)
ZENT_B47_READ(uint8_t, B47SenTypeCnt, B47FlashAddrSensorTypes)
ZENT_B47_GET(uint16_t, B47CANBaudRate, B47FlashAddrCANBaudRate)
ZENT_B47_READ(uint16_t, B47CANBaudRate, B47FlashAddrCANBaudRate)
ZENT_B47_GET(uint16_t, B47TavoAddress, B47FlashAddrTavoAddress)
ZENT_B47_READ(uint16_t, B47TavoAddress, B47FlashAddrTavoAddress)

// These two writes report a failure of the write itself as false too.
bool TTavoB47Mem::WriteB47CANBaudRate(uint16_t v) {
  try {
    return WriteParamRecord(B47FlashAddrCANBaudRate, v);
  } catch (const std::exception&) {
    return false;
  }
}
bool TTavoB47Mem::WriteB47TavoAddress(uint16_t v) {
  try {
    return WriteParamRecord(B47FlashAddrTavoAddress, v);
  } catch (const std::exception&) {
    return false;
  }
}

ZENT_B47_GET(TOBC_Data_ROM_Type, B47OBCData, OBCDataAddr)
ZENT_B47_GET(TLogger_Config_ROM_Type, B47LoggerIntv, LoggerIntvAddr)
ZENT_B47_GET(TConfigurationMirtelROM, B47MIRTELParams, B47MirtelFlashAddr)
ZENT_B47_GET(THeightClassesROM, B47HeightClassParams, HeightClassesAddr)
ZENT_B47_READ(THeightClassesROM, B47HeightClassParams, HeightClassesAddr)
bool TTavoB47Mem::WriteB47OBCData(const TOBC_Data_ROM_Type& v) { return WriteParamRecord(OBCDataAddr, v); }
bool TTavoB47Mem::WriteB47LoggerIntv(const TLogger_Config_ROM_Type& v) { return WriteParamRecord(LoggerIntvAddr, v); }
bool TTavoB47Mem::WriteB47MIRTELParams(const TConfigurationMirtelROM& v) {
  return WriteParamRecord(B47MirtelFlashAddr, v);
}
bool TTavoB47Mem::WriteB47HeightClassParams(const THeightClassesROM& v) {
  return WriteParamRecord(HeightClassesAddr, v);
}

// ---- Structure version ----

TVersion2Byte TTavoB47Mem::GetB47FirmwParamStructVer() const {
  TVersion2Byte v;
  ReadRecord(ParamStructVerAddr, v);
  return v;
}

bool TTavoB47Mem::ReadB47FirmwParamStructVer(TVersion2Byte& ver) const { return ReadRecord(ParamStructVerAddr, ver); }

TVersion2Byte TTavoB47Mem::ReadB47FirmwParamStructVer() const { return GetB47FirmwParamStructVer(); }

// The version is checked into a local first, so verNo stays 0 when the two bytes are present but
// not a valid version. The Update methods use this as their gate.
bool TTavoB47Mem::ReadB47FirmwParamStructVerNo(uint16_t& verNo) const {
  verNo = 0;
  const std::string bytes = PresentBytes(ParamStructVerAddr, 2);
  uint16_t v = 0;
  if (bytes.size() != 2 || !B47FirmwParamStructVerValid(bytes, v)) return false;
  verNo = v;
  return true;
}

// ---- Items ----

#define ZENT_B47_ITEM_READ(Type, Name, RangeFn)                               \
  Type TTavoB47Mem::Get##Name(int idx) const {                                \
    Type item;                                                                \
    Read##Name(idx, item);                                                    \
    return item;                                                              \
  }                                                                           \
  bool TTavoB47Mem::Read##Name(int idx, Type& item) const {                   \
    std::memset(static_cast<void*>(&item), 0, sizeof(Type));                  \
    uint32_t sta, end, size;                                                  \
    return RangeFn(idx, sta, end, size) && ReadRecord(sta, item);             \
  }
// The range function turns the index into a flash address; if it refuses the index, && stops
// before anything is written.
#define ZENT_B47_ITEM_WRITE(Type, Name, RangeFn)                              \
  bool TTavoB47Mem::Write##Name(int idx, const Type& item) {                  \
    uint32_t sta, end, size;                                                  \
    return RangeFn(idx, sta, end, size) && WriteParamRecord(sta, item);       \
  }

// In the read macro the item is cleared before the range function is asked. Otherwise an index
// without a range would leave it uninitialized, as ReadRecord is then not reached, and Get would
// return that.
ZENT_B47_ITEM_READ(TFunctionAreaROM_, B47FunctionAreaROMItem, B47FunctionAreaROMItemRange)
ZENT_B47_ITEM_WRITE(TFunctionAreaROM_, B47FunctionAreaROMItem, B47FunctionAreaROMItemRange)
ZENT_B47_ITEM_READ(TSensorConfigROM_, B47SensorConfigROMItem, B47SensorConfigROMItemRange)
ZENT_B47_ITEM_WRITE(TSensorConfigROM_, B47SensorConfigROMItem, B47SensorConfigROMItemRange)
ZENT_B47_ITEM_READ(TCycleTableROM_, B47CycleTableROMItem, B47CycleTableROMItemRange)
ZENT_B47_ITEM_READ(TSensorTypeROM_, B47SensorTypeROMItem, B47SensorTypeROMItemRange)
ZENT_B47_ITEM_READ(TExtFunctAreaROM_, B47ExtFunctAreaROMItem, B47ExtFunctAreaROMItemRange)
ZENT_B47_ITEM_WRITE(TExtFunctAreaROM_, B47ExtFunctAreaROMItem, B47ExtFunctAreaROMItemRange)

bool TTavoB47Mem::B47FunctionAreaROMItemOccupied(int idx) const {
  // An item that cannot be read counts as not occupied, which also ends the counting loops below
  // at the edge of the available memory.
  TFunctionAreaROM_ item;
  return ReadB47FunctionAreaROMItem(idx, item) && FunctionAreaROMItemOccupied(item);
}
bool TTavoB47Mem::B47SensorConfigROMItemOccupied(int idx) const {
  TSensorConfigROM_ item;
  return ReadB47SensorConfigROMItem(idx, item) && SensorConfigROMItemOccupied(item);
}
bool TTavoB47Mem::B47CycleTableROMItemOccupied(int idx) const {
  TCycleTableROM_ item;
  return ReadB47CycleTableROMItem(idx, item) && CycleTableROMItemOccupied(item);
}

#undef ZENT_B47_GET
#undef ZENT_B47_READ
#undef ZENT_B47_WRITE
#undef ZENT_B47_ITEM_READ
#undef ZENT_B47_ITEM_WRITE

// ---- Derived values ----

uint8_t TTavoB47Mem::GetMaxB47FACnt() const {
  // Counts the unbroken run from item 0, not the number of occupied items: with items 0, 1 and 3
  // occupied the result is 2. The sensor and element counts work alike.
  uint8_t n = 0;
  while (n < B47FANoMax && B47FunctionAreaROMItemOccupied(n)) ++n;
  return n;
}

uint8_t TTavoB47Mem::GetMaxB47SenCnt() const {
  uint8_t n = 0;
  while (n < B47SenNoMax && B47SensorConfigROMItemOccupied(n)) ++n;
  return n;
}

uint16_t TTavoB47Mem::GetMaxB47ElemCnt() const {
  uint16_t n = 0;
  while (n < B47CycleTabElemNoMax && B47CycleTableROMItemOccupied(n)) ++n;
  return n;
}

// Follows each cycle-table element to its sensor and on to the function areas that sensor is
// assigned to. An element of a sensor assigned to FA 1 and FA 2 counts for both, so the sum over
// the FAs can exceed the number of elements.
TB47FAElemCnts TTavoB47Mem::GetFAElemCnts() const {
  TB47FAElemCnts counts{};
  std::array<TSensorConfigROM_, 16> sensors{};
  // The sensors are read once up front, as each of them may be looked up for many elements.
  for (int s = 0; s < B47SenNoMax; ++s) sensors[static_cast<size_t>(s)] = GetB47SensorConfigROMItem(s);
  for (int k = 0; k < B47CycleTabElemNoMax; ++k) {
    // Sensor numbers start at 1, so sensor 3 is sensors[2]. Elements that are absent read as
    // sensor 0 and are skipped here.
    const uint8_t s = GetB47CycleTableROMItem(k).Sensor;
    if (s < 1 || s > 16) continue;
    for (const TSensorAreaAssignROM& a : sensors[s - 1u].Area)
      if (a.FA_No >= 1 && a.FA_No <= 16) ++counts[a.FA_No - 1u];
  }
  return counts;
}

// Sums sensors and elements over the first faCnt function areas. With 2 and 1 sensors and 8 and 4
// elements, faCnt 2 gives 3 and 12. If the leading run of occupied FAs is shorter than faCnt, both
// outputs stay 0.
bool TTavoB47Mem::GetFACntParams(uint8_t faCnt, uint8_t& senCnt, uint16_t& elemCnt) const {
  senCnt = 0;
  elemCnt = 0;
  if (GetMaxB47FACnt() < faCnt) return false;
  const TB47FAElemCnts elemCnts = GetFAElemCnts();
  for (int i = 0; i < faCnt; ++i) {
    senCnt = static_cast<uint8_t>(senCnt + GetB47FunctionAreaROMItem(i).No_Of_Sensors);
    elemCnt = static_cast<uint16_t>(elemCnt + elemCnts[static_cast<size_t>(i)]);
  }
  return true;
}

namespace {

// The sensor-type name that a sensor item's type number selects, both items present.
bool B47SenTypeNameOfImage(const TTavoB47Mem& mem, int senIdx, std::string& name) {
  name.clear();
  TSensorConfigROM_ sensor;
  // Type numbers start at 1 while items start at 0, so type 1 selects item 0. The check keeps an
  // unset type number 0 from becoming index -1.
  if (!mem.ReadB47SensorConfigROMItem(senIdx, sensor) || sensor.Type_No < 1 || sensor.Type_No > 6) return false;
  TSensorTypeROM_ type;
  if (!mem.ReadB47SensorTypeROMItem(sensor.Type_No - 1, type)) return false;
  name = B47FieldText(type.SensorType);
  return true;
}

} // namespace

// Sensor 0 sets the product line and the others have to agree with it. After a mismatch
// productLine still holds the line of sensor 0, so it counts only together with a true result.
bool TTavoB47Mem::Tavo4ProductLineAssignValid(TTavo4ProductLines& productLine) const {
  productLine = tavo4plUnknown;
  uint8_t senCnt = 0, typeCnt = 0;
  if (!ReadB47SenCnt(senCnt) || !ReadB47SenTypeCnt(typeCnt) || senCnt == 0 || typeCnt == 0) return false;
  std::string name;
  if (!B47SenTypeNameOfImage(*this, 0, name)) return false;
  productLine = Tavo4ProductLineFromPattern(name);
  for (int s = 1; s < senCnt; ++s)
    if (!B47SenTypeNameOfImage(*this, s, name) || Tavo4ProductLineFromPattern(name) != productLine) return false;
  return true;
}

// True means that the function areas agree, not that height classification is used; that is in the
// output. As with the product line, the output keeps FA 0's state when a later FA differs.
bool TTavoB47Mem::HeightClassificationFlagsValid(bool& heightClassificationUsed) const {
  heightClassificationUsed = false;
  uint8_t faCnt = 0;
  TFunctionAreaROM_ item;
  if (!ReadB47FACnt(faCnt) || faCnt == 0 || !ReadB47FunctionAreaROMItem(0, item)) return false;
  heightClassificationUsed = GetB47HeightClassificationUsed(item);
  for (int i = 1; i < faCnt; ++i)
    if (!ReadB47FunctionAreaROMItem(i, item) || GetB47HeightClassificationUsed(item) != heightClassificationUsed)
      return false;
  return true;
}

// ---- Names and dates ----

std::string TTavoB47Mem::ReadTavoCantuModulePJTName() const {
  TVersion2Byte ver;
  // The name is read only from Cantu version TavoCantuVer591 on; for older ones the result is
  // empty whatever bytes lie at the address.
  if (!ReadTavoCantuVer(0, ver) || !foundation::Version2ByteAtLeast(ver, TavoCantuVer591)) return {};
  return TrimBlanksAndZeros(PresentBytes(CantuPJTNameAddr, CantuPJTNameSize));
}

bool TTavoB47Mem::TAVOCantuModulePJTNameStorable() const {
  const std::string bytes = PresentBytes(CantuPJTNameAddr, CantuPJTNameSize);
  // Erased flash reads as 0xFF, so a field of nothing but 0xFF is taken as one the image does not
  // use. A field of zeros does qualify and can receive a name.
  return bytes.size() == CantuPJTNameSize && bytes.find_first_not_of('\xFF') != std::string::npos;
}

// Sector 0's CRC stays: the caller completes the sector.
bool TTavoB47Mem::WriteTAVOCantuModulePJTName(std::string_view name) {
  return WriteTextField(CantuPJTNameAddr, CantuPJTNameSize, name, CantuPJTNameSize - 1);
}

bool TTavoB47Mem::UpdateTAVOCantuModulePJTName(std::string_view name) {
  return TAVOCantuModulePJTNameStorable() && WriteTAVOCantuModulePJTName(name);
}

std::string TTavoB47Mem::ReadB47FirmwParamModuleName() const {
  uint16_t ver = 0;
  // Structure versions up to 0x0106 give no module name, 0x0107 is the first that does. The Update
  // methods for signature and module name apply the same limit.
  if (!ReadB47FirmwParamStructVerNo(ver) || ver <= 0x0106) return {};
  return TrimBlanksAndZeros(PresentBytes(ParamModuleNameAddr, ParamModuleNameSize));
}

bool TTavoB47Mem::WriteB47FirmwParamSignature(std::string_view signature) {
  if (!WriteTextField(B47FlashAddrConfigurationSource, 16, signature, 15)) return false;
  CalcAndUpdB47FirmwParamCRC32();
  return true;
}

bool TTavoB47Mem::WriteB47FirmwParamDateTime(std::string_view dateStr, std::string_view timeStr) {
  // The whole block 0x5FCE..0x5FFB is required, not just the two fields, so the date is not
  // written where the time could not follow. One CRC update after both writes covers them
  // together.
  if (!B47MemAreaPartAvailable(ParamInfoDataAddr, ParamInfoDataAddr + 45)) return false;
  WriteRawData(ParamDateAddr, 12, Padded(dateStr, 11, 12).data());
  WriteRawData(ParamTimeAddr, 10, Padded(timeStr, 8, 10).data());
  CalcAndUpdB47FirmwParamCRC32();
  return true;
}

// The caller updates the parameter CRC once the sector is complete.
bool TTavoB47Mem::WriteB47FirmwParamModuleName(std::string_view name) {
  return WriteTextField(ParamModuleNameAddr, ParamModuleNameSize, name, ParamModuleNameSize - 1);
}

// The version test stands before the write in the && chain, so an older or invalid parameter
// structure is left unchanged. The signature write renews the CRC itself, unlike the module name
// below.
bool TTavoB47Mem::UpdateB47FirmwParamSignature(std::string_view signature) {
  uint16_t ver = 0;
  return ReadB47FirmwParamStructVerNo(ver) && ver > 0x0106 && WriteB47FirmwParamSignature(signature);
}

bool TTavoB47Mem::UpdateB47FirmwParamModuleName(std::string_view name) {
  uint16_t ver = 0;
  return ReadB47FirmwParamStructVerNo(ver) && ver > 0x0106 && WriteB47FirmwParamModuleName(name);
}

bool TTavoB47Mem::UpdateB47FirmwParamDateTime() {
  TB47FlashESectInfoData info;
  if (!ReadB47FirmwParamInfoData(info)) return false;
  std::u16string timeStr, dateStr;
  // Time is the first output here, while WriteB47FirmwParamDateTime takes the date first; mixing
  // them up would compile, as the types are the same.
  foundation::NowBuildDateTimeStrs(timeStr, dateStr);
  WriteB47FirmwParamDateTime(foundation::TextToAnsi(dateStr), foundation::TextToAnsi(timeStr));
  return true;
}

// ---- The log dump ----

// A copy of the parameter sector whose Mirtel secrets read 0, so that no pin, user name or
// password reaches the log; the image itself keeps them.
void TTavoB47Mem::MaskedParamsImage(TZentMem& dest) const {
  // The copy has to come before the masking, since it brings the original bytes along. Range
  // offsets count from B47MirtelFlashAddr, not from the start of the sector.
  dest.Assign(*this);
  for (const TB47SecretRange& r : B47MirtelSecretRanges) dest.FillRawData(B47MirtelFlashAddr + r.Offset, r.Size, 0);
}

void TTavoB47Mem::WriteB47FirmwParamsToZentLog(const TZentLogProc& log) const {
  TZentMem masked;
  MaskedParamsImage(masked);
  int32_t errorNo = 0;
  // The dump must run on the masked copy; called on this object it would print the ranges cleared
  // above. The end address is passed ahead of the start.
  masked.WriteMemSegmToZentLog(log, 32, ParamLogEnd, ParamLogSta, false, errorNo);
}

// ---- Defaults ----

bool TTavoB47Mem::ResetASC0BaudRateToDefault() {
  TB47ComProts prot;
  if (!ReadB47ComProt(prot)) return false;
  // A protocol without a case below, including an unknown one, stores 0 as its rate. Only an
  // unreadable protocol byte makes the reset fail without a write.
  uint32_t rate = 0;
  switch (prot) {
  case b47protUTP:
  case b47protCL:
    rate = 38400;
    break;
  case b47protIBIS:
    rate = 1200;
    break;
  case b47protJ1708:
    rate = 9600;
    break;
  default:
    break;
  }
  return WriteB47ASC0BaudRate(rate);
}

bool TTavoB47Mem::ResetASC0HalfDuplexToDefault() {
  TB47ComProts prot;
  return ReadB47ComProt(prot) && WriteB47ASC0HalfDuplexFlag(prot == b47protJ1708);
}

bool TTavoB47Mem::ResetASC0SendDelayToDefault() {
  TB47ComProts prot;
  return ReadB47ComProt(prot) && WriteB47ASC0SendDelay(prot == b47protJ1708 ? 1 : 0);
}

// The rate depends on the analyzer class: C classes get 500, others 0. If the class cannot be
// determined, nothing is written, so a missing device-immanent section blocks this reset too.
bool TTavoB47Mem::ResetCANBaudRateToDefault() {
  bool cFlag = false;
  if (!ReadB47CFlag(cFlag)) return false;
  return WriteB47CANBaudRate(cFlag ? 500 : 0);
}

bool TTavoB47Mem::ResetTavoAddressToDefault() { return WriteB47TavoAddress(1); }

bool TTavoB47Mem::ResetHeightClassParamsToDefault() {
  bool used = false;
  if (!HeightClassificationFlagsValid(used)) return false;
  // Height classes in use are kept and count as success; zeros are written only when no function
  // area uses them.
  if (used) return true;
  return WriteB47HeightClassParams(THeightClassesROM{});
}

// Reads each item, changes single fields and writes it back, so fields not named here, such as the
// number of sensors, survive. ResetExtFunctAreaParamsToDefault needs that number afterwards.
bool TTavoB47Mem::ResetFunctionAreaParamsToDefault() {
  TB47ComProts prot;
  uint8_t n = 0;
  if (!ReadB47ComProt(prot) || !ReadB47FACnt(n)) return false;
  for (int i = 0; i < n; ++i) {
    TFunctionAreaROM_ item;
    if (!ReadB47FunctionAreaROMItem(i, item)) return false;
    // Addresses run 1, 2, 3 and so on, except that J1708 with exactly two function areas gives 1
    // and 3.
    item.Address = static_cast<uint16_t>(prot == b47protJ1708 && n == 2 && i == 1 ? 3 : i + 1);
    item.Door.Info.DoorType = 0;
    SetB47DoorSignLogic(item, b47dslNegative);
    SetB47DoorCloseDelay(item, 0);
    SetB47FlagsBit(item, 0, false);
    SetB47FlagsBit(item, 4, false);
    SetB47HeightClassificationUsed(item, false);
    SetB47AreaFunctionBit5(item, false);
    if (!WriteB47FunctionAreaROMItem(i, item)) return false;
  }
  return true;
}

// Door extensions are built from zeroed items rather than from the stored ones, so fields not set
// here end up 0.
bool TTavoB47Mem::ResetExtFunctAreaParamsToDefault() {
  TTavo4ProductLines line;
  TB47ComProts prot;
  uint8_t n = 0;
  if (!Tavo4ProductLineAssignValid(line) || !ReadB47ComProt(prot) || !ReadB47FACnt(n)) return false;
  // Every item is built before the first is written, so a door width that cannot be stored
  // leaves the FA extensions as they were.
  std::array<TExtFunctAreaROM_, 16> items{};
  for (int i = 0; i < n; ++i) {
    TFunctionAreaROM_ fa;
    if (!ReadB47FunctionAreaROMItem(i, fa) || i >= B47FANoMax) return false;
    TExtFunctAreaROM_& ext = items[static_cast<size_t>(i)];
    ext.DoorHeight = 2000;
    // Two sensors give a width of 1200. The product is formed in 32 bits so that the check can see
    // an overflow of the 16-bit field: 109 sensors give 65400 and fit, 110 give 66000 and do not.
    const uint32_t width = 600u * fa.No_Of_Sensors;
    if (width > 0xFFFF) return false;
    ext.DoorWidth = static_cast<uint16_t>(width);
    // Address 3 at index 1 is what the function-area reset assigns for J1708 with two areas, so
    // this bit depends on that reset having run before.
    if (prot == b47protJ1708 && line != tavo4pl3D && i == 1 && fa.Address == 3) SetB47FlagsBit(ext, 1, true);
  }
  for (int i = 0; i < n; ++i)
    if (!WriteB47ExtFunctAreaROMItem(i, items[static_cast<size_t>(i)])) return false;
  return true;
}

// The order matters. Height classes must be handled before the function areas, whose reset clears
// the flags that show whether the classes are in use; reversed, used classes would be zeroed. The
// extensions come last because they read the new FA addresses. The chain stops at the first
// failure, and resets already done stay in the image.
bool TTavoB47Mem::ResetB47FirmwParamsToDefaults() {
  return ResetASC0BaudRateToDefault() && ResetASC0HalfDuplexToDefault() && ResetASC0SendDelayToDefault() &&
         ResetCANBaudRateToDefault() && ResetTavoAddressToDefault() && ResetHeightClassParamsToDefault() &&
         ResetFunctionAreaParamsToDefault() && ResetExtFunctAreaParamsToDefault();
}

// The source is only read; the resets work on the copy in this object. A null source returns
// before Assign, leaving this image unchanged, whereas a failed reset leaves the copied image in
// place.
bool TTavoB47Mem::AssignSourceAndResetB47FirmwParamsToDefaults(const TTavoB47Mem* source) {
  if (source == nullptr) return false;
  Assign(*source);
  return ResetB47FirmwParamsToDefaults();
}

} // namespace pendlor::analyzer
