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
  // A start under a sanitizer on a loaded machine can take many seconds.
  static constexpr int startBoundMs = 60000;

  struct Sensor {
    int utpAddress;
    std::string serial; // 8 to 15 digits or underscores, as a device number must be
  };

  // Options after the sensors (--set, --group, --fault ...) follow in extraOptions.
  SensorsimHost(const std::string& program, std::string address, const std::vector<Sensor>& sensors,
                int readyTimeoutMs = startBoundMs, const std::vector<std::string>& extraOptions = {})
      : fAddress(std::move(address)), fChild(argvOf(program, fAddress, sensors, extraOptions), true) {
    if (!fChild.waitForLine("sensorsim: running", readyTimeoutMs)) {
      fChild.stop();
      throw std::runtime_error("sensorsim did not start on " + fAddress + ": " + fChild.output());
    }
  }

  const std::string& address() const { return fAddress; }
  // The address of a sensor as the library's UDP driver names it.
  std::string sensorAddress(int utpAddress) const { return fAddress + "#" + std::to_string(utpAddress); }
  // A command on the simulator's standard input ("fault UTP CODES:KIND..."), true when it
  // answered "ok" within the bound.
  bool command(const std::string& line, int ms = 20000) { return answered(line, "ok", ms); }
  // The simulator's answer to a line that names no command, read within the bound: everything
  // it printed before it read the line (each request it had received by then) is in output().
  bool catchUp(int ms = 20000) { return answered("mark " + std::to_string(++fMarks), "unknown command", ms); }
  // Waits (bounded) for a line the simulator prints; its whole output so far is in output().
  bool waitForLine(const std::string& text, int ms, size_t from = 0) { return fChild.waitForLine(text, ms, from); }
  const std::string& output() const { return fChild.output(); }
  // Ends the simulator and gives its exit status (-1 when killed).
  int stop() { return fChild.stop(); }

private:
  static std::vector<std::string> argvOf(const std::string& program, const std::string& address,
                                         const std::vector<Sensor>& sensors,
                                         const std::vector<std::string>& extraOptions) {
    std::vector<std::string> argv{program, "--udp", address};
    for (const auto& sensor : sensors) {
      argv.push_back("--sensor");
      argv.push_back(std::to_string(sensor.utpAddress) + ":" + sensor.serial);
    }
    argv.insert(argv.end(), extraOptions.begin(), extraOptions.end());
    return argv;
  }

  // Writes the line and waits for the simulator's answer to this very line: the same line given
  // earlier has the same answer.
  bool answered(const std::string& line, const std::string& answer, int ms) {
    const size_t before = fChild.output().size();
    if (!fChild.writeLine(line)) return false;
    return fChild.waitForLine("sensorsim: " + line + ": " + answer, ms, before);
  }

  std::string fAddress;
  zent::netns::ChildProcess fChild;
  int fMarks = 0;
};

} // namespace zent::testing
