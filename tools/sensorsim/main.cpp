// Runs simulated Lumo600 sensors on loopback until interrupted.
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --sensor 2:SN0002 [--udp 127.0.0.3 --sensor ...]
//   sensorsim --serial 1 [--ibis] --can-sensor 01a2b:SN0003 [--can-sensor ...]
// Each --sensor belongs to the --udp host before it, each --can-sensor to the serial device
// before it. A serial device prints the pseudo-terminal to open as its port; a pty keeps
// 8 data bits and no parity, so a driver talking to it sends its IBIS telegram in 8N1.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/sensorsim/SerialDeviceSim.h"
#include "tools/sensorsim/UdpSensorHost.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr, "usage: sensorsim --udp ADDRESS --sensor UTP:SERIAL [--sensor ...] [--udp ...]\n"
                       "       sensorsim --serial UTP [--ibis] --can-sensor HEXADDRESS:SERIAL [--can-sensor ...]\n");
  return 2;
}
} // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<zent::sensorsim::UdpSensorHost>> hosts;
  std::vector<std::unique_ptr<zent::sensorsim::SerialDeviceSim>> devices;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--udp" && i + 1 < argc) {
        hosts.push_back(std::make_unique<zent::sensorsim::UdpSensorHost>(argv[++i]));
      } else if (arg == "--sensor" && i + 1 < argc && !hosts.empty()) {
        const std::string spec = argv[++i];
        const auto colon = spec.find(':');
        const int utp = std::atoi(spec.substr(0, colon).c_str());
        if (utp < 1 || utp > 239) return usage();
        hosts.back()->addSensor(static_cast<uint8_t>(utp), colon == std::string::npos ? "" : spec.substr(colon + 1));
      } else if (arg == "--serial" && i + 1 < argc) {
        const int utp = std::atoi(argv[++i]);
        if (utp < 1 || utp > 15) return usage();
        devices.push_back(std::make_unique<zent::sensorsim::SerialDeviceSim>(static_cast<uint8_t>(utp)));
      } else if (arg == "--ibis" && !devices.empty()) {
        devices.back()->requireIbisSwitch();
      } else if (arg == "--can-sensor" && i + 1 < argc && !devices.empty()) {
        const std::string spec = argv[++i];
        const auto colon = spec.find(':');
        const unsigned long address = std::strtoul(spec.substr(0, colon).c_str(), nullptr, 16);
        if (address == 0 || address > 0x3FFFF) return usage();
        devices.back()->addCanSensor(static_cast<uint32_t>(address),
                                     colon == std::string::npos ? "" : spec.substr(colon + 1));
      } else {
        return usage();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sensorsim: %s\n", e.what());
    return 1;
  }
  if (hosts.empty() && devices.empty()) return usage();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  for (auto& host : hosts) host->start();
  for (auto& device : devices) {
    device->start();
    std::printf("sensorsim: serial device on %s\n", device->portPath().c_str());
  }
  std::printf("sensorsim: running\n");
  std::fflush(stdout);
  while (!stopRequested) pause();
  for (auto& host : hosts) host->stop();
  for (auto& device : devices) device->stop();
  return 0;
}
