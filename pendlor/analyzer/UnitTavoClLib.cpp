/*
 * Implements the device base and the function area, and leads what a receiver has read to the
 * window of the area concerned. The find and dispatch functions walk GlobalTavoFAList from index 0
 * and compare class, port name and FA address. The Process methods of an area instead turn a
 * status or result into a kind and a text and pass both to the area's own window. The table holds
 * plain pointers, so the index stored in an area has to name its slot for the destructor to clear
 * it.
 */
#include "pendlor/analyzer/UnitTavoClLib.h"

#include <cstdio>

namespace pendlor::analyzer {

std::array<TTavoFAClass, 2> TavoFAClassByMedium{};
std::array<TTavoFA*, GlobalTavoFAListCnt> GlobalTavoFAList{};

namespace {

const char* DevClassText(uint8_t devClass) {
  switch (devClass) {
    case TavoDevClassSensor: return "Sensor";
    case TavoDevClassAnalyzer: return "Analyzer";
    case TavoDevClassFA: return "Function Area";
    default: return "Unknown Device";
  }
}

} // namespace

// ---- Devices ----

TTavoDevice::TTavoDevice(const TTavoDeviceHeader& header) : fDevHeader(header) {
  // Replaces the description that came with the caller's header. SetDevHeader copies a header as
  // it stands and does not repeat this.
  fDevHeader.DevDesc = DevClassText(header.DevClass);
}

TTavoDevice::~TTavoDevice() = default;

bool TTavoDevice::Initialize() { return true; }

std::u16string TTavoDevice::DevAToHex() const {
  char digits[16];
  // The width is a minimum: 0x1A2B gives 001A2B, while 0x12345678 keeps its eight digits, which
  // still fit the buffer.
  const int n = std::snprintf(digits, sizeof digits, "%06X", fDevHeader.DevAddr);
  return std::u16string(digits, digits + n);
}

// ---- Function areas ----

TTavoFA::TTavoFA(const TTavoDeviceHeader& header)
    : TTavoDevice(header),
      fFACycleTab(std::make_unique<TTavoCycleTab>()),
      fFAOrgCycleTab(std::make_unique<TTavoCycleTab>()) {}

TTavoFA::~TTavoFA() {
  // The index starts at 0 even for an area that was never entered, so the comparison with this
  // keeps slot 0 of another area from being cleared.
  if (fGlobalTavoFAListIdx < GlobalTavoFAList.size() && GlobalTavoFAList[fGlobalTavoFAListIdx] == this)
    GlobalTavoFAList[fGlobalTavoFAListIdx] = nullptr;
}

bool TTavoFA::Initialize() { return TTavoDevice::Initialize(); }

uint8_t TTavoFA::FASenCount() const { return fFACycleTab ? fFASenCount : 0; }

uint16_t TTavoFA::ElemCount() const { return fFACycleTab ? fFACycleTab->ElemCount() : 0; }

std::u16string TTavoFA::FACycleTabDesc() const { return fFACycleTab ? fFACycleTab->Desc : std::u16string(); }

void TTavoFA::UpdateFAOrgCycleTab() {
  // With false the current table stays unchanged; true would first shift its sensor addresses to
  // those of the reference copy.
  if (fFAOrgCycleTab && fFACycleTab) fFACycleTab->CopyInto(fFAOrgCycleTab.get(), false);
}

uint8_t TTavoFA::GetFASenListNo(const TTavoSen* sen) const {
  if (!sen) return 0;
  const int count = FASenCount();
  // The count is a free byte value, so the list's upper end is a second bound. A sensor entered
  // twice yields its lowest number.
  for (int no = 1; no <= count && no <= TTavoSenList::High; ++no)
    if (fSenList.Get(no) == sen) return static_cast<uint8_t>(no);
  return 0;
}

TTavoCycleTabElem* TTavoFA::GetFACycleTabElem(uint16_t idx) const {
  // GetCycleTabElem accepts any index up to the fixed capacity; the check against the count hides
  // elements not in use.
  if (!fFACycleTab || idx >= fFACycleTab->ElemCount()) return nullptr;
  return fFACycleTab->GetCycleTabElem(idx);
}

void TTavoFA::HandToWin(int32_t msgType, std::u16string& msg) {
  if (fFAWin) fFAWin->ProcessMessage(msgType, msg);
}

void TTavoFA::ProcessDoorStatus(foundation::TDoorStatus doorStatus) {
  uint8_t kind;
  std::u16string msg;
  foundation::DoorStatusEventStr(doorStatus, kind, msg);
  HandToWin(kind, msg);
}

void TTavoFA::ProcessFACountStatus(foundation::TCountDataStatus countDataStatus) {
  uint8_t kind;
  std::u16string msg;
  foundation::CountDataStatusEventStr(countDataStatus, kind, msg);
  HandToWin(kind, msg);
}

void TTavoFA::ProcessFACountResult(uint8_t faStatus, const foundation::THCCountValues& countValues) {
  uint8_t kind;
  std::u16string msg;
  foundation::CountResultEventStr(faStatus, countValues, kind, msg);
  HandToWin(kind, msg);
}

void TTavoFA::ProcessSenTemp(uint8_t senIdx, uint8_t senTemp) {
  uint8_t kind;
  std::u16string msg;
  foundation::SenTemperatureEventStr(senIdx, senTemp, kind, msg);
  HandToWin(kind, msg);
}

// ---- The global function-area table ----

void ClearGlobalFAList() { GlobalTavoFAList.fill(nullptr); }

// Only searches: the slot stays free until the caller stores an area there, so two calls in a row
// give the same index. On failure idx is left as it was.
bool FindFreeGlobalFAListIdx(uint32_t& idx) {
  for (int i = GlobalTavoFAListCnt - 1; i >= 0; --i) {
    if (!GlobalTavoFAList[static_cast<size_t>(i)]) {
      idx = static_cast<uint32_t>(i);
      return true;
    }
  }
  return false;
}

namespace {

bool OfClassOnPort(const TTavoFA* fa, const TTavoFAClass& faClass, std::u16string_view portName) {
  // Matches must come first, as it is false for null and so skips empty slots before fa is
  // dereferenced.
  return faClass.Matches(fa) && fa->DevHeader().DevCom == portName;
}

} // namespace

TTavoFA* FindGlobalFA(const TTavoFAClass& faClass, std::u16string_view portName, uint8_t faAddr) {
  for (TTavoFA* fa : GlobalTavoFAList)
    if (OfClassOnPort(fa, faClass, portName) && fa->FAAddr() == faAddr) return fa;
  return nullptr;
}

void DispatchSignValuesToFAWin(const TTavoFAClass& faClass, std::u16string_view portName, uint8_t faAddr,
                               std::string& signValues, uint32_t cycleCnt) {
  for (TTavoFA* fa : GlobalTavoFAList) {
    // A matching area without a window does not end the search; a later one with the same address
    // can still get the values.
    if (OfClassOnPort(fa, faClass, portName) && fa->FAAddr() == faAddr && fa->FAWin()) {
      fa->FAWin()->ProcessNextSignValues(cycleCnt, signValues);
      return;
    }
  }
}

void DispatchMessageToFAWins(const TTavoFAClass& faClass, std::u16string_view portName, uint8_t faAddr,
                             int32_t msgType, std::u16string& msg) {
  for (TTavoFA* fa : GlobalTavoFAList) {
    if (!OfClassOnPort(fa, faClass, portName) || (faAddr != 0 && fa->FAAddr() != faAddr) || !fa->FAWin()) continue;
    // Windows receive the same string by reference, so with address 0 a change made by one is seen
    // by the next.
    fa->FAWin()->ProcessMessage(msgType, msg);
    if (faAddr != 0) return;
  }
}

} // namespace pendlor::analyzer
