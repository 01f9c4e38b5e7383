// The UTP client on a pty against the simulated analyzer: installation-mode cycles of 88
// elements streamed unpaced through the installation-mode receive path to a counting consumer
// (cycles per second, and how often the full input queue was reported), and the round trip of a
// synchronous version query (p50, p99).
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "pendlor/comm/UnitTavoProtCl.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::SensorKind;
using Clock = std::chrono::steady_clock;

// A Rig joins the client to the simulated analyzer: the analyzer works on the pty, the port opens
// its slave path, and the protocol runs over that port. Both benchmarks build their Rig before the
// timed loop, so opening and closing stay out of the figures. The stream benchmark starts a run
// and pumps messages until its handler has counted the expected cycles; the query benchmark times
// each blocking call itself and sorts the samples for its percentiles.
void EnsureApplication() {
  // QCoreApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// The order of the members matters: destruction runs backwards, so the protocol goes before the
// port it was built on, and the port before the pty.
struct Rig {
  zent::platform::serial::PseudoTerminal pty;
  B47Analyzer analyzer{pty, B47Fixture::standard(B47Kind::S, 2, SensorKind::Lumo4)};
  TZentComPort port{zent::platform::fromUtf8(pty.slavePath())};
  std::unique_ptr<TUniversalTavoProtocol> protocol;
  Rig() {
    EnsureApplication();
    port.SetupAndOpen({dbEight, prNone, sbOneStopBit, 115200});
    protocol = std::make_unique<TUniversalTavoProtocol>(port);
    protocol->StartComPortReceiver();
    analyzer.start();
  }
  ~Rig() {
    analyzer.stop();
    protocol->StopComPortReceiver();
  }
};

void InstModeCycleStream(benchmark::State& state) {
  constexpr size_t cyclesPerStart = 5120;
  Rig rig;
  rig.analyzer.withLock([&] {
    auto& numbers = rig.analyzer.state().cycleNumbers;
    // The numbers wrap at 256; 5120 is 20 times 256, so the list ends on 255, just before its own
    // first number 0.
    for (size_t i = 0; i < cyclesPerStart; ++i) numbers.push_back(static_cast<uint8_t>(i));
    rig.analyzer.state().cycleElements = 88;
  });
  // One write per cycle with the given pause in microseconds; -1: all cycles in one write.
  zent::analyzersim::Faults pace;
  pace.twoFramesInOneWrite = state.range(0) < 0;
  pace.writeGapUs = static_cast<int>(std::max<int64_t>(state.range(0), 0));
  rig.analyzer.setFaults(pace);
  // cycles is set back for each start, while overflows and gaps add up over all iterations.
  size_t cycles = 0, overflows = 0, gaps = 0;
  rig.protocol->fSignValuesMsgValidProc = [&](uint8_t, uint8_t, uint32_t gap, const std::string&) {
    ++cycles;
    // A gap of 1 is the next number in turn and adds nothing; a gap of 3 adds 2 for the cycles
    // between.
    gaps += gap - 1;
  };
  rig.protocol->fErrMsgFADispProc = [&](uint8_t) {
    if (rig.protocol->LastRecCode() == 4097) ++overflows;
  };
  for (auto _ : state) {
    cycles = 0;
    int32_t errorNo = 0;
    if (!rig.protocol->StartInstModeSended(false, 1, 88, 0, 0, nullptr, errorNo)) state.SkipWithError("start not sent");
    // The deadline turns lost cycles into a reported error instead of an endless wait.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (cycles < cyclesPerStart && Clock::now() < deadline) pendlor::foundation::DelayWithMessages(1);
    if (cycles < cyclesPerStart) state.SkipWithError("cycles missing");
    rig.protocol->StartComPortReceiver();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cyclesPerStart));
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations() * cyclesPerStart), benchmark::Counter::kIsRate);
  state.counters["reports4097"] = static_cast<double>(overflows);
  state.counters["gaps"] = static_cast<double>(gaps);
}
BENCHMARK(InstModeCycleStream)->Arg(-1)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void QueryRoundTrip(benchmark::State& state) {
  Rig rig;
  std::vector<double> us;
  for (auto _ : state) {
    std::string version;
    uint32_t respTimeMs = 0;
    int32_t errorNo = 0;
    const auto start = Clock::now();
    if (!rig.protocol->QueryVersion(0x20, 1000, version, respTimeMs, errorNo)) state.SkipWithError("no answer");
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  // With 2000 samples p50 is us[1000] and p99 is us[1980]; without samples, size() - 1 would wrap
  // round.
  if (!us.empty()) {
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
}
BENCHMARK(QueryRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

} // namespace
