// The sensor object's cost where callers pay it on their own thread: an idle Lumo600 built and
// destroyed (the sensor shepherd makes one per answering sensor), and one getSensorInfo read
// from a simulated sensor whose every reply comes after a fixed round trip (the C interface
// calls it on the program's thread).
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/lumo600/SimulatedSensorDevice.h"
#include "tools/sensorsim/SensorInfoHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"

namespace {

using namespace zent::lumo600;
using zent::testing::InMemoryDriver;

const std::string address = "10.0.0.9#4";

void BM_IdleLumo600ConstructDestroy(benchmark::State& state) {
  InMemoryDriver driver;
  driver.enableAddress(address, nullptr);
  zent::drivers::Sensor& sensor = *driver.getSensor(address);
  for (auto _ : state) {
    auto object = std::make_unique<Lumo600>(sensor);
    benchmark::DoNotOptimize(object.get());
  }
  if (driver.sentCount() != 0) state.SkipWithError("an idle sensor object sent a request");
}
BENCHMARK(BM_IdleLumo600ConstructDestroy);

// Argument: the round trip of every request in milliseconds.
void BM_GetSensorInfo(benchmark::State& state) {
  zent::sensorsim::SimulatedSensor simulated(4, "03_00417");
  (void)zent::sensorsim::addSensorInfoHandlers(simulated);
  (void)zent::sensorsim::addServiceHandlers(simulated);
  InMemoryDriver driver;
  driver.enableAddress(address, nullptr);
  const auto roundTrip = std::chrono::milliseconds(state.range(0));
  const auto answer = zent::testing::simulatedSensorDevice(simulated, address);
  driver.setDevice([&](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    std::this_thread::sleep_for(roundTrip);
    answer(d, sent);
  });
  Lumo600 object(*driver.getSensor(address));
  int requests = 0;
  for (auto _ : state) {
    const int before = driver.sentCount();
    const SensorInfo info = object.getSensorInfo(true);
    requests = driver.sentCount() - before;
    if (info.containsErrors()) state.SkipWithError("the sensor information holds errors");
  }
  state.counters["requests"] = requests;
}
BENCHMARK(BM_GetSensorInfo)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
