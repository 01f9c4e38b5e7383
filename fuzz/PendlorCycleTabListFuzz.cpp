// The element-combination list's sections over any ini text: no combination holds more than
// the 1440 elements of a table, every sensor entry has its 45 element items, and finding a
// combination for a copy of each one ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pendlor/analyzer/UnitTavoCycleTabList.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TTavoCycleTabList list;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  list.ReadCycleTabListFromText(text, (data[0] & 1) != 0, u"fuzz.tuc");
  for (int i = 0; i < list.Count(); ++i) {
    const TTavoCycleTabOfList* comb = list.Items(i);
    Check(comb->CycleTabListNo() == i + 1);
    Check(comb->ElemCount() <= TavoCycleTabElemCnt);
    Check(comb->SenCount() <= comb->ElemCount());
    Check(comb->GetCycleTabElem(TavoCycleTabElemCnt) == nullptr);
  }
  auto& sensors = list.TavoSenListCycleTabList();
  for (int i = 0; i < sensors.Count(); ++i) Check(sensors.Objects(i)->TavoSenElemList().Count() == 45);
  for (int i = 0; i < list.Count() && i < 4; ++i) {
    TTavoCycleTab copy;
    list.Items(i)->CopyInto(&copy, false);
    list.DetermineElemComb(&copy);
    list.DetermineElemCombSType(&copy);
    Check(copy.CycleTabListNo() <= list.Count());
    for (int j = 0; j < copy.ElemCount(); ++j) copy.GetElemColor(j);
  }
  return 0;
}
