// The sensor's configuration over UDP from a simulated sensor whose every reply comes a round
// trip later (1 ms or 20 ms): the counting group (161 parameters) read whole in one request,
// and a live configuration that reads all 543 parameters one description and one value at a
// time. Uses 127.0.6.20 and 127.0.6.21 only; the driver broadcasts nowhere.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/vantel/configuration/TypedParameterRead.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/configuration/Lumo600LiveConfiguration.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"

namespace {

using namespace zent::lumo600;

constexpr uint8_t utp = 6;

// Members are initialized in the order of their declaration, and that order matters: simulated
// refers to a sensor inside host, configuration and address are derived from these, and object
// works on a sensor that driver holds. Destruction runs backwards, so object goes before driver,
// and driver before host.
struct DelayedSensor {
  DelayedSensor(const std::string& ip, int roundTripMs)
      : host(ip), simulated(host.addSensor(utp, "SN-BENCH")),
        configuration(zent::sensorsim::addConfigurationHandlers(simulated)), address(host.sensorAddress(utp)),
        driver(ip) {
    // Set before the host starts, so that no reply can leave without the delay.
    simulated.setFault(zent::sensorsim::Fault{zent::sensorsim::Fault::Kind::Late, roundTripMs, 0, 0});
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
    // The address has to be enabled by now, because the sensor looked up for it is dereferenced at
    // once.
    object = std::make_unique<Lumo600>(*driver.getSensor(address));
    object->setUtpTimeout(1000);
  }

  zent::sensorsim::UdpSensorHost host;
  zent::sensorsim::SimulatedSensor& simulated;
  std::shared_ptr<zent::sensorsim::ConfigurationState> configuration;
  const std::string address;
  zent::testing::TestUdpDriver driver;
  std::unique_ptr<Lumo600> object;
};

void BM_CountingGroupReadWhole(benchmark::State& state) {
  DelayedSensor setup("127.0.6.20", static_cast<int>(state.range(0)));
  size_t parts = 0;
  for (auto _ : state) {
    // Made anew in each pass, so that its size counts the parts of this read alone.
    Lumo600Base::GroupParameterValues values;
    if (setup.object->readAllGroupParameters(0x0A00, values, false, false) != SENSOR_OK) {
      state.SkipWithError("group read failed");
      break;
    }
    parts += values.size();
  }
  // The mean over the passes: three reads of 2 parts each add up to 6 and give 2.
  state.counters["parts/read"] = benchmark::Counter(static_cast<double>(parts) / state.iterations());
}
BENCHMARK(BM_CountingGroupReadWhole)->Arg(1)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LiveReadOfEveryParameter(benchmark::State& state) {
  DelayedSensor setup("127.0.6.21", static_cast<int>(state.range(0)));
  // Works through a raw pointer to the object in setup, so setup is declared first and outlives
  // it.
  zent::configuration::Lumo600LiveConfiguration live(setup.object.get());
  int read = 0;
  for (auto _ : state) {
    for (unsigned short g = 0; g < live.getGroupCount(); ++g) {
      const auto& group = *live.getParameterGroup(live.getGroupId(g));
      for (unsigned short p = 0; p < group.getParamCount(); ++p) {
        // Adds 1 for a value that came back as text and 0 for an empty result, so a total below
        // 543 shows reads that gave nothing.
        read += !zent::testing::readTyped(group, group.getParamId(p)).empty();
      }
    }
  }
  state.counters["parameters"] = benchmark::Counter(static_cast<double>(read) / state.iterations());
}
// At 20 ms, 543 values take at least 10.9 seconds even with one round trip each, hence the single
// pass. The waiting uses hardly any processor time, so real time is measured.
BENCHMARK(BM_LiveReadOfEveryParameter)->Arg(1)->Arg(20)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
