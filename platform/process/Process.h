#pragma once

#include <string>
#include <vector>

namespace zent::platform {

// One program to start. The program is run directly from argv (no shell, no PATH search).
struct SpawnRequest {
  std::vector<std::string> argv;        // argv[0] is the program's path
  std::vector<std::string> environment; // "NAME=value" entries that replace or extend the caller's environment
  int passFd = -1;                      // when >= 0, handed to the program as its descriptor 3
  std::string stdinData;                // the program's standard input (at most 4096 bytes), then end of file
  bool keepOutput = false;              // inherit standard output and error; otherwise /dev/null
};

// Starts the program detached from the caller: in a session of its own and reparented to init,
// so that the caller never has to reap it. Returns 0 once the program runs, else the errno of
// the failed start (ENOENT for a missing program, for example).
[[nodiscard]] int spawnDetached(const SpawnRequest& request);

} // namespace zent::platform
