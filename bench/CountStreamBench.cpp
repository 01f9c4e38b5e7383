// Spontaneous count messages from the receive thread to two sinks: in process through
// Sensor::dispatchMessage, and over UDP from eight simulated sensors, with the latency from
// the sensor's send to the program's callback (p50/p99) and the allocations per message on
// the delivering thread. Beside it the request/reply round trip through the sensor object
// and through the bare Sensor. Only 127.0.0.200-208 are used, and the driver broadcasts nowhere.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/UtpCountingMessages.h"

namespace {
std::atomic<int64_t> allocations{0};
thread_local int64_t threadAllocations = 0;
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  ++threadAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zent::lumo600;
using zent::drivers::Sensor;
using zent::sensorsim::UdpSensorHost;
using Clock = std::chrono::steady_clock;

// Broadcasts nowhere; stops and disables its addresses when it goes.
using LoopbackDriver = zent::testing::TestUdpDriver;

// A driver without transport, for the in-process path.
class SilentDriver : public zent::drivers::Driver {
public:
  SilentDriver() : Driver("bench", "bench", "1", ipAddressPattern) {}
  ~SilentDriver() override { disableAllAddresses(); }
};

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// The count message's time stamp carries the send time; the callback takes the difference.
// It also takes the allocations that the delivering thread made since its previous record.
struct Latencies {
  Latencies() { micros.reserve(1 << 22); }
  std::mutex mutex;
  std::vector<double> micros;
  std::atomic<int64_t> records{0};
  std::atomic<int64_t> receiveThreadAllocations{0};
};

void latencyCallback(void* context, CountResult* record, uint32_t, uint32_t) {
  thread_local int64_t seenAllocations = threadAllocations;
  auto* l = static_cast<Latencies*>(context);
  const double us = static_cast<double>(nowNs() - static_cast<int64_t>(record->getTimestamp())) / 1000.0;
  l->receiveThreadAllocations += threadAllocations - seenAllocations;
  seenAllocations = threadAllocations;
  std::lock_guard<std::mutex> guard(l->mutex);
  l->micros.push_back(us);
  ++l->records;
}

void plainCallback(void* context, CountResult*, uint32_t, uint32_t) { ++*static_cast<std::atomic<int64_t>*>(context); }

Utp20Message* countMessage(uint8_t sender, uint32_t picture, int64_t sentNs) {
  static const zent::utp::_category_counts counts[2] = {{1, 1, 0}, {2, 0, 1}};
  return new zent::utp::UtpSpontaneousCountingResultMessage(
      252, sender, picture, static_cast<uint64_t>(sentNs), uint16_t{1}, zent::utp::TypedEnum<zent::utp::__bool_flag, unsigned char>(0),
      zent::utp::TypedEnum<zent::utp::__counter_type, unsigned char>('B'), uint8_t{2}, counts);
}

void report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros.empty() ? 0.0 : micros[static_cast<size_t>(q * (micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

void BM_InProcessCountDispatchToTwoSinks(benchmark::State& state) {
  SilentDriver driver;
  driver.enableAddress("10.0.0.1#1", nullptr);
  Sensor& sensor = *driver.getSensor("10.0.0.1#1");
  Lumo600 object(sensor);
  Latencies latencies;
  std::atomic<int64_t> second{0};
  CountResultSinkCallbackAdapter first(latencyCallback, &latencies);
  CountResultSinkCallbackAdapter other(plainCallback, &second);
  first.attachSource(&object);
  other.attachSource(&object);
  int64_t messages = 0;
  int64_t dispatchAllocations = 0;
  for (auto _ : state) {
    Utp20Message* message = countMessage(1, static_cast<uint32_t>(messages), nowNs());
    const int64_t before = allocations.load();
    sensor.dispatchMessage(2, message);
    dispatchAllocations += allocations.load() - before;
    ++messages;
  }
  state.SetItemsProcessed(messages);
  state.counters["allocs_per_msg"] = messages ? static_cast<double>(dispatchAllocations) / messages : 0;
  report(state, latencies.micros);
}
BENCHMARK(BM_InProcessCountDispatchToTwoSinks);

void BM_UdpCountStreamFromEightSensors(benchmark::State& state) {
  constexpr int sensors = 8;
  const int perSensor = static_cast<int>(state.range(0));
  const int intervalMs = static_cast<int>(state.range(1));
  LoopbackDriver driver;
  std::vector<std::unique_ptr<UdpSensorHost>> hosts;
  std::vector<std::unique_ptr<Lumo600>> objects;
  Latencies latencies;
  std::atomic<int64_t> second{0};
  std::vector<std::unique_ptr<CountResultSinkCallbackAdapter>> adapters;
  for (int i = 0; i < sensors; ++i) {
    hosts.push_back(std::make_unique<UdpSensorHost>("127.0.0." + std::to_string(200 + i)));
    hosts.back()->addSensor(1, "SN-BENCH");
    zent::sensorsim::addCounterHandlers(*hosts.back()->findSensor(1));
    hosts.back()->start();
    driver.enableAddress(hosts.back()->sensorAddress(1), nullptr);
  }
  driver.startupDriver();
  for (auto& host : hosts) {
    objects.push_back(std::make_unique<Lumo600>(*driver.getSensor(host->sensorAddress(1))));
    adapters.push_back(std::make_unique<CountResultSinkCallbackAdapter>(latencyCallback, &latencies));
    adapters.back()->attachSource(objects.back().get());
    adapters.push_back(std::make_unique<CountResultSinkCallbackAdapter>(plainCallback, &second));
    adapters.back()->attachSource(objects.back().get());
    // The first request tells the simulated sensor where the driver listens.
    (void)objects.back()->stopCounting();
  }
  int64_t expected = 0;
  const int64_t allocationsBefore = allocations.load();
  for (auto _ : state) {
    const auto start = Clock::now();
    for (auto& host : hosts) {
      UdpSensorHost* h = host.get();
      h->scheduleSpontaneous([](int i) { return std::unique_ptr<Utp20Message>(countMessage(1, static_cast<uint32_t>(i), nowNs())); },
                             2, 0, intervalMs, perSensor);
    }
    expected += int64_t{sensors} * perSensor * 2;
    // Until all have come, or nothing more comes for half a second (datagrams lost).
    int64_t seen = -1;
    auto lastProgress = Clock::now();
    while (latencies.records < expected && Clock::now() - lastProgress < std::chrono::milliseconds(500)) {
      if (latencies.records != seen) {
        seen = latencies.records;
        lastProgress = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const int64_t messages = expected / 2;
  state.SetItemsProcessed(messages);
  state.counters["lost"] = static_cast<double>(expected - latencies.records.load()) / 2;
  // Both sides of the loopback run in this process: the simulator's frames count too.
  state.counters["allocs_per_msg_all_threads"] =
      messages ? static_cast<double>(allocations.load() - allocationsBefore) / messages : 0;
  state.counters["allocs_per_msg_receive_thread"] =
      messages ? static_cast<double>(latencies.receiveThreadAllocations.load()) / messages : 0;
  std::lock_guard<std::mutex> guard(latencies.mutex);
  report(state, latencies.micros);
}
// Paced at one message per millisecond and sensor (8000 per second in all), and unpaced.
BENCHMARK(BM_UdpCountStreamFromEightSensors)->Args({500, 1})->Args({500, 0})->UseManualTime()->Iterations(3);

// One simulated sensor with the counting handlers and a started driver that reaches it.
struct OneSensor {
  OneSensor() {
    zent::sensorsim::addCounterHandlers(host.addSensor(1, "SN-BENCH"));
    host.start();
    driver.enableAddress(host.sensorAddress(1), nullptr);
    driver.startupDriver();
  }
  Sensor& sensor() { return *driver.getSensor(host.sensorAddress(1)); }
  UdpSensorHost host{"127.0.0.208"};
  LoopbackDriver driver;
};

// Through the sensor object: a counter request and its reply.
void BM_SensorObjectRoundTrip(benchmark::State& state) {
  OneSensor setup;
  Lumo600 object(setup.sensor());
  std::vector<double> micros;
  int64_t failures = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (object.startCounting() != SENSOR_OK) ++failures;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["failures"] = static_cast<double>(failures);
  report(state, micros);
}
BENCHMARK(BM_SensorObjectRoundTrip)->UseRealTime();

// The same request straight through the driver-level Sensor, for comparison.
void BM_BareSensorRoundTrip(benchmark::State& state) {
  OneSensor setup;
  Sensor& sensor = setup.sensor();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    sensor.sendMessage(2, new Utp20Message(1, 0, 'U', 0x20, 'e', 0, nullptr));
    delete sensor.receiveMessage(2, 1000);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  report(state, micros);
}
BENCHMARK(BM_BareSensorRoundTrip)->UseRealTime();

} // namespace
