// The program's sensor search over UDP against the simulator as a process of its own, with 8
// and 32 sensors, each a function area of its own: scan, every sensor's configuration and
// categories, function areas. Run it in a private network namespace:
//   unshare --net bash -c 'ip link set lo up && build/release/bench/bench_PendlorSensorSearchBench'
// Counters: ms per sensor, and with configuration mode the wait asked for in ms.
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "tools/netns/ChildProcess.h"

namespace {

using namespace pendlor::sensorbridge;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

std::vector<std::string> simulatorArgv(const std::string& address, int count) {
  std::vector<std::string> argv{SENSORSIM_PROGRAM, "--udp", address};
  for (int utp = 1; utp <= count; ++utp) {
    const std::string n = std::to_string(utp);
    for (const std::string& option : {"--sensor", n + ":" + std::to_string(50000000 + utp), "--set",
                                      std::string("0x500:0x402=1"), "--function-area", n + ":" + n})
      argv.push_back(option);
  }
  return argv;
}

// Arguments: the number of sensors, 1 for configuration mode (its waits asked for, not made).
void BM_SensorSearch(benchmark::State& state) {
  ensureApplication();
  const int count = static_cast<int>(state.range(0));
  const bool configMode = state.range(1) != 0;
  const std::string address = "127.0.50." + std::to_string(count + (configMode ? 100 : 0));
  zent::netns::ChildProcess sim(simulatorArgv(address, count));
  if (!sim.waitForLine("sensorsim: running", 10000)) {
    state.SkipWithError("sensorsim did not start");
    return;
  }
  uint32_t waited = 0;
  SetVantelWaitScale(0);
  SetVantelWaitObserver([&waited](uint32_t ms) { waited += ms; });
  {
    TTavo5Sys sys(false, false, configMode, false);
    if (!sys.Activate(false) ||
        !sys.StartupSelectedDriver(sadUDP, {u"", u"true", u"true", std::u16string(address.begin(), address.end()) + u"/32"},
                                   {}, {}, 0)) {
      state.SkipWithError("no UDP driver");
      return;
    }
    for (auto _ : state) {
      int32_t errorNo = 0;
      std::u16string errorStr;
      if (!sys.ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr) || sys.SensorCount() != count) {
        state.SkipWithError("search failed");
        break;
      }
    }
    sys.Deactivate();
  }
  SetVantelWaitObserver({});
  SetVantelWaitScale(1);
  state.counters["ms_per_sensor"] =
      benchmark::Counter(static_cast<double>(count) / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
  state.counters["wait_ms"] = static_cast<double>(waited) / static_cast<double>(state.iterations());
  sim.stop();
}
BENCHMARK(BM_SensorSearch)->Args({8, 0})->Args({32, 0})->Args({8, 1})->Args({32, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
