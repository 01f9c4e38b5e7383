// A whole configuration read from a simulated sensor by the group requests and parameter by
// parameter, and written back, with every request answered a round trip later (1 ms or
// 20 ms). Counters: the requests sent for one transfer.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/lumo600/SimulatedSensorDevice.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace {

using namespace zent::lumo600;
using zent::configuration::Lumo600Configuration;
using zent::testing::InMemoryDriver;

const std::string address = "10.0.0.9#4";

struct DelayedSensor {
  DelayedSensor(int roundTripMs, bool groupRequests)
      : simulated(4, "SN-BENCH"), state(zent::sensorsim::addConfigurationHandlers(simulated)) {
    // Chooses the path that a read takes: with false the simulated sensor does not support the
    // group requests, and the configuration is read parameter by parameter.
    state->groupRequestsSupported = groupRequests;
    state->immanentLocked = false;
    driver.enableAddress(address, nullptr);
    const auto roundTrip = std::chrono::milliseconds(roundTripMs);
    // The device captures this and answers from simulated, so the object must not be copied or
    // moved while the device is set. The sleep comes before the answer, so each request costs at
    // least one round trip: 50 requests at 20 ms take a second or more.
    driver.setDevice([this, roundTrip, answer = zent::testing::simulatedSensorDevice(simulated, address)](
                         InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      std::this_thread::sleep_for(roundTrip);
      answer(d, sent);
    });
    base = std::make_unique<Lumo600Base>(*driver.getSensor(address));
    base->setUtpTimeout(1000);
  }
  // Takes the device away first, while the members that it refers to still exist.
  ~DelayedSensor() { driver.setDevice(nullptr); }

  zent::sensorsim::SimulatedSensor simulated;
  std::shared_ptr<zent::sensorsim::ConfigurationState> state;
  InMemoryDriver driver;
  std::unique_ptr<Lumo600Base> base;
};

// Arguments: the round trip in milliseconds, 1 for the group requests.
void BM_ReadConfiguration(benchmark::State& state) {
  // The pair 20, 0 gives a 20 ms round trip without group requests.
  DelayedSensor sensor(static_cast<int>(state.range(0)), state.range(1) != 0);
  int requests = 0;
  for (auto _ : state) {
    Lumo600Configuration configuration;
    // The driver's count runs on over its whole life, so the requests of one transfer are a
    // difference: 12 before and 40 after make 28.
    const int before = sensor.driver.sentCount();
    if (sensor.base->readConfiguration(configuration, nullptr, nullptr) != SENSOR_OK) state.SkipWithError("read failed");
    requests = sensor.driver.sentCount() - before;
  }
  state.counters["requests"] = requests;
}
BENCHMARK(BM_ReadConfiguration)
    ->Args({1, 1})
    ->Args({20, 1})
    ->Args({1, 0})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_WriteConfiguration(benchmark::State& state) {
  // Writing is measured with the group requests supported in both runs; just the round trip
  // varies.
  DelayedSensor sensor(static_cast<int>(state.range(0)), true);
  // A default-constructed configuration is what gets written. It is made outside the loop, so its
  // construction is not timed, whereas the read benchmark makes its configuration within the timed
  // pass.
  Lumo600Configuration configuration;
  int requests = 0;
  for (auto _ : state) {
    const int before = sensor.driver.sentCount();
    if (sensor.base->writeConfiguration(configuration, nullptr, nullptr) != SENSOR_OK)
      state.SkipWithError("write failed");
    requests = sensor.driver.sentCount() - before;
  }
  state.counters["requests"] = requests;
}
BENCHMARK(BM_WriteConfiguration)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
