// Runs simulated Lumo600 sensors until interrupted.
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --sensor 2:SN0002 [--udp 127.0.0.3 --sensor ...]
//   sensorsim --ethernet veth1 --sensor 1:SN0001
//   sensorsim --can BUS [--bitrate KBITS] --sensor 01a2b:SN0003 [--sensor ...]
//   sensorsim --serial 1 [--ibis] --can-sensor 01a2b:SN0003 [--can-sensor ...]
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --stream counts:100 --stream doors:250
// Each --stream belongs to the UTP sensor before it: that sensor sends the kind's spontaneous
// message every INTERVAL ms once a driver has talked to it, until the simulator stops.
// Each --sensor belongs to the host before it: a UTP address for UDP and Ethernet hosts, a hexadecimal
// device address for CAN hosts. A CAN host runs at 125 kbit/s unless --bitrate follows it.
// Each --can-sensor belongs to the serial device before it. A serial device prints the
// pseudo-terminal to open as its port; a pty keeps 8 data bits and no parity, so a driver
// talking to it sends its IBIS telegram in 8N1.
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/sensorsim/CanSensorHost.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/EthernetSensorHost.h"
#include "tools/sensorsim/SerialDeviceSim.h"
#include "tools/sensorsim/UdpSensorHost.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: sensorsim {--udp ADDRESS | --ethernet INTERFACE} --sensor UTP:SERIAL [--sensor ...] [...]\n"
               "       [--stream KIND:INTERVAL_MS ...] after a UTP sensor; KIND: counts, doors\n"
               "       sensorsim --can BUS [--bitrate KBITS] --sensor DEVADDR:SERIAL [--sensor ...]\n"
               "       sensorsim --serial UTP [--ibis] --can-sensor HEXADDRESS:SERIAL [--can-sensor ...]\n");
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
// stream so that the numbers of all kinds rise together.
uint32_t currentPicture() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 40 + 1);
}

// The spontaneous streams a UTP sensor can send: message i of each kind.
using StreamMaker = std::function<zent::sensorsim::SensorHost::MessageMaker(const zent::sensorsim::SimulatedSensor&)>;
const std::map<std::string, StreamMaker> streams = {
    // One counting event of category 1 each: i + 1 boarding, i alighting.
    {"counts",
     [](const zent::sensorsim::SimulatedSensor& sensor) {
       return [&sensor](int i) {
         const zent::utp::_category_counts counts{1, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i)};
         return zent::sensorsim::makeCountMessage(sensor, currentPicture(), 'S', {counts});
       };
     }},
    // Door 1 of function area 1 opens and closes in turn, both leaves alike.
    {"doors",
     [](const zent::sensorsim::SimulatedSensor& sensor) {
       return [&sensor](int i) {
         const uint8_t now = i % 2 == 0 ? 100 : 0;
         const uint8_t before = i % 2 == 0 ? 0 : 100;
         const zent::utp::_door_status_with_old door{1, 1, before, before, now, now};
         return zent::sensorsim::makeDoorStatusMessage(sensor, currentPicture(), {door});
       };
     }},
};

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
  zent::sensorsim::SimulatedSensor* lastUtpSensor = nullptr;
  auto makePendingCanHost = [&] {
    if (pendingBus.empty()) return;
    canHosts.push_back(std::make_unique<CanSensorHost>(pendingBus, bitRateKbits * 1000));
    pendingBus.clear();
  };
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--udp" && i + 1 < argc) {
        makePendingCanHost();
        utpHosts.push_back(std::make_unique<UdpSensorHost>(argv[++i]));
        last = Last::Utp;
        lastUtpSensor = nullptr;
      } else if (arg == "--ethernet" && i + 1 < argc) {
        makePendingCanHost();
        utpHosts.push_back(std::make_unique<EthernetSensorHost>(argv[++i]));
        last = Last::Utp;
        lastUtpSensor = nullptr;
      } else if (arg == "--can" && i + 1 < argc) {
        makePendingCanHost();
        pendingBus = argv[++i];
        bitRateKbits = 125;
        last = Last::Can;
      } else if (arg == "--bitrate" && i + 1 < argc && !pendingBus.empty()) {
        bitRateKbits = static_cast<unsigned>(std::atoi(argv[++i]));
        if (bitRateKbits == 0) return usage();
      } else if (arg == "--sensor" && i + 1 < argc && last == Last::Can) {
        makePendingCanHost();
        const SensorOption option = parseSensor(argv[++i]);
        const uint32_t device = parseDeviceAddress(option.address);
        if (device == 0) return usage();
        canHosts.back()->addSensor(device, option.serial);
      } else if (arg == "--sensor" && i + 1 < argc && last == Last::Utp) {
        const SensorOption option = parseSensor(argv[++i]);
        const int utp = std::atoi(option.address.c_str());
        if (utp < 1 || utp > 239) return usage();
        // Every UTP sensor answers the service requests (capture state, working mode), keeps
        // a full configuration that its requests read and change, and its doors and counts.
        auto& sensor = utpHosts.back()->addSensor(static_cast<uint8_t>(utp), option.serial);
        zent::sensorsim::addServiceHandlers(sensor);
        zent::sensorsim::addConfigurationHandlers(sensor);
        zent::sensorsim::addDoorHandlers(sensor);
        zent::sensorsim::addCounterHandlers(sensor);
        lastUtpSensor = &sensor;
      } else if (arg == "--stream" && i + 1 < argc && last == Last::Utp && lastUtpSensor != nullptr) {
        const std::string option = argv[++i];
        const auto colon = option.find(':');
        const auto stream = streams.find(option.substr(0, colon));
        const int interval = colon == std::string::npos ? 0 : std::atoi(option.c_str() + colon + 1);
        if (stream == streams.end() || interval <= 0) return usage();
        utpHosts.back()->scheduleSpontaneous(stream->second(*lastUtpSensor), 2, interval, interval, INT_MAX);
      } else if (arg == "--serial" && i + 1 < argc) {
        makePendingCanHost();
        const int utp = std::atoi(argv[++i]);
        if (utp < 1 || utp > 15) return usage();
        devices.push_back(std::make_unique<SerialDeviceSim>(static_cast<uint8_t>(utp)));
        last = Last::Serial;
      } else if (arg == "--ibis" && last == Last::Serial) {
        devices.back()->requireIbisSwitch();
      } else if (arg == "--can-sensor" && i + 1 < argc && last == Last::Serial) {
        const SensorOption option = parseSensor(argv[++i]);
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
  while (!stopRequested) sigsuspend(&waiting);
  for (auto& host : utpHosts) host->stop();
  for (auto& host : canHosts) host->stop();
  for (auto& device : devices) device->stop();
  return 0;
}
