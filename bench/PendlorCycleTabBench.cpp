// Cycle tables of the analyzer model: construction of a table (1440 elements), CopyInto in
// both modes for a full table, and the memory one table holds.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "pendlor/analyzer/UnitTavoClLib.h"

namespace {

using namespace pendlor::analyzer;

// A full table of 1440 elements over 45 sensors, each element named like a list's element.
std::unique_ptr<TTavoCycleTab> FullTable() {
  auto tab = std::make_unique<TTavoCycleTab>();
  for (int j = 0; j < TavoCycleTabElemCnt; ++j) {
    TTavoCycleTabElem elem;
    elem.SetSAddr(static_cast<uint8_t>(16 + (j / 32) % 7 * 32));
    elem.SetTavoElemAddr(static_cast<uint8_t>(j % 32));
    elem.SetSType(0x10);
    std::u16string name = u"S0";
    name[1] = static_cast<char16_t>(u'0' + j / 32 % 10);
    elem.SetSName(name);
    elem.SetViewIdx(j + 1);
    tab->AssignNewTavoCycleTabElem(elem);
  }
  return tab;
}

void BM_CycleTabConstruction(benchmark::State& state) {
  for (auto _ : state) {
    auto tab = std::make_unique<TTavoCycleTab>();
    benchmark::DoNotOptimize(tab.get());
  }
  // The table object and its element block; names of up to 7 characters need no more.
  state.counters["bytes_per_table"] =
      static_cast<double>(sizeof(TTavoCycleTab) + TavoCycleTabElemCnt * sizeof(TTavoCycleTabElem));
}

void BM_CycleTabCopyInto(benchmark::State& state) {
  const bool assignNewElemComb = state.range(0) != 0;
  auto source = FullTable();
  TTavoCycleTab destination;
  TTavoSen sensor(TTavoDeviceHeader{});
  source->CopyInto(&destination, false);
  destination.GetCycleTabElem(0)->SetTavoSen(&sensor);
  for (auto _ : state) benchmark::DoNotOptimize(source->CopyInto(&destination, assignNewElemComb));
}

BENCHMARK(BM_CycleTabConstruction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleTabCopyInto)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
