#pragma once

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The sensor simulator as a second process: started with the given arguments, ready once it
// reports that it runs, stopped and reaped when the object goes.
class SensorsimProcess {
public:
  SensorsimProcess(const std::string& program, const std::vector<std::string>& arguments, int readyTimeoutMs = 10000) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start " + program);
    }
    std::string seen;
    pollfd p{out[0], POLLIN, 0};
    while (seen.find("running\n") == std::string::npos && poll(&p, 1, readyTimeoutMs) > 0) {
      char chunk[256];
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      seen.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    if (seen.find("running\n") == std::string::npos) {
      stop();
      throw std::runtime_error("sensorsim did not start: " + seen);
    }
  }
  SensorsimProcess(const SensorsimProcess&) = delete;
  SensorsimProcess& operator=(const SensorsimProcess&) = delete;
  ~SensorsimProcess() { stop(); }

  // The exit status, -1 when it did not end normally.
  int stop() {
    if (pid <= 0) return status;
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    pid = -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status;
  }

private:
  pid_t pid = -1;
  int status = -1;
};
