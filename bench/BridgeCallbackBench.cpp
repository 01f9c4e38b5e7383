// The bridge's callback path under a ride's load: eight simulated sensors (a process of their
// own on 127.0.61.1) each send 1,000 counting events and 1,000 door changes a second. Measured
// from the callback's entry to the queued post (p50, p99) and the heap allocations inside the
// bridge's callbacks per datum. The driver broadcasts nowhere.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "platform/process/Utf16.h"
#include "tests/pendlor/sensorbridge/RideFixture.h"
#include "tools/netns/ChildProcess.h"

namespace {
thread_local bool inBridgeCallback = false;
std::atomic<int64_t> bridgeAllocations{0};
} // namespace

void* operator new(std::size_t size) {
  if (inBridgeCallback) bridgeAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using namespace pendlor::sensorbridge;

thread_local Clock::time_point callbackEntry;

// Takes the posts into storage made beforehand, with the time since the callback's entry.
class TimingTarget : public IWindowMessageTarget {
public:
  explicit TimingTarget(size_t capacity) { fLatenciesNs.reserve(capacity); }
  bool PostWindowMessage(uint32_t, uintptr_t, intptr_t) override { return take(); }
  bool PostCounterUpdate(uint32_t, uintptr_t, intptr_t, int32_t, int32_t) override { return take(); }
  std::vector<int64_t> Latencies() {
    std::lock_guard<std::mutex> guard(fMutex);
    return fLatenciesNs;
  }

private:
  bool take() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - callbackEntry).count();
    std::lock_guard<std::mutex> guard(fMutex);
    if (fLatenciesNs.size() < fLatenciesNs.capacity()) fLatenciesNs.push_back(ns);
    return true;
  }
  std::mutex fMutex;
  std::vector<int64_t> fLatenciesNs;
};

std::atomic<int64_t> data{0};

void timedDoor(void* context, const zent_DoorState* record, uint32_t index, uint32_t count) {
  callbackEntry = Clock::now();
  inBridgeCallback = true;
  DoorStateCallback(context, record, index, count);
  inBridgeCallback = false;
  data.fetch_add(1, std::memory_order_relaxed);
}

void timedCount(void* context, const zent_CountResult* record, uint32_t index, uint32_t count) {
  callbackEntry = Clock::now();
  inBridgeCallback = true;
  CountResultCallback(context, record, index, count);
  inBridgeCallback = false;
  data.fetch_add(1, std::memory_order_relaxed);
}

int64_t percentile(std::vector<int64_t> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_BridgeCallbackPath(benchmark::State& state) {
  constexpr int sensors = 8;
  const std::string address = "127.0.61.1";
  std::vector<std::string> argv{SENSORSIM_PROGRAM, "--udp", address};
  for (int utp = 1; utp <= sensors; ++utp)
    argv.insert(argv.end(), {"--sensor", std::to_string(utp) + ":6100000" + std::to_string(utp), "--function-area",
                             std::to_string(utp) + ":1", "--stream", "counts:1", "--stream", "doors:1"});
  zent::netns::ChildProcess sim(argv);
  if (!sim.waitForLine("sensorsim: running", 10000)) {
    state.SkipWithError("sensorsim did not start");
    return;
  }
  auto sys = std::make_unique<bridgetest::RideSys>(false, false, false, false);
  TimingTarget target(200000);
  if (!sys->Activate(false) ||
      !sys->StartupSelectedDriver(sadUDP, {u"", u"true", u"true", zent::platform::fromUtf8(address) + u"/32"}, {}, {},
                                  0)) {
    state.SkipWithError("no UDP driver");
    return;
  }
  sys->AssignDestinationWindowHandle(&target);
  std::vector<zent_DoorStateSinkCallbackAdapter*> doors;
  std::vector<zent_CountResultSinkCallbackAdapter*> counts;
  for (int utp = 1; utp <= sensors; ++utp) {
    zent_Lumo600* lumo600 = nullptr;
    if (!sys->GetLumo600ForURL(zent::platform::fromUtf8(address + "#" + std::to_string(utp)), lumo600)) {
      state.SkipWithError("no sensor object");
      return;
    }
    sys->AddFunctionArea(static_cast<uint16_t>(utp), 1, {1}, {lumo600});
    void* userData = sys->UserData(static_cast<size_t>(utp - 1));
    doors.push_back(lumo600_DoorStateSinkCallbackAdapter_new(timedDoor, userData));
    lumo600_DoorStateSinkCallbackAdapter_attachSource(doors.back(), lumo600);
    counts.push_back(lumo600_CountResultSinkCallbackAdapter_new(timedCount, userData));
    lumo600_CountResultSinkCallbackAdapter_attachSource(counts.back(), lumo600);
  }
  const int64_t allocationsBefore = bridgeAllocations.load();
  const int64_t dataBefore = data.load();
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(3));
  for (auto* adapter : doors) lumo600_DoorStateSinkCallbackAdapter_delete(adapter);
  for (auto* adapter : counts) lumo600_CountResultSinkCallbackAdapter_delete(adapter);
  const int64_t taken = data.load() - dataBefore;
  const auto latencies = target.Latencies();
  state.counters["data"] = static_cast<double>(taken);
  state.counters["data_per_s"] = static_cast<double>(taken) / 3.0;
  state.counters["p50_us"] = static_cast<double>(percentile(latencies, 0.50)) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(percentile(latencies, 0.99)) / 1000.0;
  state.counters["bridge_allocs_per_datum"] =
      taken > 0 ? static_cast<double>(bridgeAllocations.load() - allocationsBefore) / static_cast<double>(taken) : 0;
  sys.reset();
  sim.stop();
}
BENCHMARK(BM_BridgeCallbackPath)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
