/*
 * Loads a coded list of element combinations and finds the combination that a cycle table matches.
 * A newer plain text file is first coded into records, one per line; loading decodes them in
 * memory, reads the text as ini sections and lets TListReader turn these into sensor, analyzer and
 * combination entries. Combinations look up sensors while they are read, so sensor sections have
 * to stand before the combinations that name them. DetermineElemCombBy then compares a table's
 * pick list and sensor order with the stored combinations and copies the match's data into the
 * table.
 */
#include "pendlor/analyzer/UnitTavoCycleTabList.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::analyzer {

using foundation::ByteToHex;
using foundation::TStringList;
using foundation::TZentIniFile;

std::unique_ptr<TTavoCycleTabList> TavoCycleTabList;
// May be empty. Otherwise it is called with true before the sections are evaluated and with false
// afterwards, also when a std::exception ended the evaluation.
std::function<void(bool busy)> TavoCycleTabListHourglass;

ESignalHeaderError::ESignalHeaderError(std::u16string message)
    : fMessage(std::move(message)), fWhat(foundation::TextToAnsi(fMessage)) {}

// Built on first use. The messages are fetched by constants, so the order of the texts must not
// change; the last one ends in a blank because a version number is appended to it.
foundation::TMsgs& CycleTabListMsgs() {
  static foundation::TMsgs msgs = [] {
    foundation::TMsgs m;
    for (const char16_t* text : {u"ShortName", u"ElemCount", u"Sekos", u"Orien", u"GrAss", u"Elems",
                                 u"Invalid file with list of element combinations:",
                                 u"Error during evaluation of file with list of element combinations:",
                                 u"Coded file with list of element combinations not decodable:",
                                 u"Functionarea could not be represented by Signal-Fileheader Version "})
      m.Add(text);
    return m;
  }();
  return msgs;
}

void LoadCycleTabListLanguageTexts(const std::u16string& languageLibFileName) {
  foundation::LoadUnitLanguageTexts(languageLibFileName, u"UnitTavoCycleTabList", nullptr, &CycleTabListMsgs());
}

// ---- The coded file ----

const std::array<uint8_t, TavoCodedHeadingLen> TavoCodedHeading = {
    'Z', 'e', 'n', 't', ' ', 'T', 'A', 'V', 'O', ' ', 'e', 'l', 'e', 'm', 'e', 'n', 't', ' ', 'c', 'o',
    'm', 'b', 'i', 'n', 'a', 't', 'i', 'o', 'n', 's', ' ', 'c', 'o', 'd', 'e', 'd', '\r', '\n', 0x1A, 0x00};
const std::array<uint8_t, TavoCodedBlockLen> TavoCodedBlock = {0x01, 0x00, 0xC3, 0x3C};
const std::array<uint8_t, TavoCodedKeyLen> TavoCodedKey = {
    0x8B, 0x21, 0xE7, 0x4C, 0x93, 0x3A, 0xD5, 0x6E, 0x17, 0xB9, 0x52, 0xF0, 0x2D, 0xC4, 0x79,
    0x06, 0xAE, 0x65, 0x38, 0xDB, 0x0F, 0x97, 0x4A, 0xE2, 0x71, 0x1C, 0xBD, 0x58, 0xF6, 0x83};

namespace {

TTavoCodeSeedSource& SeedSource() {
  static TTavoCodeSeedSource source;
  return source;
}

// An installed source takes precedence and can make coding repeatable, since EncodeText gives the
// same bytes for the same text and seed. Otherwise the low 32 bits of the clock count serve.
uint32_t NextSeed() {
  if (SeedSource()) return SeedSource()();
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The key position runs 1..30 through the whole file.
class TKeyCursor {
public:
  // Each record takes one key byte for the pad count and one per text character, but none for the
  // pad byte itself. After position 30 comes 1. As the position carries over from record to
  // record, decoding a record needs the ones before it.
  uint8_t Next() {
    const uint8_t k = TavoCodedKey[fPos - 1];
    fPos = fPos == TavoCodedKeyLen ? 1 : fPos + 1;
    return k;
  }

private:
  size_t fPos = 1;
};

// Odd salts add a further mask to both length bytes. XOR undoes itself, so coding and decoding use
// the same expression.
uint8_t LengthMask(uint8_t salt) { return (salt & 1) ? TavoCodedMask : 0; }

std::filesystem::path FsPath(const std::u16string& path) { return std::filesystem::path(path); }

} // namespace

void SetTavoCodeSeedSource(TTavoCodeSeedSource source) { SeedSource() = std::move(source); }

// Codes each line as one record: length high and low byte, salt, pad count, text, an optional pad
// byte, and the sum's low and high byte. "AB" without padding takes 4 + 2 + 2 = 8 bytes. Empty
// text gives heading and block alone and succeeds; a line too long for a record clears the result.
bool EncodeText(std::string_view plain, uint32_t seed, std::string& coded, int32_t& errorNo) {
  errorNo = 0;
  coded.assign(TavoCodedHeading.begin(), TavoCodedHeading.end());
  coded.append(TavoCodedBlock.begin(), TavoCodedBlock.end());
  std::minstd_rand random(seed);
  TKeyCursor key;
  size_t pos = 0;
  while (pos < plain.size()) {
    size_t end = plain.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = plain.size();
    const std::string_view line = plain.substr(pos, end - pos);
    pos = end;
    // CR LF counts as one line end, a lone CR or LF as one each. "a\n\nb" gives three records with
    // an empty one in the middle, and a line end at the very end adds no record.
    if (pos < plain.size()) pos += plain.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

    const uint8_t salt = static_cast<uint8_t>(random() & 0xFF);
    uint8_t pad = static_cast<uint8_t>(random() & 1);
    // A pad byte must not push a line of the greatest length beyond what decodes.
    if (line.size() + pad + TavoCodedRecordOverhead > TavoCodedRecordMax) pad = 0;
    if (line.size() + pad + TavoCodedRecordOverhead > TavoCodedRecordMax) {
      coded.clear();
      errorNo = TavoCodeErrRecord;
      return false;
    }
    const uint16_t len = static_cast<uint16_t>(line.size() + pad + TavoCodedRecordOverhead);
    const size_t start = coded.size();
    coded.push_back(static_cast<char>((len >> 8) ^ salt ^ LengthMask(salt)));
    coded.push_back(static_cast<char>((len & 0xFF) ^ salt ^ LengthMask(salt)));
    coded.push_back(static_cast<char>(salt));
    coded.push_back(static_cast<char>(key.Next() ^ pad ^ salt));
    for (char c : line) coded.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ key.Next() ^ salt));
    for (uint8_t i = 0; i < pad; ++i) coded.push_back(static_cast<char>(random() & 0xFF));
    uint16_t sum = 0;
    // The sum is taken over the bytes as coded, pad byte included, so a reader can check a record
    // before decoding its text. It wraps at 65536.
    for (size_t i = start; i < coded.size(); ++i) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(coded[i]));
    coded.push_back(static_cast<char>((sum & 0xFF) ^ salt));
    coded.push_back(static_cast<char>((sum >> 8) ^ salt));
  }
  return true;
}

// Reads record after record until the stream ends exactly at a record boundary; an end inside a
// record is an error. On failure plain keeps the lines decoded so far, so callers must look at the
// result before using it.
bool DecodeText(std::istream& coded, std::string& plain, int32_t& errorNo, size_t maxCodedBytes) {
  errorNo = 0;
  plain.clear();
  std::array<char, TavoCodedHeadingLen + TavoCodedBlockLen> heading{};
  coded.read(heading.data(), heading.size());
  if (static_cast<size_t>(coded.gcount()) != heading.size() ||
      !std::equal(TavoCodedHeading.begin(), TavoCodedHeading.end(), reinterpret_cast<const uint8_t*>(heading.data())) ||
      !std::equal(TavoCodedBlock.begin(), TavoCodedBlock.end(),
                  reinterpret_cast<const uint8_t*>(heading.data()) + TavoCodedHeadingLen)) {
    errorNo = TavoCodeErrHeading;
    return false;
  }
  // Counted as read, so that a stream that goes on (a file still growing) ends at the bound.
  size_t consumed = heading.size();
  auto beyondBound = [&](size_t more) {
    // Compared by subtraction, as consumed + more could overflow; the first test keeps the
    // subtraction from going below zero.
    if (consumed <= maxCodedBytes && more <= maxCodedBytes - consumed) return false;
    errorNo = TavoCodeErrTooLarge;
    return true;
  };
  if (beyondBound(0)) return false;
  TKeyCursor key;
  std::array<uint8_t, TavoCodedRecordMax> record{};
  for (;;) {
    coded.read(reinterpret_cast<char*>(record.data()), 4);
    const size_t got = static_cast<size_t>(coded.gcount());
    if (got == 0) return true;
    if (beyondBound(got)) return false;
    if (got < 4) {
      errorNo = TavoCodeErrTruncatedStart;
      return false;
    }
    const uint8_t salt = record[2];
    const size_t len = size_t{static_cast<uint8_t>(record[0] ^ salt ^ LengthMask(salt))} << 8 |
                       static_cast<uint8_t>(record[1] ^ salt ^ LengthMask(salt));
    const uint8_t pad = static_cast<uint8_t>(record[3] ^ salt ^ key.Next());
    // The limits protect what follows: a length above the maximum would overrun the record buffer,
    // and length 6 with a pad byte would make the text length 6 - 1 - 6 wrap to a huge number.
    if (len < TavoCodedRecordOverhead || len > TavoCodedRecordMax || pad > 1 ||
        len < TavoCodedRecordOverhead + pad) {
      errorNo = TavoCodeErrRecord;
      return false;
    }
    // The length includes the four bytes already read, and consumed has not yet counted them, so
    // nothing is counted twice.
    if (beyondBound(len)) return false;
    coded.read(reinterpret_cast<char*>(record.data()) + 4, static_cast<std::streamsize>(len - 4));
    if (static_cast<size_t>(coded.gcount()) != len - 4) {
      errorNo = TavoCodeErrRecord;
      return false;
    }
    // The sum's own two bytes are left out, as in coding. A damaged record fails here before any
    // of its text is added.
    uint16_t sum = 0;
    for (size_t i = 0; i < len - 2; ++i) sum = static_cast<uint16_t>(sum + record[i]);
    if (static_cast<uint8_t>(record[len - 2] ^ salt) != (sum & 0xFF) ||
        static_cast<uint8_t>(record[len - 1] ^ salt) != (sum >> 8)) {
      errorNo = TavoCodeErrShortOrChecksum;
      return false;
    }
    consumed += len;
    const size_t n = len - pad - TavoCodedRecordOverhead;
    for (size_t i = 0; i < n; ++i) plain.push_back(static_cast<char>(record[4 + i] ^ key.Next() ^ salt));
    // Every line ends in CR LF whatever ended it in the plain text. A record of n characters takes
    // at least n + 6 bytes and yields n + 2, so the text stays shorter than the coded data.
    plain += "\r\n";
  }
}

namespace {

// A failed write of a file that could be created is a short write; other failures keep the
// system's number.
int32_t WriteErrorNo(const std::system_error& e) {
  const int code = e.code().value();
  return code == ENOSPC || code == EFBIG || code == EIO ? TavoCodeErrShortOrChecksum : code;
}

} // namespace

// The target is written only after the whole text has been coded in memory, so an unreadable
// source or an overlong line leaves an existing coded file as it was.
bool EncodeTextFile(const std::u16string& plainFileName, const std::u16string& codedFileName, int32_t& errorNo) {
  errorNo = 0;
  if (!foundation::FileExists(plainFileName)) {
    errorNo = TavoCodeErrFileMissing;
    return false;
  }
  std::string plain;
  try {
    plain = foundation::ReadFileBytes(plainFileName, MaxCodedListFileSize);
  } catch (const std::system_error& e) {
    errorNo = e.code().value();
    return false;
  }
  std::string coded;
  if (!EncodeText(plain, NextSeed(), coded, errorNo)) return false;
  try {
    foundation::WriteFileWhole(codedFileName, coded);
  } catch (const std::system_error& e) {
    errorNo = WriteErrorNo(e);
    return false;
  }
  return true;
}

namespace {

// The text of a coded file. Its size is looked at before a byte of it is read: a file beyond
// the bound, or no regular file (a FIFO would wait for a writer), is refused. The text gets
// room for the whole file at once, as it is never longer than the file.
bool DecodeCodedFile(const std::u16string& codedFileName, std::string& plain, int32_t& errorNo) {
  errorNo = 0;
  plain.clear();
  std::error_code ec;
  const std::filesystem::path path = FsPath(codedFileName);
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    errorNo = TavoCodeErrFileMissing;
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    errorNo = std::filesystem::is_directory(status) ? EISDIR : EACCES;
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > MaxCodedListFileSize) {
    errorNo = ec ? ec.value() : TavoCodeErrTooLarge;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errorNo = EACCES;
    return false;
  }
  plain.reserve(static_cast<size_t>(size));
  return DecodeText(in, plain, errorNo, MaxCodedListFileSize);
}

} // namespace

bool DecodeTextFile(const std::u16string& codedFileName, const std::u16string& plainFileName, int32_t& errorNo) {
  std::string plain;
  if (!DecodeCodedFile(codedFileName, plain, errorNo)) return false;
  try {
    foundation::WriteFileWhole(plainFileName, plain);
  } catch (const std::system_error& e) {
    errorNo = WriteErrorNo(e);
    return false;
  }
  return true;
}

bool HasSuffix180(std::u16string_view name) { return name.ends_with(u".180"); }

// Cuts four characters whatever they are, so callers test with HasSuffix180 first; a shorter name
// becomes empty.
std::u16string RemoveSuffix180(std::u16string_view name) {
  return std::u16string(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0));
}

// Switches between "AB" and "AB.180". An empty name or active = false changes nothing.
void ToggleElemComb180Suffix(bool active, std::u16string& name) {
  if (!active || name.empty()) return;
  name = HasSuffix180(name) ? RemoveSuffix180(name) : name + u".180";
}

void DeleteFileIfExists(const std::u16string& fileName) {
  std::error_code ignored;
  std::filesystem::remove(FsPath(fileName), ignored);
}

// ---- Reading the list ----

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// A value written in hexadecimal without its "$"; 0 when it is no number.
uint32_t HexValue(std::u16string_view text) {
  if (text.empty() || text.size() > 8) return 0;
  uint32_t v = 0;
  for (char16_t c : text) {
    if (!IsHexDigit(c)) return 0;
    v = v * 16 + static_cast<uint32_t>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  return v;
}

uint8_t HexByte(std::u16string_view text) { return static_cast<uint8_t>(HexValue(text) & 0xFF); }

// Characters 3s + 1 and 3s + 2 of a per-element text (1-based), as far as the text reaches.
std::u16string_view ElemPair(std::u16string_view text, int s) {
  // In "00 20 40" element 1 starts at index 3 and reads "20"; past the end the pair is empty,
  // which the callers turn into 0.
  const size_t at = static_cast<size_t>(3 * s);
  return at < text.size() ? text.substr(at, 2) : std::u16string_view();
}

// Blanks and semicolons are skipped, so " 7", "7;" and "07" all give 7; another character makes
// the pair 0.
uint8_t DecimalPair(std::u16string_view pair) {
  int v = 0;
  bool digit = false;
  for (char16_t c : pair) {
    if (c == u' ' || c == u';') continue;
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
    digit = true;
  }
  return digit ? static_cast<uint8_t>(v) : 0;
}

std::vector<std::u16string> CommaItems(const std::u16string& value) {
  return foundation::SplitDelimitedText(value, u',', u'"');
}

constexpr int SenElemItemCnt = 45;

class TListReader {
public:
  TListReader(TTavoCycleTabList& list, const TZentIniFile& ini, bool permitAll)
      : fList(list), fIni(ini), fPermitAll(permitAll) {}

  void Section(const std::u16string& name) {
    if (StartsWithNoCase(name, u"sensor.")) Sensor(name);
    else if (StartsWithNoCase(name, u"analyzer.")) Analyzer(name);
    else if (StartsWithNoCase(name, u"elemcomb.")) ElemComb(name);
  }

private:
  static bool StartsWithNoCase(std::u16string_view name, std::u16string_view prefix) {
    return name.size() >= prefix.size() && foundation::SameText(name.substr(0, prefix.size()), prefix);
  }
  std::u16string Str(const std::u16string& section, std::u16string_view key) const {
    return fIni.ReadString(section, key, {});
  }

  void Sensor(const std::u16string& section) {
    if (!fIni.ValueExists(section, u"SInfoByte")) return;
    auto entry = std::make_unique<TTavoSenCycleTabList>();
    entry->SName = section.substr(7);
    entry->SInfoByte = HexByte(Str(section, u"SInfoByte"));
    // An unreadable or zero value gets a default. The two defaults differ in bit 7, the mirrored
    // bit, since 0x90 = 0x10 + 0x80; ElemComb later copies this byte into the elements' types.
    if (entry->SInfoByte == 0) entry->SInfoByte = HasSuffix180(entry->SName) ? 0x90 : 0x10;
    entry->DetectTyp = Str(section, u"DetectTyp");
    entry->Pyroelect = HexByte(Str(section, u"Pyroelect"));
    entry->RuheLage = HexByte(Str(section, u"Ruhe-Lage"));
    entry->Fotodiode = HexByte(Str(section, u"Fotodiode"));
    entry->Reflectiv = HexByte(Str(section, u"Reflectiv"));
    entry->ValFormat = Str(section, u"ValFormat");
    const auto addrs = CommaItems(Str(section, u"Addrs"));
    const auto names = CommaItems(Str(section, u"Names"));
    const auto assigs = CommaItems(Str(section, u"Assig"));
    // All 45 items are created first, so that the loop below can set names by index; items without
    // an address hold no element and ignore the setters.
    for (int r = 0; r < SenElemItemCnt; ++r) {
      if (r < static_cast<int>(addrs.size()))
        entry->AddElemToTavoSenElemList(addrs[static_cast<size_t>(r)], std::make_unique<TTavoSenElem>());
      else
        entry->AddElemToTavoSenElemList(std::u16string(), nullptr);
    }
    for (int r = 0; r < SenElemItemCnt; ++r) {
      const size_t i = static_cast<size_t>(r);
      entry->SetTavoSenElemName(i < names.size() ? names[i] : std::u16string(u" "), r);
      // An empty item or "0" means no assignment; of a longer item only the first character is
      // used.
      const bool assigned = i < assigs.size() && !assigs[i].empty() && assigs[i] != u"0";
      entry->SetTavoSenElemInOutAssign(assigned ? assigs[i].front() : u' ', r);
    }
    std::u16string key = entry->SName;
    fList.TavoSenListCycleTabList().Add(std::move(key), std::move(entry));
  }

  void Analyzer(const std::u16string& section) {
    if (!fIni.ValueExists(section, u"Address")) return;
    auto entry = std::make_unique<TTavoAnaCycleTabList>();
    entry->Desc = section.substr(9);
    const auto masks = CommaItems(Str(section, u"BMask"));
    const auto names = CommaItems(Str(section, u"Names"));
    for (const auto& mask : masks) {
      auto elem = std::make_unique<TTavoAnaElem>();
      elem->fBMask = HexByte(mask);
      entry->AddElemToTavoAnaElemList(mask, std::move(elem));
    }
    for (size_t i = 0; i < names.size() && i < masks.size(); ++i) entry->SetTavoAnaElemName(names[i], static_cast<int>(i));
    fList.TavoAnaListCycleTabList().Add(ByteToHex(HexByte(Str(section, u"Address"))), std::move(entry));
  }

  // A combination lacking one of the five keys is skipped, as is one with a category unless all
  // are permitted. Every check comes before the table is created, so a skipped section takes no
  // number.
  void ElemComb(const std::u16string& section) {
    for (std::u16string_view key : {u"ShortName", u"ElemCount", u"Sekos", u"GrAss", u"Elems"})
      if (!fIni.ValueExists(section, key)) return;
    const std::u16string category = Str(section, u"UCategory");
    if (!category.empty() && !fPermitAll) return;
    const int32_t elemCount = fIni.ReadInteger(section, u"ElemCount", 0);
    // A table holds 1440 elements; a count beyond that describes no table.
    if (elemCount < 0 || elemCount > TavoCycleTabElemCnt) return;

    auto tab = std::make_unique<TTavoCycleTabOfList>(static_cast<uint16_t>(fList.Count() + 1));
    tab->Category = category;
    const std::u16string shortName = Str(section, u"ShortName");
    tab->ShortName = foundation::TextToAnsi(shortName.empty() ? std::u16string(u" ") : shortName.substr(0, 1));
    tab->Desc = Str(section, u"Descriptn");
    tab->Analyzer = Str(section, u"Analyzer");
    tab->SetElemCount(static_cast<uint16_t>(elemCount));

    const std::u16string sensors = Str(section, u"Sensors");
    // Splits at semicolons: "A B; C" gives the lists "A B" and "C", and empty parts are left out.
    // After the last part from is past the end, which ends the loop.
    for (size_t from = 0; from <= sensors.size();) {
      size_t to = sensors.find(u';', from);
      if (to == std::u16string::npos) to = sensors.size();
      const std::u16string part = foundation::Trim(std::u16string_view(sensors).substr(from, to - from));
      from = to + 1;
      if (part.empty()) continue;
      auto names = std::make_shared<TTavoSenNameList>();
      for (size_t p = 0; p < part.size();) {
        const size_t blank = std::min(part.find(u' ', p), part.size());
        if (blank > p) {
          std::u16string name = part.substr(p, blank - p);
          // A name without an entry stays in the list with null, which keeps the positions of the
          // others. Such a list cannot match in DetermineElemCombBy.
          TTavoSenCycleTabList* entry = fList.GetSensorByName(name);
          names->Add(std::move(name), entry);
        }
        p = blank + 1;
      }
      tab->Sensors.Add(part, names->Count() > 0 ? names : nullptr);
    }

    const std::u16string sekos = Str(section, u"Sekos");
    const std::u16string grAss = Str(section, u"GrAss");
    const std::u16string elems = Str(section, u"Elems");
    const TTavoSenNameList* firstList = tab->Sensors.Count() > 0 ? tab->Sensors.Objects(0).get() : nullptr;
    std::array<bool, 256> addrSeen{};
    uint8_t senCount = 0;
    for (int s = 0; s < elemCount; ++s) {
      TTavoCycleTabElem* elem = tab->GetCycleTabElem(s);
      elem->SetViewIdx(DecimalPair(ElemPair(grAss, s)));
      elem->SetTavoElemAddr(HexByte(ElemPair(elems, s)));
      elem->SetTavoSen(nullptr);
      const uint8_t sAddr = HexByte(ElemPair(sekos, s));
      elem->SetSAddr(sAddr);
      // Sensors lie 32 addresses apart, so address 0x40 belongs to position 2 of the first sensor
      // list. A position outside the list gives type 0.
      const int position = sAddr / 32;
      const TTavoSenCycleTabList* entry =
          firstList && firstList->ValidIndex(position) ? firstList->Objects(position) : nullptr;
      elem->SetSType(entry ? entry->SInfoByte : 0);
      // Counts distinct addresses: 00 00 20 20 40 makes three sensors.
      if (!addrSeen[sAddr]) {
        addrSeen[sAddr] = true;
        ++senCount;
      }
    }
    tab->SetSenCount(senCount);
    // Combinations are stored relative to address 0; the comparison with a table subtracts only
    // the table's own first address.
    tab->SetFirstTavoSenAddr(0);
    fList.Add(std::move(tab));
  }

  TTavoCycleTabList& fList;
  const TZentIniFile& fIni;
  bool fPermitAll;
};

std::u16string HexMin2(int32_t n) {
  std::u16string hex = foundation::IntToHexMin(n);
  return hex.size() < 2 ? std::u16string(2 - hex.size(), u'0') + hex : hex;
}

} // namespace

// Takes the name without extension; one without a folder is looked for under ExeDDir. A plain file
// is coded again when the coded one is missing or older. If that fails only a warning appears, and
// loading goes on with whatever coded file is there.
bool TTavoCycleTabList::ReadCycleTabListFromFile(const std::u16string& cycleTabListFileName, bool permitAllCycleTabs) {
  const bool hasFolder = cycleTabListFileName.find_first_of(u"/\\") != std::u16string::npos;
  const std::u16string basePath = hasFolder ? cycleTabListFileName : foundation::ExeDDir + cycleTabListFileName;
  const std::u16string plainPath = basePath + u".tut";
  const std::u16string codedPath = basePath + u".tuc";

  if (foundation::FileExists(plainPath) && foundation::FileMissingOrOlder(codedPath, plainPath)) {
    int32_t errorNo = 0;
    if (EncodeTextFile(plainPath, codedPath, errorNo))
      foundation::ShowInformationBox(u"File:\t\t" + plainPath + u"\n\r" + u"coded to:  " + u"\t" + codedPath);
    else
      foundation::ShowWarningBox(u"Error during coding of text file\r\n" + plainPath + u"\r\n" + u"into file" + u"\r\n" +
                                 codedPath + u" !" + u"\r\n" + u"Error = " + HexMin2(errorNo));
  }

  // Decoded in memory: nothing of the plain text reaches a file.
  std::string text;
  int32_t errorNo = 0;
  if (!DecodeCodedFile(codedPath, text, errorNo)) {
    std::u16string message = CycleTabListMsgs().GetMsg(CycleTabListMsgNotDecodable) + u"\r\n" + codedPath;
    static_assert(MaxCodedListFileSize % (1u << 20) == 0, "the refusal names the bound in MiB");
    if (errorNo == TavoCodeErrTooLarge)
      message += u"\r\nlarger than " + foundation::AnsiToText(std::to_string(MaxCodedListFileSize >> 20)) + u" MiB";
    foundation::ShowErrorBox(message);
    return false;
  }
  return ReadCycleTabListFromText(text, permitAllCycleTabs, codedPath);
}

// codedPath appears only in messages. A false result can leave different states: text that cannot
// be loaded keeps the former list, text without sections fails after Clear, and an exception
// during evaluation keeps the entries read until then.
bool TTavoCycleTabList::ReadCycleTabListFromText(std::string_view text, bool permitAllCycleTabs,
                                                 const std::u16string& codedPath) {
  TZentIniFile ini(std::u16string(), false);
  ini.SetReadOnly(true);
  try {
    ini.LoadFromBytes(text, foundation::TTextEncoding::Ansi);
  } catch (const std::exception&) {
    foundation::ShowErrorBox(CycleTabListMsgs().GetMsg(CycleTabListMsgEvaluationError) + u"\r\n" + codedPath);
    return false;
  }
  Clear();
  fItems.reserve(InitialCapacity);
  TStringList sections;
  ini.ReadSections(sections);
  if (sections.Count() == 0) {
    foundation::ShowErrorBox(CycleTabListMsgs().GetMsg(CycleTabListMsgInvalidFile) + u"\r\n" + codedPath);
    return false;
  }
  if (TavoCycleTabListHourglass) TavoCycleTabListHourglass(true);
  bool evaluated = true;
  try {
    TListReader reader(*this, ini, permitAllCycleTabs);
    TStringList keys;
    // The first section is the heading; an empty section ends the list.
    for (int i = 1; i < sections.Count(); ++i) {
      ini.ReadSection(sections[i], keys);
      if (keys.Count() == 0) break;
      reader.Section(sections[i]);
    }
  } catch (const std::exception& e) {
    foundation::ShowWarningBox(foundation::AnsiToText(e.what()));
    evaluated = false;
  }
  if (TavoCycleTabListHourglass) TavoCycleTabListHourglass(false);
  return evaluated;
}

// ---- Finding a table's combination ----

namespace {

// A pick-list record as one number, so that the records of two tables compare as sorted lists.
uint32_t PickKey(const TPickListRec& rec) {
  // The parts do not overlap: bit 0 is the mirroring, bits 1 to 8 the element address, the sensor
  // address above. Sensor address 32, element 5, mirrored gives 16384 + 10 + 1 = 16395.
  return uint32_t{rec.SenAddr} << 9 | uint32_t{rec.ElemAddr} << 1 | (rec.Mirrored ? 1u : 0u);
}

// Sorting makes the order of elements irrelevant while repeated records still count.
std::vector<uint32_t> SortedPickKeys(const TTavoCycleTab& tab) {
  std::vector<uint32_t> keys(tab.ElemCount());
  for (int j = 0; j < tab.ElemCount(); ++j) keys[static_cast<size_t>(j)] = PickKey(tab.GetPicklistRec(j));
  std::sort(keys.begin(), keys.end());
  return keys;
}

} // namespace

// Compares by sensor names or, with bySType, by type bytes. The first combination that fits wins,
// and the table takes its view indexes, names and number. Without a match the number becomes 0 and
// false is returned, but the first sensor address and UsedSensorsIdx have been set already.
bool TTavoCycleTabList::DetermineElemCombBy(TTavoCycleTab* tab, bool bySType) {
  if (!tab) return false;
  const int elemCount = tab->ElemCount();
  // A table without elements keeps 255, so the loop below gathers no names and no combination is
  // tried.
  uint8_t first = 255;
  for (int j = 0; j < elemCount; ++j) first = std::min(first, tab->GetCycleTabElem(j)->SAddr());
  // Has to precede SortedPickKeys, because pick-list addresses are relative to this value.
  tab->SetFirstTavoSenAddr(first);
  tab->UsedSensorsIdx = 0;

  std::vector<std::u16string> names;
  // Visits the sensors in steps of 32: from first address 16 with three sensors these are 16, 48
  // and 80. A sensor with no element there adds no name, so the gathered list is then shorter than
  // SenCount.
  for (int j = 0; j < tab->SenCount() && first + 32 * j < 255; ++j) {
    const int addr = first + 32 * j;
    for (int e = 0; e < elemCount; ++e) {
      const TTavoCycleTabElem* elem = tab->GetCycleTabElem(e);
      if (elem->SAddr() != addr) continue;
      names.push_back(bySType ? ByteToHex(elem->SType()) : elem->SName());
      break;
    }
  }

  TTavoCycleTabOfList* found = nullptr;
  if (!names.empty()) {
    const std::vector<uint32_t> tabKeys = SortedPickKeys(*tab);
    for (const auto& comb : fItems) {
      if (comb->SenCount() != tab->SenCount() || comb->ElemCount() != elemCount) continue;
      // Each element of the combination uses up one equal record of the table's pick list.
      if (SortedPickKeys(*comb) != tabKeys) continue;
      // A combination may work with several sensor lists; names must agree in number and order,
      // and the index of the list that fits is kept.
      for (int k = 0; k < comb->Sensors.Count() && !found; ++k) {
        const TTavoSenNameList* list = comb->Sensors.Objects(k).get();
        if (!list || list->Count() != static_cast<int>(names.size())) continue;
        bool same = true;
        for (int i = 0; i < list->Count() && same; ++i) {
          const TTavoSenCycleTabList* entry = list->Objects(i);
          same = entry && (bySType ? ByteToHex(entry->SInfoByte) : entry->SName) == names[static_cast<size_t>(i)];
        }
        if (same) {
          tab->UsedSensorsIdx = k;
          found = comb.get();
        }
      }
      if (found) break;
    }
  }
  if (!found) {
    tab->SetCycleTabListNo(0);
    return false;
  }
  for (int c = 0; c < found->ElemCount(); ++c) {
    const TTavoCycleTabElem* combElem = found->GetCycleTabElem(c);
    // An element takes the view index when element address, mirroring and relative sensor address
    // agree. With first address 16, address 48 becomes 32 and fits a combination element at 32. Of
    // the type only bit 7 counts, so 0x90 and 0x83 agree while 0x90 and 0x10 do not.
    for (int e = 0; e < elemCount; ++e) {
      TTavoCycleTabElem* elem = tab->GetCycleTabElem(e);
      if (elem->TavoElemAddr() == combElem->TavoElemAddr() &&
          ((elem->SType() ^ combElem->SType()) & 0x80) == 0 &&
          int{elem->SAddr()} - int{first} == int{combElem->SAddr()})
        elem->SetViewIdx(combElem->ViewIdx());
    }
  }
  tab->ShortName = found->ShortName;
  tab->Desc = found->Desc;
  tab->Sensors = found->Sensors;
  tab->Analyzer = found->Analyzer;
  tab->SetCycleTabListNo(found->CycleTabListNo());
  return true;
}

bool TTavoCycleTabList::DetermineElemComb(TTavoCycleTab* tavoCycleTab) { return DetermineElemCombBy(tavoCycleTab, false); }

bool TTavoCycleTabList::DetermineElemComb(TTavoFA* tavoFA) {
  return tavoFA && DetermineElemCombBy(tavoFA->FACycleTab(), false);
}

bool TTavoCycleTabList::DetermineElemCombSType(TTavoCycleTab* tavoCycleTab) {
  return DetermineElemCombBy(tavoCycleTab, true);
}

bool TTavoCycleTabList::DetermineElemCombSType(TTavoFA* tavoFA) {
  return tavoFA && DetermineElemCombBy(tavoFA->FACycleTab(), true);
}

// Numbers start at 1, so 0, which marks a table without a match, gives an empty text.
std::u16string TTavoCycleTabList::GetElemCombDesc(int elemCombNo) {
  const TTavoCycleTabOfList* item = Items(elemCombNo - 1);
  return item ? item->Desc : std::u16string();
}

} // namespace pendlor::analyzer
