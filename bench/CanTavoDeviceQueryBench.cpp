// The CAN device query (collection, ini data, UTP over CT, EEPROM reads) through the program's
// CAN interface and dispatcher, against the simulated analyzer with 4 FAs and 8 sensors plus two
// bus sensors on a private virtual bus at 500 kbit/s. The figures are the wall time of one whole
// query and the highest fill of the receive ring seen during the queries (sampled every 100 us).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"
#include "pendlor/comm/UnitTavoCANClRing.h"
#include "tests/pendlor/comm/caninterface/QuerySettings.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
namespace sim = zent::analyzersim::can;

QApplication& application() {
  static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
  (void)offscreen;
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication instance(argc, argv);
  return instance;
}

sim::FASetup faWithTwo(uint8_t addr, uint32_t firstSensor) {
  sim::SensorSetup a, b;
  a.address = firstSensor;
  b.address = firstSensor + 1;
  a.faAddress = b.faAddress = addr;
  a.noInFA = 1;
  b.noInFA = 2;
  return sim::FASetup{addr, 500, {a, b}};
}

void BM_CanTavoDeviceQuery(benchmark::State& state) {
  application();
  PrivateBus bus{"querybench"};
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome}; // the program's while it lives
  UseCanQuerySettings();
  InitializeUnitTavoCANCl();
  sim::Analyzer analyzer{0x100, {faWithTwo(1, 0x12340), faWithTwo(2, 0x12350), faWithTwo(3, 0x12360),
                                 faWithTwo(4, 0x12370)}};
  sim::SensorSetup s1, s2;
  s1.address = 0x12340;
  s2.address = 0x12341;
  sim::Sensor onBus1{s1}, onBus2{s2};
  sim::BusPeer peer{bus.getName(), 500000};
  peer.add(&analyzer);
  peer.add(&onBus1);
  peer.add(&onBus2);
  peer.start();
  TCanTavoDispatcher* dispatcher = CanTavoDispatcher();
  if (!dispatcher) {
    state.SkipWithError("no dispatcher");
    return;
  }
  std::atomic<bool> sampling{true};
  std::atomic<uint32_t> peak{0};
  std::thread sampler([&] {
    while (sampling) {
      if (TCANBuffer* ring = CanReceiveRing()) peak = std::max(peak.load(), ring->GetBufferCount());
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  for (auto _ : state) {
    uint16_t count = 0;
    bool error = false;
    std::u16string text;
    dispatcher->CanTavoDeviceQuery(count, error, text);
    if (error || count != 15) {
      std::fprintf(stderr, "query: %d rows, %s\n", count, std::string(text.begin(), text.end()).c_str());
      state.SkipWithError("query failed");
      break;
    }
    state.PauseTiming();
    dispatcher->FreeCanTavoDevObjects();
    state.ResumeTiming();
  }
  sampling = false;
  sampler.join();
  state.counters["ring_peak_frames"] = peak.load();
  state.counters["ring_size"] = CanReceiveRingSize;
  peer.stop();
  CloseCanInterface();
  FinalizeUnitTavoCANCl();
  DropCanQuerySettings();
}
BENCHMARK(BM_CanTavoDeviceQuery)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
