/*
 * Packs and unpacks the fields of a frame's 29-bit identifier, turns CAN addresses into text, and
 * plans which address every sensor of a list is to get. A sensor object carries its current, its
 * physical and its new address; DetermineUniqueCanSenAddrs writes the new ones, and
 * TavoSenB47CanAddrChangeListStr then shows old against new. The list keeps its texts in the base
 * class and the object pointers in a parallel vector, so whatever adds, removes or moves a line
 * has to do the same at the same index in both.
 */
#include "pendlor/comm/UnitTavoCAN.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"

namespace pendlor::comm {

namespace {

std::u16string ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

template <typename... Args>
std::u16string format(const char* pattern, Args... args) {
  // Holds 63 characters and the terminator; snprintf cuts a longer result. The arguments must fit
  // the pattern, since the template does not check them.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return ascii(buffer);
}

constexpr uint32_t identifierBits = 0x1FFFFFFFu;

// Trimmed of blanks and control bytes at both ends, then cut.
std::string trimmedAndCut(std::string_view text, size_t limit) {
  // The comparison is unsigned because a byte from 0x80 on would be negative as a signed char and
  // be trimmed like a blank. Text made up of blanks alone ends with first equal to last and gives
  // an empty string.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<uint8_t>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<uint8_t>(text[last - 1]) <= ' ') --last;
  // The limit applies after trimming, so leading blanks use none of it: with limit 4, "  1.234 "
  // becomes "1.23".
  return std::string(text.substr(first, std::min(last - first, limit)));
}

} // namespace

bool IsValidLogCanSenAddr(uint32_t addr) { return addr >= 1 && addr <= MaxLogCanSenAddr; }
bool IsValidPhysCanSenAddr(uint32_t addr) { return addr >= MinPhysCanSenAddr && addr <= MaxPhysCanSenAddr; }

std::u16string CanAddrToStr(uint32_t addr) {
  return format("%02X %02X %02X", (addr >> 16) & 0x07u, (addr >> 8) & 0xFFu, addr & 0xFFu);
}

// The widths are minimums with leading zeros: 31 gives "1F", 32 gives "00020".
std::u16string CanAddrToHex(uint32_t addr) { return addr >= MinPhysCanSenAddr ? format("%05X", addr) : format("%02X", addr); }

std::u16string CanAddrToHexWithPrefix(uint32_t addr) { return u"0x" + CanAddrToHex(addr); }

std::u16string CanAddrToDevNoStr(uint32_t addr) {
  // Bits 14 to 17 give the first number, the 14 bits below give the second. 0x14005 becomes
  // "05_00005"; with bit 18 set as well, 0x54005 becomes "21 0005".
  const unsigned p = (addr >> 14) & 0x0Fu;
  const unsigned n = addr & 0x3FFFu;
  if (addr & (1u << 18)) return format("%2.2u %4.4u", p + 16, n);
  return format("%2.2u_%5.5u", p, n);
}

// ---- TCanTavoFrame ---------------------------------------------------------------------------

void TCanTavoFrame::SetMsgType(uint32_t value) {
  // The value is cut to 7 bits before the shift, so 0x80 would store 0. Type 1 adds 0x00400000 to
  // the identifier.
  fCANFrame.Identifier = (((value & 0x7Fu) << 22) | (fCANFrame.Identifier & 0x003FFFFFu)) & identifierBits;
}

void TCanTavoFrame::SetRecClass(uint32_t value) {
  fCANFrame.Identifier = (((value & 0x07u) << 19) | (fCANFrame.Identifier & 0x1FC7FFFFu)) & identifierBits;
}

void TCanTavoFrame::SetDevAddr(uint32_t value) {
  // The field has 19 bits, one more than MaxPhysCanSenAddr needs, so an address with bit 18 set
  // can be stored although HasValidDevAddr refuses it.
  fCANFrame.Identifier = ((value & 0x7FFFFu) | (fCANFrame.Identifier & 0x1FF80000u)) & identifierBits;
}

bool TCanTavoFrame::GetData(uint8_t& dataLen, TCANData& data) const {
  // The length is a plain byte of the frame and may exceed the array, so it is checked before it
  // controls the copy. On success the bytes of data behind the length keep what they held.
  if (fCANFrame.DataLen > data.size()) return false;
  std::copy_n(fCANFrame.Data.begin(), fCANFrame.DataLen, data.begin());
  dataLen = fCANFrame.DataLen;
  return true;
}

bool TCanTavoFrame::SetData(uint8_t dataLen, const TCANData& data) {
  if (dataLen > data.size()) return false;
  // Bytes behind the new length keep their earlier content; readers have to go by DataLen.
  std::copy_n(data.begin(), dataLen, fCANFrame.Data.begin());
  fCANFrame.DataLen = dataLen;
  return true;
}

std::u16string TCanTavoFrame::TavoCanMsgStr() const {
  std::u16string text = format("%08X:%02X[", fCANFrame.Identifier, fCANFrame.DataLen);
  // The header part shows the length as it stands, while the loop stops at the array's end: a
  // length of 9 prints "09" followed by eight bytes.
  const size_t shown = std::min<size_t>(fCANFrame.DataLen, fCANFrame.Data.size());
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += u',';
    text += format("%02X", fCANFrame.Data[i]);
  }
  return text + u']';
}

// ---- TTavoSenB47AssignObject -----------------------------------------------------------------

void TTavoSenB47AssignObject::ResetDevImmaData() {
  // Clears what describes the device. The three addresses, the assigned flag and the B47-query
  // flag stay.
  fSenEEPType = senetunknown;
  fSenEEPSize = 0;
  fSenConfDataVerStr.clear();
  fSenShortProdName.clear();
  fSenDevNoStr.clear();
  fSenFirmwName.clear();
}

void TTavoSenB47AssignObject::SetSenEEPType(uint8_t type) {
  // A number above the last enumerator becomes senetunknown, which HasValidEEPParams refuses.
  fSenEEPType = type <= senetAT89C51CC03 ? static_cast<TTavoSenEEPTypes>(type) : senetunknown;
}

// 4 units give 512 and 16 give 2048, the two sizes HasValidEEPParams accepts. The largest input,
// 255, gives 32640 and fits the 16 bits.
void TTavoSenB47AssignObject::SetSenEEPSize(uint8_t units) { fSenEEPSize = static_cast<uint16_t>(units * 128u); }

void TTavoSenB47AssignObject::SetSenConfDataVerStr(std::string_view text) { fSenConfDataVerStr = trimmedAndCut(text, 4); }
void TTavoSenB47AssignObject::SetSenShortProdName(std::string_view text) { fSenShortProdName = trimmedAndCut(text, 16); }
void TTavoSenB47AssignObject::SetSenDevNoStr(std::string_view text) { fSenDevNoStr = trimmedAndCut(text, 8); }
void TTavoSenB47AssignObject::SetSenFirmwName(std::string_view text) { fSenFirmwName = trimmedAndCut(text, 8); }

void TTavoSenB47AssignObject::Assign(const TTavoSenB47AssignObject& other) {
  // Whole-object assignment overwrites the flag too, so it is saved first and put back. A field
  // added to the class is copied without a change here.
  const bool basedOnB47Query = fBasedOnB47Query;
  *this = other;
  fBasedOnB47Query = basedOnB47Query;
}

bool TTavoSenB47AssignObject::HasValidAddr(int32_t& errorNo) const {
  bool valid = false;
  // A sensor on a physical address must report that same address as its own; one on a logical
  // address needs a valid physical address beside it. An address in neither range, such as 0, is
  // invalid.
  if (HasPhysicalAddr()) valid = fAddr == fPhysAddr;
  else if (HasLogicalAddr()) valid = IsValidPhysCanSenAddr(fPhysAddr);
  errorNo = valid ? 0 : CanSenAddrInvalidErrorNo;
  return valid;
}

bool TTavoSenB47AssignObject::HasValidEEPParams(int32_t& errorNo) const {
  // Type and size count as a pair: either size with the other type is refused.
  const bool valid = (fSenEEPType == senetM95040_C505CA && fSenEEPSize == 512) ||
                     (fSenEEPType == senetAT89C51CC03 && fSenEEPSize == 2048);
  errorNo = valid ? 0 : CanSenEEPParamsInvalidErrorNo;
  return valid;
}

bool TTavoSenB47AssignObject::Valid(int32_t& errorNo) const {
  // An address error takes precedence. When the B47 flag skips the second check, errorNo is
  // already 0 from this one.
  if (!HasValidAddr(errorNo)) return false;
  return fBasedOnB47Query || HasValidEEPParams(errorNo);
}

bool TTavoSenB47AssignObject::Valid() const {
  int32_t ignored;
  return Valid(ignored);
}

std::u16string TTavoSenB47AssignObject::SenInfo() const {
  return foundation::AnsiToText(fSenShortProdName) + u", " + foundation::AnsiToText(fSenFirmwName);
}

// ---- TTavoSenB47CanDevNoList -----------------------------------------------------------------

int TTavoSenB47CanDevNoList::AddObject(const std::u16string& text, TTavoSenB47AssignObject* object) {
  const int index = Add(text);
  // The object goes in at the index Add returned, which keeps text and object on the same line.
  fObjects.insert(fObjects.begin() + index, object);
  return index;
}

TTavoSenB47AssignObject* TTavoSenB47CanDevNoList::Objects(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= fObjects.size()) return nullptr;
  return fObjects[static_cast<size_t>(index)];
}

void TTavoSenB47CanDevNoList::Clear() {
  // The objects themselves are not deleted, since the list does not own them.
  TZentStringList::Clear();
  fObjects.clear();
}

void TTavoSenB47CanDevNoList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TZentStringList::Delete(index);
  fObjects.erase(fObjects.begin() + index);
}

void TTavoSenB47CanDevNoList::Sort() {
  // Text and object are sorted as pairs, with null for lines behind the last object. The sort is
  // stable, so lines that compare equal keep their order.
  std::vector<std::pair<std::u16string, TTavoSenB47AssignObject*>> lines;
  for (size_t i = 0; i < fItems.size(); ++i) lines.emplace_back(fItems[i], i < fObjects.size() ? fObjects[i] : nullptr);
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return foundation::CompareText(a.first, b.first) < 0; });
  fObjects.resize(fItems.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    fItems[i] = std::move(lines[i].first);
    fObjects[i] = lines[i].second;
  }
}

void TTavoSenB47CanDevNoList::SetSorted(bool sorted) {
  // Sorts on the change from unsorted to sorted alone; a list already flagged is not sorted again,
  // and switching the flag off leaves the order.
  if (sorted && !fSorted) Sort();
  fSorted = sorted;
}

bool TTavoSenB47CanDevNoList::StringsInListUnique(std::u16string& duplicateStr) {
  // The check works on a copy of the texts, so the lines here keep their order and their objects
  // when a duplicate is found.
  foundation::TZentStringList texts;
  texts.ReplaceItems(fItems);
  if (!texts.StringsInListUnique(duplicateStr)) return false;
  SetSorted(true);
  return true;
}

uint8_t TTavoSenB47CanDevNoList::GetCanSenAddrOccurCnt(uint32_t addr) const {
  // Counts new addresses, not current ones. The cap keeps 256 hits from wrapping to 0 in the byte.
  const auto count = std::count_if(fObjects.begin(), fObjects.end(),
                                   [addr](const TTavoSenB47AssignObject* o) { return o != nullptr && o->NewAddr() == addr; });
  return static_cast<uint8_t>(std::min<std::ptrdiff_t>(count, 255));
}

uint32_t TTavoSenB47CanDevNoList::GetLowestAvailLogCanSenAddr() const {
  for (uint32_t addr = 1; addr <= MaxLogCanSenAddr; ++addr) {
    const bool taken = std::any_of(fObjects.begin(), fObjects.end(), [addr](const TTavoSenB47AssignObject* o) {
      return o != nullptr && o->HasLogicalAddr() && o->NewAddr() == addr;
    });
    if (!taken) return addr;
  }
  return 0;
}

void TTavoSenB47CanDevNoList::DetermineUniqueCanSenAddrs(TLogicalSenAddrAdaptType adaptType) {
  switch (adaptType) {
  case lsaatAllLogical:
    // The address is the line's position plus one, and a line without object still uses up its
    // number: if the second is null, the third gets 3.
    for (size_t i = 0; i < fObjects.size(); ++i)
      if (fObjects[i] != nullptr) fObjects[i]->SetNewAddr(static_cast<uint32_t>(i + 1));
    return;
  case lsaatAllPhysical:
    // 0 stands for the sensor's physical address, as the change list reads it.
    for (TTavoSenB47AssignObject* o : fObjects)
      if (o != nullptr) o->SetNewAddr(0);
    return;
  default:
    // The new addresses are reset first because the search below counts them, and values of an
    // earlier run would distort it. Three sensors alone on address 5 end up with 1, 2 and 5.
    for (TTavoSenB47AssignObject* o : fObjects)
      if (o != nullptr) o->SetNewAddr(o->Addr());
    // The count is taken anew for each sensor, so the last of a group keeps the address.
    for (TTavoSenB47AssignObject* o : fObjects)
      if (o != nullptr && o->HasLogicalAddr() && IsNonUniqueCanSenAddr(o->Addr())) o->SetNewAddr(GetLowestAvailLogCanSenAddr());
    return;
  }
}

std::u16string TTavoSenB47CanDevNoList::TavoSenB47CanAddrChangeListStr() const {
  std::u16string text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += u"\r\n";
    text += (*this)[i] + u": ";
    const TTavoSenB47AssignObject* o = Objects(i);
    if (o == nullptr) continue;
    const std::u16string oldText = CanAddrToHexWithPrefix(o->Addr());
    // Both texts are compared after this substitution, so a sensor that stays on its physical
    // address shows no arrow. Logical 5 moving to physical 32 reads "0x05 -> 0x00020".
    const std::u16string newText = CanAddrToHexWithPrefix(o->NewAddr() != 0 ? o->NewAddr() : o->PhysAddr());
    text += oldText;
    if (newText != oldText) text += u" -> " + newText;
  }
  return text;
}

} // namespace pendlor::comm
