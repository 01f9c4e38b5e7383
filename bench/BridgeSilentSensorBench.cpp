// A ride of 16 function areas (simulated sensors, two processes of their own), each
// sensor the gateway of an area of its own, while the sensor of area 1 answers nothing: each of
// its openings keeps the window's thread waiting for the library's time-out while it starts the
// signal file. Measured for the other 15 areas: the time from the command that makes a sensor
// send its complete count result to the result's announcement ($8104) to the window (p50, p99).
// The announcement must not wait for the window, so the silent sensor's time-out is not in it.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "platform/process/Utf16.h"
#include "tests/pendlor/sensorbridge/RideFixture.h"
#include "tests/pendlor/sensorbridge/SlowWindow.h"
#include "tests/support/SensorsimHost.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pendlor::sensorbridge;

constexpr int areas = 16;
constexpr int rounds = 4;

int64_t percentile(std::vector<int64_t> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// When each area's result was sent for and when it was announced.
struct Timing {
  std::mutex Mutex;
  std::array<Clock::time_point, areas + 1> Sent{};
  std::vector<int64_t> LatenciesUs;
  int Missing = 0;
  void announced(uint8_t faNo) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> guard(Mutex);
    if (faNo < 2 || faNo > areas || Sent[faNo] == Clock::time_point{}) return;
    LatenciesUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - Sent[faNo]).count());
    Sent[faNo] = {};
  }
};

// The simulator and the sensor address of an area: the driver takes eight sensors an address,
// so areas 1..8 and 9..16 are sensors 1..8 of two simulators.
struct Area {
  zent::testing::SensorsimHost* Sim;
  std::string Utp;
};

void BM_CountResultWithASilentSensor(benchmark::State& state) {
  const std::vector<std::string> addresses = {"127.0.62.1", "127.0.62.2"};
  std::vector<std::unique_ptr<zent::testing::SensorsimHost>> sims;
  for (size_t host = 0; host < addresses.size(); ++host) {
    std::vector<std::string> options;
    for (int utp = 1; utp <= 8; ++utp)
      options.insert(options.end(), {"--sensor", std::to_string(utp) + ":620" + std::to_string(host) + "000" + std::to_string(utp),
                                     "--function-area", std::to_string(8 * host + utp) + ":1", "--categories", "1"});
    sims.push_back(std::make_unique<zent::testing::SensorsimHost>(SENSORSIM_PROGRAM, addresses[host],
                                                                  std::vector<zent::testing::SensorsimHost::Sensor>{},
                                                                  10000, options));
  }
  const auto area = [&sims](int faNo) { return Area{sims[static_cast<size_t>((faNo - 1) / 8)].get(), std::to_string((faNo - 1) % 8 + 1)}; };
  char pattern[] = "/tmp/bridge-silent-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  Timing timing;
  {
    pendlor::foundation::TRideOutcome outcome;
    bridgetest::RideSys sys(outcome, false, false, false, false);
    if (!sys.Activate(false) || !sys.StartupSelectedDriver(sadUDP, {u"", u"true", u"true", u"127.0.62.0/30"}, {}, {}, 0)) {
      state.SkipWithError("no UDP driver");
      return;
    }
    for (int faNo = 1; faNo <= areas; ++faNo) {
      zent_Lumo600* lumo600 = nullptr;
      const Area a = area(faNo);
      if (!sys.GetLumo600ForURL(zent::platform::fromUtf8(a.Sim->sensorAddress(std::stoi(a.Utp))), lumo600)) {
        state.SkipWithError("no sensor object");
        return;
      }
      sys.AddFunctionArea(static_cast<uint16_t>(faNo), 1, {1}, {lumo600});
    }
    bridgetest::SlowWindow window(sys, folder, true, 0);
    window.OnPost([&timing](uint32_t message, uint8_t faNo) {
      if (message == pendlor::sensorbridge::CountResultRecMessageNo) timing.announced(faNo);
    });
    sys.AssignDestinationWindowHandle(&window);
    int32_t errorNo = 0;
    if (!sys.EnableInstMode(errorNo) || !area(1).Sim->command("fault 1 all:silent")) {
      state.SkipWithError("installation mode not enabled");
      return;
    }
    for (auto _ : state) {
      for (int round = 1; round <= rounds; ++round) {
        // Area 1 opens first: its signal file keeps the window waiting while the others count.
        (void)area(1).Sim->command("door 1 100 100");
        for (int faNo = 2; faNo <= areas; ++faNo) {
          const Area a = area(faNo);
          (void)a.Sim->command(std::string("door ").append(a.Utp).append(" 100 100"));
          (void)a.Sim->command(std::string("door ").append(a.Utp).append(" 0 0"));
          {
            std::lock_guard<std::mutex> guard(timing.Mutex);
            timing.Sent[static_cast<size_t>(faNo)] = Clock::now();
          }
          (void)a.Sim->command(std::string("result ").append(a.Utp).append(" 1 ").append(std::to_string(round)).append(" 0"));
        }
        (void)area(1).Sim->command("door 1 0 0");
        (void)window.WaitUntil(
            [&](const bridgetest::SlowWindow::Rows& rows) {
              for (uint8_t fa = 1; fa <= areas; ++fa)
                if (!rows.count(fa) || rows.at(fa).size() < static_cast<size_t>(round)) return false;
              return true;
            },
            20000);
        std::lock_guard<std::mutex> guard(timing.Mutex);
        for (int utp = 2; utp <= areas; ++utp)
          if (timing.Sent[static_cast<size_t>(utp)] != Clock::time_point{}) {
            ++timing.Missing;
            timing.Sent[static_cast<size_t>(utp)] = {};
          }
      }
    }
    window.Stop();
    sys.DisableInstMode();
  }
  for (auto& sim : sims) sim->stop();
  std::filesystem::remove_all(folder);
  std::lock_guard<std::mutex> guard(timing.Mutex);
  state.counters["results"] = static_cast<double>(timing.LatenciesUs.size());
  state.counters["missing"] = timing.Missing;
  state.counters["p50_ms"] = static_cast<double>(percentile(timing.LatenciesUs, 0.50)) / 1000.0;
  state.counters["p99_ms"] = static_cast<double>(percentile(timing.LatenciesUs, 0.99)) / 1000.0;
  state.counters["max_ms"] = static_cast<double>(percentile(timing.LatenciesUs, 1.0)) / 1000.0;
}
BENCHMARK(BM_CountResultWithASilentSensor)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
