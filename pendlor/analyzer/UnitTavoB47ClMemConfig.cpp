// The device-immanent data in a B47 image, the analyzer class they give, and the re-ordering
// of sector 0's areas that puts them first.

#include <algorithm>
#include <cstring>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"

namespace pendlor::analyzer {

namespace {

// Reads and writes the device-immanent block at 0x3F00 of a B47 image and derives the analyzer
// class from it. The two-byte structure version at the start of the block picks a section table,
// whose offsets section reads and writes turn into flash addresses. Field-level access loops over
// the sections and converts between raw bytes and text or little-endian numbers. The class follows
// from these fields, or partly from the firmware name when the product name is a generic one, and
// the flag getters test that class. Separately, sector 0's area set is split so that this block
// comes first.
constexpr uint32_t DiConfDataAddr = 0x3F00;
constexpr uint32_t DiConfDataEnd = 0x3FCD;
// 0x3FCE follows 0x3FCD directly, so the two ranges that PrioritizeB47diConfData moves neither
// overlap nor leave a gap between them.
constexpr uint32_t Sect0InfoSta = 0x3FCE;
constexpr uint32_t Sect0InfoEnd = 0x3FFB;

// Both ends are inclusive. Version 1.2 widens the first section from 16 to 32 bytes, which moves
// each later section it still has up by 0x10, for example 0x12 to 0x22.
struct TDiSection {
  uint8_t Start, End; // offsets from 0x3F00; 0..0 for a section the version lacks
};

// Sections by index, for structure versions 1.0 and 1.2.
constexpr std::array<std::array<TDiSection, 17>, 2> DiSections{{
    {{{0x02, 0x11}, {0x12, 0x12}, {0x14, 0x15}, {0x16, 0x25}, {0x26, 0x2F}, {0x30, 0x37}, {0x38, 0x3B}, {0x3C, 0x3F},
      {0x40, 0x40}, {0x41, 0x41}, {0x42, 0x4F}, {0x50, 0x51}, {0x52, 0x61}, {0x62, 0x63}, {0x64, 0x73}, {0x74, 0x83},
      {0x84, 0x87}}},
    {{{0x02, 0x21}, {0x22, 0x22}, {0x24, 0x25}, {0x26, 0x35}, {0x36, 0x3F}, {0x40, 0x47}, {0x48, 0x4B}, {0x4C, 0x4F},
      {0x50, 0x50}, {0x51, 0x51}, {0x52, 0x5F}, {0x60, 0x61}, {0x62, 0x71}, {0x72, 0x73}, {0x74, 0x83}, {0x84, 0x93},
      {0x00, 0x00}}},
}};

// Must be asked before a section is used by size or address: the 0..0 entry is not empty to the
// other helpers but yields size 1 at offset 0, which is the first byte of the structure version.
bool SectionPresentInVersion(TB47diConfDataSectIdx idx, TB47diConfDataStructVerIdx ver) {
  return !(idx == b47diciiSSCBaudRate && ver == B47diConfDataStructVer12);
}

// The + 1 is due to the inclusive end: 0x02..0x11 gives 16 bytes.
size_t SectionSize(TB47diConfDataSectIdx idx, TB47diConfDataStructVerIdx ver) {
  const TDiSection& s = DiSections[ver][idx];
  return static_cast<size_t>(s.End - s.Start + 1);
}

// Blanks are cut at both ends, inner ones stay. A field of blanks only has no first character to
// keep and must return early, since substr throws on npos.
std::string TrimmedText(std::string_view bytes) {
  std::string s = B47FieldText(bytes.data(), bytes.size());
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Runs from the last byte down, so the bytes 80 96 98 00 give 0x00989680, or 10000000. The cast to
// uint8_t stops a char above 0x7F from being sign-extended into the higher bits.
uint32_t LittleEndian(std::string_view bytes) {
  uint32_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[i]);
  return v;
}

// Inverse of LittleEndian: 0x1234 in two bytes becomes 34 12. The size must not exceed 4, as a
// shift by 32 or more is undefined for a uint32_t.
std::string LittleEndianBytes(uint32_t v, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Cuts what is too long and fills what is too short with 0, so the result has exactly the
// section's size and no bytes of an older, longer value remain behind it.
std::string PaddedBytes(std::string_view bytes, size_t size) {
  std::string s(bytes.substr(0, size));
  s.resize(size, '\0');
  return s;
}

} // namespace

// ---- Device-immanent data ----

std::string TTavoB47Mem::ReadB47diConfDataSection(TB47diConfDataSectIdx sectIdx,
                                                  TB47diConfDataStructVerIdx structVerIdx) const {
  // Indexes beyond the tables yield an empty string, which callers see as a size mismatch.
  if (sectIdx > b47diciiSSCBaudRate || structVerIdx > B47diConfDataStructVer12) return {};
  const TDiSection& s = DiSections[structVerIdx][sectIdx];
  return ReadB47MemAreaPart(DiConfDataAddr + s.Start, DiConfDataAddr + s.End);
}

// The version bytes lie ahead of the sections and are read without a table, because they decide
// which table applies.
bool TTavoB47Mem::ReadB47diConfDataStructVer(uint16_t& version) const {
  version = 0;
  const std::string bytes = ReadB47MemAreaPart(DiConfDataAddr, DiConfDataAddr + 1);
  return bytes.size() == 2 && B47diConfStructVerValid(bytes, version);
}

// Returns true only if each section of the version was read in full. One unreadable section does
// not end the loop, so after false the data may still hold the fields that could be read, with the
// rest as cleared.
bool TTavoB47Mem::ReadB47diConfData(TB47diConfData& data) const {
  ClearB47diConfData(data);
  uint16_t version = 0;
  if (!ReadB47diConfDataStructVer(version)) return false;
  data.B47diConfDataStructVerNo = version;
  const TB47diConfDataStructVerIdx ver = B47diConfStructVerIdx(version);
  bool all = true;
  for (int i = 0; i <= b47diciiSSCBaudRate; ++i) {
    const auto idx = static_cast<TB47diConfDataSectIdx>(i);
    if (!SectionPresentInVersion(idx, ver)) continue;
    const std::string b = ReadB47diConfDataSection(idx, ver);
    // Comparing the size here is also what makes b[0] valid in the one-byte cases below.
    if (b.size() != SectionSize(idx, ver)) {
      all = false;
      continue;
    }
    switch (idx) {
    case b47diciiShortProdName: data.B47ShortProdName = TrimmedText(b); break;
    case b47diciiProductionYear: data.B47ProductionYear = static_cast<uint8_t>(b[0]); break;
    case b47diciiSerialNoOfYear: data.B47SerialNoOfYear = static_cast<uint16_t>(LittleEndian(b)); break;
    case b47diciiCPUName: data.B47CPUName = TrimmedText(b); break;
    case b47diciiBusConConts: data.B47BusConConts = b; break;
    case b47diciiAddrSelConts: data.B47AddrSelConts = b; break;
    case b47diciiFreqCPU: data.B47FreqCPU = LittleEndian(b); break;
    case b47diciiFreqOsc: data.B47FreqOsc = LittleEndian(b); break;
    case b47diciiFlashEManId: data.B47FlashEManId = static_cast<uint8_t>(b[0]); break;
    case b47diciiFlashEDevId: data.B47FlashEDevId = static_cast<uint8_t>(b[0]); break;
    case b47diciiFlashEName: data.B47FlashEName = TrimmedText(b); break;
    case b47diciiSRAMSize: data.B47SRAMSize = static_cast<uint16_t>(LittleEndian(b)); break;
    case b47diciiRTCName: data.B47RTCName = TrimmedText(b); break;
    case b47diciiNVRAMSize: data.B47NVRAMSize = static_cast<uint16_t>(LittleEndian(b)); break;
    case b47diciiSenInterfName: data.B47SenInterfName = TrimmedText(b); break;
    case b47diciiSysInterfName: data.B47SysInterfName = TrimmedText(b); break;
    case b47diciiSSCBaudRate: data.B47SSCBaudRate = LittleEndian(b); break;
    }
  }
  return all;
}

std::string TTavoB47Mem::ReadB47diConfDataStr() const { return ReadB47MemAreaPart(DiConfDataAddr, DiConfDataEnd); }

// Availability of the whole section is tested before anything is written, so a section is not left
// half replaced for lack of an area.
bool TTavoB47Mem::WriteB47diConfDataSection(TB47diConfDataSectIdx sectIdx, TB47diConfDataStructVerIdx structVerIdx,
                                            std::string_view bytes) {
  if (sectIdx > b47diciiSSCBaudRate || structVerIdx > B47diConfDataStructVer12) return false;
  const TDiSection& s = DiSections[structVerIdx][sectIdx];
  const uint32_t sta = DiConfDataAddr + s.Start;
  if (!B47MemAreaPartAvailable(sta, DiConfDataAddr + s.End)) return false;
  const std::string padded = PaddedBytes(bytes, SectionSize(sectIdx, structVerIdx));
  WriteRawData(sta, static_cast<uint32_t>(padded.size()), padded.data());
  return true;
}

// The layout comes from the version already in this image, not from the one in data. Values read
// from a 1.2 image can so be stored in a 1.0 image at the 1.0 offsets, as long as the product name
// fits.
bool TTavoB47Mem::PreserveB47diConfData(const TB47diConfData& data) {
  uint16_t version = 0;
  if (!ReadB47diConfDataStructVer(version)) return false;
  const TB47diConfDataStructVerIdx ver = B47diConfStructVerIdx(version);
  for (int i = 0; i <= b47diciiSSCBaudRate; ++i) {
    const auto idx = static_cast<TB47diConfDataSectIdx>(i);
    const size_t size = SectionSize(idx, ver);
    std::string b;
    switch (idx) {
    case b47diciiShortProdName:
      // The 1.0 layout keeps room for the 0 byte that ends the name.
      if (ver == B47diConfDataStructVer10 && data.B47ShortProdName.size() > 15) return false;
      b = data.B47ShortProdName.Str();
      break;
    case b47diciiProductionYear: b = LittleEndianBytes(data.B47ProductionYear, 1); break;
    case b47diciiSerialNoOfYear: b = LittleEndianBytes(data.B47SerialNoOfYear, 2); break;
    case b47diciiCPUName: b = data.B47CPUName.Str(); break;
    case b47diciiBusConConts: b = data.B47BusConConts; break;
    case b47diciiAddrSelConts: b = data.B47AddrSelConts; break;
    case b47diciiFreqCPU: b = LittleEndianBytes(data.B47FreqCPU, 4); break;
    case b47diciiFreqOsc: b = LittleEndianBytes(data.B47FreqOsc, 4); break;
    case b47diciiFlashEManId: b = LittleEndianBytes(data.B47FlashEManId, 1); break;
    case b47diciiFlashEDevId: b = LittleEndianBytes(data.B47FlashEDevId, 1); break;
    case b47diciiFlashEName: b = data.B47FlashEName.Str(); break;
    case b47diciiSRAMSize: b = LittleEndianBytes(data.B47SRAMSize, 2); break;
    case b47diciiRTCName: b = data.B47RTCName.Str(); break;
    case b47diciiNVRAMSize: b = LittleEndianBytes(data.B47NVRAMSize, 2); break;
    case b47diciiSenInterfName: b = data.B47SenInterfName.Str(); break;
    case b47diciiSysInterfName: b = data.B47SysInterfName.Str(); break;
    case b47diciiSSCBaudRate:
      // The baud rate is copied only between two 1.0 layouts. A 1.2 image has no place for it, and
      // 1.2 data has no value for it, in which case the bytes in the image stay as they are.
      if (ver != B47diConfDataStructVer10 || B47diConfStructVerIdx(data.B47diConfDataStructVerNo) != B47diConfDataStructVer10)
        continue;
      b = LittleEndianBytes(data.B47SSCBaudRate, 4);
      break;
    }
    if (!WriteB47diConfDataSection(idx, ver, PaddedBytes(b, size))) return false;
  }
  return true;
}

namespace {

// Cuts the first area from Position on that holds Addr so that Lo..Hi is free of it, and
// inserts Lo..min(E, Hi) at Position.
bool PrioritizeRange(TB47MemAreaSet& set, int position, uint32_t lo, uint32_t hi) {
  // Areas count from 1, and those before position are left alone, so a second call with position 2
  // cannot cut what the first call put at 1.
  for (int i = position; i <= set.B47MemAreaCnt; ++i) {
    // A copy is needed, as the entry is overwritten or deleted below while its memory type is
    // still used for the new areas.
    TB47MemArea a = set.B47MemAreas.Get(i);
    if (a.B47MemAreaStaAddr > lo || a.B47MemAreaEndAddr < lo) continue;
    const uint32_t s = a.B47MemAreaStaAddr;
    const uint32_t e = a.B47MemAreaEndAddr;
    // The range lies inside the area and leaves a piece on both sides. Cutting 0x3F00..0x3FCD out
    // of 0x0000..0x3FFF leaves 0x0000..0x3EFF at i and puts 0x3FCE..0x3FFF behind it.
    if (s < lo && e > hi) {
      set.B47MemAreas.Set(i, TB47MemArea{s, lo - 1, a.B47MemType});
      InsertMemArea(TB47MemArea{hi + 1, e, a.B47MemType}, i + 1, set);
    } else if (s < lo) {
      set.B47MemAreas.Set(i, TB47MemArea{s, lo - 1, a.B47MemType});
    } else if (e > hi) {
      set.B47MemAreas.Set(i, TB47MemArea{hi + 1, e, a.B47MemType});
    } else {
      DeleteMemArea(i, set);
    }
    // An area that ends inside the range contributes only its own part, hence the min.
    return InsertMemArea(TB47MemArea{lo, std::min(e, hi), a.B47MemType}, position, set);
  }
  return false;
}

} // namespace

bool TTavoB47Mem::PrioritizeB47diConfData() {
  TB47MemAreaSet& set = fFlashESectAreaSets[0];
  const bool first = PrioritizeRange(set, 1, DiConfDataAddr, DiConfDataEnd);
  const bool second = PrioritizeRange(set, 2, Sect0InfoSta, Sect0InfoEnd);
  return first || second;
}

// ---- Class of the analyzer in the image ----

bool TTavoB47Mem::ImageReadFromB47FirmwareFile() const {
  // The test is for an exact match with one of two generic names; a longer product name that
  // merely starts with one of them does not count.
  TB47diConfData data;
  if (!ReadB47diConfData(data)) return false;
  return data.B47ShortProdName == std::string_view("TAVO-B47C") || data.B47ShortProdName == std::string_view("TAVO-B47S");
}

// Fails with classB47Unknown as soon as one section of the device-immanent data is unreadable,
// even one that the class does not depend on.
bool TTavoB47Mem::ReadB47Class(TB47Classes& b47Class) const {
  b47Class = classB47Unknown;
  TB47diConfData data;
  if (!ReadB47diConfData(data)) return false;
  TB47Classes base = B47ClassFromProductName(FullB47ProductName(data.B47ShortProdName));
  const bool mirtel = IsMirtelMasterSysInterf(data.B47SysInterfName);
  bool logger = false;
  bool switchOutputs = false;
  // With a specific product name the hardware fields decide on logger and switch outputs; with a
  // generic one the firmware name does. The Mirtel property comes from the system interface in
  // both cases.
  if (!ImageReadFromB47FirmwareFile()) {
    logger = B47HasLogger(data.B47RTCName, data.B47NVRAMSize);
    switchOutputs = IsSwitchOutputsSysInterf(data.B47SysInterfName);
  } else {
    TB47FirmwNameSegments segments;
    SplitB47FirmwName(GetB47InhFirmwName(), segments);
    // A first segment B47CLO, for instance, sets the base to classB47CL here and the logger
    // property through its O below.
    if (segments.A.rfind("B47CL", 0) == 0) base = classB47CL;
    logger = mirtel || segments.A.find('O') != std::string::npos;
    switchOutputs = segments.C.rfind("W", 0) == 0;
  }
  b47Class = B47ClassOf(base, logger, mirtel, switchOutputs);
  return true;
}

TB47Classes TTavoB47Mem::GetB47Class() const {
  TB47Classes c;
  return ReadB47Class(c) ? c : classB47Unknown;
}

// The flag is cleared before the class is read, so it is false on failure too and only the return
// value tells a non-C class from an unreadable one.
bool TTavoB47Mem::ReadB47CFlag(bool& flag) const {
  TB47Classes c;
  flag = false;
  if (!ReadB47Class(c)) return false;
  flag = c == classB47C || c == classB47CL || c == classB47CO || c == classB47CLO || c == classB47CG ||
         c == classB47CLG || c == classB47CSW || c == classB47CLSW;
  return true;
}

bool TTavoB47Mem::GetB47CFlag() const {
  bool flag;
  return ReadB47CFlag(flag) && flag;
}

// The three classes that GetB47MIRTELFlag accepts are accepted here as well, so a Mirtel class
// also reports a logger. An unreadable class gives false.
bool TTavoB47Mem::GetB47LoggerFlag() const {
  const TB47Classes c = GetB47Class();
  return c == classB47CO || c == classB47CLO || c == classB47SO || c == classB47CG || c == classB47CLG ||
         c == classB47SG;
}

bool TTavoB47Mem::GetB47MIRTELFlag() const {
  const TB47Classes c = GetB47Class();
  return c == classB47CG || c == classB47CLG || c == classB47SG;
}

bool TTavoB47Mem::GetB47SwitchOutputsFlag() const {
  const TB47Classes c = GetB47Class();
  return c == classB47CSW || c == classB47CLSW || c == classB47SSW;
}

} // namespace pendlor::analyzer
