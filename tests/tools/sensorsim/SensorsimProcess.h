#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/netns/ChildProcess.h"

// The sensor simulator as a second process: started with the given arguments, ready once it
// reports that it runs, stopped and reaped when the object goes.
class SensorsimProcess {
public:
  SensorsimProcess(const std::string& program, const std::vector<std::string>& arguments, int readyTimeoutMs = 60000)
      : child(argvOf(program, arguments)) {
    if (!child.waitForLine("running", readyTimeoutMs)) {
      child.stop();
      throw std::runtime_error("sensorsim did not start: " + child.output());
    }
  }

  // The exit status, -1 when it did not end normally.
  int stop() { return child.stop(); }

private:
  static std::vector<std::string> argvOf(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  zent::netns::ChildProcess child;
};
