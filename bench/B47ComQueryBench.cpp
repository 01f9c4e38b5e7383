// A whole device-information query of a B47 analyzer on a COM port: the simulated analyzer on a
// pty writes its answers at the time 38400 baud takes. With the production waits and without
// them; the difference is the share of the fixed waits.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "bench/BenchCoreApplication.h"

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
namespace sim = zent::analyzersim;

void EnsureApplication() { zent::bench::EnsureCoreApplication(); }

// Arg 1: the production waits; arg 0: every fixed wait scaled to nothing.
void FullDeviceInfoQuery(benchmark::State& state) {
  EnsureApplication();
  const double savedScale = ComFixedWaitScale;
  ComFixedWaitScale = state.range(0) != 0 ? 1.0 : 0.0;
  if (!pendlor::foundation::TavoIni) pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
  pendlor::foundation::TavoIni->PresetUTPBaudRate = 38400;
  pendlor::foundation::TavoIni->ComChrTimeFactor = 1.0f;

  zent::platform::serial::PseudoTerminal pty;
  sim::B47Analyzer analyzer(pty, sim::B47Fixture::standard(sim::B47Kind::S, 2, sim::SensorKind::Lumo4));
  analyzer.state().runlevel = 4;
  analyzer.setPacing(true);
  TTavoB47ComPort port(zent::platform::fromUtf8(pty.slavePath()));
  int32_t errorNo = 0;
  if (!port.ComOpen(B47UTPComParamSet(), errorNo)) {
    state.SkipWithError("the port did not open");
    return;
  }
  analyzer.start();
  size_t requests = 0;
  for (auto _ : state) {
    port.ResetTavoAnaB47ComList();
    TTavoB47ComPort::TB47DeviceInfo info;
    const size_t before = analyzer.requestCount();
    if (!port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info)) {
      state.SkipWithError("the query failed");
      break;
    }
    requests = analyzer.requestCount() - before;
  }
  state.counters["requests"] = static_cast<double>(requests);
  analyzer.stop();
  port.ComClose(errorNo);
  ComFixedWaitScale = savedScale;
}
BENCHMARK(FullDeviceInfoQuery)->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
