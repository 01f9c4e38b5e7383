/*
 * Derives the working data of a B47 analyzer from its configuration record and answers questions
 * about it. InitB47Config empties the record, the record is then filled through its setter or
 * reference, and EvaluateB47Config works through it in a fixed order: plain values, per-FA counts,
 * the limits that follow from them, sensor tables, and last the cycle tables. The accessors and
 * look-ups further down read those derived fields, so they answer for the configuration that was
 * evaluated last. Sensors and FAs are numbered from 1 and held in 16-entry tables at index number
 * - 1.
 */
#include "pendlor/analyzer/UnitTavoB47Cl.h"

#include <algorithm>
#include <cstring>

#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"

namespace pendlor::analyzer {

namespace {

// Numbers from the record index the 16-entry tables only when they are 1..16.
bool InSixteen(int no) { return no >= 1 && no <= 16; }
// The number must have passed a range check first: 0 would wrap to the largest size_t and index
// far outside the table.
size_t Ix(int no) { return static_cast<size_t>(no - 1); }

// Throws instead of cutting the value, so that 256 cannot turn into the valid-looking 0.
uint8_t ToByte(uint32_t value) {
  if (value > 255) throw ERangeError();
  return static_cast<uint8_t>(value);
}

// Control bytes, 0 bytes included, count as blanks at both ends. The cast to uint8_t matters
// because a byte such as 0xE4 can be negative as a plain char and would then be trimmed as well.
std::string Trimmed(std::string_view bytes) {
  size_t from = 0, to = bytes.size();
  while (from < to && static_cast<uint8_t>(bytes[from]) <= ' ') ++from;
  while (to > from && static_cast<uint8_t>(bytes[to - 1]) <= ' ') --to;
  return std::string(bytes.substr(from, to - from));
}

// The first value goes out whatever the result, even for a count of 0, which gives true. The count
// is capped at the table size. With {50, 50, 80} a count of 2 gives true and a count of 3 gives
// false, and first is 50 both times.
template <typename T, size_t N>
bool AllLikeFirst(const std::array<T, N>& values, int count, T& first) {
  first = values[0];
  for (int n = 2; n <= std::min<int>(count, static_cast<int>(N)); ++n)
    if (!(values[Ix(n)] == first)) return false;
  return true;
}

} // namespace

TTavoB47::TTavoB47(const TTavoDeviceHeader& header) : TTavoAna(header) {
  ClearB47SimpCycleTab(fB47CycleTab);
  for (auto& tab : fB47FACycleTabs) ClearB47SimpCycleTab(tab);
  InitB47Config();
}

std::u16string TTavoB47::TavoCantuVerStr() const { return foundation::Version2ByteToStr(fTavoCantuVer); }

// ---- Array accessors ----

TTavoFAB47* TTavoB47::GetTavoFAB47(int faNo) const {
  // An object of another class in the list also reads as null, because of the dynamic_cast.
  return FANoValid(faNo) ? dynamic_cast<TTavoFAB47*>(fFAList.Get(faNo)) : nullptr;
}

void TTavoB47::SetTavoFAB47(int faNo, TTavoFAB47* fa) {
  if (FANoValid(faNo)) fFAList.Set(faNo, fa);
}

TTavoSenB47* TTavoB47::GetTavoSenB47(int senNo) const {
  return SenNoValid(senNo) ? dynamic_cast<TTavoSenB47*>(fSenList.Get(senNo)) : nullptr;
}

uint8_t TTavoB47::GetB47SenTypeInfo(int senNo) const {
  // Reading is bounded by SenCntMax, which EvaluateB47Config derives, while the setter asks
  // SenNoValid. InSixteen guards the table itself in both, since neither of those limits is tied
  // to its 16 entries here. The other per-sensor and per-FA accessors follow the same pattern.
  return InSixteen(senNo) && senNo <= fSenCntMax ? fB47SenTypeInfos[Ix(senNo)] : 0;
}

void TTavoB47::SetB47SenTypeInfo(int senNo, uint8_t info) {
  if (InSixteen(senNo) && SenNoValid(senNo)) fB47SenTypeInfos[Ix(senNo)] = info;
}

std::u16string TTavoB47::GetB47SenCycleTabName(int senNo) const {
  return InSixteen(senNo) && senNo <= fSenCntMax ? fB47SenCycleTabNames[Ix(senNo)] : std::u16string();
}

void TTavoB47::SetB47SenCycleTabName(int senNo, const std::u16string& name) {
  // Names are cut to 255 UTF-16 units, the same limit that EvaluateB47Config applies.
  if (InSixteen(senNo) && SenNoValid(senNo)) fB47SenCycleTabNames[Ix(senNo)] = name.substr(0, 255);
}

uint32_t TTavoB47::GetB47SenAddr(int senNo) const {
  return InSixteen(senNo) && senNo <= fSenCntMax ? fB47SenAddrs[Ix(senNo)] : 0;
}

uint8_t TTavoB47::GetB47FAAddr(int faNo) const {
  return InSixteen(faNo) && faNo <= fFACntMax ? fB47FAAddrs[Ix(faNo)] : 0;
}

void TTavoB47::SetB47FAAddr(int faNo, uint8_t addr) {
  if (InSixteen(faNo) && FANoValid(faNo)) fB47FAAddrs[Ix(faNo)] = addr;
}

TB47SenUsages TTavoB47::GetB47FASenUsage(int faNo) const {
  return InSixteen(faNo) && faNo <= fFACntMax ? fB47FASenUsages[Ix(faNo)] : TB47SenUsages{};
}

uint8_t TTavoB47::GetB47FASenCnt(int faNo) const {
  return InSixteen(faNo) && faNo <= fFACntMax ? fB47FASenCnts[Ix(faNo)] : 0;
}

void TTavoB47::SetB47FASenCnt(int faNo, uint8_t count) {
  if (InSixteen(faNo) && FANoValid(faNo)) fB47FASenCnts[Ix(faNo)] = count;
}

TB47SimpCycleTab TTavoB47::GetB47FACycleTab(int faNo) const {
  if (InSixteen(faNo) && faNo <= fFACntMax) return fB47FACycleTabs[Ix(faNo)];
  // The table is returned by value, so a bad number can be answered with a local one.
  TB47SimpCycleTab none;
  ClearB47SimpCycleTab(none, 0);
  return none;
}

void TTavoB47::SetB47FAApplCode(int faNo, char code) {
  if (InSixteen(faNo) && FANoValid(faNo)) fB47FAApplCodes[Ix(faNo)] = code;
}

// ---- Configuration ----

void TTavoB47::InitB47Config() {
  // Just the record and its two state fields are reset. The derived fields keep their old values
  // until EvaluateB47Config runs, so B47ConfigValid has to be asked before they are used.
  fB47ConfigAvailability = b47csNotAvail;
  // Clearing by bytes requires the record to stay a plain data structure: a member such as
  // std::string would be destroyed by it.
  std::memset(&fB47Config, 0, sizeof fB47Config);
  fB47FirmwParamsValid = false;
}

// The steps build on each other, so their order matters: a later block reads fields that an
// earlier one has set. ToByte can throw partway through, and b47csComplete is set only after the
// last table is built.
void TTavoB47::EvaluateB47Config(const TTavoCycleTabListPrototype& tavoCycleTabList, foundation::TStringList* warnings) {
  const TConfigurationDataKernel_1_2& d = fB47Config.DevImmaConfData;
  const TConfigurationDataROM_1_7& v = fB47Config.Versioned;
  const TAnaB47UnversionedConfiguration& u = fB47Config.Unversioned;

  // Product and hardware
  fB47ProductName = FullB47ProductName(Trimmed(B47FieldText(d.Product_ID)));
  fB47CPUFreq = d.f_CPU;
  fB47OsciFreq = d.f_OSC;
  fB47FlashEManId = d.Eprom.ManufacturerID;
  fB47FlashEDevId = d.Eprom.DeviceID;
  fB47FlashEName = B47FieldText(d.Eprom.EPROM_Name);
  fB47RTCName = B47FieldText(d.RTC_Name);
  fB47SenInterfName = B47FieldText(d.Sensor_Interface);
  fB47SysInterfName = B47FieldText(d.System_Interface);
  fB47SRAMSize = d.SRAM_Size;
  fB47NVRAMSize = d.NVRAM_Size;

  // Communication
  fB47ConfBaudrate = static_cast<int32_t>(v.ASC0.Baud_Rate);
  // An oscillator value of exactly 3686400 (32 times 115200) gives the higher maximum; other
  // values, 0 included, give 38400.
  fB47MaxBaudrate = d.f_OSC == 3686400 ? 115200 : 38400;
  fASC0HalfDuplexByte = v.ASC0_Control.Half_Duplex;
  fASC0SendDelay = v.ASC0_Control.Send_Delay;
  fB47J1708 = v.ComProtId == 3;
  fB47Ibis = v.ComProtId == 2;
  // True for Ibis with 8 data bits, no parity and one stop bit. Ibis with another character format
  // sets fB47Ibis alone.
  fB47Ibis8N1 = fB47Ibis && v.ASC0.Data_Bits == 8 && v.ASC0.Parity == 'N' && v.ASC0.Stop_Bits == 1;
  fB47ComProtDesc = analyzer::B47ComProtDesc(v.ComProtId);
  fB47CanBaudRate = v.CAN_Baud_Rate;

  // Counts
  fB47FirmwParamVerNo = static_cast<uint16_t>(v.Struct_Version * 256 + v.Struct_Revision);
  fAnaSenCount = v.Sensors;
  fAnaFACount = v.Function_Areas;
  fB47CycleTabElemCnt = ToByte(v.Elements);
  fB47TavoAddr = ToByte(u.Configuration_TAVO_ROM.Address);

  // Firmware
  fTavoCantuVer = SectorInfoTavoCantuVer(u.Kernel1SectorInfo);
  fTavoCantuModulePJTName = foundation::Version2ByteAtLeast(fTavoCantuVer, TavoCantuVer591)
                                ? B47FieldText(u.Cantu_PJT_Name_ROM)
                                : std::string();
  fB47AdaptFirmwName = B47FieldText(u.FirmwareName.name);
  fB47InherFirmwName = B47FieldText(u.FirmwareName2.name);
  // The placeholder for "no inherited name" is stored as an empty string, so users of the field
  // need to test for empty only.
  if (fB47InherFirmwName == EmptyB47FirmwName()) fB47InherFirmwName.clear();

  // Firmware parameters
  if (fB47FirmwParamVerNo < 0x0107) {
    fB47FirmwParamName.clear();
    fB47FirmwParamSource.clear();
  } else {
    fB47FirmwParamName = B47FieldText(u.Module_Name_ROM);
    fB47FirmwParamSource = B47FieldText(v.Configuration_Source);
  }
  fB47FirmwParamSectName = B47FieldText(u.SectorInfo.Name);
  fB47FirmwParamProgDate = B47FieldText(u.SectorInfo.Date);

  // Device number and header
  fB47DevNo = TB47DevNo{d.Device_ID.Year, d.Device_ID.Serial_Number};
  const std::string devNoStr = B47DevNoStr().Str();
  SetTavoDevDesc(fB47ProductName.Str() + " [" + devNoStr + "]");
  SetTavoDevNoStr(devNoStr);

  // Element counts of the FAs: pairs of cycle-table item and sensor assignment
  for (int fa = 1; fa <= 16; ++fa) {
    // The sensor count is taken from the record, whereas the element count is worked out. A
    // cycle-table row adds one for each assignment of its sensor to this FA: a sensor that stands
    // in two rows and is assigned once to FA 1 adds 2 to the count of FA 1.
    fB47FASenCnts[Ix(fa)] = u.Function_Area_ROM[Ix(fa)].No_Of_Sensors;
    uint8_t count = 0;
    for (const TCycleTableROM_& item : u.Cycle_Table_ROM) {
      if (!InSixteen(item.Sensor)) continue;
      for (const TSensorAreaAssignROM& a : u.Sensor_Config_ROM[Ix(item.Sensor)].Area)
        if (a.FA_No == fa) ++count;
    }
    fB47FAElemCnts[Ix(fa)] = count;
  }

  // Limits
  fFACntMax = 0;
  while (fFACntMax < 16 && IsSupportedFACnt(static_cast<uint8_t>(fFACntMax + 1))) ++fFACntMax;
  // With no usable FA the call returns false but still sets both limits to 0, so the result needs
  // no test.
  GetFACntParams(fFACntMax, fSenCntMax, fElemCntMax);
  // SenCntMax is a sum over FAs and may exceed the 16 entries of the sensor tables, hence the cap.
  const int senLast = std::min<int>(fSenCntMax, 16);

  // The FAs' own values; those above FACntMax keep theirs
  for (int fa = 1; fa <= fFACntMax; ++fa) {
    const TFunctionAreaROM_& item = u.Function_Area_ROM[Ix(fa)];
    fB47CycleTimes[Ix(fa)] = item.Cycle_Time;
    fB47ScalableFASenCntFlags[Ix(fa)] = GetB47ScalableFASenCnt(item);
    fB47HeightClassificationFlags[Ix(fa)] = GetB47HeightClassificationUsed(item);
    fB47FAAddrs[Ix(fa)] = static_cast<uint8_t>(item.Address & 0xFF);
    fB47DoorSignLogics[Ix(fa)] = GetB47DoorSignLogic(item);
    fB47DoorCloseDelays[Ix(fa)] = GetB47DoorCloseDelay(item);
  }

  // Sensor tables
  fB47SenTypeInfos.fill(0);
  for (auto& name : fB47SenCycleTabNames) name.clear();
  fB47SenUsages.fill(false);
  fB47SenElemCnts.fill(0);
  fB47SenAddrs.fill(0);
  for (int s = 1; s <= senLast; ++s) {
    fB47SenAddrs[Ix(s)] = u.Sensor_Config_ROM[Ix(s)].Address;
    fB47SenSubTypes[Ix(s)] = static_cast<char>(u.Ext_Sen_Config_ROM[Ix(s)].SenSubType);
  }

  // Sensor usage; the last FA that names a sensor gives its FA address
  std::array<uint8_t, 16> senFAAddrs{};
  // FAs are walked in ascending order, so for a sensor assigned to FA 1 and FA 3 the address of FA
  // 3 overwrites that of FA 1. The element counter rises for both.
  for (int fa = 1; fa <= fFACntMax; ++fa) {
    for (const TCycleTableROM_& item : u.Cycle_Table_ROM) {
      const int s = item.Sensor;
      if (s < 1 || s > senLast) continue;
      for (const TSensorAreaAssignROM& a : u.Sensor_Config_ROM[Ix(s)].Area) {
        if (a.FA_No != fa) continue;
        fB47SenUsages[Ix(s)] = true;
        ++fB47SenElemCnts[Ix(s)];
        senFAAddrs[Ix(s)] = ToByte(u.Function_Area_ROM[Ix(fa)].Address);
      }
    }
  }

  // Cycle-table names of the sensors
  for (int s = 0; s < senLast; ++s) {
    std::u16string name = foundation::AnsiToText(B47SenTypeName(fB47Config, s));
    if (!tavoCycleTabList.GetSensorByName(name)) {
      // An unknown name is replaced by a generic one of its family, so that the sensor can still
      // be looked up in the cycle-table list below.
      const bool lumo4 = name.starts_with(u"Lumo Range Unit") || name.starts_with(u"LUMO4");
      const std::u16string substitute = lumo4 ? u"LUMO4.xx" : u"8xxxx";
      if (warnings)
        warnings->Add(u"Name '" + name + u"' of sensor #" + foundation::IntToStr(s + 1) + u" not known, using name '" +
                      substitute + u"'.");
      name = substitute;
    }
    // Comes after the substitution, so the suffix is handled on the name that is finally stored.
    // The first look-up was made with the name without this change.
    ToggleElemComb180Suffix(IsSenMountedRotated(fB47Config, s), name);
    fB47SenCycleTabNames[static_cast<size_t>(s)] = name.substr(0, 255);
  }

  // Sensor-type infos
  for (int s = 1; s <= senLast; ++s) {
    // Looks up the final name. If it has no entry the info byte becomes 0, and the sensor is then
    // passed over when elements are removed from the FA tables.
    const TTavoSenCycleTabList* entry = tavoCycleTabList.GetSensorByName(fB47SenCycleTabNames[Ix(s)]);
    fB47SenTypeInfos[Ix(s)] = entry ? entry->SInfoByte : 0;
  }

  // The analyzer's cycle table; elements of sensors without an FA address go to the end of
  // the sequence
  ClearB47SimpCycleTab(fB47CycleTab);
  fB47FACycleSequence.clear();
  size_t tabLen = 0;
  int unassigned = 0;
  for (const TCycleTableROM_& item : u.Cycle_Table_ROM) {
    const int s = item.Sensor;
    // A row counts when its sensor is used by an FA within the limits and its number does not
    // exceed the configured sensor count.
    if (!InSixteen(s) || !fB47SenUsages[Ix(s)] || s > fAnaSenCount) continue;
    const uint8_t a = senFAAddrs[Ix(s)];
    // Such an element gets no row in the cycle table, just a 0xFF at the end of the sequence. Rows
    // and sequence characters therefore match by position up to that tail: FA addresses 5, 0, 7
    // give two rows and the sequence 05 07 FF.
    if (a == 0) {
      ++unassigned;
      continue;
    }
    fB47FACycleSequence += static_cast<char>(a);
    // A value below 16 is an element number and moves to the high four bits: 3 becomes 48 (0x30).
    // A value from 16 on is taken as a finished address: 0x35 stays 0x35.
    const uint8_t elemAddr = item.Element < 16 ? static_cast<uint8_t>(16 * item.Element) : item.Element;
    fB47CycleTab[tabLen++] = TB47ElemAccessData{elemAddr, SenNoToElemAddrBase(static_cast<uint8_t>(s))};
  }
  fB47FACycleSequence.append(static_cast<size_t>(unassigned), '\xFF');

  // The FAs' cycle tables; those above FACntMax keep theirs
  TB47SenUsages taken{};
  for (int fa = 1; fa <= fFACntMax; ++fa) {
    TB47SenUsages& usage = fB47FASenUsages[Ix(fa)];
    AssignFASensors(fB47SenTypeInfos, fAnaFACount, fB47CycleTabElemCnt, taken, usage, static_cast<uint8_t>(fa),
                    fB47SenElemCnts, fB47FAElemCnts);
    // Each FA starts with a copy of the full table and then loses the elements of the sensors it
    // does not use.
    fB47FACycleTabs[Ix(fa)] = fB47CycleTab;
    int removals = 0;
    // Sensors that are used or have no type info do not count as removals. With 2 sensors
    // configured the loop ends after 3 removals at the latest.
    for (int s = 1; s <= 16 && removals < fAnaSenCount + 1; ++s) {
      if (usage[Ix(s)] || fB47SenTypeInfos[Ix(s)] == 0) continue;
      RemoveSenElemsFromCycleTab(static_cast<uint8_t>(s), fB47FACycleTabs[Ix(fa)]);
      ++removals;
    }
  }

  // The configuration is complete; its firmware parameters are checked against it.
  fB47ConfigAvailability = b47csComplete;
  fB47FirmwParamsValid = CheckB47FirmwParams(warnings);
}

bool TTavoB47::CheckB47FirmwParams(foundation::TStringList*) { return true; }

// This and the next two checks work on names and sizes taken over by EvaluateB47Config, and
// B47Class combines their answers with the product name.
bool TTavoB47::HasLogger() const { return B47HasLogger(fB47RTCName, fB47NVRAMSize); }

bool TTavoB47::IsMIRTELMaster() const { return IsMirtelMasterSysInterf(fB47SysInterfName); }

bool TTavoB47::HasSwitchOutputs() const { return IsSwitchOutputsSysInterf(fB47SysInterfName); }

TB47Classes TTavoB47::B47Class(std::u16string& b47ClassName) const {
  const TB47Classes c =
      B47ClassOf(B47ClassFromProductName(fB47ProductName), HasLogger(), IsMIRTELMaster(), HasSwitchOutputs());
  b47ClassName = B47ClassName(c);
  return c;
}

bool TTavoB47::IsB47COrCL() const { return IsB47COrCLProductName(fB47ProductName); }

bool TTavoB47::B47SenSubTypesValid(char& subType) const { return AllLikeFirst(fB47SenSubTypes, fSenCntMax, subType); }

bool TTavoB47::B47CycleTimesValid(uint16_t& cycleTime) const {
  return AllLikeFirst(fB47CycleTimes, fFACntMax, cycleTime);
}

bool TTavoB47::B47ScalableFASenCntFlagsValid(bool& flag) const {
  return AllLikeFirst(fB47ScalableFASenCntFlags, fFACntMax, flag);
}

bool TTavoB47::B47HeightClassificationFlagsValid(bool& flag) const {
  return AllLikeFirst(fB47HeightClassificationFlags, fFACntMax, flag);
}

uint16_t TTavoB47::B47CycleTime() const {
  // Set by the call even if the FAs differ; the result is ignored, so FA 1 then speaks for the
  // others. The two flag getters below work the same way.
  uint16_t t;
  B47CycleTimesValid(t);
  return t;
}

bool TTavoB47::FAsWithScalableSenCntUsed() const {
  bool flag;
  B47ScalableFASenCntFlagsValid(flag);
  return flag;
}

bool TTavoB47::B47HeightClassificationUsed() const {
  bool flag;
  B47HeightClassificationFlagsValid(flag);
  return flag;
}

uint16_t TTavoB47::MaxB47DoorCloseDelay() const {
  // Stays 0 when there are no FAs.
  uint16_t most = 0;
  for (int fa = 1; fa <= std::min<int>(fAnaFACount, 16); ++fa) most = std::max(most, fB47DoorCloseDelays[Ix(fa)]);
  return most;
}

bool TTavoB47::IsNonModular() const {
  const char* name = fB47Config.Unversioned.FirmwareName2.name;
  // 59 bytes of 0xFF are what erased flash memory holds, so no name was written. The cast is
  // needed because 0xFF as a signed char is -1 and would not compare equal.
  return std::all_of(name, name + 59, [](char c) { return static_cast<uint8_t>(c) == 0xFF; });
}

// ---- Look-ups ----

uint8_t TTavoB47::GetFANoByFAAddr(uint8_t faAddr) const {
  // If two FAs share an address, the lower number is returned; 0 means that none has it.
  for (int fa = 1; fa <= std::min<int>(fAnaFACount, 16); ++fa)
    if (fB47FAAddrs[Ix(fa)] == faAddr) return static_cast<uint8_t>(fa);
  return 0;
}

uint8_t TTavoB47::GetFANoBySenNo(uint8_t senNo) const {
  // Sensors are numbered through the FAs in order, so the running sum is the last sensor number of
  // each FA. With 3 and 2 sensors, sensor 4 is above 3 but not above 5 and belongs to FA 2. A
  // number beyond the sensor count is treated as the last sensor.
  const int n = std::min<int>(senNo, fAnaSenCount);
  if (n == 0) return 0;
  int last = 0;
  for (int fa = 1; fa <= std::min<int>(fAnaFACount, 16); ++fa) {
    last += fB47FASenCnts[Ix(fa)];
    if (n <= last) return static_cast<uint8_t>(fa);
  }
  return 0;
}

void TTavoB47::GetMinAndMaxFAAddrs(uint8_t& minFAAddr, uint8_t& maxFAAddr) const {
  minFAAddr = 0;
  maxFAAddr = 0;
  for (int fa = 1; fa <= std::min<int>(fAnaFACount, 16); ++fa) {
    const uint8_t a = fB47FAAddrs[Ix(fa)];
    if (minFAAddr == 0) minFAAddr = a;
    if (maxFAAddr == 0) maxFAAddr = a;
    if (a < minFAAddr) minFAAddr = a;
    if (a > maxFAAddr) maxFAAddr = a;
  }
}

bool TTavoB47::IsSupportedFACnt(uint8_t faCnt) const {
  // Tests the FA with this number alone, not those below it. EvaluateB47Config gets an unbroken
  // run by asking for 1, 2, 3 and so on.
  return InSixteen(faCnt) && fB47FASenCnts[Ix(faCnt)] != 0 && fB47FAElemCnts[Ix(faCnt)] != 0;
}

// Adds up the first faCnt FAs: with 3 and 2 sensors and 6 and 4 elements, a count of 2 gives 5
// sensors and 10 elements. An unsupported count returns false with both sums at 0.
bool TTavoB47::GetFACntParams(uint8_t faCnt, uint8_t& senCnt, uint16_t& elemCnt) const {
  senCnt = 0;
  elemCnt = 0;
  if (!IsSupportedFACnt(faCnt)) return false;
  for (int fa = 1; fa <= faCnt; ++fa) {
    senCnt = static_cast<uint8_t>(senCnt + fB47FASenCnts[Ix(fa)]);
    elemCnt = static_cast<uint16_t>(elemCnt + fB47FAElemCnts[Ix(fa)]);
  }
  return true;
}

void TTavoB47::SetFACntInB47Config(uint8_t faCnt) {
  uint8_t senCnt;
  uint16_t elemCnt;
  // An unsupported count leaves the record as it is. A supported one changes the record alone; the
  // derived fields follow at the next EvaluateB47Config.
  if (!GetFACntParams(faCnt, senCnt, elemCnt)) return;
  fB47Config.Versioned.Function_Areas = faCnt;
  fB47Config.Versioned.Sensors = senCnt;
  fB47Config.Versioned.Elements = elemCnt;
}

void TTavoB47::SetSenAddrInB47Config(int senIdx, uint32_t senAddr) {
  // This index counts from 0, unlike the sensor numbers elsewhere: sensor 1 is index 0.
  if (senIdx >= 0 && senIdx < 16) fB47Config.Unversioned.Sensor_Config_ROM[senIdx].Address = senAddr;
}

void TTavoB47::ExtractSenCycleTab(uint8_t anaSenAddr, TTavoSenCycleTab& senCycleTab) const {
  senCycleTab.Clear();
  // Element 1 is looked at even when the table counts none.
  const int last = std::max<int>(fB47CycleTabElemCnt, 1);
  for (int k = 1; k <= last; ++k) {
    const TB47ElemAccessData& e = fB47CycleTab[Ix(k)];
    if (e.Tavo3SenAddr != anaSenAddr) continue;
    // Tested before the write, so the element that would exceed the capacity throws instead of
    // running past the array.
    if (senCycleTab.ElemCount >= TTavoSenCycleTab::MaxElems) throw ERangeError();
    senCycleTab.ElemAddrs[senCycleTab.ElemCount++] = e.ElemAddr;
  }
}

void TTavoB47::ExtractSenCycleTab(uint8_t senNo, TTavoCycleTab* senCycleTab) const {
  if (!senCycleTab) return;
  // Reset comes before the look-ups, so a missing sensor or FA leaves an empty table and not the
  // previous one.
  senCycleTab->Reset();
  TTavoSenB47* sen = GetTavoSenB47(senNo);
  if (!sen) return;
  TTavoFAB47* fa = GetTavoFAB47(sen->GetSenAnaFANo(1));
  if (fa) fa->ExtractSenCycleTab(sen, senCycleTab);
}

bool TTavoB47::DetermineSenParams(uint8_t b47SenNo, uint8_t anaSenAddr, TTavoSenFAAssignments& senFAAssignments,
                                  uint16_t& senTavoFunctions, uint8_t& senDoorType, uint16_t& senCycleDur,
                                  TTavoSenCycleTab& senCycleTab) const {
  // The outputs are reset before the number is checked, so a false result leaves them empty.
  senFAAssignments = TTavoSenFAAssignments{};
  senTavoFunctions = 0;
  senDoorType = 0;
  senCycleDur = 0;
  senCycleTab.Clear();
  if (!SenNoValid(b47SenNo) || !InSixteen(b47SenNo)) return false;
  const TSensorConfigROM_& sen = fB47Config.Unversioned.Sensor_Config_ROM[Ix(b47SenNo)];
  for (size_t m = 0; m < 3; ++m) {
    const uint8_t a = sen.Area[m].FA_No;
    uint8_t b = 0;
    if (FANoValid(a) && InSixteen(a)) {
      const TFunctionAreaROM_& fa = fB47Config.Unversioned.Function_Area_ROM[Ix(a)];
      // The functions of the assigned FAs are combined, 0x01 and 0x04 to 0x05, whereas door type
      // and cycle time come from the last valid assignment.
      senTavoFunctions |= fa.AreaFunction;
      senDoorType = fa.Door.Info.DoorType;
      senCycleDur = fa.Cycle_Time;
      b = ToByte(fa.Address);
    }
    // The FA number is passed on even when it is not valid; its address is then 0.
    senFAAssignments[m].SenAnaFANo = a;
    senFAAssignments[m].SenNoInFA = sen.Area[m].Sensor_No;
    senFAAssignments[m].SenFAAddr = b;
    // The call clears its target first, so after three passes the table holds the elements once.
    ExtractSenCycleTab(anaSenAddr, senCycleTab);
  }
  return true;
}

void TTavoB47::AddSenInfoToZentLog(const TZentLogProc& addLogLine) const {
  if (!addLogLine) return;
  addLogLine(u"Count of TAVO Sensors: " + foundation::IntToStr(fAnaSenCount));
  for (int n = 1; n <= fAnaSenCount; ++n) {
    std::u16string no = foundation::IntToStr(n);
    // Pads one-digit numbers with a blank, so the lines for sensors 9 and 10 align.
    if (no.size() < 2) no.insert(0, 2 - no.size(), u' ');
    const TTavoSenB47* sen = GetTavoSenB47(n);
    addLogLine(u"Sensor " + no + u": " +
               (sen ? foundation::AnsiToText(sen->SenInfo()) : std::u16string(u"TAVO Sensor object not assigned")));
  }
}

} // namespace pendlor::analyzer
