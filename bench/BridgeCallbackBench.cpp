// The bridge's callback path under a ride's load: eight simulated sensors (a process of their
// own on 127.0.61.1) each send 1,000 counting events and 1,000 door changes a second. Measured
// from the callback's entry to the queued post (p50, p99) and the heap allocations inside the
// bridge's callbacks per datum; then on to a receiver's customEvent through the window-message
// poster (p50, p99). The driver broadcasts nowhere.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavo5ClWindowMessages.h"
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

// Eight simulated sensors streaming counting events and door changes, each the gateway of an
// area of its own, with the bridge's callbacks wrapped by the timing ones.
class Ride {
public:
  explicit Ride(IWindowMessageTarget& target) {
    std::vector<std::string> argv{SENSORSIM_PROGRAM, "--udp", address};
    for (int utp = 1; utp <= sensors; ++utp)
      argv.insert(argv.end(), {"--sensor", std::to_string(utp) + ":6100000" + std::to_string(utp), "--function-area",
                               std::to_string(utp) + ":1", "--stream", "counts:1", "--stream", "doors:1"});
    sim = std::make_unique<zent::netns::ChildProcess>(argv);
    if (!sim->waitForLine("sensorsim: running", 10000)) {
      error = "sensorsim did not start";
      return;
    }
    sys = std::make_unique<bridgetest::RideSys>(outcome, false, false, false, false);
    if (!sys->Activate(false) ||
        !sys->StartupSelectedDriver(sadUDP, {u"", u"true", u"true", zent::platform::fromUtf8(address) + u"/32"}, {},
                                    {}, 0)) {
      error = "no UDP driver";
      return;
    }
    sys->AssignDestinationWindowHandle(&target);
    std::vector<zent_Lumo600*> objects;
    for (int utp = 1; utp <= sensors; ++utp) {
      zent_Lumo600* lumo600 = nullptr;
      if (!sys->GetLumo600ForURL(zent::platform::fromUtf8(address + "#" + std::to_string(utp)), lumo600)) {
        error = "no sensor object";
        return;
      }
      sys->AddFunctionArea(static_cast<uint16_t>(utp), 1, {1}, {lumo600});
      objects.push_back(lumo600);
    }
    // Only once every area is in place: the callbacks use the areas' lists, which must not grow
    // under them (a sensor streams as soon as it has been talked to).
    for (size_t i = 0; i < objects.size(); ++i) {
      void* userData = sys->UserData(i);
      doors.push_back(lumo600_DoorStateSinkCallbackAdapter_new(timedDoor, userData));
      lumo600_DoorStateSinkCallbackAdapter_attachSource(doors.back(), objects[i]);
      counts.push_back(lumo600_CountResultSinkCallbackAdapter_new(timedCount, userData));
      lumo600_CountResultSinkCallbackAdapter_attachSource(counts.back(), objects[i]);
    }
  }
  ~Ride() {
    for (auto* adapter : doors) lumo600_DoorStateSinkCallbackAdapter_delete(adapter);
    for (auto* adapter : counts) lumo600_CountResultSinkCallbackAdapter_delete(adapter);
    sys.reset();
    if (sim) sim->stop();
  }
  std::string error;

private:
  static constexpr int sensors = 8;
  const std::string address = "127.0.61.1";
  std::unique_ptr<zent::netns::ChildProcess> sim;
  pendlor::foundation::TRideOutcome outcome;
  std::unique_ptr<bridgetest::RideSys> sys;
  std::vector<zent_DoorStateSinkCallbackAdapter*> doors;
  std::vector<zent_CountResultSinkCallbackAdapter*> counts;
};

constexpr int runSeconds = 3;

void BM_BridgeCallbackPath(benchmark::State& state) {
  TimingTarget target(200000);
  Ride ride(target);
  if (!ride.error.empty()) {
    state.SkipWithError(ride.error.c_str());
    return;
  }
  const int64_t allocationsBefore = bridgeAllocations.load();
  const int64_t dataBefore = data.load();
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
  const int64_t taken = data.load() - dataBefore;
  const int64_t allocated = bridgeAllocations.load() - allocationsBefore;
  const auto latencies = target.Latencies();
  state.counters["data_per_s"] = static_cast<double>(taken) / runSeconds;
  state.counters["p50_us"] = static_cast<double>(percentile(latencies, 0.50)) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(percentile(latencies, 0.99)) / 1000.0;
  state.counters["bridge_allocs_per_datum"] = taken > 0 ? static_cast<double>(allocated) / static_cast<double>(taken) : 0;
}
BENCHMARK(BM_BridgeCallbackPath)->Iterations(1)->Unit(benchmark::kSecond);

// To the window's thread: the window-message poster queues the event, and a receiver's
// customEvent takes it on this thread's event loop. The time of each callback's entry goes
// with its post by a slot number in place of LParam.
constexpr size_t slotCount = 1 << 16;
std::vector<Clock::time_point> entries(slotCount);
std::atomic<uint32_t> nextSlot{0};

class SlotTarget : public IWindowMessageTarget {
public:
  explicit SlotTarget(TWindowMessagePoster& poster) : fPoster(poster) {}
  bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
    const uint32_t slot = nextSlot.fetch_add(1, std::memory_order_relaxed) % slotCount;
    entries[slot] = callbackEntry;
    return fPoster.PostWindowMessage(message, wParam, static_cast<intptr_t>(slot));
  }
  bool PostCounterUpdate(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t, int32_t) override {
    return PostWindowMessage(message, wParam, lParam);
  }

private:
  TWindowMessagePoster& fPoster;
};

class Receiver : public QObject {
public:
  Receiver() { fLatenciesNs.reserve(200000); }
  std::vector<int64_t> fLatenciesNs;
  // Posts queued while the ride was set up, before the loop ran, are not counted.
  Clock::time_point fSince = Clock::time_point::max();

protected:
  void customEvent(QEvent* event) override {
    if (event->type() != TWindowMessageEvent::EventType()) return;
    const auto* message = static_cast<TWindowMessageEvent*>(event);
    const auto entry = entries[static_cast<size_t>(message->LParam()) % slotCount];
    if (entry >= fSince && fLatenciesNs.size() < fLatenciesNs.capacity())
      fLatenciesNs.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - entry).count());
  }
};

void BM_BridgeCallbackToCustomEvent(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Receiver receiver;
  TWindowMessagePoster poster(&receiver);
  SlotTarget target(poster);
  {
    Ride ride(target);
    if (!ride.error.empty()) {
      state.SkipWithError(ride.error.c_str());
      return;
    }
    const uint64_t fallbacksBefore = TWindowMessageEvent::HeapFallbackCount();
    for (auto _ : state) {
      QTimer::singleShot(runSeconds * 1000, &app, &QCoreApplication::quit);
      QTimer::singleShot(0, &app, [&receiver] { receiver.fSince = Clock::now(); });
      app.exec();
    }
    state.counters["pool_heap_fallbacks"] = static_cast<double>(TWindowMessageEvent::HeapFallbackCount() - fallbacksBefore);
  }
  poster.Detach();
  QCoreApplication::removePostedEvents(&receiver);
  state.counters["events"] = static_cast<double>(receiver.fLatenciesNs.size());
  state.counters["p50_us"] = static_cast<double>(percentile(receiver.fLatenciesNs, 0.50)) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(percentile(receiver.fLatenciesNs, 0.99)) / 1000.0;
}
BENCHMARK(BM_BridgeCallbackToCustomEvent)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
