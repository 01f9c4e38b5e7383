/*
 * Ties sensors and function areas together and turns raw readings into temperatures and status
 * words. A sensor reaches its areas through three numbered assignments, and a product or firmware
 * name set on it is kept in the sensor, in the entry of its first area and, from a real sensor, in
 * its partner. An area fills its cycle table from the analyzer's and later walks it in step with a
 * string of signal values. That walk needs sensors attached to the table's elements and
 * InitSignValueStrEval called first.
 */
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"

namespace pendlor::analyzer {

namespace {

// Assignments count from 1 but are stored from index 0; the accessors below ask this before they
// subtract 1.
bool ValidAssignNo(int senFANo) { return senFANo >= 1 && senFANo <= 3; }

} // namespace

// ---- Sensors ----

TTavoSenB47::TTavoSenB47(const TTavoDeviceHeader& header) : TTavoSen(header) {}

// Linking calls the partner with this sensor, and the partner calls back. That second call finds
// the link already set and returns, which ends the recursion.
void TTavoSenB47::SetPartnerLink(TTavoSenB47* sen) {
  if (fTavoSenB47PartnerLink) return;
  fTavoSenB47PartnerLink = sen;
  if (sen) sen->SetPartnerLink(this);
}

uint8_t TTavoSenB47::GetSenElemAddr(int index) const {
  return index >= 0 && index < fTavoSenCycleTab.ElemCount ? fTavoSenCycleTab.ElemAddrs[static_cast<size_t>(index)] : 255;
}

// Writes the sensor's own field and the entry of its area, without forwarding. The setters call it
// on the partner for that reason: the partner updates its own area and nothing travels back.
void TTavoSenB47::StoreText(TForwardedText which, std::string_view value) {
  if (which == TForwardedText::ShortProdName) fTavoSenShortProdName = value;
  else fTavoSenFirmwName = value;
  uint8_t listNo = 0;
  TTavoFAB47* fa = GetFAAndFASenListNo(1, listNo);
  // The sensor's number in the area counts from 1 and the entries from 0, so number 3 writes entry
  // 2. Number 0 means no place in the area, and only the sensor's own field is written.
  TFAPhysSenData* entry = fa && listNo >= 1 ? fa->FAPhysSenDataEntry(listNo - 1) : nullptr;
  if (!entry) return;
  if (which == TForwardedText::ShortProdName) entry->TavoSenShortProdName = value;
  else entry->TavoSenFirmwName = value;
}

void TTavoSenB47::SetTavoSenShortProdName(std::string_view name) {
  // Converted to the field's type once, so that the sensor, the area entry and the partner all
  // receive the same text.
  const TTavoSenShortProdName cut(name);
  StoreText(TForwardedText::ShortProdName, cut);
  if (!fIsVirtualTavoSenB47 && fTavoSenB47PartnerLink) fTavoSenB47PartnerLink->StoreText(TForwardedText::ShortProdName, cut);
}

void TTavoSenB47::SetTavoSenFirmwName(std::string_view name) {
  const TTavoSenFirmwName cut(name);
  StoreText(TForwardedText::FirmwName, cut);
  if (!fIsVirtualTavoSenB47 && fTavoSenB47PartnerLink) fTavoSenB47PartnerLink->StoreText(TForwardedText::FirmwName, cut);
}

void TTavoSenB47::SetTavoSenDevNoStr(std::string_view devNoStr) {
  SetTavoDevNoStr(devNoStr);
  if (!fIsVirtualTavoSenB47 && fTavoSenB47PartnerLink) fTavoSenB47PartnerLink->SetTavoDevNoStr(devNoStr);
  uint8_t listNo = 0;
  TTavoFAB47* fa = GetFAAndFASenListNo(1, listNo);
  // Takes the text from the header, as SetTavoDevNoStr left it, and not from the argument.
  if (TFAPhysSenData* entry = fa && listNo >= 1 ? fa->FAPhysSenDataEntry(listNo - 1) : nullptr)
    entry->TavoSenDevNoStr = fDevHeader.DevNoStr;
}

// The order decides for a name that passes more than one test: the NTC conversion wins over the
// linear one. For the C series the raw byte is itself a signed temperature, so 246 reads as -10.
// An unknown product gives 0.
int8_t TTavoSenB47::SenTemp() const {
  if (IsLumo408ProdName(fTavoSenShortProdName)) return Lumo408SenTempNtc(fSenTempVal);
  if (IsLumo4ProdName(fTavoSenShortProdName)) return Lumo4SenTempLinear(fSenTempVal);
  if (IsCSeriesProdName(fTavoSenShortProdName)) return static_cast<int8_t>(fSenTempVal);
  return 0;
}

TTavoFAB47* TTavoSenB47::GetFAAndFASenListNo(int senFANo, uint8_t& faSenListNo) const {
  faSenListNo = 0;
  if (!ValidAssignNo(senFANo)) return nullptr;
  const TTavoSenFAAssignRec& a = fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)];
  faSenListNo = a.SenNoInFA;
  // An area of another class gives null although faSenListNo is already set, so callers have to
  // check the pointer as well as the number.
  return dynamic_cast<TTavoFAB47*>(a.SenFA);
}

uint8_t TTavoSenB47::GetSenAnaFANo(int senFANo) const {
  return ValidAssignNo(senFANo) ? fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)].SenAnaFANo : 0;
}

void TTavoSenB47::SetSenAnaFANo(int senFANo, uint8_t faNo) {
  // A number outside 1..3 is dropped silently, here and in the other assignment setters.
  if (ValidAssignNo(senFANo)) fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)].SenAnaFANo = faNo;
}

uint8_t TTavoSenB47::GetSenNoInFA(int senFANo) const {
  return ValidAssignNo(senFANo) ? fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)].SenNoInFA : 0;
}

void TTavoSenB47::SetSenNoInFA(int senFANo, uint8_t no) {
  if (ValidAssignNo(senFANo)) fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)].SenNoInFA = no;
}

void TTavoSenB47::SetSenFAAddr(int senFANo, uint8_t addr) {
  if (ValidAssignNo(senFANo)) fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)].SenFAAddr = addr;
}

void TTavoSenB47::SetSenFA(int senFANo, TTavoFA* fa) {
  // Only the pointer is kept, so the area must outlive the assignment or be taken out of it first.
  if (ValidAssignNo(senFANo)) fTavoSenFAAssignments[static_cast<size_t>(senFANo - 1)].SenFA = fa;
}

std::string TTavoSenB47::SenInfoWithoutFirmwareName() const {
  return fTavoSenShortProdName.Str() + ", " + TavoSenDevNoStr().Str();
}

std::string TTavoSenB47::SenInfo() const { return SenInfoWithoutFirmwareName() + ", " + fTavoSenFirmwName.Str(); }

// ---- Function areas ----

TTavoSenB47* TTavoFAB47::GetFASenB47(int n) const {
  return n >= 1 && n <= FASenCount() ? dynamic_cast<TTavoSenB47*>(fSenList.Get(n)) : nullptr;
}

TFAPhysSenData TTavoFAB47::GetFAPhysSenData(int n) const {
  // Returns a copy, so changes to it don't reach the list; FAPhysSenDataEntry is the way to write.
  return n >= 0 && n < FASenCount() && n < FAPhysSenDataCnt ? fFAPhysSenDataList[static_cast<size_t>(n)]
                                                             : TFAPhysSenData{};
}

TFAPhysSenData* TTavoFAB47::FAPhysSenDataEntry(int n) {
  // Not limited by FASenCount, so an entry can be filled before its sensor is in the list.
  return n >= 0 && n < FAPhysSenDataCnt ? &fFAPhysSenDataList[static_cast<size_t>(n)] : nullptr;
}

void TTavoFAB47::FillFACycleTab(const TB47SenTypeInfos& senTypeInfos, const TB47SenCycleTabNames& senCycleTabNames,
                                uint16_t faElemCnt, const TB47SimpCycleTab& anaCycleTab) {
  if (!fFACycleTab) return;
  // The shorter of the two counts ends the loop, so an element count beyond the analyzer's table
  // reads nothing past its end.
  const size_t last = std::min<size_t>(faElemCnt, anaCycleTab.size());
  for (size_t i = 0; i < last; ++i) {
    const uint8_t v = anaCycleTab[i].Tavo3SenAddr;
    const uint8_t s = ElemAddrBaseToSenNo(v);
    TTavoCycleTabElem* elem = fFACycleTab->GetCycleTabElem(static_cast<int>(i));
    // An element without a sensor number keeps its former contents. It still uses up its position:
    // if the first is skipped, the second gets view index 2.
    if (s == 0 || !elem) continue;
    elem->SetViewIdx(static_cast<int32_t>(i + 1));
    elem->SetTavoElemAddr(anaCycleTab[i].ElemAddr);
    // The element knows its sensor only by address for now. Until a sensor object is set,
    // ExtractSenCycleTab finds no element for that sensor.
    elem->SetTavoSen(nullptr);
    elem->SetSAddr(v);
    elem->SetSType(senTypeInfos[s - 1u]);
    elem->SetSName(senCycleTabNames[s - 1u]);
  }
}

void TTavoFAB47::ExtractSenCycleTab(const TTavoSen* sen, TTavoCycleTab* senCycleTab) const {
  if (!senCycleTab) return;
  // Reset comes before the other checks, so a null sensor or an empty area table leaves the result
  // empty and not stale.
  senCycleTab->Reset();
  if (!sen || !fFACycleTab || fFACycleTab->ElemCount() == 0) return;
  senCycleTab->Sensors = fFACycleTab->Sensors;
  for (int i = 0; i < fFACycleTab->ElemCount(); ++i) {
    const TTavoCycleTabElem* elem = fFACycleTab->GetCycleTabElem(i);
    // Elements are matched by object identity, not by address, so another object for the same
    // sensor finds none.
    if (elem && elem->TavoSen() == sen) senCycleTab->AssignNewTavoCycleTabElem(*elem);
  }
  senCycleTab->SetSenCount(1);
  senCycleTab->SetFirstTavoSenAddr(sen->AnaSenAddr());
}

void TTavoFAB47::InitSignValueStrEval(std::string_view signValueStr) {
  fSignValueStr = signValueStr;
  // The string position counts from 1 and the element index from 0. Both must start together, as
  // the walk moves them in step.
  fSignValueStrPos = 1;
  fSignValueStrElemIdx = 0;
}

bool TTavoFAB47::IsCanSenStatusElem(int elemNo) const {
  if (!fUsingCanSensors || elemNo < 1 || elemNo > ElemCount()) return false;
  const TTavoCycleTabElem* elem = GetFACycleTabElem(static_cast<uint16_t>(elemNo - 1));
  return elem && elem->TavoElemAddr() == CanSenStatusElemAddr;
}

// Each element takes two bytes, low byte first. If the third element is a status element, the
// first call steps over positions 1 and 3 and reads at 5: bytes 0x34 0x12 give 0x1234. The
// position is then 7, where the next call goes on. After a false result the outputs are not
// meaningful.
bool TTavoFAB47::ExtractNextCanSenStatusFromSignValueStr(uint8_t& faSenListIdx, uint16_t& canSenStatus) {
  faSenListIdx = 0;
  canSenStatus = 0;
  const auto len = static_cast<int64_t>(fSignValueStr.size());
  while (true) {
    if (fSignValueStrPos > len || fSignValueStrElemIdx >= ElemCount()) return false;
    const TTavoCycleTabElem* elem = GetFACycleTabElem(fSignValueStrElemIdx);
    const uint8_t n = elem ? GetFASenListNo(elem->TavoSen()) : 0;
    // An element whose sensor is not in the area's list ends the walk without moving on.
    if (n == 0) return false;
    faSenListIdx = static_cast<uint8_t>(n - 1);
    const bool status = IsCanSenStatusElem(fSignValueStrElemIdx + 1);
    if (status) {
      // A word cut off at the end of the string is not evaluated: with 5 bytes, a status at
      // position 5 lacks its high byte.
      if (fSignValueStrPos + 1 > len) return false;
      const auto lo = static_cast<uint8_t>(fSignValueStr[static_cast<size_t>(fSignValueStrPos - 1)]);
      const auto hi = static_cast<uint8_t>(fSignValueStr[static_cast<size_t>(fSignValueStrPos)]);
      canSenStatus = static_cast<uint16_t>(hi * 256 + lo);
    }
    fSignValueStrPos += 2;
    ++fSignValueStrElemIdx;
    if (status) return true;
  }
}

bool TTavoFAB47::DoorStatusUpdated(foundation::TDoorStatus doorStatus) {
  const bool changed = doorStatus != fDoorStatus;
  // Stored in every case; after InitDoorStatus the first defined status therefore counts as a
  // change.
  fDoorStatus = doorStatus;
  return changed;
}

void TTavoFAB47::InitSenTemps() {
  for (int n = 1; n <= FASenCount(); ++n)
    if (TTavoSenB47* sen = GetFASenB47(n)) sen->SetSenTempVal(0);
}

// Compares raw bytes before storing the new one. The converted temperature is delivered even when
// nothing changed, but stays 0 if there is no such sensor.
bool TTavoFAB47::SenTempUpdated(uint8_t senIdx, uint8_t senTempVal, int8_t& senTemp) {
  senTemp = 0;
  TTavoSenB47* sen = senIdx < FASenCount() ? GetFASenB47(senIdx + 1) : nullptr;
  if (!sen) return false;
  const bool changed = sen->SenTempVal() != senTempVal;
  sen->SetSenTempVal(senTempVal);
  senTemp = sen->SenTemp();
  return changed;
}

void TTavoFAB47::StartTavoInstMode() {
  InitDoorStatus();
  InitSenTemps();
}

TTavoFAB47* FindTavoFAB47(const TTavoFAClass& devClass, std::u16string_view portName, uint8_t faAddr) {
  return dynamic_cast<TTavoFAB47*>(FindGlobalFA(devClass, portName, faAddr));
}

} // namespace pendlor::analyzer
