#include "tools/netns/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zent::netns {

namespace {

std::vector<char*> argvOf(const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  return raw;
}

int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The program's file: a name without a slash is looked up in PATH (here, not in the child,
// which may only make async-signal-safe calls between fork and exec).
std::string programPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t from = 0; from <= folders.size();) {
    const size_t colon = std::min(folders.find(':', from), folders.size());
    const std::string folder = colon > from ? folders.substr(from, colon - from) : ".";
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    from = colon + 1;
  }
  return name;
}

// Starts the program with output and input (when not -1) as its standard output and input;
// -1 when it could not run. The child is killed when the thread that started it ends, so a
// test that is killed (a ctest time-out) leaves no simulator or program of its own behind.
pid_t spawnTiedToThisThread(const std::vector<std::string>& argv, int output, int input) {
  if (argv.empty()) return -1;
  const std::string path = programPath(argv[0]);
  auto raw = argvOf(argv);
  // The exec's failure comes back through this pipe; it closes unread when the exec succeeds.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    int failure = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if ((output >= 0 && dup2(output, STDOUT_FILENO) < 0) || (input >= 0 && dup2(input, STDIN_FILENO) < 0)) {
      failure = errno;
    } else {
      execve(path.c_str(), raw.data(), environ);
      failure = errno;
    }
    ssize_t ignored = write(report[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return -1;
  }
  int failure = 0;
  ssize_t got = 0;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got > 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return child;
}

} // namespace

int runProgram(const std::vector<std::string>& argv) {
  const pid_t child = spawnTiedToThisThread(argv, -1, -1);
  if (child < 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return statusOf(status);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool withInput) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  int input[2] = {-1, -1};
  if (withInput && pipe2(input, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  pid = spawnTiedToThisThread(argv, fds[1], withInput ? input[0] : -1);
  close(fds[1]);
  out = fds[0];
  if (withInput) {
    close(input[0]);
    in = input[1];
  }
}

ChildProcess::~ChildProcess() {
  stop();
  if (out >= 0) close(out);
  if (in >= 0) close(in);
}

bool ChildProcess::writeLine(const std::string& line) {
  if (in < 0 || pid <= 0) return false;
  const std::string bytes = line + "\n";
  size_t written = 0;
  while (written < bytes.size()) {
    // MSG_NOSIGNAL does not apply to pipes: a program that is gone gives EPIPE with SIGPIPE
    // ignored for the write.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const ssize_t n = write(in, bytes.data() + written, bytes.size() - written);
    sigaction(SIGPIPE, &before, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

size_t ChildProcess::readAvailable(int ms) {
  if (out < 0) return 0;
  pollfd p{out, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return 0;
  char buffer[4096];
  const ssize_t got = read(out, buffer, sizeof buffer);
  if (got > 0) {
    seen.append(buffer, static_cast<size_t>(got));
    return static_cast<size_t>(got);
  }
  if (got == 0 || errno != EINTR) {
    close(out);
    out = -1;
  }
  return 0;
}

bool ChildProcess::waitForLine(const std::string& text, int ms, size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Only what arrived since the last look is searched again (with the text's length before it).
  size_t searchFrom = from;
  for (;;) {
    if (seen.find(text, searchFrom) != std::string::npos) return true;
    if (seen.size() >= text.size()) searchFrom = std::max(from, seen.size() - text.size() + 1);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || out < 0) return false;
    (void)readAvailable(static_cast<int>(left));
  }
}

size_t ChildProcess::discardOutput() {
  size_t total = 0;
  for (size_t got = readAvailable(0); got > 0; got = readAvailable(0)) {
    total += got;
    seen.clear();
  }
  seen.clear();
  return total;
}

bool ChildProcess::waitForExit(int ms, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (pid <= 0) return false;
    int raw = 0;
    const pid_t ended = waitpid(pid, &raw, WNOHANG);
    if (ended == pid) {
      pid = -1;
      killedBy = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      status = statusOf(raw);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Reading keeps a talkative program from blocking on a full pipe.
    if (out >= 0)
      (void)readAvailable(50);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int ChildProcess::stop() {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return statusOf(status);
}

bool ChildProcess::signal(int signalNumber) { return pid > 0 && kill(pid, signalNumber) == 0; }

} // namespace zent::netns
