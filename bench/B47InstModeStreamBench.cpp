// Installation mode of all FAs over COM at full speed: the simulated B47 analyzer streams cycles
// of 88 elements over 4 FAs unpaced on a pty; the port's receiver decodes them and hands each
// FA its part through the split by cycle sequence to a counting window. Figures: cycles per
// second (all FAs), how often the full input queue was reported, and cycles lost to gaps.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/BenchCoreApplication.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using namespace pendlor::analyzer;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using Clock = std::chrono::steady_clock;

// Stands in for an FA's window: it only adds up what the port delivers and never looks into the
// values. The benchmark reads the fields directly, from the loop that waits for the cycles.
struct CountingWin : TFormTavoFAWinPrototype {
  void ProcessNextSignValues(uint32_t cycleCnt, std::string& values) override {
    // One call can carry several cycles, so the count comes from the argument and not from the
    // number of calls.
    cycles += cycleCnt;
    bytes += values.size();
  }
  void ProcessMessage(int32_t msgType, std::u16string&) override {
    if (msgType == 4097) ++overflows;
  }
  uint64_t cycles = 0, bytes = 0, overflows = 0;
};

// Four FAs with two sensors of 11 elements each.
B47Fixture FourFAs() {
  B47Fixture fixture = B47Fixture::standard(zent::analyzersim::B47Kind::S, 4, zent::analyzersim::SensorKind::Lumo4);
  uint32_t addr = 1;
  // The address runs on across the areas, giving sensors 1 and 2 to the first and 7 and 8 to the
  // last. 4 areas x 2 sensors x 11 elements make the 88 that the benchmark checks in the device
  // tree.
  for (auto& fa : fixture.functionAreas) {
    fa.cycleTimeUs = 20000;
    fa.sensors = {{zent::analyzersim::SensorKind::Lumo4, addr++, 11}, {zent::analyzersim::SensorKind::Lumo4, addr++, 11}};
  }
  return fixture;
}

void InstModeAllFAsStream(benchmark::State& state) {
  constexpr uint64_t cyclesPerRun = 20000;
  zent::bench::EnsureCoreApplication();
  if (!pendlor::foundation::TavoIni) pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
  ComFixedWaitScale = 0.05;
  B47InstModeTimerIntvMs = 0;
  TavoCycleTabList = b47fixture::SmallList();
  zent::platform::serial::PseudoTerminal pty;
  B47Analyzer analyzer(pty, FourFAs());
  analyzer.withLock([&] {
    analyzer.state().runlevel = 5;
    analyzer.state().cycleIntervalUs = 0;
    // The benchmark's argument: 1 or 16 cycles in each write to the pty.
    analyzer.state().cyclesPerWrite = static_cast<int>(state.range(0));
  });
  analyzer.start();
  TTavoB47ComPort port(zent::platform::fromUtf8(pty.slavePath()));
  port.AssignReceiverMethods();
  int32_t errorNo = 0;
  TTavoB47ComPort::TB47DeviceInfo info;
  TB47ComDeviceTree tree;
  uint32_t deviceCount = 0;
  // The order matters: the query needs the open port, and the tree is built from the info the
  // query filled in. The last two conditions confirm that the tree matches FourFAs.
  if (!port.ComOpen(B47UTPComParamSet(), errorNo) || !port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info) ||
      !BuildB47ComDeviceTree(1, 0, 0, errorNo, deviceCount, tree, &port, info.TavoSenPhysDataList, info.B47FlashESectValidFlags,
                             info.B47FlashESectCnt, info.B47Config, info.Runlevel, info.OperationFlags) ||
      tree.FAs.size() != 4 || tree.Ana->B47CycleTabElemCnt() != 88) {
    state.SkipWithError("no device tree");
    return;
  }
  // Each run thus begins with a closed port, as ComStopInstModeAndClosePort leaves it for the next
  // one.
  port.ComClose(errorNo);
  CountingWin wins[4];
  for (size_t i = 0; i < 4; ++i) tree.FAs[i]->SetFAWin(&wins[i]);

  uint64_t total = 0, valueBytes = 0, runs = 0, gaps = 0;
  // A report of one cycle adds nothing; one of 3 cycles adds 2.
  port.SetSignValuesMsgValidAddProc([&](uint8_t, uint8_t, uint32_t cycleCount, const std::string&) { gaps += cycleCount - 1; });
  double seconds = 0;
  for (auto _ : state) {
    // Assigning zeroes the counters in place, so the pointers given to SetFAWin stay valid.
    for (CountingWin& w : wins) w = CountingWin{};
    int32_t rate = 0;
    uint8_t runlevel = 0;
    // Taken before the start command, so the measured seconds include the time that starting
    // takes.
    const auto start = Clock::now();
    if (!port.ComStartInstMode(tree.Ana.get(), 0, 115200, false, rate, runlevel, errorNo)) {
      state.SkipWithError("start refused");
      break;
    }
    const auto deadline = start + std::chrono::seconds(60);
    while (wins[0].cycles < cyclesPerRun && Clock::now() < deadline) pendlor::foundation::DelayWithMessages(1);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    port.ComStopInstModeAndClosePort(runlevel, errorNo);
    if (wins[0].cycles < cyclesPerRun) state.SkipWithError("cycles missing");
    // The wait may end past 20000 cycles, so the cycles really counted are added, not
    // cyclesPerRun.
    total += wins[0].cycles;
    // Bytes are summed over all four windows but cycles over the first alone, so bytes/cycle
    // describes a whole cycle of 88 elements.
    for (const CountingWin& w : wins) valueBytes += w.bytes;
    ++runs;
  }
  state.counters["cycles/s"] = seconds > 0 ? static_cast<double>(total) / seconds : 0;
  state.counters["bytes/cycle"] = total ? static_cast<double>(valueBytes) / static_cast<double>(total) : 0;
  state.counters["reports4097"] = static_cast<double>(wins[0].overflows);
  state.counters["gaps"] = static_cast<double>(gaps);
  analyzer.stop();
  // The list is global and outlasts this function, which runs again for the next argument with a
  // new tree.
  for (auto& entry : GlobalTavoFAList) entry = nullptr;
}
BENCHMARK(InstModeAllFAsStream)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
