// Runs simulated Lumo600 sensors until interrupted, over UDP on loopback or over raw Ethernet
// on a named interface (one end of a veth pair in a test's network namespace).
//   sensorsim --udp 127.0.0.2 --sensor 1:SN0001 --sensor 2:SN0002 [--udp 127.0.0.3 --sensor ...]
//   sensorsim --ethernet veth1 --sensor 1:SN0001
// Each --sensor belongs to the host before it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/sensorsim/EthernetSensorHost.h"
#include "tools/sensorsim/UdpSensorHost.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr, "usage: sensorsim {--udp ADDRESS | --ethernet INTERFACE} --sensor UTP:SERIAL [--sensor ...] [...]\n");
  return 2;
}
} // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<zent::sensorsim::SensorHost>> hosts;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--udp" && i + 1 < argc) {
        hosts.push_back(std::make_unique<zent::sensorsim::UdpSensorHost>(argv[++i]));
      } else if (arg == "--ethernet" && i + 1 < argc) {
        hosts.push_back(std::make_unique<zent::sensorsim::EthernetSensorHost>(argv[++i]));
      } else if (arg == "--sensor" && i + 1 < argc && !hosts.empty()) {
        const std::string spec = argv[++i];
        const auto colon = spec.find(':');
        const int utp = std::atoi(spec.substr(0, colon).c_str());
        if (utp < 1 || utp > 239) return usage();
        hosts.back()->addSensor(static_cast<uint8_t>(utp), colon == std::string::npos ? "" : spec.substr(colon + 1));
      } else {
        return usage();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sensorsim: %s\n", e.what());
    return 1;
  }
  if (hosts.empty()) return usage();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  for (auto& host : hosts) host->start();
  std::printf("sensorsim: running\n");
  std::fflush(stdout);
  while (!stopRequested) pause();
  for (auto& host : hosts) host->stop();
  return 0;
}
