// Runs a simulated B47 analyzer on a pseudo-terminal until interrupted; prints the pty to open
// as the program's COM port (name it in ZENT_COM_PORTS). See usage() for the options.
//   analyzersim --can BUS [--bitrate KBIT]
// Puts a B47 analyzer on CAN (two FAs with one sensor each) and its two sensors on the virtual
// CAN bus BUS (default bit rate 500 kbit/s); --door-every rides a door there too, counted in
// steps of 20 ms from the end of the program's query.
#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include <unistd.h>

#include "tools/analyzersim/B47Analyzer.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {
// Both waiting loops in main poll this flag. The handler does nothing but set it, since a volatile
// sig_atomic_t is what a signal handler may portably write; the shutdown itself runs in main after
// the loop.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// Returns the exit status 2, so that main can end with "return usage()" wherever an option is
// refused. The text goes to stderr because stdout carries the line or bus name that a calling
// program reads.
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
               "  --cycle-us US           the FAs' cycle time, configured and streamed in installation mode; 0: the\n"
               "                          configured 10000, streamed as fast as possible (default 20000)\n"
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
               "  --hang-up-after N       after cycle N the analyzer's end of the line closes (a hang-up)\n"
               "  --back-after MS         MS after the hang-up a new analyzer answers on the same name (--link)\n"
               "  --link PATH             the line is reached through the symbolic link PATH, printed instead\n"
               "  --pacing                bytes go out at the line's speed\n"
               "  with --can:\n"
               "  --ct-fault drop|double|swap:FRAME[:LETTER]  that frame of each multi-frame UTP-over-CT\n"
               "                          answer (of that letter) left out, sent twice or swapped with the next\n"
               "  --short-counts N        count results of N data bytes\n"
               "  --flood                 the sensors' signal frames at the bus's full rate\n"
               "  --silent-after MS[,FOR] MS after the program's query every device falls silent, for FOR ms\n"
               "                          (for good without)\n"
               "  --foreign ADDR          a device at ADDR sends door messages and count results of its own\n"
               "  --second-analyzer ADDR  a second analyzer at ADDR with sensors of its own, doing the same\n");
  return 2;
}

// Comma-separated unsigned numbers; false when one is not a number.
bool numbers(const std::string& text, std::vector<unsigned long>& out) {
  // Dropping earlier content lets main reuse one vector for option after option. After a false
  // return it may still hold the numbers that came before the bad item.
  out.clear();
  size_t pos = 0;
  // The comparison includes the end of the text, so that an empty text or a trailing comma gives
  // one more, empty item and is refused. "3," leaves pos at 2, equal to its size; "3" leaves it at
  // 2, past its size, and ends the loop. A true result therefore means at least one number.
  while (pos <= text.size()) {
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    // Only digits pass, since stoul itself would accept a sign or leading spaces. Nine digits at
    // most keep the value below 1000000000, which fits a 32-bit unsigned long, so stoul cannot
    // throw.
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
// main looks each argument up here before its other options, and all entries share one parsing
// branch: one number, not 0. A new entry needs only its line in usage() besides.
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
  // "swap:2:D" is cut at the first colon into the name "swap" and the rest "2:D"; the second colon
  // then gives the letter D and leaves "2" for the frame number.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string name = text.substr(0, colon);
  const auto* entry = std::find_if(std::begin(splitFaultNames), std::end(splitFaultNames),
                                   [&](const SplitFaultName& n) { return name == n.name; });
  if (entry == std::end(splitFaultNames)) return false;
  std::string rest = text.substr(colon + 1);
  const size_t second = rest.find(':');
  if (second != std::string::npos) {
    // Exactly one character must follow the second colon: in "2:D" the colon is at 1 and the size
    // is 3. "2:" and "2:DV" are refused.
    if (rest.size() != second + 2) return false;
    // The letter is stored before the frame number is checked, so out counts only when the result
    // is true. Without a letter out keeps its default 0, which stands for any letter.
    out.letter = rest[second + 1];
    rest.resize(second);
  }
  std::vector<unsigned long> n;
  if (!numbers(rest, n) || n.size() != 1 || n[0] < 1 || n[0] > 15) return false;
  out.kind = entry->kind;
  out.frame = static_cast<uint8_t>(n[0]);
  return true;
}

// The CAN ride of --door-every and --silent-after, in steps of 20 ms from the end of the
// program's query (when it lifts the analyzer's muzzle), on the bus peer's clock: the
// analyzer's door messages and count results take their places among the sensors' cycles as
// a real analyzer's do, however late the peer runs. The doors: the analyzer's 'D' 0x10 over
// UTP over CT (wing positions 100 open, 0 closed), and at each closing a count result 127 with
// the BCD counts. Another device (--foreign, --second-analyzer) rides the same doors half a
// period later and sends counts of its own right after the analyzer's.
class CanRide : public zent::analyzersim::can::Device {
public:
  using Clock = std::chrono::steady_clock;
  using Frame = zent::analyzersim::can::Frame;
  // The ride registers as a device with address 0. It owns neither the analyzer nor the devices,
  // so they must outlive it. The ride itself is not in the list, so a silence never changes its
  // own faults.
  CanRide(zent::analyzersim::can::Analyzer& analyzer, std::vector<Device*> devices,
          std::vector<zent::analyzersim::B47State::DoorCycle> doorCycles,
          std::optional<std::pair<uint64_t, uint64_t>> silence, std::optional<uint32_t> other)
      : Device(0), analyzer(analyzer), devices(std::move(devices)), doorCycles(std::move(doorCycles)), silence(silence),
        other(other) {}

  // The ride starts on the change from muzzled to not muzzled, which is noticed only by comparing
  // calls: one must come while the muzzle is on and another after it is lifted. An analyzer that
  // was never muzzled starts no ride. A new muzzle ends the ride, and lifting it again begins at
  // step 0.
  std::optional<Clock::time_point> nextDue(Clock::time_point now) override {
    const bool muzzled = analyzer.isMuzzled();
    if (muzzled) rideStart.reset();
    if (wasMuzzled && !muzzled) {
      rideStart = now;
      step = 0;
    }
    wasMuzzled = muzzled;
    if (!rideStart) return std::nullopt;
    // Each due time is counted from the start and not from the last tick, so lateness does not add
    // up: after 4 ticks the next step is due at 100 ms. Only tick advances the step, so a late
    // peer gets the missed steps one by one, each with its own time in the past.
    return *rideStart + std::chrono::milliseconds(20) * static_cast<int64_t>(step + 1);
  }

  std::vector<Frame> tick(Clock::time_point) override {
    // Counting comes first, so the first tick handles step 1, the one nextDue announced for 20 ms.
    ++step;
    // The start of the window belongs to the silence and its end does not. With 1000,500 the
    // devices are silent from step 50 (1000 ms) to step 74 (1480 ms) and speak again at step 75. A
    // length of 0 has no end.
    const bool silent = silence && step * 20 >= silence->first &&
                        (silence->second == 0 || step * 20 < silence->first + silence->second);
    // Faults are rewritten only when the silence begins or ends, so each change is also printed
    // once.
    if (silent != silentNow) {
      // Every device of the bus falls silent, or speaks again, with its other faults kept.
      for (Device* device : devices) {
        // faults() returns a copy, so the changed flag takes effect only through setFaults.
        zent::analyzersim::can::Faults f = device->faults();
        f.silent = silent;
        device->setFaults(f);
      }
      silentNow = silent;
      std::printf(silent ? "silent\n" : "speaking\n");
      std::fflush(stdout);
    }
    std::vector<Frame> out;
    // The steps go on counting through a silence. Door messages and counts that fall into it are
    // dropped, not sent later, and the doors keep their rhythm afterwards.
    if (silent) return out;
    auto door = [&](uint32_t src, uint8_t fa, bool open) {
      const char wing = open ? 100 : 0;
      // The string is built from a list of bytes, so its zero bytes count towards its length.
      // These 7 payload bytes make two frames: 4 in the first, 3 in the second.
      for (Frame& f : zent::analyzersim::can::splitUtpOverCt(src, 'D', 0x10,
                                                               std::string{static_cast<char>(fa), wing, wing, 0, 0, 0, 0}))
        out.push_back(std::move(f));
    };
    for (const auto& c : doorCycles) {
      if (step % c.period == 0) door(0x100, c.fa, true);
      // With period 100 and 30 steps open, the door opens at 100, 200 and closes at 130, 230. The
      // first test keeps step 30 from sending a closing and a count with no opening before it, and
      // keeps the unsigned subtraction from wrapping.
      if (step > c.openFor && (step - c.openFor) % c.period == 0) {
        door(0x100, c.fa, false);
        out.push_back(analyzer.countFrame(c.fa, static_cast<uint8_t>(c.boarding), static_cast<uint8_t>(c.alighting)));
        // The other device's result comes at the analyzer's closing, not at its own, and is 9
        // boarding and 8 alighting whatever the options say.
        if (other) out.push_back(countFrame(*other, c.fa, 9, 8));
      }
      if (!other) continue;
      // With period 100 and 30 steps open, the other device opens at 50, 150 and closes at 65,
      // 165. At least one step open keeps opening and closing apart when openFor is 1, where
      // halving gives 0.
      const uint64_t half = c.period / 2, openFor = std::max<uint64_t>(c.openFor / 2, 1);
      if (step >= half && (step - half) % c.period == 0) door(*other, c.fa, true);
      if (step >= half + openFor && (step - half - openFor) % c.period == 0) door(*other, c.fa, false);
    }
    return out;
  }

protected:
  // The ride takes no part in the program's queries; all it sends comes from tick.
  std::vector<Frame> answer(const Frame&) override { return {}; }

private:
  // Same places for the number and the counts as the analyzer's count result, but built without
  // looking at any faults, so --short-counts does not shorten it.
  static Frame countFrame(uint32_t src, uint8_t faNo, uint8_t boarding, uint8_t alighting) {
    // Tens go into the high four bits and ones into the low four: 42 becomes 0x42. Hundreds are
    // dropped, so 123 becomes 0x23.
    auto bcd = [](uint8_t v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | v % 10); };
    return Frame{127, 0, src, {0, faNo, 0, bcd(boarding), 0, bcd(alighting), 0, 0}};
  }
  zent::analyzersim::can::Analyzer& analyzer;
  std::vector<Device*> devices;
  std::vector<zent::analyzersim::B47State::DoorCycle> doorCycles;
  std::optional<std::pair<uint64_t, uint64_t>> silence;
  std::optional<uint32_t> other;
  // Empty while no ride runs, which is also what makes nextDue report nothing due.
  std::optional<Clock::time_point> rideStart;
  bool wasMuzzled = false, silentNow = false;
  uint64_t step = 0;
};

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
  uint64_t hangUpAt = 0;
  std::optional<unsigned long> backAfterMs;
  std::string link;
  // Scratch for the numbers of the option being parsed; the next call of numbers() overwrites it,
  // so values are copied out at once.
  std::vector<unsigned long> v;
  std::string canBus;
  int bitRateKbit = 500;
  std::vector<B47State::LineFaultEvery> lineFaults;
  can::Faults canFaults;
  std::optional<std::pair<uint64_t, uint64_t>> silence;  // from, for (0: for good), in ms
  std::optional<uint32_t> foreign, secondAnalyzer;
  bool flood = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches none of the branches below and ends in
    // usage().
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
    } else if (arg == "--silent-after" && hasValue) {
      // Only the upper count is checked, because numbers() succeeds with at least one item, so
      // v[0] exists.
      if (!numbers(argv[++i], v) || v.size() > 2) return usage();
      silence = std::pair<uint64_t, uint64_t>{v[0], v.size() == 2 ? v[1] : 0};
    } else if ((arg == "--foreign" || arg == "--second-analyzer") && hasValue) {
      // 0x100 is refused because this program's own analyzer has that address on the bus.
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] < 1 || v[0] > 0x3FFFF || v[0] == 0x100) return usage();
      (arg == "--foreign" ? foreign : secondAnalyzer) = static_cast<uint32_t>(v[0]);
    } else if (arg == "--flood") {
      flood = true;
    } else if (arg == "--kind" && hasValue) {
      // This string hides the vector v within the branch.
      const std::string v = argv[++i];
      if (v != "S" && v != "C") return usage();
      kind = v == "S" ? B47Kind::S : B47Kind::C;
    } else if (arg == "--fas" && hasValue) {
      // atoi gives 0 for text that is not a number, and the range check then refuses it.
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
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] > 65535) return usage();
      cycleUs = static_cast<int>(v[0]);
    } else if ((arg == "--door" || arg == "--door-every") && hasValue) {
      if (!numbers(argv[++i], v) || (v.size() != 3 && v.size() != 5) || v[0] < 1 || v[0] > 254) return usage();
      const auto in = static_cast<uint16_t>(v.size() == 5 ? v[3] : 0), out = static_cast<uint16_t>(v.size() == 5 ? v[4] : 0);
      const auto fa = static_cast<uint8_t>(v[0]);
      if (arg == "--door") {
        // One --door becomes two changes, with the counts on the closing: 1,50,90,3,2 opens FA 1
        // at cycle 50 and closes it at cycle 90 with 3 boarding and 2 alighting.
        doorChanges.push_back({v[1], fa, 100, 100, 0, 0});
        doorChanges.push_back({v[2], fa, 0, 0, in, out});
      } else {
        // CanRide divides by the period, so it must not be 0, and a door open for less than a
        // period closes before it opens again.
        if (v[1] == 0 || v[2] == 0 || v[2] >= v[1]) return usage();
        doorCycles.push_back({fa, v[1], v[2], in, out});
      }
    } else if (arg == "--skip" && hasValue) {
      // Repeated --skip options add to the same set, and a cycle named twice counts once.
      if (!numbers(argv[++i], v)) return usage();
      skipped.insert(v.begin(), v.end());
    } else if (arg == "--silent") {
      faults.noAnswer = true;
    } else if (arg == "--hang-up-after" && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] == 0) return usage();
      hangUpAt = v[0];
    } else if (arg == "--back-after" && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1) return usage();
      backAfterMs = v[0];
    } else if (arg == "--link" && hasValue) {
      link = argv[++i];
    } else if ((arg == "--mute-after" || arg == "--halt-after") && hasValue) {
      if (!numbers(argv[++i], v) || v.size() != 1 || v[0] == 0) return usage();
      haltAt = v[0];
    } else {
      return usage();
    }
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // The CAN branch runs to its own return. Options for the pty line, such as --fas or --pacing,
  // are still checked above but have no effect here.
  if (!canBus.empty()) {
    using namespace zent::analyzersim::can;
    // Each analyzer: two FAs of one sensor each, the sensors at addresses of their own.
    auto analyzerFAs = [](uint32_t firstSensor) {
      // Each default FA already holds one default sensor, so sensors[0] exists, and the first FA
      // keeps address 1. The second needs its number set twice, in the FA and in its sensor, so
      // that both name the same FA.
      std::vector<FASetup> fas(2);
      fas[0].sensors[0].address = firstSensor;
      fas[1].address = 2;
      fas[1].sensors[0].address = firstSensor + 1;
      fas[1].sensors[0].faAddress = 2;
      return fas;
    };
    const std::vector<FASetup> fas = analyzerFAs(0x12345);
    // CanRide sends its door messages from a literal 0x100, and the option check above refuses
    // that address for other devices; all three places must change together.
    Analyzer analyzer(0x100, fas);
    // Built from the same setups the analyzer was given, so what the analyzer tells about its
    // sensors matches what they send themselves.
    Sensor first(fas[0].sensors[0]), second(fas[1].sensors[0]);
    std::vector<Device*> devices{&analyzer, &first, &second};
    std::unique_ptr<Analyzer> otherAnalyzer;
    std::vector<std::unique_ptr<Sensor>> otherSensors;
    if (secondAnalyzer) {
      const std::vector<FASetup> others = analyzerFAs(0x22345);
      otherAnalyzer = std::make_unique<Analyzer>(*secondAnalyzer, others);
      devices.push_back(otherAnalyzer.get());
      for (const FASetup& fa : others) {
        // The sensors are held by pointer so that they stay in place when the vector grows;
        // devices keeps their plain addresses.
        otherSensors.push_back(std::make_unique<Sensor>(fa.sensors[0]));
        devices.push_back(otherSensors.back().get());
      }
    }
    const uint32_t bitRate = static_cast<uint32_t>(bitRateKbit) * 1000;
    BusPeer peer(canBus, bitRate);
    // These faults go to the main analyzer alone. A second analyzer and its sensors are touched
    // only by --silent-after.
    analyzer.setFaults(canFaults);
    if (flood) {
      // The two sensors share the bus's rate.
      can::Faults sensorFaults;
      // At 500 kbit/s the bus carries 500000 / 142 = 3521 frames per second, so each sensor sends
      // 1760.
      sensorFaults.floodFramesPerSecond = fullRateFramesPerSecond(bitRate) / 2;
      first.setFaults(sensorFaults);
      second.setFaults(sensorFaults);
    }
    for (Device* device : devices) peer.add(device);
    first.setSignalValues({100, 200, 300});
    second.setSignalValues({400, 500, 600});
    // If both options are given, the second analyzer's address is used and --foreign is ignored.
    const std::optional<uint32_t> other = secondAnalyzer ? secondAnalyzer : foreign;
    CanRide ride(analyzer, devices, doorCycles, silence, other);
    peer.add(&ride);
    peer.start();
    std::printf("%s\n", canBus.c_str());
    std::fflush(stdout);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The ride was created after the peer and is therefore destroyed before it, so the peer has to
    // stop here, while all its devices still exist.
    peer.stop();
    return 0;
  }
  B47Fixture fixture = B47Fixture::standard(kind, fas, sensors);
  fixture.utpAddress = static_cast<uint16_t>(address);
  // The FAs' configured cycle time is the pace of the stream.
  if (cycleUs > 0)
    for (B47FixtureFA& fa : fixture.functionAreas) fa.cycleTimeUs = static_cast<uint16_t>(cycleUs);
  // One analyzer on a pty of its own; after a hang-up a new one may take the line's name.
  struct OnLine {
    // The pty comes before the analyzer that is built on it, so the analyzer is destroyed first.
    // Both live on the heap, so moving an OnLine leaves the objects where they are.
    std::unique_ptr<zent::platform::serial::PseudoTerminal> pty = std::make_unique<zent::platform::serial::PseudoTerminal>();
    std::unique_ptr<B47Analyzer> analyzer;
  };
  // Everything is set before start(): faults, state and the link's name. The reconnect after a
  // hang-up uses the same function, so the new analyzer gets the same settings but for the
  // hang-up.
  auto connect = [&](bool first) {
    OnLine line;
    line.analyzer = std::make_unique<B47Analyzer>(*line.pty, fixture);
    line.analyzer->setPacing(pacing);
    line.analyzer->setFaults(faults);
    line.analyzer->withLock([&] {
      B47State& st = line.analyzer->state();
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
      // Only the first analyzer hangs up; its successor stays on the line.
      if (first) st.hangUpAtCycle = hangUpAt;
    });
    if (!link.empty()) {
      // The name moves to the new pty in one step.
      const std::string temporary = link + ".new";
      // symlink fails when the name exists, so a leftover of an earlier run is removed first. The
      // rename then replaces the old link at once, and a program opening it finds the old pty or
      // the new one, never a missing name.
      std::remove(temporary.c_str());
      if (symlink(line.pty->slavePath().c_str(), temporary.c_str()) != 0 || std::rename(temporary.c_str(), link.c_str()) != 0)
        std::fprintf(stderr, "analyzersim: cannot link %s\n", link.c_str());
    }
    line.analyzer->start();
    return line;
  };
  OnLine line = connect(true);
  std::printf("%s\n", link.empty() ? line.pty->slavePath().c_str() : link.c_str());
  // Output to a pipe is buffered, so without the flush a program waiting for this name would not
  // get it while the simulator runs.
  std::fflush(stdout);
  std::optional<std::chrono::steady_clock::time_point> hungUpAt;
  while (!stopRequested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool gone = false;
    line.analyzer->withLock([&] { gone = line.analyzer->state().hungUp; });
    // hungUpAt keeps the first sighting, so the message appears once and the wait for --back-after
    // is not restarted on every round. The wait counts from this sighting, which can trail the
    // hang-up by a polling round of 100 ms.
    if (gone && !hungUpAt) {
      hungUpAt = std::chrono::steady_clock::now();
      std::printf("hung up\n");
      std::fflush(stdout);
    }
    if (hungUpAt && backAfterMs && std::chrono::steady_clock::now() - *hungUpAt >= std::chrono::milliseconds(*backAfterMs)) {
      // The old analyzer must go before the assignment, which replaces the members in order and
      // would otherwise destroy the pty first, under an analyzer still using it.
      line.analyzer.reset();
      line = connect(false);
      hungUpAt.reset();
      // Clearing the delay makes the return happen only once.
      backAfterMs.reset();
      std::printf("back\n");
      std::fflush(stdout);
    }
  }
  line.analyzer->stop();
  // The link is removed only after the analyzer has stopped, and only the link: the pty's own path
  // is not touched.
  if (!link.empty()) std::remove(link.c_str());
  return 0;
}
