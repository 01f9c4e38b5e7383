// The evaluation of a B47 configuration record as a device or an image delivers it. The first
// byte chooses the record: the remaining bytes as the whole record (zeros after them), or the
// two-FA fixture with the bytes as edits (two offset bytes and a value each). The evaluation
// and the look-ups that read the record may raise only the range error; every derived count
// stays within its table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "fuzz/B47ConfigFuzzInput.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

TB47Config RecordFrom(const uint8_t* data, size_t size) { return zent::fuzz::B47ConfigFrom(data, size); }

void ReadBack(const TTavoB47& ana) {
  Check(ana.FACntMax() <= 16);
  Check(ana.B47FACycleSequence().size() <= 256);
  for (int n = -1; n <= 18; ++n) {
    (void)ana.GetB47SenTypeInfo(n);
    (void)ana.GetB47SenCycleTabName(n);
    (void)ana.GetB47SenAddr(n);
    (void)ana.GetB47FAAddr(n);
    (void)ana.GetB47FASenUsage(n);
    (void)ana.GetB47FASenCnt(n);
    (void)ana.GetB47FACycleTab(n);
  }
  uint8_t lo, hi;
  ana.GetMinAndMaxFAAddrs(lo, hi);
  for (int n = 0; n <= 255; ++n) {
    (void)ana.GetFANoBySenNo(static_cast<uint8_t>(n));
    (void)ana.GetFANoByFAAddr(static_cast<uint8_t>(n));
  }
  (void)ana.MaxB47DoorCloseDelay();
  (void)ana.IsNonModular();
  std::u16string className;
  (void)ana.B47Class(className);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const auto list = b47fixture::SmallList();
  TTavoDeviceHeader header;
  header.DevClass = TavoDevClassAnalyzer;
  TTavoB47 ana(header);
  ana.SetB47Config(RecordFrom(data, size));
  pendlor::foundation::TStringList warnings;
  try {
    ana.EvaluateB47Config(*list, &warnings);
  } catch (const ERangeError&) {
  }
  ReadBack(ana);
  for (int senNo = 0; senNo <= 255; ++senNo) {
    TTavoSenFAAssignments a;
    uint16_t functions, cycle;
    uint8_t doorType;
    TTavoSenCycleTab tab;
    try {
      (void)ana.DetermineSenParams(static_cast<uint8_t>(senNo), static_cast<uint8_t>(senNo), a, functions, doorType,
                                   cycle, tab);
    } catch (const ERangeError&) {
    }
    Check(tab.ElemCount <= TTavoSenCycleTab::MaxElems);
  }
  uint8_t senCnt;
  uint16_t elemCnt;
  for (int n = 0; n <= 17; ++n) (void)ana.GetFACntParams(static_cast<uint8_t>(n), senCnt, elemCnt);
  ana.SetFACntInB47Config(ana.FACntMax());
  return 0;
}
