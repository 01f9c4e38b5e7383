// Runs simulated Lumo600 sensors until interrupted.
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --sensor 2:SN0002 [--udp 127.0.0.3 --sensor ...]
//   sensorsim --udp 127.0.0.2 --sensors 3:SN --function-area 2:1 --categories 1,2:2 --group 1,2,3
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --set firmware:activedspfirmwareversion=3.2.0
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --fault Y20e:late:1500 --fault I60g:silent
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --fault "C60*:repeat:1"   (each count message goes out twice)
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --fault "D30*:late:300"   (door messages 300 ms late, own stamps)
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --fault "D30*:lose:2"     (the second door message is lost)
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --fault "C60*:lose:5:2"   (the fifth and sixth count messages are lost)
//   echo "fault 1 all:restart:3000"   (on standard input: silent 3 s, then picture numbers from 1)
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --print-requests U20s
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --sensor-data OwnAddr=2 --sensor-data FASenCnt=2
//   sensorsim --ethernet veth1 --sensor 1:SN0001
//   sensorsim --can BUS [--bitrate KBITS] --sensor 01a2b:SN0003 [--sensor ...]
//   sensorsim --serial 1 [--ibis] --can-sensor 01a2b:SN0003 [--can-sensor ...]
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --stream counts:100 --stream doors:250
//   sensorsim --file ride.sim
//   sensorsim --udp 127.0.0.2 --sensors 3:SN --categories 1,2 --ride 0:5:200:2000
// --door-moves makes the sensors before it report a door that a set moved, as a door change.
// --ride OPENINGS:SINGLES:STEP_MS[:PAUSE_MS] makes each sensor before it that is the gateway of
// its function area (its own UTP address is its gateway address) ride by itself once installation
// mode is enabled at it: OPENINGS door openings (0: until installation mode is disabled), each
// played as the ride command plays one, a step every STEP_MS, PAUSE_MS (default 1000) before each
// opening. A disable ends the ride at the step it is at; the next enable starts it again.
// A UTP sensor (UDP and Ethernet hosts) is a whole sensor: it answers every request of a sensor
// object. --function-area, --set, --categories, --fault, --stream and --ride belong to the sensors of the
// --sensor or --sensors before them; --group to the host before it.
// Each --stream makes the sensor send the kind's spontaneous message every INTERVAL ms once a
// driver has talked to it, until the simulator stops.
// Each --sensor belongs to the host before it: a UTP address for UDP and Ethernet hosts, a hexadecimal
// device address for CAN hosts. A CAN host runs at 125 kbit/s unless --bitrate follows it.
// Each --can-sensor belongs to the serial device before it. A serial device prints the
// pseudo-terminal to open as its port; a pty keeps 8 data bits and no parity, so a driver
// talking to it sends its IBIS telegram in 8N1.
// Commands on standard input, one a line, each answered "sensorsim: LINE: ok", or the reason in
// place of "ok"; each acts on the sensors of that UTP address on every UTP host:
//   fault UTP CODES:KIND[:ARGUMENT[:PAYLOAD]]   as --fault
//   door UTP LEFT RIGHT            the sensor's door changes, sent as its spontaneous message
//   single UTP CATEGORY BOARD ALIGHT   one counting event
//   result UTP CATEGORY BOARD ALIGHT   a category's complete count result
//   counts UTP TYPE ID:BOARD:ALIGHT,...  what a count request of that counter type gets
//   statuses UTP CODE,...          the sensor statuses it reports
//   areas UTP AREA:STATUS,...      the function-area statuses it reports
//   doorstate UTP LEFT RIGHT       its door as read and set, without a message
//   ride UTP SINGLES DELAY_MS      a door opening played as a script, one step every DELAY_MS:
//                                  door open (100/100), SINGLES counting events (one boarding
//                                  each, every second one alighting too, the categories in turn),
//                                  door closed (0/0), then each category's complete result with
//                                  the sums of the events
// --file reads options from a file, one a line as on the command line ("--" may be left out),
// blank lines and lines from "#" ignored.
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <thread>
#include <functional>
#include <sstream>
#include <map>
#include <iostream>
#include <thread>
#include <memory>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/sensorsim/CanSensorHost.h"
#include "tools/sensorsim/EthernetSensorHost.h"
#include "tools/sensorsim/RideScript.h"
#include "tools/sensorsim/SerialDeviceSim.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "tools/sensorsim/WholeSensor.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: sensorsim {--udp ADDRESS | --ethernet INTERFACE} {--sensor UTP:SERIAL | --sensors COUNT[:PREFIX]} ...\n"
               "       after UTP sensors: [--function-area AREA:DOOR] [--set GROUP:PARAMETER=VALUE ...]\n"
               "       [--categories ID[:TYPE],...] [--fault CODES:KIND[:ARGUMENT] ...]\n"
               "       [--stream KIND:INTERVAL_MS ...] (KIND: counts, doors) [--print-requests CODES ...]\n"
               "       [--sensor-data NAME=VALUE ...] [--door-moves]\n"
               "       [--ride OPENINGS:SINGLES:STEP_MS[:PAUSE_MS]] a gateway sensor rides by itself once installation\n"
               "       mode is enabled at it: OPENINGS door openings (0: until it is disabled), each door open, SINGLES\n"
               "       counting events, door closed and the categories' results, a step every STEP_MS, PAUSE_MS\n"
               "       (default 1000) before each opening\n"
               "       after a host: [--group UTP,UTP,...]\n"
               "       sensorsim --can BUS [--bitrate KBITS] --sensor DEVADDR:SERIAL [--sensor ...]\n"
               "       sensorsim --serial UTP [--ibis] --can-sensor HEXADDRESS:SERIAL [--can-sensor ...]\n"
               "       --file PATH reads options from a file, one a line\n");
  return 2;
}

struct SensorOption {
  std::string address;
  std::string serial;
};

SensorOption parseSensor(const std::string& text) {
  const auto colon = text.find(':');
  return {text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 1)};
}

// The picture that the simulated sensors are at: one every 40 ms since start, shared by every
// stream so that the numbers of all kinds rise together. Each message takes a picture of its
// own, later than the one before, also when commands come faster than pictures: the program
// takes a datum of a picture it has seen for a resent one.
uint32_t currentPicture() {
  static const auto start = std::chrono::steady_clock::now();
  static std::atomic<uint32_t> last{0};
  const auto byTime = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 40 + 1);
  uint32_t before = last.load();
  uint32_t next = 0;
  do {
    next = std::max(byTime, before + 1);
  } while (!last.compare_exchange_weak(before, next));
  return next;
}

// The spontaneous streams a UTP sensor can send: message i of each kind.
using zent::sensorsim::WholeSensor;
using StreamMaker = std::function<zent::sensorsim::SensorHost::MessageMaker(const WholeSensor&)>;
const std::map<std::string, StreamMaker> streams = {
    // One counting event each, of the sensor's categories in turn: i + 1 boarding, i alighting.
    {"counts",
     [](const WholeSensor& sensor) {
       return [&sensor](int i) {
         uint8_t category = 1;
         {
           std::lock_guard<std::mutex> guard(sensor.counter->mutex);
           const auto& categories = sensor.counter->categories;
           if (!categories.empty()) category = categories[static_cast<size_t>(i) % categories.size()].categoryId;
         }
         const zent::utp::_category_counts counts{category, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i)};
         return zent::sensorsim::makeCountMessage(*sensor.sensor, currentPicture(), 'S', {counts}, sensor.functionArea);
       };
     }},
    // The sensor's door opens and closes in turn, both leaves alike.
    {"doors",
     [](const WholeSensor& sensor) {
       return [&sensor](int i) {
         const uint8_t now = i % 2 == 0 ? 100 : 0;
         const uint8_t before = i % 2 == 0 ? 0 : 100;
         const zent::utp::_door_status_with_old door{sensor.functionArea, sensor.door, before, before, now, now};
         return zent::sensorsim::makeDoorStatusMessage(*sensor.sensor, currentPicture(), {door});
       };
     }},
};

// A UTP sensor that the commands name, with the host that sends its messages.
struct CommandSensor {
  zent::sensorsim::SensorHost* host;
  WholeSensor* sensor;
};

// The numbers of a comma-separated list of colon-separated fields; false for anything else.
bool parseRecords(const std::string& text, size_t fields, std::vector<std::vector<int>>& records) {
  std::istringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    std::vector<int> values;
    std::istringstream parts(item);
    std::string part;
    while (std::getline(parts, part, ':')) {
      char* end = nullptr;
      const long value = std::strtol(part.c_str(), &end, 10);
      if (part.empty() || *end != '\0' || value < 0 || value > 65535) return false;
      values.push_back(static_cast<int>(value));
    }
    if (values.size() != fields) return false;
    records.push_back(values);
  }
  return true;
}

void sendSoon(const CommandSensor& target, std::function<std::unique_ptr<Utp20Message>()> make) {
  target.host->scheduleSpontaneous([make](int) { return make(); }, 2, 0, 1, 1);
}

// One command: the sensor it names and the rest of its words; an empty text when done, else why not.
using Command = std::function<std::string(const CommandSensor&, std::istringstream&)>;

std::string sendCount(const CommandSensor& target, std::istringstream& words, uint8_t counterType) {
  int category = -1, boarding = -1, alighting = -1;
  if (!(words >> category >> boarding >> alighting) || category < 0 || category > 255 || boarding < 0 ||
      boarding > 65535 || alighting < 0 || alighting > 65535)
    return "CATEGORY BOARDING ALIGHTING expected";
  const zent::utp::_category_counts counts{static_cast<uint8_t>(category), static_cast<uint16_t>(boarding),
                                           static_cast<uint16_t>(alighting)};
  WholeSensor* sensor = target.sensor;
  sendSoon(target, [sensor, counts, counterType] {
    return zent::sensorsim::makeCountMessage(*sensor->sensor, currentPicture(), counterType, {counts},
                                             sensor->functionArea);
  });
  return "";
}

bool readLeaves(std::istringstream& words, uint8_t& left, uint8_t& right) {
  int l = -1, r = -1;
  if (!(words >> l >> r) || l < 0 || l > 255 || r < 0 || r > 255) return false;
  left = static_cast<uint8_t>(l);
  right = static_cast<uint8_t>(r);
  return true;
}

std::string playRide(const CommandSensor& target, std::istringstream& words) {
  int singles = -1, delayMs = -1;
  if (!(words >> singles >> delayMs) || singles < 0 || singles > 1000 || delayMs < 0 || delayMs > 60000)
    return "SINGLES DELAY_MS expected";
  zent::sensorsim::playSteps(*target.host, zent::sensorsim::doorOpeningSteps(*target.sensor, singles, currentPicture),
                             delayMs, delayMs);
  return "";
}

const std::map<std::string, Command> commands = {
    {"ride", playRide},
    {"fault",
     [](const CommandSensor& target, std::istringstream& words) -> std::string {
       std::string spec;
       if (!(words >> spec)) return "CODES:KIND expected";
       zent::sensorsim::setFault(*target.sensor->sensor, spec);
       return "";
     }},
    {"door",
     [](const CommandSensor& target, std::istringstream& words) -> std::string {
       uint8_t left = 0, right = 0;
       if (!readLeaves(words, left, right)) return "LEFT RIGHT expected";
       // The leaves move now; the message goes out from the host's thread.
       auto message = std::make_shared<std::unique_ptr<Utp20Message>>(
           zent::sensorsim::moveDoor(*target.sensor, left, right, currentPicture()));
       sendSoon(target, [message] { return std::move(*message); });
       return "";
     }},
    {"single", [](const CommandSensor& target, std::istringstream& words) { return sendCount(target, words, 'S'); }},
    {"result", [](const CommandSensor& target, std::istringstream& words) { return sendCount(target, words, 'B'); }},
    {"counts",
     [](const CommandSensor& target, std::istringstream& words) -> std::string {
       std::string type, list;
       std::vector<std::vector<int>> records;
       if (!(words >> type >> list) || type.size() != 1 || !parseRecords(list, 3, records))
         return "TYPE ID:BOARDING:ALIGHTING,... expected";
       std::vector<zent::utp::_category_counts> counts;
       for (const auto& r : records)
         counts.push_back({static_cast<uint8_t>(r[0]), static_cast<uint16_t>(r[1]), static_cast<uint16_t>(r[2])});
       std::lock_guard<std::mutex> guard(target.sensor->counter->mutex);
       target.sensor->counter->counts[{target.sensor->functionArea, static_cast<uint8_t>(type[0])}] = counts;
       return "";
     }},
    {"statuses",
     [](const CommandSensor& target, std::istringstream& words) -> std::string {
       std::string list;
       std::vector<std::vector<int>> records;
       if (!(words >> list) || !parseRecords(list, 1, records)) return "CODE,... expected";
       std::lock_guard<std::mutex> guard(target.sensor->counter->mutex);
       target.sensor->counter->statuses.clear();
       for (const auto& r : records) target.sensor->counter->statuses.insert(static_cast<uint8_t>(r[0]));
       return "";
     }},
    {"areas",
     [](const CommandSensor& target, std::istringstream& words) -> std::string {
       std::string list;
       std::vector<std::vector<int>> records;
       if (!(words >> list) || !parseRecords(list, 2, records)) return "AREA:STATUS,... expected";
       std::lock_guard<std::mutex> guard(target.sensor->counter->mutex);
       target.sensor->counter->functionAreas.clear();
       for (const auto& r : records)
         target.sensor->counter->functionAreas.push_back({static_cast<uint16_t>(r[0]), static_cast<uint8_t>(r[1])});
       return "";
     }},
    {"doorstate",
     [](const CommandSensor& target, std::istringstream& words) -> std::string {
       uint8_t left = 0, right = 0;
       if (!readLeaves(words, left, right)) return "LEFT RIGHT expected";
       std::lock_guard<std::mutex> guard(target.sensor->doors->mutex);
       target.sensor->doors->doors[{target.sensor->functionArea, target.sensor->door}] = {left, right};
       return "";
     }},
};

// Shared with the command reader, which may still wait for a line when the program ends.
struct CommandGate {
  std::mutex mutex;
  bool stopping = false;
};
CommandGate commandGate;

// One command line's answer; with the gate's lock held, so that no command runs into the stop.
std::string answerCommand(const std::string& line, const std::vector<CommandSensor>& sensors) {
  std::istringstream words(line);
  std::string name;
  int utp = -1;
  std::string answer = "unknown command";
  const auto command = words >> name >> utp ? commands.find(name) : commands.end();
  if (command == commands.end()) return answer;
  answer = "no sensor " + std::to_string(utp);
  const std::streampos arguments = words.tellg();
  try {
    for (const CommandSensor& s : sensors) {
      if (s.sensor->sensor->getUtpAddress() != utp) continue;
      words.clear();
      words.seekg(arguments);
      answer = command->second(s, words);
      if (!answer.empty()) break;
      answer = "ok";
    }
  } catch (const std::exception& e) {
    answer = e.what();
  }
  return answer;
}

// Reads commands until standard input ends; the process ends without waiting for it.
void runCommands(std::vector<CommandSensor> sensors) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string answer;
    {
      std::lock_guard<std::mutex> guard(commandGate.mutex);
      if (commandGate.stopping) return;
      answer = answerCommand(line, sensors);
    }
    // Written without the lock: a reader that has stopped reading blocks this thread only, never
    // the stop, which takes the lock.
    std::printf("sensorsim: %s: %s\n", line.c_str(), answer.c_str());
    std::fflush(stdout);
  }
}

// The options of a file, in order: each line's first word with "--" before it, then its others.
std::vector<std::string> optionsOfFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> options;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    bool first = true;
    while (words >> word) {
      if (word[0] == '#') break;
      if (first && word.rfind("--", 0) != 0) word = "--" + word;
      options.push_back(word);
      first = false;
    }
  }
  return options;
}

// A hexadecimal CAN device address 1 to 0x3FFFF, or 0 when the text is not one.
uint32_t parseDeviceAddress(const std::string& text) {
  char* end = nullptr;
  const unsigned long device = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end != '\0' || device == 0 || device >= 0x40000) return 0;
  return static_cast<uint32_t>(device);
}
} // namespace

int main(int argc, char** argv) {
  using zent::sensorsim::CanSensorHost;
  using zent::sensorsim::EthernetSensorHost;
  using zent::sensorsim::SensorHost;
  using zent::sensorsim::SerialDeviceSim;
  using zent::sensorsim::UdpSensorHost;
  std::vector<std::unique_ptr<SensorHost>> utpHosts;  // UDP and Ethernet
  std::vector<std::unique_ptr<CanSensorHost>> canHosts;
  std::vector<std::unique_ptr<SerialDeviceSim>> devices;
  std::string pendingBus;  // a CAN host is made once its bit rate is known
  unsigned bitRateKbits = 125;
  enum class Last { None, Utp, Can, Serial } last = Last::None;
  // The whole sensors of every UTP host (stable addresses), those of the current host by UTP
  // address, and those that the sensor options apply to.
  std::deque<WholeSensor> wholeSensors;
  std::map<uint8_t, WholeSensor*> hostSensors;
  std::vector<WholeSensor*> current;
  std::vector<CommandSensor> commandSensors;
  uint8_t macCounter = 0;
  auto makePendingCanHost = [&] {
    if (pendingBus.empty()) return;
    canHosts.push_back(std::make_unique<CanSensorHost>(pendingBus, bitRateKbits * 1000));
    pendingBus.clear();
  };
  auto newUtpHost = [&](std::unique_ptr<SensorHost> host) {
    makePendingCanHost();
    utpHosts.push_back(std::move(host));
    last = Last::Utp;
    hostSensors.clear();
    current.clear();
  };
  auto addUtpSensor = [&](int utp, const std::string& serial) {
    if (utp < 1 || utp > 239 || hostSensors.count(static_cast<uint8_t>(utp)) != 0) return false;
    // A MAC address of the locally administered range, one per simulated sensor.
    ++macCounter;
    const zent::sensorsim::MacAddress mac{0x02, 0x5A, 0x53, 0x49, 0x4D, macCounter};
    wholeSensors.push_back(zent::sensorsim::addWholeSensor(*utpHosts.back(), static_cast<uint8_t>(utp), serial, mac));
    commandSensors.push_back({utpHosts.back().get(), &wholeSensors.back()});
    hostSensors[static_cast<uint8_t>(utp)] = &wholeSensors.back();
    current.push_back(&wholeSensors.back());
    return true;
  };
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    int filesRead = 0;  // a file that names itself ends here
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string arg = args[i];
      const bool hasValue = i + 1 < args.size();
      if (arg == "--file" && hasValue) {
        if (++filesRead > 32) throw std::runtime_error("more than 32 option files: " + args[i + 1]);
        const std::vector<std::string> options = optionsOfFile(args[i + 1]);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(i), options.begin(), options.end());
        --i;
      } else if (arg == "--udp" && hasValue) {
        newUtpHost(std::make_unique<UdpSensorHost>(args[++i]));
      } else if (arg == "--ethernet" && hasValue) {
        newUtpHost(std::make_unique<EthernetSensorHost>(args[++i]));
      } else if (arg == "--can" && hasValue) {
        makePendingCanHost();
        pendingBus = args[++i];
        bitRateKbits = 125;
        last = Last::Can;
      } else if (arg == "--bitrate" && hasValue && !pendingBus.empty()) {
        bitRateKbits = static_cast<unsigned>(std::atoi(args[++i].c_str()));
        if (bitRateKbits == 0) return usage();
      } else if (arg == "--sensor" && hasValue && last == Last::Can) {
        makePendingCanHost();
        const SensorOption option = parseSensor(args[++i]);
        const uint32_t device = parseDeviceAddress(option.address);
        if (device == 0) return usage();
        canHosts.back()->addSensor(device, option.serial);
      } else if (arg == "--sensor" && hasValue && last == Last::Utp) {
        const SensorOption option = parseSensor(args[++i]);
        current.clear();
        if (!addUtpSensor(std::atoi(option.address.c_str()), option.serial)) return usage();
      } else if (arg == "--sensors" && hasValue && last == Last::Utp) {
        const SensorOption option = parseSensor(args[++i]);
        const int count = std::atoi(option.address.c_str());
        const std::string prefix = option.serial.empty() ? "SIM" : option.serial;
        current.clear();
        if (count < 1) return usage();
        for (int utp = 1; utp <= count; ++utp) {
          if (!addUtpSensor(utp, prefix + "-" + std::to_string(utp))) return usage();
        }
      } else if (arg == "--function-area" && hasValue && !current.empty()) {
        const SensorOption option = parseSensor(args[++i]);
        const int area = std::atoi(option.address.c_str());
        const int door = std::atoi(option.serial.c_str());
        if (area < 1 || area > 65535 || door < 1 || door > 65535) return usage();
        for (WholeSensor* sensor : current) {
          zent::sensorsim::setFunctionArea(*sensor, static_cast<uint16_t>(area), static_cast<uint16_t>(door));
        }
      } else if (arg == "--set" && hasValue && !current.empty()) {
        ++i;
        for (WholeSensor* sensor : current) zent::sensorsim::setParameter(*sensor, args[i]);
      } else if (arg == "--categories" && hasValue && !current.empty()) {
        ++i;
        for (WholeSensor* sensor : current) zent::sensorsim::setCategories(*sensor, args[i]);
      } else if (arg == "--door-moves" && !current.empty()) {
        for (WholeSensor* sensor : current) {
          std::lock_guard<std::mutex> guard(sensor->doors->mutex);
          sensor->doors->reportsMoves = true;
          sensor->doors->picture = currentPicture;
        }
      } else if (arg == "--fault" && hasValue && !current.empty()) {
        ++i;
        for (WholeSensor* sensor : current) zent::sensorsim::setFault(*sensor->sensor, args[i]);
      } else if (arg == "--ride" && hasValue && !current.empty()) {
        const zent::sensorsim::RideSpec spec = zent::sensorsim::parseRideSpec(args[++i]);
        for (WholeSensor* sensor : current)
          zent::sensorsim::rideOnInstallationMode(*utpHosts.back(), *sensor, spec, currentPicture);
      } else if (arg == "--sensor-data" && hasValue && !current.empty()) {
        ++i;
        for (WholeSensor* sensor : current) zent::sensorsim::setSensorDataValue(*sensor, args[i]);
      } else if (arg == "--print-requests" && hasValue && !current.empty()) {
        ++i;
        for (WholeSensor* sensor : current) zent::sensorsim::printRequests(*sensor, args[i]);
      } else if (arg == "--group" && hasValue && last == Last::Utp) {
        std::vector<WholeSensor*> members;
        std::vector<zent::sensorsim::MacAddress> macs;
        std::istringstream list(args[++i]);
        std::string utp;
        while (std::getline(list, utp, ',')) {
          const auto found = hostSensors.find(static_cast<uint8_t>(std::atoi(utp.c_str())));
          if (found == hostSensors.end()) return usage();
          members.push_back(found->second);
          macs.push_back({0x02, 0x5A, 0x53, 0x49, 0x4D, ++macCounter});
        }
        if (members.empty()) return usage();
        zent::sensorsim::makeGroup(members, macs);
      } else if (arg == "--stream" && hasValue && !current.empty()) {
        const std::string option = args[++i];
        const auto colon = option.find(':');
        const auto stream = streams.find(option.substr(0, colon));
        const int interval = colon == std::string::npos ? 0 : std::atoi(option.c_str() + colon + 1);
        if (stream == streams.end() || interval <= 0) return usage();
        for (WholeSensor* sensor : current) {
          utpHosts.back()->scheduleSpontaneous(stream->second(*sensor), 2, interval, interval, INT_MAX);
        }
      } else if (arg == "--serial" && hasValue) {
        makePendingCanHost();
        const int utp = std::atoi(args[++i].c_str());
        if (utp < 1 || utp > 15) return usage();
        devices.push_back(std::make_unique<SerialDeviceSim>(static_cast<uint8_t>(utp)));
        last = Last::Serial;
      } else if (arg == "--ibis" && last == Last::Serial) {
        devices.back()->requireIbisSwitch();
      } else if (arg == "--can-sensor" && hasValue && last == Last::Serial) {
        const SensorOption option = parseSensor(args[++i]);
        const uint32_t device = parseDeviceAddress(option.address);
        if (device == 0) return usage();
        devices.back()->addCanSensor(device, option.serial);
      } else {
        return usage();
      }
    }
    makePendingCanHost();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sensorsim: %s\n", e.what());
    return 1;
  }
  if (utpHosts.empty() && canHosts.empty() && devices.empty()) return usage();
  (void)currentPicture();
  // Blocked until sigsuspend, so a stop that comes right after start-up is not missed.
  sigset_t stopSignals, waiting;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, &waiting);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  for (auto& host : utpHosts) host->start();
  for (auto& host : canHosts) host->start();
  for (auto& device : devices) {
    device->start();
    std::printf("sensorsim: serial device on %s\n", device->portPath().c_str());
  }
  std::printf("sensorsim: running\n");
  std::fflush(stdout);
  std::thread(runCommands, commandSensors).detach();
  while (!stopRequested) sigsuspend(&waiting);
  {
    std::lock_guard<std::mutex> guard(commandGate.mutex);
    commandGate.stopping = true;
  }
  for (auto& host : utpHosts) host->stop();
  for (auto& host : canHosts) host->stop();
  for (auto& device : devices) device->stop();
  return 0;
}
