// The program's sensor search over UDP against the simulator as a process of its own, with 8
// and 32 sensors, each a function area of its own: the sensors by scan (8, the UTP addresses of
// one host) or by include list (on hosts of eight), every sensor's configuration and
// categories, function areas. Run it in a private network namespace:
//   unshare --net bash -c 'ip link set lo up && build/release/bench/bench_PendlorSensorSearchBench'
// Counters: the sensors, and the wait asked for in ms per search (configuration mode).
#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <fstream>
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

// A UDP address reaches the UTP addresses 1 to 8: eight sensors per simulated host.
constexpr int sensorsPerHost = 8;

std::string hostAddress(const std::string& network, int host) { return network + std::to_string(host + 1); }

std::vector<std::string> simulatorArgv(const std::string& network, int count) {
  std::vector<std::string> argv{SENSORSIM_PROGRAM};
  for (int i = 0; i < count; ++i) {
    if (i % sensorsPerHost == 0) argv.insert(argv.end(), {"--udp", hostAddress(network, i / sensorsPerHost)});
    const std::string utp = std::to_string(i % sensorsPerHost + 1), area = std::to_string(i + 1);
    argv.insert(argv.end(), {"--sensor", utp + ":" + std::to_string(50000001 + i), "--sensor-data", "GatewayAddr=1",
                             "--function-area", area + ":" + area});
  }
  return argv;
}

// Arguments: the number of sensors, 1 for configuration mode (its waits asked for, not made), 1
// to find the sensors by the driver's scan (else by an include list file).
void BM_SensorSearch(benchmark::State& state) {
  ensureApplication();
  const int count = static_cast<int>(state.range(0));
  const bool configMode = state.range(1) != 0;
  const bool byScan = state.range(2) != 0;
  const std::string network = "127." + std::to_string(50 + count + (configMode ? 100 : 0) + (byScan ? 50 : 0)) + ".0.";
  const std::string address = hostAddress(network, 0);
  const std::string listFile = "/tmp/bench-sensor-search-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream list(listFile, std::ios::binary);
    for (int i = 0; i < count; ++i)
      list << "udp://" << hostAddress(network, i / sensorsPerHost) << "#" << i % sensorsPerHost + 1 << "\r\n";
  }
  const std::u16string listPath(listFile.begin(), listFile.end());
  zent::netns::ChildProcess sim(simulatorArgv(network, count));
  if (!sim.waitForLine("sensorsim: running", 10000)) {
    state.SkipWithError("sensorsim did not start");
    return;
  }
  uint32_t waited = 0;
  SetVantelWaitScale(0);
  SetVantelWaitObserver([&waited](uint32_t ms) { waited += ms; });
  {
    pendlor::foundation::TRideOutcome outcome;
    TTavo5Sys sys(outcome, false, false, configMode, false);
    if (!sys.Activate(false) ||
        !sys.StartupSelectedDriver(sadUDP, {u"", u"true", u"true", std::u16string(address.begin(), address.end()) + u"/32"},
                                   {}, {}, 0)) {
      state.SkipWithError("no UDP driver");
      return;
    }
    for (auto _ : state) {
      int32_t errorNo = 0, urlCount = 0;
      std::u16string errorStr;
      const bool found = byScan ? sys.ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr)
                                : sys.ReadSensorUrlIncludeListFileAndGetSysData(listPath, nullptr, nullptr, urlCount,
                                                                                errorNo, errorStr);
      if (!found || sys.SensorCount() != count) {
        state.SkipWithError(("search failed: error " + std::to_string(errorNo) + ", sensors " +
                             std::to_string(sys.SensorCount()))
                                .c_str());
        break;
      }
    }
    sys.Deactivate();
  }
  SetVantelWaitObserver({});
  SetVantelWaitScale(1);
  state.counters["sensors"] = count;
  state.counters["wait_ms"] = static_cast<double>(waited) / static_cast<double>(state.iterations());
  sim.stop();
  std::remove(listFile.c_str());
}
BENCHMARK(BM_SensorSearch)
    ->Args({8, 0, 1})
    ->Args({8, 0, 0})
    ->Args({32, 0, 0})
    ->Args({8, 1, 0})
    ->Args({32, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
