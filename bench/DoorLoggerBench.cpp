// Door changes from the receive thread to a sink, beside count messages on the same path: in
// process through Sensor::dispatchMessage, and over UDP from a simulated sensor. Beside it the
// time to read an event log of 500 entries whose replies come 1 ms and 20 ms after the
// request. Only 127.0.4.200-201 are used, and the driver broadcasts nowhere.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "tools/sensorsim/LoggerHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/UtpCountingMessages.h"
#include "vantel/utp/UtpDoorStatusMessages.h"

namespace {

using namespace zent::lumo600;
using zent::drivers::Sensor;
using zent::sensorsim::UdpSensorHost;
using Clock = std::chrono::steady_clock;

// A driver without transport, for the in-process path.
class SilentDriver : public zent::drivers::Driver {
public:
  SilentDriver() : Driver("bench", "bench", "1", ipAddressPattern) {}
  ~SilentDriver() override { disableAllAddresses(); }
};

void doorCallback(void* context, DoorState*, uint32_t, uint32_t) { ++*static_cast<std::atomic<int64_t>*>(context); }
void countCallback(void* context, CountResult*, uint32_t, uint32_t) { ++*static_cast<std::atomic<int64_t>*>(context); }

Utp20Message* doorMessage(uint8_t sender, uint32_t picture) {
  static const zent::utp::_door_status_with_old doors[2] = {{1, 1, 0, 0, 100, 100}, {1, 2, 0, 0, 0, 0}};
  return new zent::utp::UtpSpontaneousDoorStatusMessage(252, sender, picture, uint64_t{picture} * 40, uint8_t{2},
                                                        doors);
}

// One category, so that each message is one record as a door message is.
Utp20Message* countMessage(uint8_t sender, uint32_t picture) {
  static const zent::utp::_category_counts counts[1] = {{1, 1, 0}};
  return new zent::utp::UtpSpontaneousCountingResultMessage(
      252, sender, picture, uint64_t{picture} * 40, uint16_t{1},
      zent::utp::TypedEnum<zent::utp::__bool_flag, unsigned char>(0),
      zent::utp::TypedEnum<zent::utp::__counter_type, unsigned char>('B'), uint8_t{1}, counts);
}

// Argument 0: door messages; 1: count messages.
void BM_InProcessDispatchToOneSink(benchmark::State& state) {
  const bool doors = state.range(0) == 0;
  SilentDriver driver;
  driver.enableAddress("10.0.0.1#1", nullptr);
  Sensor& sensor = *driver.getSensor("10.0.0.1#1");
  Lumo600 object(sensor);
  std::atomic<int64_t> records{0};
  DoorStateSinkCallbackAdapter doorSink(doorCallback, &records);
  CountResultSinkCallbackAdapter countSink(countCallback, &records);
  doorSink.attachSource(&object);
  countSink.attachSource(&object);
  int64_t messages = 0;
  for (auto _ : state) {
    sensor.dispatchMessage(2, doors ? doorMessage(1, static_cast<uint32_t>(messages))
                                    : countMessage(1, static_cast<uint32_t>(messages)));
    ++messages;
  }
  state.SetItemsProcessed(messages);
  state.counters["records"] = static_cast<double>(records.load());
  state.SetLabel(doors ? "door" : "count");
}
BENCHMARK(BM_InProcessDispatchToOneSink)->Arg(0)->Arg(1);

// One simulated sensor with the door and logger handlers and a started driver that reaches it.
struct OneSensor {
  explicit OneSensor(const std::string& ip) : host(ip) {
    auto& simulated = host.addSensor(1, "SN-BENCH");
    (void)zent::sensorsim::addDoorHandlers(simulated);
    logger = zent::sensorsim::addLoggerHandlers(simulated);
    host.start();
    driver.enableAddress(host.sensorAddress(1), nullptr);
    driver.startupDriver();
  }
  Sensor& sensor() { return *driver.getSensor(host.sensorAddress(1)); }
  UdpSensorHost host;
  std::shared_ptr<zent::sensorsim::LoggerState> logger;
  zent::testing::TestUdpDriver driver;
};

// Unpaced streams of 2000 messages from the simulated sensor, timed to the last record that
// came; argument as above.
void BM_UdpStreamToOneSink(benchmark::State& state) {
  constexpr int perRound = 2000;
  const bool doors = state.range(0) == 0;
  OneSensor setup("127.0.4.200");
  Lumo600 object(setup.sensor());
  std::atomic<int64_t> records{0};
  DoorStateSinkCallbackAdapter doorSink(doorCallback, &records);
  CountResultSinkCallbackAdapter countSink(countCallback, &records);
  doorSink.attachSource(&object);
  countSink.attachSource(&object);
  // The first request tells the simulated sensor where the driver listens.
  (void)object.setDoorState(1, 1, 0, 0);
  int64_t expected = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    setup.host.scheduleSpontaneous(
        [doors](int i) {
          return std::unique_ptr<Utp20Message>(doors ? doorMessage(1, static_cast<uint32_t>(i))
                                                     : countMessage(1, static_cast<uint32_t>(i)));
        },
        2, 0, 0, perRound);
    expected += perRound;
    // Until all have come, or nothing more comes for half a second (datagrams lost).
    int64_t seen = -1;
    auto lastProgress = Clock::now();
    for (;;) {
      const int64_t now = records;
      if (now != seen) {
        seen = now;
        lastProgress = Clock::now();
      }
      if (now >= expected || Clock::now() - lastProgress >= std::chrono::milliseconds(500)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Up to the last record that came, so that a loss does not count its wait.
    state.SetIterationTime(std::chrono::duration<double>(lastProgress - start).count());
  }
  state.SetItemsProcessed(records.load());
  state.counters["lost"] = static_cast<double>(expected - records.load());
  state.SetLabel(doors ? "door" : "count");
}
BENCHMARK(BM_UdpStreamToOneSink)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5);

// A log of 500 entries read whole; argument: the milliseconds before the replies go out.
void BM_ReadLogOf500Entries(benchmark::State& state) {
  OneSensor setup("127.0.4.201");
  {
    std::lock_guard<std::mutex> guard(setup.logger->mutex);
    for (uint32_t i = 1; i <= 500; ++i) {
      setup.logger->log.push_back({i, i * 10, 1, 2, 1, i, "system", "entry " + std::to_string(i)});
    }
  }
  setup.host.findSensor(1)->setFault('L', 0x30, 'r',
                                     zent::sensorsim::Fault{zent::sensorsim::Fault::Kind::Late,
                                                            static_cast<int>(state.range(0))});
  Lumo600 object(setup.sensor());
  int64_t failures = 0;
  int64_t attempts = 0;
  for (auto _ : state) {
    LogMap entries;
    std::string text;
    if (object.getLogEntries(500, 1, entries, text) != SENSOR_OK || entries.size() != 500) ++failures;
  }
  for (const auto& seen : setup.host.findSensor(1)->seenRequests()) {
    attempts += seen.typeHash == Utp20Message::getTypeHash('L', 0x30, 'r');
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["requests_per_read"] = static_cast<double>(attempts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadLogOf500Entries)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
