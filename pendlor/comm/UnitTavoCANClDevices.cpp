/*
 * Sets up the analyzer, FA and sensor objects of the CAN medium from their initialization frames
 * and gathers an FA's signal values, which arrive element by element, into complete sets. The
 * analyzer's frame has to come first: it gives the counts and restarts the running numbers that
 * the FAs and sensors initialized with that analyzer then take in order of arrival. An FA enters
 * itself in the shared GlobalTavoFAList under its number. The sensors know their FAs by address
 * alone, so their links can be resolved against that table once the FAs are in it.
 */
#include "pendlor/comm/UnitTavoCANClDevices.h"

#include <algorithm>

#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoCANClRing.h"
#include "pendlor/foundation/AnsiText.h"

namespace pendlor::comm {

using namespace analyzer;

// Null until it is set from elsewhere; StartTavoInstMode tests it and does without the link when
// it is null.
ICanTavoInstModeLink* CanTavoInstModeLink = nullptr;

namespace {

// The frame's data when it carries at least minLen bytes.
bool FrameData(const TCanTavoFrame& frame, uint8_t minLen, TCANData& data) {
  uint8_t dataLen = 0;
  return frame.GetData(dataLen, data) && dataLen >= minLen;
}

// Stands in both bytes of an FA slot that a sensor does not use; ClearUnusedFAAssignments turns
// such a pair into zeros.
constexpr uint8_t UnusedFASlot = 255;

} // namespace

// ---- TTavoAnaCan ----

TTavoAnaCan::TTavoAnaCan(const TTavoDeviceHeader& header) : TTavoB47(header) { fUsingCanSensors = true; }

// True says only that this was the analyzer's frame with both counts in it. Counts outside 1 to 8
// still return true but leave fDevValid false.
bool TTavoAnaCan::Initialize(const TCanTavoFrame& frame) {
  TTavoB47::Initialize();
  TCANData data{};
  const bool isIni = frame.MsgType() == CanMsgTypeAnaIni && FrameData(frame, 2, data);
  if (isIni) {
    fAnaFACount = data[0];
    fAnaSenCount = data[1];
    fDevValid = fAnaFACount >= 1 && fAnaFACount <= 8 && fAnaSenCount >= 1 && fAnaSenCount <= 8;
  }
  // The numbering starts over here. Without this, a repeated analyzer frame would let the FAs and
  // sensors that follow count on past the announced numbers.
  fInitFACnt = 0;
  fInitSenCnt = 0;
  if (isIni) {
    fFACntMax = fAnaFACount;
    fSenCntMax = fAnaSenCount;
    fElemCntMax = 0;
  }
  return isIni;
}

// n counts from 1. The checked cast makes the result null also for an entry that is not a CAN FA.
TTavoFACan* TTavoAnaCan::GetAnaFA(int n) const {
  return n >= 1 && n <= fAnaFACount ? dynamic_cast<TTavoFACan*>(fFAList.Get(n)) : nullptr;
}

void TTavoAnaCan::SetAnaFA(int n, TTavoFACan* fa) {
  if (n >= 1 && n <= fAnaFACount) fFAList.Set(n, fa);
}

void TTavoAnaCan::SetAnaSen(int n, TTavoSenCan* sen) {
  if (n >= 1 && n <= fAnaSenCount) fSenList.Set(n, sen);
}

// The running count is the number of the FA being set up, so IncInitFACnt must have been called
// for it first. faNo is written even when the result is false.
bool TTavoAnaCan::InitFANoValid(uint8_t& faNo) const {
  faNo = fInitFACnt;
  return FANoValid(faNo);
}

bool TTavoAnaCan::InitSenNoValid(uint8_t& senNo) const {
  senNo = fInitSenCnt;
  return SenNoValid(senNo);
}

// Goes by the cycle table description of FA 1 alone, so the answer stays false until that FA is
// entered and its description holds the text.
bool TTavoAnaCan::HasLUMO4Firmware() const {
  const TTavoFACan* fa = GetAnaFA(1);
  return fa && fa->FACycleTabDesc().find(u"LUMO4") != std::u16string::npos;
}

// An empty product name is replaced by a fixed one: with DevCom "CAN1" the result is "TAVO-B47C @
// CAN1". The programming date is appended to the firmware name only when there is one.
TFAAnaData TTavoAnaCan::AssignFAAnaData() const {
  TFAAnaData result;
  result.B47ProdName = fB47ProductName.Str().empty() ? std::string("TAVO-B47C") : fB47ProductName.Str();
  result.B47ProdName += " @ " + foundation::TextToAnsi(fDevHeader.DevCom);
  result.B47DevNoStr = fDevHeader.DevNoStr.Str();
  result.B47TavoAddr = fB47TavoAddr;
  result.B47FirmwName = fB47AdaptFirmwName.Str();
  if (!fB47FirmwParamProgDate.empty()) result.B47FirmwName += " [" + fB47FirmwParamProgDate + "]";
  return result;
}

// ---- TTavoFACan ----

TTavoFACan::TTavoFACan(const TTavoDeviceHeader& header) : TTavoFAB47(header) {
  fUsingCanSensors = true;
  fFAAddr = 0;
}

bool TTavoFACan::Initialize(const TCanTavoFrame& frame, TTavoAnaCan* analyzer) {
  TTavoFAB47::Initialize();
  TCANData data{};
  if (frame.MsgType() != CanMsgTypeFAIni || !FrameData(frame, 6, data)) return false;
  // An FA reported without its analyzer's own frame has no number at an analyzer: it stays
  // invalid and out of the global table.
  if (analyzer) analyzer->IncInitFACnt();
  fAna = analyzer;
  fFAAddr = data[0];
  fFAFunctionBits = data[1];
  fFADoorType = data[2];
  fFASenCount = data[3];
  // High byte first: the bytes 15 and 160 give 15 * 256 + 160 = 4000.
  fFACycleTime = static_cast<uint16_t>(data[4] * 256 + data[5]);
  SetTavoDevAddr(fFAAddr);
  if (fFACycleTab) {
    fFACycleTab->Category.clear();
    fFACycleTab->ShortName = "";
    fFACycleTab->Analyzer.clear();
    fFACycleTab->Desc = TavoCANClMsg(42);
    fFACycleTab->SetSenCount(0);
    fFACycleTab->SetElemCount(0);
  }
  uint8_t faNo = 0;
  const bool faNoValid = analyzer && analyzer->InitFANoValid(faNo);
  fAnaFANo = faNo;
  // faNoValid is true only with an analyzer, so testing it first keeps the null pointer from being
  // followed further on.
  fDevValid = faNoValid && fFAAddr != 0 && fFAAddr != 255 && analyzer->FASenCountValid(fFASenCount) &&
              fFACycleTime != 0;
  if (fDevValid) {
    analyzer->SetB47FAAddr(fAnaFANo, fFAAddr);
    analyzer->SetB47FASenCnt(fAnaFANo, fFASenCount);
  }
  if (!analyzer) return false;
  // The number is the table index and is checked before the store. An FA that failed the checks
  // above is entered as well; fDevValid and the return value tell the difference.
  if (fAnaFANo >= GlobalTavoFAListCnt) throw ERangeError();
  fGlobalTavoFAListIdx = fAnaFANo;
  GlobalTavoFAList[fAnaFANo] = this;
  return fDevValid;
}

TTavoSenCan* TTavoFACan::GetFASen(int n) const {
  return n >= 1 && n <= FASenCount() ? dynamic_cast<TTavoSenCan*>(fSenList.Get(n)) : nullptr;
}

void TTavoFACan::SetFASen(int n, TTavoSenCan* sen) {
  if (n >= 1 && n <= FASenCount()) fSenList.Set(n, sen);
}

uint8_t TTavoFACan::GetFASenB47SenNo(int n) const {
  const TTavoSenCan* sen = GetFASen(n);
  return sen ? sen->B47SenNo() : 0;
}

uint32_t TTavoFACan::GetFASenAddr(int n) const {
  const TTavoSenCan* sen = GetFASen(n);
  return sen ? sen->SenAddr() : 0;
}

// The signal arrays are indexed from 1 to SignElemCnt, so a longer cycle table must not drive the
// loops beyond that.
int TTavoFACan::SignElemLimit() const { return std::min<int>(ElemCount(), SignElemCnt); }

void TTavoFACan::ClearSignReceivedFlags() {
  for (int e = 1; e <= SignElemLimit(); ++e) fSignReceivedFlags[static_cast<size_t>(e)] = false;
}

// Switching on forgets the elements seen so far, so that the next frame counts as the start of a
// cycle.
void TTavoFACan::SetToEvalSignFrames(bool on) {
  if (on) {
    ClearSignReceivedFlags();
    fCycleJustStarted = false;
  }
  fToEvalSignFrames = on;
}

void TTavoFACan::ClearFAWinCANSenList() { fFAWinCANSenList.fill(TFAWinCANSen{}); }

bool TTavoFACan::FAWinCANSenAssigned(int i) const {
  return i >= 0 && i < static_cast<int>(fFAWinCANSenList.size()) &&
         fFAWinCANSenList[static_cast<size_t>(i)].fTavoSen != nullptr;
}

void TTavoFACan::SetFAWinCANSen(int i, uint32_t start, TTavoSen* sen) {
  if (i < 0 || i >= static_cast<int>(fFAWinCANSenList.size())) return;
  fFAWinCANSenList[static_cast<size_t>(i)] = TFAWinCANSen{start, sen};
}

// Makes one entry per run of neighbouring elements with the same sensor, with the run's first
// element counted from 1. Elements of sensors A, A, B, B, B give (1, A) and (3, B); A, B, A gives
// three entries. Elements without a sensor at the head of the table make no entry.
void TTavoFACan::DetermineFAWinCANSenList() {
  ClearFAWinCANSenList();
  const TTavoSen* previous = nullptr;
  int i = 0;
  for (int j = 0; j < ElemCount() && i < static_cast<int>(fFAWinCANSenList.size()); ++j) {
    const TTavoCycleTabElem* elem = fFACycleTab ? fFACycleTab->GetCycleTabElem(j) : nullptr;
    TTavoSen* sen = elem ? elem->TavoSen() : nullptr;
    if (sen != previous && !FAWinCANSenAssigned(i)) {
      SetFAWinCANSen(i, static_cast<uint32_t>(j + 1), sen);
      ++i;
    }
    previous = sen;
  }
}

uint32_t TTavoFACan::GetSenStartIdxInElemLst(int i) const {
  return i >= 0 && i < static_cast<int>(fFAWinCANSenList.size())
             ? fFAWinCANSenList[static_cast<size_t>(i)].fSenStartIdxInElemLst
             : 0;
}

// An element that arrives a second time marks a new cycle, so no fixed first element is needed and
// a lost frame does no lasting harm. With three elements, 1, 2, 3, 1 gives true, false, false,
// true; if 3 is lost, the next 1 still starts the cycle.
void TTavoFACan::UpdateCycleStartFlag(int elemNo) {
  if (elemNo < 1 || elemNo > SignElemCnt) return;
  if (fSignReceivedFlags[static_cast<size_t>(elemNo)]) ClearSignReceivedFlags();
  fSignReceivedFlags[static_cast<size_t>(elemNo)] = true;
  int set = 0;
  for (int e = 1; e <= SignElemLimit(); ++e) set += fSignReceivedFlags[static_cast<size_t>(e)] ? 1 : 0;
  fCycleJustStarted = set == 1;
}

void TTavoFACan::InitCanSignValues() {
  for (int e = 1; e <= SignElemLimit(); ++e) {
    fCanSignValueKnown[static_cast<size_t>(e)] = false;
    fCanSignValues[static_cast<size_t>(e)] = 0;
  }
}

// Collects one value per element and passes the set on once none is missing. An element that
// repeats before then overwrites its earlier value. Values are cut to 16 bits, so -1 is kept as
// 0xFFFF.
void TTavoFACan::ProcessCanTavoSignals(uint8_t /*senCycleNo*/, int elemNo, int32_t value) {
  if (elemNo < 1 || elemNo > SignElemCnt) return;
  fCanSignValues[static_cast<size_t>(elemNo)] = static_cast<uint16_t>(value);
  fCanSignValueKnown[static_cast<size_t>(elemNo)] = true;
  const int count = SignElemLimit();
  // With no elements the loop below would find nothing missing and an empty set would go out.
  if (count == 0) return;
  for (int e = 1; e <= count; ++e)
    if (!fCanSignValueKnown[static_cast<size_t>(e)]) return;
  std::string signValues;
  signValues.reserve(static_cast<size_t>(2 * count));
  for (int e = 1; e <= count; ++e) {
    const uint16_t v = fCanSignValues[static_cast<size_t>(e)];
    // Low byte first: 0x1234 and 0x0005 become the bytes 34 12 05 00. Zero bytes can occur, so the
    // string's length counts, not a terminator.
    signValues.push_back(static_cast<char>(v & 0xFF));
    signValues.push_back(static_cast<char>(v >> 8));
  }
  if (fFAWin) fFAWin->ProcessNextSignValues(1, signValues);
  // Done with or without a window, so the next set never mixes with values of this one.
  InitCanSignValues();
}

void TTavoFACan::InitSenTemps() {
  for (int i = 0; i < FASenCount() && i < static_cast<int>(fFAPhysSenTab.size()); ++i)
    if (TTavoSenCan* sen = fFAPhysSenTab[static_cast<size_t>(i)].TavoSenCan) sen->SetSenTempVal(0);
}

// senIdx counts from 0. The result tells whether the raw value differs from the stored one, so the
// comparison must come before the store; senTemp is read after it to match the new value. Without
// a sensor senTemp is 0 and the result false.
bool TTavoFACan::SenTempUpdated(uint8_t senIdx, uint8_t senTempVal, int8_t& senTemp) {
  senTemp = 0;
  if (senIdx >= FASenCount() || senIdx >= fFAPhysSenTab.size()) return false;
  TTavoSenCan* sen = fFAPhysSenTab[senIdx].TavoSenCan;
  if (!sen) return false;
  const bool changed = sen->SenTempVal() != senTempVal;
  sen->SetSenTempVal(senTempVal);
  senTemp = sen->SenTemp();
  return changed;
}

void TTavoFACan::StartTavoInstMode() {
  TTavoFAB47::StartTavoInstMode();
  // Drops a partly collected set, which would otherwise be completed with values from the new
  // mode.
  InitCanSignValues();
  if (CanTavoInstModeLink && CanTavoInstModeLink->UseListenMode() &&
      !CanTavoInstModeLink->SenDoorStateUpdByFAStatusMsg())
    CanTavoInstModeLink->B47DoorQuerySended(fFAAddr);
  SetToEvalSignFrames(true);
}

// ---- TTavoSenCan ----

TTavoSenCan::TTavoSenCan(const TTavoDeviceHeader& header, bool isVirtual) : TTavoSenB47(header) {
  SetIsVirtualTavoSenB47(isVirtual);
}

// A sensor describes itself in four frames, numbered by the first data byte. Frames of another
// type or number are ignored and return true; false means that a frame of the sensor was too short
// or held unacceptable values.
bool TTavoSenCan::Initialize(const TCanTavoFrame& frame, TTavoAnaCan* analyzer) {
  TTavoSenB47::Initialize();
  const uint32_t type = frame.MsgType();
  uint8_t dataLen = 0;
  TCANData data{};
  if ((type != CanMsgTypeSenIniOfAna && type != CanMsgTypeSenIni) || !frame.GetData(dataLen, data) || dataLen < 1)
    return true;
  const int k = data[0];
  if (k < 1 || k > 4) return true;
  const bool fromAna = type == CanMsgTypeSenIniOfAna;
  // A further frame for a finished sensor opens a new round, in which all four parts must arrive
  // again.
  if (fDevValid) {
    fDevValid = false;
    fIniAr.fill(false);
  }
  // Each frame needs every byte of its layout.
  static constexpr uint8_t needed[4] = {8, 8, 2, 6};
  bool valid = dataLen >= needed[k - 1];
  if (!valid) {
    fIniAr[static_cast<size_t>(k - 1)] = false;
    return false;
  }
  switch (k) {
  case 1: {
    if (fromAna && analyzer) {
      // Count first, then ask: the sensor's number is the count including itself. This happens in
      // frame 1 alone, so the other three do not use up numbers.
      analyzer->IncInitSenCnt();
      uint8_t senNo = 0;
      valid = analyzer->InitSenNoValid(senNo);
      fB47SenNo = senNo;
    }
    // The low seven bits are the functions and the top bit is stored inverted: 0x85 gives
    // functions 5 and operation bit 0, 0x05 gives 5 and 1.
    fSenTavoFunctions = data[1] & 0x7F;
    fSenOperationBits = (data[1] & 0x80) == 0 ? 1 : 0;
    for (int slot = 1; slot <= 3; ++slot) {
      const uint8_t faAddr = data[static_cast<size_t>(2 * slot)];
      const uint8_t noInFA = data[static_cast<size_t>(2 * slot + 1)];
      SetSenFAAddr(slot, faAddr);
      SetSenNoInFA(slot, noInFA);
      // Zeros make the frame invalid, while the unused mark 255 passes. The unused slots may
      // therefore be zeroed only after this loop.
      valid = valid && faAddr != 0 && noInFA != 0;
    }
    ClearUnusedFAAssignments();
    break;
  }
  case 2: {
    fSenTypeInfo = data[1] == 0x7B ? 0xFB : data[1];
    // Three bytes, highest first: 1, 2, 3 give 65536 + 512 + 3 = 66051.
    fSenAddr = static_cast<uint32_t>(data[2]) * 65536 + static_cast<uint32_t>(data[3]) * 256 + data[4];
    fSenDoorType = data[5];
    fSenCycleTime = static_cast<uint16_t>(data[6] * 256 + data[7]);
    const uint8_t typeCode = fSenTypeInfo & 0x7F;
    if (typeCode == 0x7A || typeCode == 0x7B) fSenName = u"LUMO4.xx";
    ToggleElemComb180Suffix(GetMirrorFlag(), fSenName);
    if (fB47SenNo != 0 && analyzer) {
      analyzer->SetB47SenTypeInfo(fB47SenNo, fSenTypeInfo);
      analyzer->SetB47SenCycleTabName(fB47SenNo, fSenName);
    }
    // Type code 0 accepts any cycle time, other types 4000 or 8000. A sensor frame that is not of
    // the analyzer's kind may also report 0.
    const bool cycleTimeRule = typeCode == 0 || fSenCycleTime == 4000 || fSenCycleTime == 8000;
    valid = valid && fSenAddr != 0 &&
            (fromAna ? cycleTimeRule : cycleTimeRule || fSenCycleTime == 0 || fSenCycleTime == 4000);
    break;
  }
  case 3: {
    const uint8_t count = data[1];
    fTavoSenCycleTab.ElemCount = count > TTavoSenCycleTab::MaxElems ? 0 : count;
    for (int a = 0; a < 6; ++a) fTavoSenCycleTab.ElemAddrs[static_cast<size_t>(a)] = data[static_cast<size_t>(2 + a)];
    // Rounds up to three elements per frame: 6 elements need 2 frames, 11 need 4.
    SekoIntSignalFrameCount = (count + 2) / 3;
    valid = valid && count >= 1 && count <= 11;
    break;
  }
  default:
    // Continues the address list where frame 3 stopped: six addresses there and five here make up
    // the maximum of 11.
    for (int a = 0; a < 5; ++a) fTavoSenCycleTab.ElemAddrs[static_cast<size_t>(6 + a)] = data[static_cast<size_t>(1 + a)];
    valid = true;
    break;
  }
  fIniAr[static_cast<size_t>(k - 1)] = valid;
  // Validity is decided on frame 4 alone, so it has to come last; a part that arrives after it
  // does not make the sensor valid.
  if (k == 4) fDevValid = std::all_of(fIniAr.begin(), fIniAr.end(), [](bool b) { return b; });
  return valid;
}

// Works from the last slot down and stops at the first one in use, so only trailing slots are
// zeroed. With (12, 1), (255, 255), (255, 255) slots 3 and 2 become zero and slot 1 stays.
void TTavoSenCan::ClearUnusedFAAssignments() {
  for (int slot = 3; slot >= 1; --slot) {
    const TTavoSenFAAssignRec& rec = fTavoSenFAAssignments[static_cast<size_t>(slot - 1)];
    if (rec.SenFAAddr != UnusedFASlot || rec.SenNoInFA != UnusedFASlot) break;
    SetSenFAAddr(slot, 0);
    SetSenNoInFA(slot, 0);
  }
}

// Run this after the FAs are initialized, as it searches their table. The first CAN FA with the
// slot's address gives the number; empty entries and FAs of other kinds fail the cast and are
// passed over. Without a match the slot gets 0.
void TTavoSenCan::DetermineSenFALinksCan() {
  for (int slot = 1; slot <= 3; ++slot) {
    const uint8_t faAddr = fTavoSenFAAssignments[static_cast<size_t>(slot - 1)].SenFAAddr;
    uint8_t faNo = 0;
    for (TTavoFA* fa : GlobalTavoFAList) {
      const auto* faCan = dynamic_cast<const TTavoFACan*>(fa);
      if (faCan && faCan->FAAddr() == faAddr) {
        faNo = faCan->AnaFANo();
        break;
      }
    }
    SetSenAnaFANo(slot, faNo);
  }
}

// Fills the CAN entry of the table of FA classes, so that a lookup by medium yields TTavoFACan; it
// has to run before such a lookup.
void RegisterTavoFACanClass() { TavoFAClassByMedium[TavoMediumCan] = TTavoFAClass::Of<TTavoFACan>(); }

} // namespace pendlor::comm
