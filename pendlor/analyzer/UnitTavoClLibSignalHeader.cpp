/*
 * Builds the byte header of a signal file in five versions, refusing values that do not fit. Build
 * walks the function area's cycle table and hands its values to virtual setters, which take
 * positions, limits and error numbers from the version's layout. The order is fixed and the first
 * refused value ends the work, so fError names that one and later fields keep their initial bytes.
 * Build has to run in the body of the most derived constructor, since earlier virtual calls would
 * still reach a base version's layout. CreateSignalHeader picks the class and, on request, turns
 * an error into an exception.
 */
#include "pendlor/analyzer/UnitTavoClLibSignalHeader.h"

#include <algorithm>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::analyzer {

namespace {

// clang-format off
//                                  ver  2ch   akq sens val  16bit type elems addr offs fill       len  sens elems offs  errors
constexpr TSignalHeaderLayout Layout1{1, false, 3,  5,   6,  false, 8,   10,   11,  12,  11, 46,   47,  2,   18,   96,  19, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr TSignalHeaderLayout Layout2{2, false, 3,  5,   6,  false, 8,   10,   11,  12,  11, 46,   47,  2,   22,   96,  19, 19, 20, 21, 22, 39, 40, 41, 42};
constexpr TSignalHeaderLayout Layout3{3, false, 3,  5,   6,  true,  10,  12,   13,  14,  13, 56,   57,  2,   22,   96,  19, 19, 20, 21, 54, 55, 56, 57, 58};
constexpr TSignalHeaderLayout Layout4{4, true,  4,  6,   7,  true,  15,  19,   20,  21,  20, 107,  108, 4,   44,   96,  65, 67, 68, 69, 70, 71, 72, 73, 74};
constexpr TSignalHeaderLayout Layout5{5, true,  4,  6,   7,  true,  23,  31,   32,  33,  32, 207,  208, 8,   88,   224, 65, 67, 68, 69, 70, 71, 72, 73, 74};
// clang-format on

// Every layout's last written byte lies inside the array.
constexpr bool FitsArray(const TSignalHeaderLayout& l) {
  // MaxElems - 1 is the last element index, and its offset byte is the highest position a setter
  // writes. In version 5 that is 33 + 2 * 87 = 207, just below 208.
  return l.FillTo < SHeaderArLen && l.ElemSenOffsAt + 2 * size_t(l.MaxElems - 1) < SHeaderArLen;
}
static_assert(FitsArray(Layout1) && FitsArray(Layout2) && FitsArray(Layout3) && FitsArray(Layout4) && FitsArray(Layout5));

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// ---- Building ----

void TtavoSignalHeader::Build(const TTavoFA* tavoFA, int32_t& errorNo) {
  InitHeader();
  fError = 0;
  fHeader[0] = 0xFF;
  fHeader[1] = GetVersion();
  // Without a table the header keeps only the mark 0xFF, the version and the fill, and errorNo is
  // 0.
  const TTavoCycleTab* tab = tavoFA ? tavoFA->FACycleTab() : nullptr;
  if (tab) {
    SetElemKomb(tab->ShortName.Str());
    const int elemCount = tab->ElemCount();
    if (fError == 0) {
      // The count is tested first because it divides the cycle time. A cycle time of 1000 with 16
      // elements gives 62.5, which rounds half to even to 62.
      if (elemCount == 0)
        fError = SignalHeaderErrNoElems;
      else
        SetAkqIntv(static_cast<uint16_t>(
            foundation::RoundHalfEvenToInt64(static_cast<double>(tavoFA->FACycleTime()) / elemCount)));
    }
    if (fError == 0) SetAnzSens(tab->SenCount());
    for (int i = 0; i < tab->SenCount() && fError == 0; ++i) SetSenValue(i, 0);
    const int first = tab->FirstTavoSenAddr();
    // The type of sensor i is read from the first element whose address lies 32 * i above the
    // first one. With a first address of 16, sensor 2 is looked for at address 80; when no element
    // has it, the type byte stays 0.
    for (int i = 0; i < tab->SenCount() && fError == 0; ++i) {
      for (int j = 0; j < elemCount; ++j) {
        const TTavoCycleTabElem* elem = tab->GetCycleTabElem(j);
        if (int{elem->SAddr()} - first != 32 * i) continue;
        SetSenType(i, elem->SType());
        break;
      }
    }
    // Capping at 255 keeps the narrowing from hiding a large count: 300 would shrink to 44, which
    // version 4 accepts, while 255 exceeds every version's maximum.
    if (fError == 0) SetAnzElems(static_cast<uint8_t>(std::min(elemCount, 255)));
    for (int j = 0; j < elemCount && fError == 0; ++j) {
      const TTavoCycleTabElem* elem = tab->GetCycleTabElem(j);
      // The stored offset is relative to the table's first address, so address 48 with first
      // address 16 gives 32. A refused offset keeps the element's address from being written as
      // well.
      SetElemSenOffs(j, static_cast<uint8_t>(elem->SAddr() - first));
      if (fError == 0) SetElemAddr(j, elem->TavoElemAddr());
    }
  }
  errorNo = fError;
}

// ---- Version 1 and the common mechanism ----

const TSignalHeaderLayout& TtavoSignalHeader_1::Layout() const { return Layout1; }

// Bit 0 must be set and bits 2 to 6 clear, which leaves 0x01, 0x03, 0x81 and 0x83.
bool TtavoSignalHeader_1::SenTypeAllowed(uint8_t t) const { return (t & 0x01) != 0 && (t & 0x7C) == 0; }

void TtavoSignalHeader_1::InitHeader() {
  const TSignalHeaderLayout& l = Layout();
  std::fill(fHeader.begin() + static_cast<long>(l.FillFrom), fHeader.begin() + static_cast<long>(l.FillTo) + 1, 0xFF);
}

// Words are stored high byte first: 1000 is 0x03E8 and becomes 0x03, 0xE8.
void TtavoSignalHeader_1::PutWord(size_t at, uint16_t value) {
  fHeader[at] = static_cast<uint8_t>(value >> 8);
  fHeader[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

uint16_t TtavoSignalHeader_1::Word(size_t at) const { return static_cast<uint16_t>(fHeader[at] << 8 | fHeader[at + 1]); }

// Byte 3 belongs to the name only in two-character layouts; elsewhere it is the high byte of the
// acquisition interval, so one character is taken.
TElemKombStrg TtavoSignalHeader_1::GetElemKomb() const {
  const char chars[2] = {static_cast<char>(fHeader[2]), static_cast<char>(fHeader[3])};
  return TElemKombStrg(std::string_view(chars, Layout().TwoCharElemKomb ? 2 : 1));
}

// Only the first character counts and it must be a letter: "ab" is stored as A, while "1" or an
// empty name is refused.
void TtavoSignalHeader_1::SetElemKomb(std::string_view shortName) {
  const char c = shortName.empty() ? '\0' : UpperAscii(shortName[0]);
  if (!IsLetter(c)) {
    Fail(Layout().ErrElemKomb);
    return;
  }
  fHeader[2] = static_cast<uint8_t>(c);
}

uint16_t TtavoSignalHeader_1::GetAkqIntv() const { return Word(Layout().AkqIntvAt); }

void TtavoSignalHeader_1::SetAkqIntv(uint16_t akqIntv) {
  if (akqIntv == 0) {
    Fail(Layout().ErrAkqIntv);
    return;
  }
  PutWord(Layout().AkqIntvAt, akqIntv);
}

uint8_t TtavoSignalHeader_1::GetAnzSens() const { return fHeader[Layout().AnzSensAt]; }

void TtavoSignalHeader_1::SetAnzSens(uint8_t anzSens) {
  if (anzSens < 1 || anzSens > Layout().MaxSens) {
    Fail(Layout().ErrAnzSens);
    return;
  }
  fHeader[Layout().AnzSensAt] = anzSens;
}

uint16_t TtavoSignalHeader_1::GetSenValue(int i) const {
  const TSignalHeaderLayout& l = Layout();
  if (i < 0 || i >= l.MaxSens) return 0;
  return l.SenValue16 ? Word(l.SenValueAt + 2 * size_t(i)) : fHeader[l.SenValueAt + size_t(i)];
}

void TtavoSignalHeader_1::SetSenValue(int i, uint16_t value) {
  const TSignalHeaderLayout& l = Layout();
  if (i < 0 || i >= l.MaxSens || (!l.SenValue16 && value > 0xFF)) {
    Fail(l.ErrSenValue);
    return;
  }
  if (l.SenValue16)
    PutWord(l.SenValueAt + 2 * size_t(i), value);
  else
    fHeader[l.SenValueAt + size_t(i)] = static_cast<uint8_t>(value);
}

uint8_t TtavoSignalHeader_1::GetSenType(int i) const {
  const TSignalHeaderLayout& l = Layout();
  return i < 0 || i >= l.MaxSens ? 0 : fHeader[l.SenTypeAt + size_t(i)];
}

void TtavoSignalHeader_1::SetSenType(int i, uint8_t senType) {
  const TSignalHeaderLayout& l = Layout();
  if (i < 0 || i >= l.MaxSens || !SenTypeAllowed(senType)) {
    Fail(l.ErrSenType);
    return;
  }
  fHeader[l.SenTypeAt + size_t(i)] = senType;
}

uint8_t TtavoSignalHeader_1::GetAnzElems() const { return fHeader[Layout().AnzElemsAt]; }

void TtavoSignalHeader_1::SetAnzElems(uint8_t anzElems) {
  if (anzElems < 1 || anzElems > Layout().MaxElems) {
    Fail(Layout().ErrAnzElems);
    return;
  }
  fHeader[Layout().AnzElemsAt] = anzElems;
}

uint8_t TtavoSignalHeader_1::GetElemAddr(int j) const {
  const TSignalHeaderLayout& l = Layout();
  return j < 0 || j >= l.MaxElems ? 0 : fHeader[l.ElemAddrAt + 2 * size_t(j)];
}

void TtavoSignalHeader_1::SetElemAddr(int j, uint8_t addr) {
  const TSignalHeaderLayout& l = Layout();
  // Element j = maximum would lie behind the version's element area.
  if (j < 0 || j >= l.MaxElems) {
    Fail(l.ErrElemAddr);
    return;
  }
  fHeader[l.ElemAddrAt + 2 * size_t(j)] = addr;
}

uint8_t TtavoSignalHeader_1::GetElemSenOffs(int j) const {
  const TSignalHeaderLayout& l = Layout();
  return j < 0 || j >= l.MaxElems ? 0 : fHeader[l.ElemSenOffsAt + 2 * size_t(j)];
}

// Offsets go in steps of 32 up to the layout's limit: 64 passes, 40 is refused in each version,
// and 128 passes only where the limit is 224.
void TtavoSignalHeader_1::SetElemSenOffs(int j, uint8_t offs) {
  const TSignalHeaderLayout& l = Layout();
  if (j < 0 || j >= l.MaxElems || offs % 32 != 0 || offs > l.MaxSenOffs) {
    Fail(l.ErrElemSenOffs);
    return;
  }
  fHeader[l.ElemSenOffsAt + 2 * size_t(j)] = offs;
}

// ---- Versions 2 to 5 ----

const TSignalHeaderLayout& TtavoSignalHeader_2::Layout() const { return Layout2; }
// Bits 2 to 4 must be clear here, so bits 5 and 6 may be set: 0x21 passes, 0x10 does not.
bool TtavoSignalHeader_2::SenTypeAllowed(uint8_t t) const { return (t & 0x01) != 0 && (t & 0x1C) == 0; }

const TSignalHeaderLayout& TtavoSignalHeader_3::Layout() const { return Layout3; }
// Either of the two lowest bits is enough, so 0x02 passes too.
bool TtavoSignalHeader_3::SenTypeAllowed(uint8_t t) const { return (t & 0x03) != 0; }

const TSignalHeaderLayout& TtavoSignalHeader_4::Layout() const { return Layout4; }

// Both characters are checked before either is written, so a bad second one leaves bytes 2 and 3
// alone. "a" is stored as A and a zero byte, "a1" as A1.
void TtavoSignalHeader_4::SetElemKomb(std::string_view shortName) {
  const TSignalHeaderLayout& l = Layout();
  if (shortName.empty()) {
    Fail(l.ErrElemKomb);
    return;
  }
  const char first = UpperAscii(shortName[0]);
  // A name of another kind is no combination the header can name; it stays unnamed.
  if (!IsLetter(first) && !IsDigit(first)) return;
  char second = '\0';
  if (shortName.size() > 1) {
    second = UpperAscii(shortName[1]);
    if (!IsLetter(second) && !IsDigit(second)) {
      Fail(l.ErrElemKomb2);
      return;
    }
  }
  fHeader[2] = static_cast<uint8_t>(first);
  fHeader[3] = static_cast<uint8_t>(second);
}

const TSignalHeaderLayout& TtavoSignalHeader_5::Layout() const { return Layout5; }

// ---- The factory ----

std::unique_ptr<TtavoSignalHeader> CreateSignalHeader(int version, const TTavoFA* tavoFA, bool raiseOnError) {
  int32_t errorNo = 0;
  std::unique_ptr<TtavoSignalHeader> header;
  switch (version) {
    case 1: header = std::make_unique<TtavoSignalHeader_1>(tavoFA, errorNo); break;
    case 2: header = std::make_unique<TtavoSignalHeader_2>(tavoFA, errorNo); break;
    case 3: header = std::make_unique<TtavoSignalHeader_3>(tavoFA, errorNo); break;
    case 4: header = std::make_unique<TtavoSignalHeader_4>(tavoFA, errorNo); break;
    case 5: header = std::make_unique<TtavoSignalHeader_5>(tavoFA, errorNo); break;
    default: return nullptr;
  }
  // Without raiseOnError the partly filled header is returned and its error can be read with
  // Fehler. In the message the number is hexadecimal, so 102 appears as E66.
  if (errorNo != 0 && raiseOnError) {
    const std::string number = std::to_string(version);
    throw ESignalHeaderError(u"\r\nE" + foundation::ByteToHex(static_cast<uint8_t>(errorNo)) + u": " +
                             CycleTabListMsgs().GetMsg(CycleTabListMsgSignalHeader) +
                             std::u16string(number.begin(), number.end()) + u".");
  }
  return header;
}

} // namespace pendlor::analyzer
