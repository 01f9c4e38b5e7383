// Runs a simulated B47 analyzer on a pseudo-terminal until interrupted.
//   analyzersim [--kind S|C] [--fas 2..4] [--sensors lumo4|c] [--address N] [--pacing]
// Prints the pty to open as the program's COM port (name it in ZENT_COM_PORTS).
//   analyzersim --can BUS [--bitrate KBIT]
// Puts a B47 analyzer on CAN (two FAs with one sensor each) and its two sensors on the virtual
// CAN bus BUS (default bit rate 500 kbit/s).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/analyzersim/B47Analyzer.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr, "usage: analyzersim [--kind S|C] [--fas 2..4] [--sensors lumo4|c] [--address 1..239] [--pacing]\n"
                       "       analyzersim --can BUS [--bitrate KBIT]\n");
  return 2;
}
} // namespace

int main(int argc, char** argv) {
  using namespace zent::analyzersim;
  B47Kind kind = B47Kind::S;
  int fas = 2;
  SensorKind sensors = SensorKind::Lumo4;
  int address = 1;
  bool pacing = false;
  std::string canBus;
  int bitRateKbit = 500;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--kind" && hasValue) {
      const std::string v = argv[++i];
      if (v != "S" && v != "C") return usage();
      kind = v == "S" ? B47Kind::S : B47Kind::C;
    } else if (arg == "--fas" && hasValue) {
      fas = std::atoi(argv[++i]);
      if (fas < 2 || fas > 4) return usage();
    } else if (arg == "--sensors" && hasValue) {
      const std::string v = argv[++i];
      if (v != "lumo4" && v != "c") return usage();
      sensors = v == "c" ? SensorKind::CSeries : SensorKind::Lumo4;
    } else if (arg == "--address" && hasValue) {
      address = std::atoi(argv[++i]);
      if (address < 1 || address > 239) return usage();
    } else if (arg == "--can" && hasValue) {
      canBus = argv[++i];
    } else if (arg == "--bitrate" && hasValue) {
      bitRateKbit = std::atoi(argv[++i]);
      if (bitRateKbit < 10 || bitRateKbit > 1000) return usage();
    } else if (arg == "--pacing") {
      pacing = true;
    } else {
      return usage();
    }
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (!canBus.empty()) {
    using namespace zent::analyzersim::can;
    std::vector<FASetup> fas(2);
    fas[1].address = 2;
    fas[1].sensors[0].address = 0x12346;
    fas[1].sensors[0].faAddress = 2;
    Analyzer analyzer(0x100, fas);
    Sensor first(fas[0].sensors[0]), second(fas[1].sensors[0]);
    BusPeer peer(canBus, static_cast<uint32_t>(bitRateKbit) * 1000);
    peer.add(&analyzer);
    peer.add(&first);
    peer.add(&second);
    peer.start();
    std::printf("%s\n", canBus.c_str());
    std::fflush(stdout);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.stop();
    return 0;
  }
  zent::platform::serial::PseudoTerminal pty;
  B47Fixture fixture = B47Fixture::standard(kind, fas, sensors);
  fixture.utpAddress = static_cast<uint16_t>(address);
  B47Analyzer analyzer(pty, fixture);
  analyzer.setPacing(pacing);
  analyzer.start();
  std::printf("%s\n", pty.slavePath().c_str());
  std::fflush(stdout);
  while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  analyzer.stop();
  return 0;
}
