// Runs simulated Lumo600 sensors until interrupted, over UDP on loopback or on a virtual CAN bus.
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --sensor 2:SN0002 [--udp 127.0.0.3 --sensor ...]
//   sensorsim --can BUS [--bitrate KBITS] --sensor 01a2b:SN0003 [--sensor ...]
// Each --sensor belongs to the host before it: a UTP address for UDP hosts, a hexadecimal
// device address for CAN hosts. A CAN host runs at 125 kbit/s unless --bitrate follows it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/sensorsim/CanSensorHost.h"
#include "tools/sensorsim/UdpSensorHost.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: sensorsim --udp ADDRESS --sensor UTP:SERIAL [--sensor ...] [--udp ...]\n"
               "       sensorsim --can BUS [--bitrate KBITS] --sensor DEVADDR:SERIAL [--sensor ...]\n");
  return 2;
}

struct SensorSpec {
  std::string address;
  std::string serial;
};

SensorSpec parseSensor(const std::string& spec) {
  const auto colon = spec.find(':');
  return {spec.substr(0, colon), colon == std::string::npos ? "" : spec.substr(colon + 1)};
}
} // namespace

int main(int argc, char** argv) {
  using zent::sensorsim::CanSensorHost;
  using zent::sensorsim::UdpSensorHost;
  std::vector<std::unique_ptr<UdpSensorHost>> udpHosts;
  std::vector<std::unique_ptr<CanSensorHost>> canHosts;
  std::string pendingBus;  // a CAN host is made once its bit rate is known
  unsigned bitRateKbits = 125;
  bool lastIsCan = false;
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
        udpHosts.push_back(std::make_unique<UdpSensorHost>(argv[++i]));
        lastIsCan = false;
      } else if (arg == "--can" && i + 1 < argc) {
        makePendingCanHost();
        pendingBus = argv[++i];
        bitRateKbits = 125;
        lastIsCan = true;
      } else if (arg == "--bitrate" && i + 1 < argc && !pendingBus.empty()) {
        bitRateKbits = static_cast<unsigned>(std::atoi(argv[++i]));
        if (bitRateKbits == 0) return usage();
      } else if (arg == "--sensor" && i + 1 < argc && lastIsCan) {
        makePendingCanHost();
        const SensorSpec spec = parseSensor(argv[++i]);
        char* end = nullptr;
        const unsigned long device = std::strtoul(spec.address.c_str(), &end, 16);
        if (spec.address.empty() || *end != '\0' || device == 0 || device >= 0x40000) return usage();
        canHosts.back()->addSensor(static_cast<uint32_t>(device), spec.serial);
      } else if (arg == "--sensor" && i + 1 < argc && !udpHosts.empty()) {
        const SensorSpec spec = parseSensor(argv[++i]);
        const int utp = std::atoi(spec.address.c_str());
        if (utp < 1 || utp > 239) return usage();
        udpHosts.back()->addSensor(static_cast<uint8_t>(utp), spec.serial);
      } else {
        return usage();
      }
    }
    makePendingCanHost();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sensorsim: %s\n", e.what());
    return 1;
  }
  if (udpHosts.empty() && canHosts.empty()) return usage();
  // Blocked until sigsuspend, so a stop that comes right after start-up is not missed.
  sigset_t stopSignals, waiting;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, &waiting);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  for (auto& host : udpHosts) host->start();
  for (auto& host : canHosts) host->start();
  std::printf("sensorsim: running\n");
  std::fflush(stdout);
  while (!stopRequested) sigsuspend(&waiting);
  for (auto& host : udpHosts) host->stop();
  for (auto& host : canHosts) host->stop();
  return 0;
}
