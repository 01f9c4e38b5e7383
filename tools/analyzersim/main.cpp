// Runs a simulated B47 analyzer on a pseudo-terminal until interrupted; prints the pty to open
// as the program's COM port (name it in ZENT_COM_PORTS). See usage() for the options.
//   analyzersim --can BUS [--bitrate KBIT]
// Puts a B47 analyzer on CAN (two FAs with one sensor each) and its two sensors on the virtual
// CAN bus BUS (default bit rate 500 kbit/s); --door-every rides a door there too, counted in
// steps of 20 ms.
#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "tools/analyzersim/B47Analyzer.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: analyzersim [options]            a B47 analyzer on a pty (its path on stdout)\n"
               "       analyzersim --can BUS [--bitrate KBIT]\n"
               "  --kind S|C              product class (default S)\n"
               "  --fas 2..4              function areas at addresses 1.., one sensor each (default 2)\n"
               "  --sensors lumo4|c       sensor kind (default lumo4: 4 elements, c: 2)\n"
               "  --address 1..239        UTP address (default 1)\n"
               "  --start-up utp|ibis|j1708  protocol after power-on and restarts (default utp)\n"
               "  --ibis8n1               IBIS at 8N1 instead of 7E2\n"
               "  --runlevel N            runlevel (default 5; below 4 refuses installation mode)\n"
               "  --cycle-us US           installation-mode cycle interval, 0 as fast as possible (default 20000)\n"
               "  --door FA,OPEN,CLOSE[,IN,OUT]  FA's door opens at stream cycle OPEN and closes at CLOSE,\n"
               "                          counting IN boarding and OUT alighting (repeatable)\n"
               "  --door-every FA,PERIOD,OPENFOR[,IN,OUT]  FA's door opens every PERIOD cycles for OPENFOR\n"
               "                          cycles, each closing counting IN and OUT (repeatable); with --can\n"
               "                          steps of 20 ms, the analyzer's door and count messages\n"
               "  --skip N[,N...]         stream cycles produced but never sent (gaps)\n"
               "  --mute-after N          the stream stops after cycle N; the mode stays on (or --halt-after)\n"
               "  --noise-every N         noise bytes between frames after every N-th cycle\n"
               "  --bad-check-every N     a door frame with a wrong check byte after every N-th cycle\n"
               "  --other-address-every N a door frame for another PC address after every N-th cycle\n"
               "  --silent                reads every request and answers none\n"
               "  --pacing                bytes go out at the line's speed\n"
               "  with --can:\n"
               "  --ct-fault drop|double|swap:FRAME[:LETTER]  that frame of each multi-frame UTP-over-CT\n"
               "                          answer (of that letter) left out, sent twice or swapped with the next\n"
               "  --short-counts N        count results of N data bytes\n"
               "  --flood                 the sensors' signal frames at the bus's full rate\n");
  return 2;
}

// Comma-separated unsigned numbers; false when one is not a number.
bool numbers(const std::string& text, std::vector<unsigned long>& out) {
  out.clear();
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || item.size() > 9) return false;
    out.push_back(std::stoul(item));
    pos = comma + 1;
  }
  return true;
}
// The line faults by option name.
struct LineFaultOption {
  const char* name;
  zent::analyzersim::B47State::LineFault kind;
};
const LineFaultOption lineFaultOptions[] = {
    {"--noise-every", zent::analyzersim::B47State::LineFault::Noise},
    {"--bad-check-every", zent::analyzersim::B47State::LineFault::BadCheckByte},
    {"--other-address-every", zent::analyzersim::B47State::LineFault::OtherAddress},
};

struct SplitFaultName {
  const char* name;
  zent::analyzersim::can::Faults::SplitFault kind;
};
const SplitFaultName splitFaultNames[] = {
    {"drop", zent::analyzersim::can::Faults::SplitFault::Drop},
    {"double", zent::analyzersim::can::Faults::SplitFault::Double},
    {"swap", zent::analyzersim::can::Faults::SplitFault::SwapWithNext},
};

// KIND:FRAME[:LETTER]
bool splitFault(const std::string& text, zent::analyzersim::can::Faults::SplitAnswerFault& out) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string name = text.substr(0, colon);
  const auto* entry = std::find_if(std::begin(splitFaultNames), std::end(splitFaultNames),
                                   [&](const SplitFaultName& n) { return name == n.name; });
  if (entry == std::end(splitFaultNames)) return false;
  std::string rest = text.substr(colon + 1);
  const size_t second = rest.find(':');
  if (second != std::string::npos) {
    if (rest.size() != second + 2) return false;
    out.letter = rest[second + 1];
    rest.resize(second);
  }
  std::vector<unsigned long> n;
  if (!numbers(rest, n) || n.size() != 1 || n[0] < 1 || n[0] > 15) return false;
  out.kind = entry->kind;
  out.frame = static_cast<uint8_t>(n[0]);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  using namespace zent::analyzersim;
  B47Kind kind = B47Kind::S;
  int fas = 2;
  SensorKind sensors = SensorKind::Lumo4;
  int address = 1;
  bool pacing = false;
  StartUpProtocol startUp = StartUpProtocol::UTP;
  bool ibis8N1 = false;
  int runlevel = 5;
  int cycleUs = 20000;
  std::vector<B47State::DoorChange> doorChanges;
  std::vector<B47State::DoorCycle> doorCycles;
  std::set<uint64_t> skipped;
  Faults faults;
  uint64_t haltAt = 0;
  std::vector<unsigned long> v;
  std::string canBus;
  int bitRateKbit = 500;
  std::vector<B47State::LineFaultEvery> lineFaults;
  can::Faults canFaults;
  bool flood = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const auto* lineFault = std::find_if(std::begin(lineFaultOptions), std::end(lineFaultOptions),
                                         [&](const LineFaultOption& o) { return arg == o.name; });
    if (lineFault != std::end(lineFaultOptions) && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] == 0) return usage();
      lineFaults.push_back({lineFault->kind, v[0]});
    } else if (arg == "--ct-fault" && hasValue) {
      can::Faults::SplitAnswerFault f;
      if (!splitFault(argv[++i], f)) return usage();
      canFaults.splitAnswer = f;
    } else if (arg == "--short-counts" && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] > 8) return usage();
      canFaults.countFrameLength = v[0];
    } else if (arg == "--flood") {
      flood = true;
    } else if (arg == "--kind" && hasValue) {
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
    } else if (arg == "--start-up" && hasValue) {
      const std::string p = argv[++i];
      if (p != "utp" && p != "ibis" && p != "j1708") return usage();
      startUp = p == "ibis" ? StartUpProtocol::IBIS : p == "j1708" ? StartUpProtocol::J1708 : StartUpProtocol::UTP;
    } else if (arg == "--ibis8n1") {
      ibis8N1 = true;
    } else if (arg == "--runlevel" && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] > 255) return usage();
      runlevel = static_cast<int>(v[0]);
    } else if (arg == "--cycle-us" && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] > 1000000) return usage();
      cycleUs = static_cast<int>(v[0]);
    } else if ((arg == "--door" || arg == "--door-every") && hasValue) {
      if (!numbers(argv[++i], v) || (v.size() != 3 && v.size() != 5) || v[0] < 1 || v[0] > 254) return usage();
      const auto in = static_cast<uint16_t>(v.size() == 5 ? v[3] : 0), out = static_cast<uint16_t>(v.size() == 5 ? v[4] : 0);
      const auto fa = static_cast<uint8_t>(v[0]);
      if (arg == "--door") {
        doorChanges.push_back({v[1], fa, 100, 100, 0, 0});
        doorChanges.push_back({v[2], fa, 0, 0, in, out});
      } else {
        if (v[1] == 0 || v[2] == 0 || v[2] >= v[1]) return usage();
        doorCycles.push_back({fa, v[1], v[2], in, out});
      }
    } else if (arg == "--skip" && hasValue) {
      if (!numbers(argv[++i], v)) return usage();
      skipped.insert(v.begin(), v.end());
    } else if (arg == "--silent") {
      faults.noAnswer = true;
    } else if ((arg == "--mute-after" || arg == "--halt-after") && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] == 0) return usage();
      haltAt = v[0];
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
    const uint32_t bitRate = static_cast<uint32_t>(bitRateKbit) * 1000;
    BusPeer peer(canBus, bitRate);
    analyzer.setFaults(canFaults);
    if (flood) {
      // The two sensors share the bus's rate.
      can::Faults sensorFaults;
      sensorFaults.floodFramesPerSecond = fullRateFramesPerSecond(bitRate) / 2;
      first.setFaults(sensorFaults);
      second.setFaults(sensorFaults);
    }
    peer.add(&analyzer);
    peer.add(&first);
    peer.add(&second);
    first.setSignalValues({100, 200, 300});
    second.setSignalValues({400, 500, 600});
    peer.start();
    std::printf("%s\n", canBus.c_str());
    std::fflush(stdout);
    // The doors of --door-every: the analyzer's 'D' 0x10 over UTP over CT (wing positions 100
    // open, 0 closed), and at each closing a count result 127 with the BCD counts.
    auto door = [&](uint8_t fa, bool open) {
      const char wing = open ? 100 : 0;
      for (const Frame& f : splitUtpOverCt(0x100, 'D', 0x10, std::string{static_cast<char>(fa), wing, wing, 0, 0, 0, 0}))
        peer.inject(f);
    };
    for (uint64_t step = 1; !stopRequested; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (const B47State::DoorCycle& c : doorCycles) {
        if (step % c.period == 0) door(c.fa, true);
        if (step > c.openFor && (step - c.openFor) % c.period == 0) {
          door(c.fa, false);
          peer.inject(analyzer.countFrame(c.fa, static_cast<uint8_t>(c.boarding), static_cast<uint8_t>(c.alighting)));
        }
      }
    }
    peer.stop();
    return 0;
  }
  zent::platform::serial::PseudoTerminal pty;
  B47Fixture fixture = B47Fixture::standard(kind, fas, sensors);
  fixture.utpAddress = static_cast<uint16_t>(address);
  B47Analyzer analyzer(pty, fixture);
  analyzer.setPacing(pacing);
  analyzer.setFaults(faults);
  analyzer.withLock([&] {
    B47State& st = analyzer.state();
    st.startUp = startUp;
    st.ibis8N1 = ibis8N1;
    st.runlevel = static_cast<uint8_t>(runlevel);
    st.cycleIntervalUs = cycleUs;
    st.cyclesPerWrite = 16;
    st.doorChanges = doorChanges;
    st.doorCycles = doorCycles;
    st.skippedCycles = skipped;
    st.haltAtCycle = haltAt;
    st.lineFaults = lineFaults;
  });
  analyzer.start();
  std::printf("%s\n", pty.slavePath().c_str());
  std::fflush(stdout);
  while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  analyzer.stop();
  return 0;
}
