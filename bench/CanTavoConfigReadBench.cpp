// Reading a B47 analyzer's configuration over CAN-TAVO (23 areas in 56 memory blocks of UTP
// over CT) through the program's CAN interface, against the simulated analyzer on a private
// virtual bus at 500 kbit/s. The figure is the wall time of one whole read.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "tests/pendlor/comm/caninterface/CollectIntoReceiver.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
namespace sim = zent::analyzersim::can;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

void BM_ReadB47ConfigOverCT(benchmark::State& state) {
  application();
  PrivateBus bus{"configread"};
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome}; // the program's while it lives
  pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
  pendlor::foundation::TavoIni->TavoIniFileWriteProc = nullptr;
  pendlor::foundation::TavoIni->CANBaudRate = 500;
  InitializeUnitTavoCANCl();
  sim::Analyzer analyzer{0x100, {sim::FASetup{}, sim::FASetup{2, 500, {sim::SensorSetup{0x12346}}}}};
  sim::BusPeer peer{bus.getName(), 500000};
  peer.add(&analyzer);
  peer.start();
  if (SetupCanInterface(nullptr, false, collectIntoReceiver) != CanSetupOk) {
    state.SkipWithError("CAN interface not set up");
    return;
  }
  TTavoAnaCan ana(pendlor::analyzer::TTavoDeviceHeader{});
  CanTavoReceiver->SetB47DevAddr(0x100);
  CanTavoReceiver->SetTavoAnaCan(&ana);
  for (auto _ : state) {
    bool error = false;
    std::u16string text;
    if (!CanTavoReceiver->ReadB47ConfigOverCT(error, text)) state.SkipWithError("read failed");
  }
  peer.stop();
  CloseCanInterface();
  FinalizeUnitTavoCANCl();
  pendlor::foundation::TavoIni.reset();
}
BENCHMARK(BM_ReadB47ConfigOverCT)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
