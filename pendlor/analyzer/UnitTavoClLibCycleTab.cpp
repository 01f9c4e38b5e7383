/*
 * Keeps the cycle tables, which tell for each value of a cycle the sensor and element it comes
 * from, and derives names, assignments, colours and pick lists from them. A table works through an
 * array of element pointers, of which the first fElemCount are in use. The distance of an
 * element's sensor address from the table's first address selects the sensor, and the element
 * address then selects the entry in that sensor's list. Where an element is linked to a TTavoSen,
 * address, type and name are read from that object, so a write through one element shows in all
 * that share the sensor. Copying therefore has to set links and values in a fixed order.
 */
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::analyzer {

namespace {

// The display colours by element name and assignment, first match wins. A rule's name is a
// prefix unless it is exact; an assignment of 0 takes any.
struct TElemColorRule {
  std::u16string_view Name;
  bool Exact;
  char16_t Assig;
  uint32_t Color;
};

constexpr TElemColorRule ElemColorRules[] = {
    {u"E", false, u'A', 0xFF0000}, {u"E", false, u'I', 0xFF00FF}, {u"E", false, u'M', 0x008080},
    {u"F1", true, 0, 0x00FF00},    {u"F", false, 0, 0x008000},    {u"R", false, 0, 0x0000FF},
    {u"T1", false, 0, 0xFFFF00},   {u"T2", false, 0, 0x800000},   {u"T3", false, 0, 0x808000},
    {u"T4", false, 0, 0x800080},
};

// Address 0 does not count as internal; the upper end does.
bool IsAnaInternal(uint8_t sAddr) { return sAddr >= 1 && sAddr <= TavoAnaInternalSAddrLast; }

} // namespace

uint32_t TavoElemColor(std::u16string_view name, char16_t assig) {
  for (const auto& rule : ElemColorRules) {
    const bool nameFits = rule.Exact ? name == rule.Name : name.starts_with(rule.Name);
    if (nameFits && (rule.Assig == 0 || rule.Assig == assig)) return rule.Color;
  }
  return TavoElemColorDefault;
}

// ---- Elements ----

void TTavoCycleTabElem::Reset() { *this = TTavoCycleTabElem(); }

// The linked sensor takes precedence; the element's own value counts only without a link. SType
// and SName follow the same rule.
uint8_t TTavoCycleTabElem::SAddr() const { return fTavoSen ? fTavoSen->AnaSenAddr() : fSAddr; }

// Writes both places, so the element's own value is at hand if it has no sensor later. The
// sensor's change reaches every element linked to it.
void TTavoCycleTabElem::SetSAddr(uint8_t sAddr) {
  fSAddr = sAddr;
  if (fTavoSen) fTavoSen->SetAnaSenAddr(sAddr);
}

uint8_t TTavoCycleTabElem::SType() const { return fTavoSen ? fTavoSen->SenTypeInfo() : fSType; }

void TTavoCycleTabElem::SetSType(uint8_t sType) {
  fSType = sType;
  if (fTavoSen) fTavoSen->SetSenTypeInfo(sType);
}

const std::u16string& TTavoCycleTabElem::SName() const { return fTavoSen ? fTavoSen->SenName() : fSName; }

void TTavoCycleTabElem::SetSName(const std::u16string& sName) {
  fSName = sName;
  if (fTavoSen) fTavoSen->SetSenName(sName);
}

void TTavoCycleTabElem::TakeOver(const TTavoCycleTabElem& source) {
  fViewIdx = source.fViewIdx;
  fTavoElemAddr = source.fTavoElemAddr;
  // The link has to be set before the three setters run. They would otherwise write the source's
  // address, type and name into the sensor this element was linked to before.
  fTavoSen = source.fTavoSen;
  SetSAddr(source.SAddr());
  SetSType(source.SType());
  SetSName(source.SName());
}

// ---- Entries of the element-combination list ----

void TTavoSenCycleTabList::AddElemToTavoSenElemList(std::u16string name, std::unique_ptr<TTavoSenElem> elem) {
  fTavoSenElemList.Add(std::move(name), std::move(elem));
}

void TTavoSenCycleTabList::SetTavoSenElemName(const std::u16string& name, int idx) {
  if (fTavoSenElemList.ValidIndex(idx) && fTavoSenElemList.Objects(idx)) fTavoSenElemList.Objects(idx)->fName = name;
}

void TTavoSenCycleTabList::SetTavoSenElemInOutAssign(char16_t assig, int idx) {
  if (fTavoSenElemList.ValidIndex(idx) && fTavoSenElemList.Objects(idx)) fTavoSenElemList.Objects(idx)->fAssig = assig;
}

const TTavoSenElem* TTavoSenCycleTabList::GetSenElem(uint8_t elemAddr) const {
  // The key is the address as ByteToHex text, not fName, so renaming an element does not affect
  // the lookup. Entries have to be added under that text to be found here.
  const int idx = fTavoSenElemList.IndexOf(foundation::ByteToHex(elemAddr));
  return idx >= 0 ? fTavoSenElemList.Objects(idx).get() : nullptr;
}

void TTavoAnaCycleTabList::AddElemToTavoAnaElemList(std::u16string name, std::unique_ptr<TTavoAnaElem> elem) {
  fTavoAnaElemList.Add(std::move(name), std::move(elem));
}

void TTavoAnaCycleTabList::SetTavoAnaElemName(const std::u16string& name, int idx) {
  if (fTavoAnaElemList.ValidIndex(idx) && fTavoAnaElemList.Objects(idx)) fTavoAnaElemList.Objects(idx)->fName = name;
}

void TTavoAnaCycleTabList::SetTavoAnaElemBMask(uint8_t bMask, int idx) {
  if (fTavoAnaElemList.ValidIndex(idx) && fTavoAnaElemList.Objects(idx)) fTavoAnaElemList.Objects(idx)->fBMask = bMask;
}

// Looks up twice by hexadecimal text, first the analyzer and then its channel. A miss at either
// step, or an entry without an object, gives an empty text.
std::u16string TTavoAnaListCycleTabList::GetAnalyzerChannelName(uint8_t analyzerAddr, uint8_t analyzerChannel) const {
  const int anaIdx = IndexOf(foundation::ByteToHex(analyzerAddr));
  if (anaIdx < 0 || !Objects(anaIdx)) return {};
  const TTavoAnaElemList& elems = Objects(anaIdx)->TavoAnaElemList();
  const int elemIdx = elems.IndexOf(foundation::ByteToHex(analyzerChannel));
  if (elemIdx < 0 || !elems.Objects(elemIdx)) return {};
  return elems.Objects(elemIdx)->fName;
}

std::u16string TTavoSenListCycleTab::GetSensorName(int sensorListIdx, int sensorIdx) const {
  if (!ValidIndex(sensorListIdx) || !Objects(sensorListIdx)) return {};
  const TTavoSenNameList& names = *Objects(sensorListIdx);
  return names.ValidIndex(sensorIdx) ? names.Strings(sensorIdx) : std::u16string();
}

std::u16string TTavoSenListCycleTab::GetListOfSensorListsStr() const {
  std::u16string text;
  for (int k = 0; k < Count(); ++k) {
    // The semicolon is written for missing and empty lists too, so the position of each list can
    // be told from the text. Lists A B, none and C give "A B;; C", with a space after the
    // separator because the text is no longer empty.
    if (k > 0) text += u';';
    if (!Objects(k)) continue;
    for (const auto& name : Objects(k)->Items()) {
      if (!text.empty()) text += u' ';
      text += name.Text;
    }
  }
  return text;
}

// ---- Cycle tables ----

TTavoCycleTab::TTavoCycleTab() : fElemBlock(std::make_unique<TTavoCycleTabElem[]>(TavoCycleTabElemCnt)) {
  // The pointers must be filled before Reset, which goes through them.
  for (int i = 0; i < TavoCycleTabElemCnt; ++i) fTavoCycleTabElems[static_cast<size_t>(i)] = &fElemBlock[static_cast<size_t>(i)];
  Reset();
}

TTavoCycleTab::~TTavoCycleTab() = default;

// Sensors and fCycleTabListNo keep their values. Elements are cleared in place by assignment and
// not through their setters, so the sensors they were linked to keep address, type and name.
void TTavoCycleTab::Reset() {
  Category.clear();
  ShortName.clear();
  Desc.clear();
  Analyzer.clear();
  UsedSensorsIdx = 0;
  fSenCount = 0;
  fElemCount = 0;
  fFirstTavoSenAddr = 0;
  for (TTavoCycleTabElem* elem : fTavoCycleTabElems) elem->Reset();
}

void TTavoCycleTab::SetElemCount(uint16_t count) {
  // Clamping here keeps the loops up to fElemCount inside the pointer array.
  fElemCount = count > TavoCycleTabElemCnt ? static_cast<uint16_t>(TavoCycleTabElemCnt) : count;
}

TTavoCycleTabElem* TTavoCycleTab::GetCycleTabElem(int index) const {
  // Checks against the capacity and not the count, so elements beyond fElemCount can be reached as
  // well.
  return index >= 0 && index < TavoCycleTabElemCnt ? fTavoCycleTabElems[static_cast<size_t>(index)] : nullptr;
}

// Takes ownership of the element. Pointers to an earlier replacement at this index become invalid,
// while the element of the original block stays allocated until the table goes. The count does not
// change.
void TTavoCycleTab::SetCycleTabElem(int index, std::unique_ptr<TTavoCycleTabElem> elem) {
  if (index < 0 || index >= TavoCycleTabElemCnt || !elem) return;
  if (fReplacedElems.empty()) fReplacedElems.resize(TavoCycleTabElemCnt);
  // The raw pointer has to be taken before the move, which leaves elem empty.
  fTavoCycleTabElems[static_cast<size_t>(index)] = elem.get();
  fReplacedElems[static_cast<size_t>(index)] = std::move(elem);
}

const TTavoSenElem* TTavoCycleTab::FindSenElem(int index) const {
  const TTavoCycleTabElem* elem = GetCycleTabElem(index);
  if (!elem) return nullptr;
  // An element below the first sensor address has no sensor position.
  const int d = int{elem->SAddr()} - int{fFirstTavoSenAddr};
  // The negative case must be caught before the division, since -5 / 32 is 0 and would select the
  // first sensor.
  if (d < 0 || Sensors.Count() == 0 || !Sensors.Objects(0)) return nullptr;
  const TTavoSenNameList& firstList = *Sensors.Objects(0);
  // Each sensor covers 32 addresses. With a first address of 33, addresses 33 to 64 give position
  // 0 and 65 gives position 1.
  const int position = d / 32;
  if (!firstList.ValidIndex(position) || !firstList.Objects(position)) return nullptr;
  return firstList.Objects(position)->GetSenElem(elem->TavoElemAddr());
}

std::u16string TTavoCycleTab::GetElemName(int index) const {
  const TTavoCycleTabElem* elem = GetCycleTabElem(index);
  // Internal addresses get no name, even where the lookup would find a sensor position for them.
  if (!elem || IsAnaInternal(elem->SAddr())) return {};
  const TTavoSenElem* senElem = FindSenElem(index);
  return senElem ? senElem->fName : std::u16string();
}

char16_t TTavoCycleTab::GetElemAssig(int index) const {
  const TTavoSenElem* senElem = FindSenElem(index);
  return senElem ? senElem->fAssig : u' ';
}

uint32_t TTavoCycleTab::GetElemColor(int index) const {
  const TTavoCycleTabElem* elem = GetCycleTabElem(index);
  if (!elem) return TavoElemColorDefault;
  // Tested before the lookup, so the internal colour wins over any colour rule.
  if (IsAnaInternal(elem->SAddr())) return TavoElemColorAnaInternal;
  const TTavoSenElem* senElem = FindSenElem(index);
  return senElem ? TavoElemColor(senElem->fName, senElem->fAssig) : TavoElemColorDefault;
}

TPickListRec TTavoCycleTab::GetPicklistRec(int elemIdx) const {
  const TTavoCycleTabElem* elem = GetCycleTabElem(elemIdx);
  if (!elem) return {};
  // The offset is cut to a byte: with a first address of 33, address 65 gives 32, while address 1
  // wraps to 224. The top bit of the type is the mirror flag.
  return TPickListRec{static_cast<uint8_t>(elem->SAddr() - fFirstTavoSenAddr), elem->TavoElemAddr(),
                      (elem->SType() & 0x80) != 0};
}

void TTavoCycleTab::GetPicklist(TPickList& pickList) const {
  // The pick list needs room for fElemCount entries; those after them are left untouched.
  for (int j = 0; j < fElemCount; ++j) pickList[static_cast<size_t>(j)] = GetPicklistRec(j);
}

void TTavoCycleTab::AdaptAnaSenAddrs(const TTavoCycleTab* other) {
  if (!other || fElemCount == 0) return;
  for (int j = 0; j < fElemCount; ++j) {
    TTavoCycleTabElem* elem = fTavoCycleTabElems[static_cast<size_t>(j)];
    const int sAddr = int{other->fFirstTavoSenAddr} + int{elem->SAddr()} - int{fFirstTavoSenAddr};
    // A value below 0 becomes 255, whereas one above 255 wraps, so 300 becomes 44.
    elem->SetSAddr(sAddr < 0 ? 255 : static_cast<uint8_t>(sAddr & 0xFF));
  }
  // Set only after the loop, which still needs the old first address for its differences.
  fFirstTavoSenAddr = other->fFirstTavoSenAddr;
}

// Copies the description and the elements in use; destination elements beyond the count keep their
// contents. With assignNewElemComb the destination keeps its own sensors where the addresses
// match, and this table is changed too.
bool TTavoCycleTab::CopyInto(TTavoCycleTab* destination, bool assignNewElemComb) {
  if (!destination) return false;
  if (destination == this) return true;
  // Has to run before the fields are copied, because it reads the destination's first address,
  // which is overwritten below.
  if (assignNewElemComb) AdaptAnaSenAddrs(destination);
  destination->fCycleTabListNo = fCycleTabListNo;
  destination->Category = Category;
  destination->ShortName = ShortName;
  destination->Desc = Desc;
  destination->fSenCount = fSenCount;
  destination->fElemCount = fElemCount;
  destination->fFirstTavoSenAddr = fFirstTavoSenAddr;
  destination->UsedSensorsIdx = UsedSensorsIdx;
  destination->Analyzer = Analyzer;
  destination->Sensors = Sensors;

  if (!assignNewElemComb) {
    // The sensor links are copied along, so both tables then refer to the same sensor objects.
    for (int j = 0; j < fElemCount; ++j)
      destination->fTavoCycleTabElems[static_cast<size_t>(j)]->TakeOver(*fTavoCycleTabElems[static_cast<size_t>(j)]);
    return true;
  }
  // The destination's sensors by address, each from the first element at that address.
  std::array<TTavoSen*, 256> sensorOfAddr{};
  // Needed beside the sensor array because a null link counts as well: if the first element at
  // address 33 has no sensor, a later one at 33 cannot supply it.
  std::array<bool, 256> addrSeen{};
  for (int j = 0; j < fElemCount; ++j) {
    const TTavoCycleTabElem* elem = destination->fTavoCycleTabElems[static_cast<size_t>(j)];
    if (addrSeen[elem->SAddr()]) continue;
    addrSeen[elem->SAddr()] = true;
    sensorOfAddr[elem->SAddr()] = elem->TavoSen();
  }
  // Runs only after the map is complete, since relinking the targets changes the addresses they
  // report.
  for (int j = 0; j < fElemCount; ++j) {
    const TTavoCycleTabElem& source = *fTavoCycleTabElems[static_cast<size_t>(j)];
    TTavoCycleTabElem& target = *destination->fTavoCycleTabElems[static_cast<size_t>(j)];
    TTavoSen* sensor = sensorOfAddr[source.SAddr()];
    if (!sensor) {
      // No sensor of the destination has this address, so the element takes the source's link,
      // which may be null.
      target.TakeOver(source);
      continue;
    }
    target.SetViewIdx(source.ViewIdx());
    target.SetTavoElemAddr(source.TavoElemAddr());
    // Linked first, so that type and name go into the destination's sensor. The address needs no
    // write, as the sensor was found by it and SAddr reads it from there.
    target.SetTavoSen(sensor);
    target.SetSType(source.SType());
    target.SetSName(source.SName());
  }
  return true;
}

// Counts runs of equal addresses, not distinct sensors: 33, 33, 65, 33 have the indexes 0, 0, 1,
// 2. On false senType is left as it was.
bool TTavoCycleTab::GetSenTypeByIdx(int senIdx, uint8_t& senType) const {
  int idx = 0;
  for (int j = 0; j < fElemCount; ++j) {
    const TTavoCycleTabElem* elem = fTavoCycleTabElems[static_cast<size_t>(j)];
    if (j > 0 && elem->SAddr() != fTavoCycleTabElems[static_cast<size_t>(j - 1)]->SAddr()) ++idx;
    if (idx == senIdx) {
      senType = elem->SType();
      return true;
    }
    // The index grows by at most one per element, so it can only be past senIdx when senIdx is
    // negative.
    if (idx > senIdx) break;
  }
  return false;
}

bool TTavoCycleTab::AssignNewTavoCycleTabElem(const TTavoCycleTabElem& elem) {
  if (fElemCount >= TavoCycleTabElemCnt) return false;
  // Fills the next unused element in place, so nothing is allocated and the caller keeps its own
  // element. The two share the linked sensor.
  fTavoCycleTabElems[fElemCount]->TakeOver(elem);
  ++fElemCount;
  return true;
}

int TTavoCycleTab::ElemIdxForViewIdx(int32_t viewIdx) const {
  for (int j = 0; j < fElemCount; ++j)
    if (fTavoCycleTabElems[static_cast<size_t>(j)]->ViewIdx() == viewIdx) return j;
  // The capacity stands for not found, not -1; GetCycleTabElem answers it with null.
  return TavoCycleTabElemCnt;
}

// ---- The element-combination list ----

TTavoCycleTabListPrototype::TTavoCycleTabListPrototype() { fItems.reserve(InitialCapacity); }

TTavoCycleTabListPrototype::~TTavoCycleTabListPrototype() = default;

// The list keeps the object; the caller gets a plain pointer, null when the name is not found.
TTavoSenCycleTabList* TTavoCycleTabListPrototype::GetSensorByName(std::u16string_view name) const {
  const int idx = fTavoSenListCycleTabList.IndexOfExact(name);
  return idx >= 0 ? fTavoSenListCycleTabList.Objects(idx).get() : nullptr;
}

TTavoCycleTabOfList* TTavoCycleTabListPrototype::Items(int index) const {
  return index >= 0 && index < Count() ? fItems[static_cast<size_t>(index)].get() : nullptr;
}

// Drops only the combinations; the sensor list searched by GetSensorByName stays.
void TTavoCycleTabListPrototype::Clear() { fItems.clear(); }

} // namespace pendlor::analyzer
