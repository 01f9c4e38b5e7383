/*
 * Holds a B47 firmware image in memory and works on it by flash sector. Reading a HEX file clears
 * the object, loads the memory areas, cuts them at the sector borders and judges from the occupied
 * sectors and the stored version whether the module is valid. LinkCompleteB47Firmware then builds
 * one image from three such modules, using their validity flags and the per-sector pieces, and
 * works only after InitB47FirmwareLinking. The remaining methods read and write checksums, sector
 * information and firmware names at fixed places. The sector borders come from B47FlashESectRange,
 * on which most of this depends.
 */
#include "pendlor/analyzer/UnitTavoB47ClMem.h"

#include <algorithm>
#include <cstring>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::analyzer {

using foundation::TVersion2Byte;

namespace {

// The two name areas lie at the start of sectors 5 and 6.
constexpr uint32_t FirmwNameAddr = 0x20000;
constexpr uint32_t FirmwName2Addr = 0x30000;
// A name area has 64 bytes: 59 for the text, one 0 byte and 4 for the CRC.
constexpr uint32_t FirmwNameSize = 60;    // name bytes before the CRC
constexpr uint32_t FirmwNameTextLen = 59; // the name itself
constexpr uint32_t ParamSectSta = 0x4000;
// The last four bytes of sector 1, which runs from 0x4000 to 0x5FFF.
constexpr uint32_t ParamCrcAddr = 0x5FFC;
// The tail of a sector: 46 bytes of information data followed by the 4-byte CRC.
constexpr uint32_t SectTailSize = 50;
constexpr uint32_t InfoDataSize = 46;

// Each byte becomes the character with the same code. Without the step through uint8_t a byte such
// as 0xE4 could be sign-extended to 0xFFE4.
std::u16string BytesAsText(std::string_view bytes) {
  std::u16string s;
  s.reserve(bytes.size());
  for (char c : bytes) s.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return s;
}

// Stops at the last byte that is not 0, so 0 bytes inside the text remain and are left for the
// caller's checks.
std::string_view TrimTrailingZeros(std::string_view s) {
  while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  return s;
}

bool AsciiField(std::string_view s, size_t maxLen) { return s.size() <= maxLen && foundation::IsAsciiText(BytesAsText(s)); }

// The text cut to MaxLen and padded with 0 bytes to Size.
std::string PaddedText(std::string_view text, size_t maxLen, size_t size) {
  // With maxLen one below size the result is sure to end in a 0 byte: a 70-character name keeps 59
  // characters and gets one 0 byte to make 60.
  std::string s(text.substr(0, std::min(maxLen, size)));
  s.resize(size, '\0');
  return s;
}

} // namespace

// ---- Sectors and texts ----

bool B47FlashESectRange(int sectNo, uint32_t& start, uint32_t& end) {
  // Both borders are inclusive. Between sectors 3 and 4 lies a gap, 0x0E000 to 0x0FFFF, which
  // belongs to no sector, so code that walks the sectors must not assume that one starts where the
  // last ended.
  static constexpr std::array<std::pair<uint32_t, uint32_t>, 7> fixed{
      {{0x00000, 0x03FFF}, {0x04000, 0x05FFF}, {0x06000, 0x07FFF}, {0x08000, 0x0DFFF}, {0x10000, 0x1FFFF},
       {0x20000, 0x2FFFF}, {0x30000, 0x3FFFF}}};
  start = 0;
  end = 0;
  if (sectNo < 0 || sectNo >= B47FlashESectCnt) return false;
  if (sectNo < 7) {
    start = fixed[static_cast<size_t>(sectNo)].first;
    end = fixed[static_cast<size_t>(sectNo)].second;
  } else {
    // From sector 7 on the sectors are 64 KB each: sector 8 runs from 0x50000 to 0x5FFFF.
    start = 0x40000 + static_cast<uint32_t>(sectNo - 7) * 0x10000;
    end = start + 0xFFFF;
  }
  return true;
}

uint8_t B47FlashESectKind(const TVersion2Byte& cantuVer, int sectNo) {
  // The kind decides which module supplies the sector in LinkCompleteB47Firmware: 1 and 3 the
  // Cantu module, 2 the firmware parameters, 4 the application. Kind 0 stands for an invalid
  // version or a sector from 7 on. FlashESectKindText relies on these numbers too.
  static constexpr std::array<uint8_t, 7> kinds{1, 2, 3, 1, 1, 4, 4};
  if (!IsValidTavoCantuMajorVer(cantuVer) || sectNo < 0 || sectNo >= 7) return 0;
  return kinds[static_cast<size_t>(sectNo)];
}

TB47MemComponents InitB47MemComponents() {
  TB47MemComponents comps;
  comps.B47MemCompCnt = 2;
  // The two areas match sectors 0 to 3 and 4 to 6 and leave out the gap between them. Sectors from
  // 7 on are not covered. Set counts from 1.
  comps.B47MemCompAreas.Set(1, TB47MemArea{0x00000, 0x0DFFF, ipmtFlashEPROM});
  comps.B47MemCompAreas.Set(2, TB47MemArea{0x10000, 0x3FFFF, ipmtFlashEPROM});
  return comps;
}

// High byte first; bits above the lower 24 are dropped. 0x123456 gives 12 34 56.
std::u16string ThreeBytesToHexStr(uint32_t value) {
  return foundation::ByteToHex(static_cast<uint8_t>(value >> 16)) + u" " +
         foundation::ByteToHex(static_cast<uint8_t>(value >> 8)) + u" " +
         foundation::ByteToHex(static_cast<uint8_t>(value));
}

namespace {

// The order is fixed by the callers: 0 and 1 are used directly by FlashESectStatesText, and the
// kinds of B47FlashESectKind follow from index 2. Language files are matched by the same index.
constexpr std::array<const char16_t*, 6> DefaultTexts{u"sector", u"checksum error", u"TAVO Cantu",
                                                     u"firmware parameters", u"storage", u"TAVO Application"};

// Built at the first call, so it can be used during the start-up of other units as well. The
// caller gets the table itself, which is how a language load replaces texts.
std::array<std::u16string, 6>& Texts() {
  static std::array<std::u16string, 6> texts = [] {
    std::array<std::u16string, 6> t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = DefaultTexts[i];
    return t;
  }();
  return texts;
}

} // namespace

foundation::TMsgs& TavoB47ClMsgs() {
  static foundation::TMsgs msgs = [] {
    foundation::TMsgs m;
    m.Add(u"Checksum error found for at least one B47 Flash EPROM sector:");
    return m;
  }();
  return msgs;
}

// An index out of range gives a reference to a lasting empty string. A reference to a table entry
// shows the new text after a language load.
const std::u16string& TavoB47ClText(int index) {
  static const std::u16string empty;
  return index >= 0 && index < static_cast<int>(Texts().size()) ? Texts()[static_cast<size_t>(index)] : empty;
}

void LoadTavoB47ClLanguageTexts(const std::u16string& languageLibFileName) {
  foundation::TMsgs constTable;
  foundation::LoadUnitLanguageTexts(languageLibFileName, u"UnitTavoB47Cl", &constTable, &TavoB47ClMsgs());
  for (int i = 0; i < static_cast<int>(Texts().size()); ++i) {
    const std::u16string text = constTable.GetMsg(i);
    // A text missing from the language file leaves the current one in place, be it the default or
    // one from an earlier load.
    if (!text.empty()) Texts()[static_cast<size_t>(i)] = text;
  }
}

std::u16string FlashESectKindText(const TVersion2Byte& cantuVer, int sectNo) {
  const uint8_t kind = B47FlashESectKind(cantuVer, sectNo);
  // Kind 3, for example, leads to text 4, "storage".
  return kind == 0 ? std::u16string() : TavoB47ClText(kind + 1);
}

std::u16string FlashESectStatesText(const TVersion2Byte& cantuVer, uint8_t sectCnt,
                                    const TB47FlashESectBoolAr& validFlags) {
  if (sectCnt == 0) return {};
  std::u16string text = TavoB47ClMsgs().GetMsg(0) + u"\n\r";
  // The count is capped so that the loop stays within the flags. Sectors without a kind are listed
  // with empty brackets.
  for (int n = 0; n < std::min<int>(sectCnt, B47FlashESectCnt); ++n) {
    text += u"\n\r" + TavoB47ClText(0) + u" " + foundation::IntToStr(n) + u" (" + FlashESectKindText(cantuVer, n) +
            u"): " + (validFlags[static_cast<size_t>(n)] ? foundation::StrValid : TavoB47ClText(1));
  }
  return text;
}

// ---- Life cycle ----

TTavoB47Mem::TTavoB47Mem() = default;

TTavoB47Mem::~TTavoB47Mem() { DestroyVirtualTavoB47(); }

void TTavoB47Mem::Assign(const TZentMem& source) {
  TZentMem::Assign(source);
  // From a source of another memory class just the base part is taken over.
  const auto* src = dynamic_cast<const TTavoB47Mem*>(&source);
  if (src == nullptr || src == this) return;
  fFlashESectOccupancies = src->fFlashESectOccupancies;
  fFlashESectByteCnts = src->fFlashESectByteCnts;
  fFlashESectAreaSets = src->fFlashESectAreaSets;
  fIsValidB47Firmware = src->fIsValidB47Firmware;
  fIsValidTavoCantuModule = src->fIsValidTavoCantuModule;
  fIsValidB47FirmwParamModule = src->fIsValidB47FirmwParamModule;
  fIsValidTavoApplicationModule = src->fIsValidTavoApplicationModule;
  fTavoCantuVer = src->fTavoCantuVer;
  fHexFilePath = src->fHexFilePath;
  fVirtualTavoB47 = src->fVirtualTavoB47;
  fTavoFAList = src->fTavoFAList;
  fLinking = src->fLinking;
}

// Back to the state before a read. The linking flag, the virtual analyzer and the FA list are not
// among the fields reset here.
void TTavoB47Mem::Clear() {
  fFlashESectOccupancies.fill(false);
  fFlashESectByteCnts.fill(0);
  fFlashESectAreaSets = TB47FlashESectAreaSets{};
  fIsValidB47Firmware = false;
  fIsValidTavoCantuModule = false;
  fIsValidB47FirmwParamModule = false;
  fIsValidTavoApplicationModule = false;
  fTavoCantuVer = TVersion2Byte{};
  // Because the path is emptied here, the readers store it after calling Clear.
  fHexFilePath.clear();
  TZentMem::Clear();
}

// ---- Occupancy ----

bool TTavoB47Mem::DetermineFlashESectOccupancies() {
  // Starts from nothing, so the method can be repeated after the memory areas have changed. The
  // result says whether there is a flash area at all, even one that lies in no sector.
  fFlashESectOccupancies.fill(false);
  fFlashESectByteCnts.fill(0);
  fFlashESectAreaSets = TB47FlashESectAreaSets{};
  // Appends a piece to the sector's set, whose areas count from 1. The bytes are counted only if
  // the insertion succeeds, so counter and set stay in step.
  const auto addPiece = [this](int sect, uint32_t sta, uint32_t end) {
    TB47MemAreaSet& set = fFlashESectAreaSets[static_cast<size_t>(sect)];
    if (InsertMemArea(TB47MemArea{sta, end, ipmtFlashEPROM}, set.B47MemAreaCnt + 1, set))
      fFlashESectByteCnts[static_cast<size_t>(sect)] += end - sta + 1;
  };
  bool flashSeen = false;
  for (int i = 1; i <= MemAreaCnt(); ++i) {
    const TB47MemArea area = GetB47MemArea(i);
    if (area.B47MemType != ipmtFlashEPROM) continue;
    flashSeen = true;
    const uint32_t s = area.B47MemAreaStaAddr;
    const uint32_t e = area.B47MemAreaEndAddr;
    // Finds the sector that holds the start address. The loop ends before the next range call, so
    // sectSta and sectEnd still describe the sector found. An area that starts in no sector, at
    // 0x0E000 for instance, is passed over.
    int sect = -1;
    uint32_t sectSta = 0, sectEnd = 0;
    for (int n = 0; n < B47FlashESectCnt && sect < 0; ++n)
      if (B47FlashESectRange(n, sectSta, sectEnd) && s >= sectSta && s <= sectEnd) sect = n;
    if (sect < 0) continue;
    fFlashESectOccupancies[static_cast<size_t>(sect)] = true;
    uint32_t pieceSta = s;
    // Cuts the area at each sector end it crosses. 0x07000 to 0x08FFF gives 0x07000 to 0x07FFF in
    // sector 2 and 0x08000 to 0x08FFF in sector 3, 4096 bytes each.
    while (sectEnd < e) {
      addPiece(sect, pieceSta, sectEnd);
      if (++sect >= B47FlashESectCnt) break;
      B47FlashESectRange(sect, sectSta, sectEnd);
      // The test matters at the gap: an area from 0x0D000 to 0x0E7FF leaves sector 3 but does not
      // reach 0x10000, so sector 4 stays unoccupied and gets no piece.
      if (e >= sectSta) fFlashESectOccupancies[static_cast<size_t>(sect)] = true;
      pieceSta = sectSta;
    }
    // An area that ends in a gap between sectors adds nothing of the gap.
    if (sect < B47FlashESectCnt && pieceSta <= e) addPiece(sect, pieceSta, std::min(e, sectEnd));
  }
  return flashSeen;
}

bool TTavoB47Mem::HasFlashEOccupancies() const {
  return std::any_of(fFlashESectOccupancies.begin(), fFlashESectOccupancies.end(), [](bool b) { return b; });
}

void TTavoB47Mem::SetFlashESectOccupanciesForB47FirmwParamModule() {
  // Sets the state of a parameter module, sector 1 alone, without looking at the memory contents.
  fFlashESectOccupancies.fill(false);
  fFlashESectOccupancies[1] = true;
}

// ---- HEX files ----

bool TTavoB47Mem::ReadB47ModuleFromHexText(TB47ModuleKind kind, const std::u16string& path, THexTextReader& f,
                                           int32_t& validHexRecCnt, int32_t& errorNo, int32_t& ioErrorNo) {
  Clear();
  fHexFilePath = path;
  // If reading fails, the validity flags stay false from Clear, while the path is kept.
  if (!ReadFromHexFile(f, InitB47MemComponents(), validHexRecCnt, errorNo, ioErrorNo)) return false;
  DetermineModuleValidity(kind);
  return true;
}

void TTavoB47Mem::DetermineModuleValidity(TB47ModuleKind kind) {
  // The area list is tidied before it is split into sectors. The validity checks below need the
  // occupancies, so this order has to stay.
  CleanUp();
  const bool flashSeen = DetermineFlashESectOccupancies();
  // True when each sector of the list is occupied, though one byte in a sector is enough for that.
  const auto occupied = [this](std::initializer_list<int> sects) {
    return std::all_of(sects.begin(), sects.end(), [this](int n) { return fFlashESectOccupancies[static_cast<size_t>(n)]; });
  };
  switch (kind) {
  case b47mkFirmware:
  case b47mkCantu: {
    TVersion2Byte ver;
    const bool verOk = ReadTavoCantuVer(0, ver) && IsValidTavoCantuMajorVer(ver);
    // Stored even if it is not valid, so the caller can see which version was read. A failed read
    // leaves the default version.
    fTavoCantuVer = ver;
    // From TavoCantuVer408 on sector 6 is required as well. The conditional expression below picks
    // the one flag that receives the result; the flags of other kinds keep their value, which is
    // false after a read.
    const bool valid = flashSeen && verOk &&
                       (foundation::Version2ByteAtLeast(ver, TavoCantuVer408) ? occupied({0, 1, 2, 3, 4, 5, 6})
                                                                               : occupied({0, 1, 2, 3, 4, 5}));
    (kind == b47mkFirmware ? fIsValidB47Firmware : fIsValidTavoCantuModule) = valid;
    break;
  }
  case b47mkFirmwParams: {
    TVersion2Byte ver;
    // A parameter module brings its version in the information data of its own sector 1, not in
    // sector 0.
    const bool verOk = ReadTavoCantuVer(1, ver) && IsValidTavoCantuMajorVer(ver);
    fTavoCantuVer = ver;
    fIsValidB47FirmwParamModule = flashSeen && verOk && occupied({1});
    break;
  }
  case b47mkApplication:
    // No version is read for an application module, so fTavoCantuVer remains as Clear left it.
    fIsValidTavoApplicationModule = flashSeen && occupied({0, 3, 4, 5});
    break;
  case b47mkAny:
    break;
  }
}

// The steps of ReadB47ModuleFromHexText, but starting from a file path. The generated readers
// differ in the kind alone; with b47mkAny the occupancies are determined but no validity flag is
// set.
#define ZENT_B47_READER(Name, Kind)                                                                              \
  bool TTavoB47Mem::Name(const std::u16string& path, int32_t& validHexRecCnt, int32_t& errorNo, int32_t& ioErrorNo) { \
    Clear();                                                                                                     \
    fHexFilePath = path;                                                                                         \
    if (!ReadFromHexFile(path, InitB47MemComponents(), validHexRecCnt, errorNo, ioErrorNo)) return false;       \
    DetermineModuleValidity(Kind);                                                                               \
    return true;                                                                                                 \
  }
ZENT_B47_READER(ReadB47FirmwareFromHexFile, b47mkFirmware)
ZENT_B47_READER(ReadTavoCantuModuleFromHexFile, b47mkCantu)
ZENT_B47_READER(ReadB47FirmwParamModuleFromHexFile, b47mkFirmwParams)
ZENT_B47_READER(ReadTavoApplicationModuleFromHexFile, b47mkApplication)
ZENT_B47_READER(ReadB47FirmwModuleFromHexFile, b47mkAny)
#undef ZENT_B47_READER

// ---- Sector CRC-32 and information data ----

uint32_t TTavoB47Mem::GetB47FlashESectCRC32(int sectNo) const {
  uint32_t sta, end;
  // The CRC fills the last four bytes, so for sector 1 it is read at 0x5FFC. The 0 for an unknown
  // sector cannot be told from a stored CRC of 0.
  return B47FlashESectRange(sectNo, sta, end) ? GetB47MemCRC32(end - 3) : 0;
}

uint32_t TTavoB47Mem::CalcB47FlashESectCRC32(int sectNo) const {
  uint32_t sta, end;
  // Covers the sector up to the byte before its CRC, for sector 1 from 0x4000 to 0x5FFB. The
  // information data is included, so changing it changes the CRC.
  return B47FlashESectRange(sectNo, sta, end) ? CalcB47MemCRC32(sta, end - 4) : 0;
}

uint32_t TTavoB47Mem::CalcAndUpdB47FlashESectCRC32(int sectNo) {
  uint32_t sta, end;
  if (!B47FlashESectRange(sectNo, sta, end)) return 0;
  // The CRC bytes are outside the calculated range, so writing them does not change the result and
  // the call can be repeated.
  const uint32_t crc = CalcB47MemCRC32(sta, end - 4);
  SetB47MemCRC32(end - 3, crc);
  return crc;
}

// The same range as CalcB47FlashESectCRC32 uses for sector 1, written with the parameter
// constants.
uint32_t TTavoB47Mem::CalcB47FirmwParamCRC32() const { return CalcB47MemCRC32(ParamSectSta, ParamCrcAddr - 1); }

uint32_t TTavoB47Mem::CalcAndUpdB47FirmwParamCRC32() {
  const uint32_t crc = CalcB47FirmwParamCRC32();
  SetB47MemCRC32(ParamCrcAddr, crc);
  return crc;
}

bool TTavoB47Mem::ExistB47FlashESectCRC32Area(int sectNo) const {
  uint32_t sta, end;
  // Fewer than four bytes means that the image does not fully cover the CRC.
  return B47FlashESectRange(sectNo, sta, end) && ReadB47MemAreaPart(end - 3, end).size() == 4;
}

std::string TTavoB47Mem::ReadB47FlashESectInfoDataStr(int sectNo) const {
  uint32_t sta, end;
  if (!B47FlashESectRange(sectNo, sta, end)) return {};
  // The 46 bytes ahead of the CRC, for sector 1 from 0x5FCE to 0x5FFB. ReadB47FlashESectInfoData
  // takes a shorter result as missing data.
  return ReadB47MemAreaPart(end - (SectTailSize - 1), end - 4);
}

bool TTavoB47Mem::ReadB47FlashESectInfoData(int sectNo, TB47FlashESectInfoData& infoData) const {
  const std::string bytes = ReadB47FlashESectInfoDataStr(sectNo);
  if (bytes.size() != InfoDataSize) return false;
  const std::string_view all(bytes);
  // The fields follow each other without gaps: name 16 bytes, version 2, date 12, time 10,
  // identifier 6, together 46.
  const std::string_view name = TrimTrailingZeros(all.substr(0, 16));
  const std::string_view date = TrimTrailingZeros(all.substr(18, 12));
  const std::string_view time = TrimTrailingZeros(all.substr(30, 10));
  const std::string_view ident = TrimTrailingZeros(all.substr(40, 6));
  // The length limits are one below the field sizes, so a name that fills 16 bytes without a
  // closing 0 is refused. The checks come before the first assignment, so infoData is unchanged
  // when the result is false.
  if (!AsciiField(name, 15) || !foundation::IsValidBuildDateStr(BytesAsText(date)) ||
      !foundation::IsValidBuildTimeStr(BytesAsText(time)) || !AsciiField(ident, 5))
    return false;
  infoData.Name = name;
  // High byte first: the bytes 3 and 20 give 3 * 256 + 20 = 788. ReadTavoCantuVer splits the
  // number into 3 and 20 again.
  infoData.Version = static_cast<uint16_t>(static_cast<uint8_t>(all[16]) * 256 + static_cast<uint8_t>(all[17]));
  infoData.DateStr = date;
  infoData.TimeStr = time;
  infoData.InterfIdent = ident;
  return true;
}

bool TTavoB47Mem::ReadB47FirmwParamInfoData(TB47FlashESectInfoData& infoData) const {
  return ReadB47FlashESectInfoData(1, infoData);
}

bool TTavoB47Mem::B47FlashESectInfoDataValid(int sectNo) const {
  TB47FlashESectInfoData data;
  return ReadB47FlashESectInfoData(sectNo, data);
}

bool TTavoB47Mem::ReadTavoCantuVer(int flashESectNo, TVersion2Byte& tavoCantuVer) const {
  // Reset first, so a failed read does not leave the caller with an older version.
  tavoCantuVer = TVersion2Byte{};
  TB47FlashESectInfoData data;
  if (!ReadB47FlashESectInfoData(flashESectNo, data)) return false;
  tavoCantuVer = TVersion2Byte{static_cast<uint8_t>(data.Version >> 8), static_cast<uint8_t>(data.Version)};
  return true;
}

bool TTavoB47Mem::ReadTavoCantuVer(TVersion2Byte& tavoCantuVer) const { return ReadTavoCantuVer(0, tavoCantuVer); }

// ---- Linking ----

void TTavoB47Mem::InitB47FirmwareLinking(const TVersion2Byte& tavoCantuVer) {
  // Clear resets the version, so it has to be set afterwards. It later selects the kind of each
  // sector.
  Clear();
  fTavoCantuVer = tavoCantuVer;
  fLinking = true;
}

void TTavoB47Mem::TransferFlashESectAreaSets(int sectNo, TZentMem& dest, uint32_t& transferedByteCnt) const {
  transferedByteCnt = 0;
  if (sectNo < 0 || sectNo >= B47FlashESectCnt) return;
  // The pieces come from DetermineFlashESectOccupancies; without that step there is nothing to
  // transfer.
  const TB47MemAreaSet& set = fFlashESectAreaSets[static_cast<size_t>(sectNo)];
  for (int i = 1; i <= set.B47MemAreaCnt; ++i) {
    const TB47MemArea area = set.B47MemAreas.Get(i);
    // An area with its end before its start is left out, because the unsigned size below would
    // wrap to a huge number.
    if (area.B47MemType != ipmtFlashEPROM || area.B47MemAreaEndAddr < area.B47MemAreaStaAddr) continue;
    const uint32_t size = area.B47MemAreaEndAddr - area.B47MemAreaStaAddr + 1;
    // The area is set up in the destination first, then filled. Only pieces reported as written
    // count towards the total.
    dest.InitB47MemArea(area);
    bool ok = false;
    dest.WriteRawData(area.B47MemAreaStaAddr, size, GetMemBytePtr(area.B47MemAreaStaAddr), ok);
    if (ok) transferedByteCnt += size;
  }
}

bool TTavoB47Mem::LinkCompleteB47Firmware(const TTavoB47Mem& cantuMem, const TTavoB47Mem& confiMem,
                                          const TTavoB47Mem& appliMem, IB47ProgressDisplay* progress,
                                          const std::function<void()>& processMessages, uint32_t& cantuSize,
                                          uint32_t& confiSize, uint32_t& appliSize) {
  cantuSize = confiSize = appliSize = 0;
  if (progress != nullptr) {
    progress->SetRange(0, B47FlashESectCnt);
    progress->SetPosition(0);
  }
  // The sizes and the progress display are already reset here, so a call without
  // InitB47FirmwareLinking ends with zeros.
  if (!fLinking) return false;
  for (int n = 0; n < B47FlashESectCnt; ++n) {
    const TTavoB47Mem* source = nullptr;
    uint32_t* size = nullptr;
    bool valid = true;
    // With a valid version, sectors 0, 2, 3 and 4 come from the Cantu module, 1 from the
    // parameters, 5 and 6 from the application. With an invalid version each sector has kind 0, so
    // nothing is transferred and the result is still true.
    switch (B47FlashESectKind(fTavoCantuVer, n)) {
    case 1:
    case 3:
      source = &cantuMem, size = &cantuSize, valid = cantuMem.IsValidTavoCantuModule();
      break;
    case 2:
      source = &confiMem, size = &confiSize, valid = confiMem.IsValidB47FirmwParamModule();
      break;
    case 4:
      source = &appliMem, size = &appliSize, valid = appliMem.IsValidTavoApplicationModule();
      break;
    default:
      break;
    }
    // Each module is checked when its first sector comes up, so sectors transferred before a false
    // result remain in this image and in the sizes.
    if (!valid) return false;
    if (source != nullptr) {
      uint32_t transfered = 0;
      source->TransferFlashESectAreaSets(n, *this, transfered);
      *size += transfered;
    }
    // Moves on for sectors without a source too, so the display reaches its end.
    if (progress != nullptr) progress->SetPosition(n + 1);
    if (processMessages) processMessages();
  }
  return true;
}

// ---- Firmware names ----

namespace {

std::string NameAt(const TZentMem& mem, uint32_t addr) {
  // Takes the 59 text bytes without the closing 0. Bytes of 0xFF are not trimmed, so an erased
  // area does not read as an empty name; the methods below compare with EmptyB47FirmwName instead.
  const std::string bytes = mem.ReadB47MemAreaPart(addr, addr + FirmwNameTextLen - 1);
  return std::string(TrimTrailingZeros(bytes));
}

bool NameAreaAvailable(const TZentMem& mem, uint32_t addr) {
  const std::string bytes = mem.ReadB47MemAreaPart(addr, addr + 63);
  // The 64 bytes must be present and at least one must differ from 0xFF. A name can thus replace
  // an existing one but is not written into an erased area.
  return bytes.size() == 64 && bytes.find_first_not_of('\xFF') != std::string::npos;
}

} // namespace

std::string TTavoB47Mem::GetB47FirmwName() const { return NameAt(*this, FirmwNameAddr); }
std::string TTavoB47Mem::GetB47FirmwName2() const { return NameAt(*this, FirmwName2Addr); }

std::string TTavoB47Mem::GetB47InhFirmwName() const {
  std::string name = GetB47FirmwName2();
  return name == EmptyB47FirmwName().Str() ? std::string() : name;
}

bool TTavoB47Mem::IsNonModular() const { return GetB47FirmwName2() == EmptyB47FirmwName().Str(); }
bool TTavoB47Mem::B47FirmwNameAreaAvailable() const { return NameAreaAvailable(*this, FirmwNameAddr); }
bool TTavoB47Mem::B47FirmwName2AreaAvailable() const { return NameAreaAvailable(*this, FirmwName2Addr); }

bool TTavoB47Mem::WriteB47FirmwName(std::string_view name) {
  if (!B47FirmwNameAreaAvailable()) return false;
  // The padding overwrites the rest of a longer old name. The CRC covers these 60 bytes and must
  // be renewed after them.
  WriteRawData(FirmwNameAddr, FirmwNameSize, PaddedText(name, FirmwNameTextLen, FirmwNameSize).data());
  CalcAndUpdB47FirmwNameAreaCRC32();
  return true;
}

bool TTavoB47Mem::WriteB47FirmwName2(std::string_view name) {
  if (!B47FirmwName2AreaAvailable()) return false;
  WriteRawData(FirmwName2Addr, FirmwNameSize, PaddedText(name, FirmwNameTextLen, FirmwNameSize).data());
  CalcAndUpdB47FirmwName2AreaCRC32();
  return true;
}

// Erases name and CRC together. NameAreaAvailable then reports the area as not available, so
// WriteB47FirmwName2 refuses to write to it.
bool TTavoB47Mem::ClearB47FirmwName2() { return FillB47MemAreaPart(FirmwName2Addr, FirmwName2Addr + 63, 0xFF); }

uint32_t TTavoB47Mem::CalcB47FirmwNameAreaCRC32() const {
  // From 0x20000 to 0x2003B; the CRC itself follows at 0x2003C and is not part of the sum.
  return CalcB47MemCRC32(FirmwNameAddr, FirmwNameAddr + FirmwNameSize - 1);
}
uint32_t TTavoB47Mem::CalcB47FirmwName2AreaCRC32() const {
  return CalcB47MemCRC32(FirmwName2Addr, FirmwName2Addr + FirmwNameSize - 1);
}
uint32_t TTavoB47Mem::CalcAndUpdB47FirmwNameAreaCRC32() {
  const uint32_t crc = CalcB47FirmwNameAreaCRC32();
  SetB47MemCRC32(FirmwNameAddr + FirmwNameSize, crc);
  return crc;
}
uint32_t TTavoB47Mem::CalcAndUpdB47FirmwName2AreaCRC32() {
  const uint32_t crc = CalcB47FirmwName2AreaCRC32();
  SetB47MemCRC32(FirmwName2Addr + FirmwNameSize, crc);
  return crc;
}
// Gives the stored value without recalculating it, so comparing it with CalcB47FirmwNameAreaCRC32
// shows whether the name area is intact.
uint32_t TTavoB47Mem::GetB47FirmwNameAreaCRC32() const { return GetB47MemCRC32(FirmwNameAddr + FirmwNameSize); }
uint32_t TTavoB47Mem::GetB47FirmwName2AreaCRC32() const { return GetB47MemCRC32(FirmwName2Addr + FirmwNameSize); }

} // namespace pendlor::analyzer
