// The FA signal windows of a ride with every FA streaming: 16 FAs of 88 elements, each cycle
// through the window, its ring and its signal file on disk, flat out (with the spread of a round
// of 16) and paced at 50 cycles per second (with the CPU share it takes); the allocations of the
// ring and file paths, counted by the operator new below; a door opening with 150 cycles of
// pre-data; and the ring's copy-out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "tests/pendlor/analyzer/FAWindowFixture.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}

// A counting replacement of the global new over malloc; g++ takes the pairing of the replaced
// new with free in the replaced delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using namespace pendlor::analyzer;
using Clock = std::chrono::steady_clock;

constexpr int FACount = 16;
constexpr int Elements = 88;
constexpr uint16_t CycleTimeUs = 20000;

struct Ride {
  Ride() {
    dir = fs::temp_directory_path() / ("signalwindowbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < FACount; ++i) {
      fas.push_back(fawinfixture::MakeComFA(Elements, CycleTimeUs, static_cast<uint8_t>(i + 1)));
      wins.push_back(TFormTavoFAWinRingBuffer::Create(fas.back().get(), outcome, nullptr, true, nullptr, 0x8103, 0x8104,
                                                      3000000, false));
    }
  }
  ~Ride() {
    for (auto& w : wins) (void)w->CloseSignalFile();
    wins.clear();
    fs::remove_all(dir);
  }
  // Every FA writes one continuous file.
  void OpenContinuousFiles() {
    for (size_t i = 0; i < wins.size(); ++i) {
      wins[i]->SetFAConsiderDoorSignal(false);
      TUffHandle h = nullptr;
      wins[i]->OpenSignalFileAndEnableProcessing((dir / (std::to_string(i) + ".uff")).string(), "Bench", "1", "", h);
    }
  }
  // One 20 ms tick: every FA hands on one cycle.
  void Round() {
    for (auto& w : wins) w->ProcessNextSignValues(1, cycle);
  }
  fs::path dir;
  pendlor::foundation::TRideOutcome outcome;
  std::vector<std::unique_ptr<TTavoFAB47>> fas;
  std::vector<std::unique_ptr<TFormTavoFAWinRingBuffer>> wins;
  std::string cycle = fawinfixture::Cycle(0x1111, Elements);
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Flat out; the counters give the spread of a whole round of 16 cycles.
void BM_SixteenFAsOneCycleEachToFile(benchmark::State& state) {
  Ride ride;
  ride.OpenContinuousFiles();
  std::vector<double> rounds;
  rounds.reserve(1 << 20);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ride.Round();
    if (rounds.size() < rounds.capacity())
      rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  state.SetItemsProcessed(state.iterations() * FACount);
  state.counters["round_p50_us"] = Percentile(rounds, 0.50);
  state.counters["round_p99_us"] = Percentile(rounds, 0.99);
  state.counters["round_max_us"] = Percentile(rounds, 1.0);
}
BENCHMARK(BM_SixteenFAsOneCycleEachToFile);

// A ride of 10 s at 50 cycles per second: the CPU share of one core (user and system time over
// the wall time) and the spread of one FA's cycle and of a round of 16, the caches cooling
// between ticks as on a bus.
void BM_SixteenFAsPacedAt50PerSecond(benchmark::State& state) {
  Ride ride;
  ride.OpenContinuousFiles();
  constexpr int Ticks = 500;
  std::vector<double> rounds, cycles;
  rounds.reserve(Ticks);
  cycles.reserve(Ticks * FACount);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    auto next = start;
    for (int tick = 0; tick < Ticks; ++tick) {
      std::this_thread::sleep_until(next);
      const auto t0 = Clock::now();
      auto t = t0;
      for (auto& w : ride.wins) {
        w->ProcessNextSignValues(1, ride.cycle);
        const auto done = Clock::now();
        cycles.push_back(std::chrono::duration<double, std::micro>(done - t).count());
        t = done;
      }
      rounds.push_back(std::chrono::duration<double, std::micro>(t - t0).count());
      next += std::chrono::microseconds(CycleTimeUs);
    }
    std::this_thread::sleep_until(next);
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = CpuSeconds() - cpu0;
  }
  state.counters["cpu_share_pct"] = 100 * cpu / wall;
  state.counters["cycle_p50_us"] = Percentile(cycles, 0.50);
  state.counters["cycle_p99_us"] = Percentile(cycles, 0.99);
  state.counters["cycle_max_us"] = Percentile(cycles, 1.0);
  state.counters["round_p50_us"] = Percentile(rounds, 0.50);
  state.counters["round_p99_us"] = Percentile(rounds, 0.99);
  state.counters["round_max_us"] = Percentile(rounds, 1.0);
}
BENCHMARK(BM_SixteenFAsPacedAt50PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Allocations per cycle once the files are open: through the ring alone (door closed, no file)
// and through the ring and the continuous file.
void BM_AllocationsPerCycle(benchmark::State& state) {
  const bool toFile = state.range(0) != 0;
  const uint64_t atStart = gAllocations.load();
  Ride ride;
  if (toFile) {
    ride.OpenContinuousFiles();
  } else {
    for (auto& w : ride.wins) w->EnableProcessing();
  }
  for (int i = 0; i < 200; ++i) ride.Round(); // the rings fill and overflow
  const uint64_t before = gAllocations.load();
  for (auto _ : state) ride.Round();
  const uint64_t allocations = gAllocations.load() - before;
  // The set-up's count shows that the counter sees the windows' and the library's allocations.
  state.counters["setup_allocs"] = static_cast<double>(before - atStart);
  state.counters["allocs_per_cycle"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * FACount);
  state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_AllocationsPerCycle)->Arg(0)->Arg(1)->ArgName("file");

// The ring's own AddCycle, allocation-free as well.
void BM_RingAddCycleAllocations(benchmark::State& state) {
  TTavoSignalRingBuffer ring(Elements, 150);
  std::vector<uint16_t> cycle(Elements, 7);
  const uint64_t before = gAllocations.load();
  for (auto _ : state) ring.AddCycle(cycle.data());
  state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
}
BENCHMARK(BM_RingAddCycleAllocations);

// The previous file is closed (and synced) outside the timing: a ride closes it at the end of
// its post-data, long before the next opening.
void BM_DoorOpenWith150PreDataCycles(benchmark::State& state) {
  Ride ride;
  auto& w = *ride.wins[0];
  w.EnableProcessing();
  for (int i = 0; i < 150; ++i) w.ProcessNextSignValues(1, ride.cycle);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)w.CloseSignalFile();
    const std::string name = (ride.dir / ("door" + std::to_string(n++ % 4) + ".uff")).string();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.DoorOpenEvent(name, "Bench", "1", ""));
  }
  (void)w.CloseSignalFile();
}
BENCHMARK(BM_DoorOpenWith150PreDataCycles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RingGetContents150x88(benchmark::State& state) {
  TTavoSignalRingBuffer ring(Elements, 150);
  std::vector<uint16_t> cycle(Elements, 7), out;
  for (int i = 0; i < 200; ++i) ring.AddCycle(cycle.data());
  int n = 0;
  for (auto _ : state) {
    ring.GetContents(out, n);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RingGetContents150x88)->Unit(benchmark::kMicrosecond);

} // namespace
