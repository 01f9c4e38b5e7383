#pragma once

// The sensor simulator as a process of its own on one loopback address: started with its
// sensors, ready once it prints that it runs (within a bound), stopped by its process id.

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/netns/ChildProcess.h"

namespace zent::testing {

class SensorsimHost {
public:
  struct Sensor {
    int utpAddress;
    std::string serial; // 8 to 15 digits or underscores, as a device number must be
  };

  // Further options go after the sensors (they apply to the last one, or to all with --sensors).
  SensorsimHost(const std::string& program, std::string address, const std::vector<Sensor>& sensors,
                int readyTimeoutMs = 10000, const std::vector<std::string>& options = {})
      : fAddress(std::move(address)), fChild(argvOf(program, fAddress, sensors, options), true) {
    if (!fChild.waitForLine("sensorsim: running", readyTimeoutMs)) {
      fChild.stop();
      throw std::runtime_error("sensorsim did not start on " + fAddress + ": " + fChild.output());
    }
  }

  const std::string& address() const { return fAddress; }
  // The address of a sensor as the library's UDP driver names it.
  std::string sensorAddress(int utpAddress) const { return fAddress + "#" + std::to_string(utpAddress); }
  // A command on the simulator's standard input; true once it has taken it.
  bool command(const std::string& line, int timeoutMs = 5000) {
    if (!fChild.writeLine(line)) return false;
    return fChild.waitForLine("sensorsim: done " + std::to_string(++fCommands), timeoutMs);
  }
  const std::string& output() const { return fChild.output(); }
  // Ends the simulator and gives its exit status (-1 when killed).
  int stop() { return fChild.stop(); }

private:
  static std::vector<std::string> argvOf(const std::string& program, const std::string& address,
                                         const std::vector<Sensor>& sensors, const std::vector<std::string>& options) {
    std::vector<std::string> argv{program, "--udp", address};
    for (const auto& sensor : sensors) {
      argv.push_back("--sensor");
      argv.push_back(std::to_string(sensor.utpAddress) + ":" + sensor.serial);
    }
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  std::string fAddress;
  int fCommands = 0;
  zent::netns::ChildProcess fChild;
};

} // namespace zent::testing
