// The FA signal windows of a ride with every FA streaming: 16 FAs of 88 elements, each cycle
// through the window, its ring and its signal file on disk; a door opening with 150 cycles of
// pre-data; and the ring's copy-out.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"

namespace {

namespace fs = std::filesystem;
using namespace pendlor::analyzer;

std::unique_ptr<TTavoFAB47> MakeFA() {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  auto fa = std::make_unique<TTavoFAB47>(h);
  fa->SetFACycleTime(20000);
  TTavoCycleTab* tab = fa->FACycleTab();
  tab->ShortName = "a";
  tab->SetFirstTavoSenAddr(16);
  tab->SetSenCount(1);
  for (int j = 0; j < 88; ++j) {
    TTavoCycleTabElem elem;
    elem.SetSAddr(16);
    elem.SetTavoElemAddr(static_cast<uint8_t>(j));
    elem.SetSType(1);
    tab->AssignNewTavoCycleTabElem(elem);
  }
  return fa;
}

struct Ride {
  Ride() {
    dir = fs::temp_directory_path() / ("signalwindowbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < 16; ++i) {
      fas.push_back(MakeFA());
      wins.push_back(TFormTavoFAWinRingBuffer::Create(fas.back().get(), nullptr, true, nullptr, 0x8103, 0x8104,
                                                      3000000, false));
    }
  }
  ~Ride() {
    wins.clear();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::vector<std::unique_ptr<TTavoFAB47>> fas;
  std::vector<std::unique_ptr<TFormTavoFAWinRingBuffer>> wins;
};

void BM_SixteenFAsOneCycleEachToFile(benchmark::State& state) {
  Ride ride;
  for (size_t i = 0; i < ride.wins.size(); ++i) {
    ride.wins[i]->SetFAConsiderDoorSignal(false);
    TUffHandle h = nullptr;
    ride.wins[i]->OpenSignalFileAndEnableProcessing((ride.dir / (std::to_string(i) + ".uff")).string(), "Bench", "1",
                                                    "", h);
  }
  std::string cycle(176, '\x11');
  for (auto _ : state)
    for (auto& w : ride.wins) {
      std::string s = cycle;
      w->ProcessNextSignValues(1, s);
    }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_SixteenFAsOneCycleEachToFile);

void BM_DoorOpenWith150PreDataCycles(benchmark::State& state) {
  Ride ride;
  auto& w = *ride.wins[0];
  w.EnableProcessing();
  std::string cycle(176, '\x22');
  for (int i = 0; i < 150; ++i) {
    std::string s = cycle;
    w.ProcessNextSignValues(1, s);
  }
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.DoorOpenEvent((ride.dir / ("door" + std::to_string(n++ % 4) + ".uff")).string(),
                                             "Bench", "1", ""));
  }
  (void)w.CloseSignalFile();
}
BENCHMARK(BM_DoorOpenWith150PreDataCycles)->Unit(benchmark::kMillisecond);

void BM_RingGetContents150x88(benchmark::State& state) {
  TTavoSignalRingBuffer ring(88, 150);
  std::vector<uint16_t> cycle(88, 7), out;
  for (int i = 0; i < 200; ++i) ring.AddCycle(cycle.data());
  int n = 0;
  for (auto _ : state) {
    ring.GetContents(out, n);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RingGetContents150x88)->Unit(benchmark::kMicrosecond);

} // namespace
