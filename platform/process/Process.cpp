/*
 * Starts a program as a detached grandchild and reports whether its exec succeeded. spawnDetached
 * prepares arguments, environment and descriptors, then forks twice: the middle process opens a
 * new session and exits, leaving the grandchild to be adopted. The grandchild puts its descriptors
 * in order and calls execve. An error pipe ties the two sides together: a failing step writes its
 * errno there, while a successful exec closes the last write end, so the parent reads end of file.
 */
#include "platform/process/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zent::platform {

namespace {

// Closes a descriptor on scope exit.
class Fd {
public:
  explicit Fd(int fd = -1) : fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd; }
  void reset(int next = -1) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }

private:
  int fd;
};

// Moves a descriptor above the standard ones so that the child's dup2 calls cannot clobber it.
int highCopy(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10); }

// Compares names up to and including the equals sign, so an extra "PATH=/x" replaces "PATH=/bin"
// but leaves "PATHEXT=1" alone. An extra entry without an equals sign replaces nothing and is
// still appended.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view current(*entry);
    bool replaced = false;
    for (const auto& e : extra) {
      auto eq = e.find('=');
      if (eq != std::string::npos && current.size() > eq && current.compare(0, eq + 1, e, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) merged.emplace_back(current);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

// The result points into texts, which must stay alive and unchanged until execve; the closing null
// ends the list as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

[[noreturn]] void failChild(int errorFd, int error) {
  (void)!::write(errorFd, &error, sizeof error);
  ::_exit(127);
}

} // namespace

int spawnDetached(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv[0].empty()) return EINVAL;
  // The data is written before any reader runs, so it has to fit into an empty pipe or the write
  // would block.
  if (request.stdinData.size() > 4096) return EINVAL;

  // Everything the child needs is prepared here: after fork only async-signal-safe calls follow.
  std::vector<std::string> argvTexts = request.argv;
  std::vector<std::string> envTexts = mergedEnvironment(request.environment);
  std::vector<char*> argv = pointers(argvTexts);
  std::vector<char*> envp = pointers(envTexts);

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) return errno;
  Fd errorRead(errorPipe[0]);
  Fd errorWrite(highCopy(errorPipe[1]));
  ::close(errorPipe[1]);

  // Standard input: the given bytes through a pipe that is already closed for writing.
  Fd input;
  if (!request.stdinData.empty()) {
    int inputPipe[2];
    if (::pipe2(inputPipe, O_CLOEXEC) != 0) return errno;
    Fd inputWrite(inputPipe[1]);
    input.reset(highCopy(inputPipe[0]));
    ::close(inputPipe[0]);
    if (::write(inputWrite.get(), request.stdinData.data(), request.stdinData.size()) !=
        static_cast<ssize_t>(request.stdinData.size()))
      return EIO;
  } else {
    input.reset(highCopy(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
  }
  Fd devNull(highCopy(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
  Fd passed(highCopy(request.passFd));
  // The copy of passFd is also -1 when none was asked for, so it counts as a failure only if the
  // request named one.
  if (errorWrite.get() < 0 || input.get() < 0 || devNull.get() < 0 || (request.passFd >= 0 && passed.get() < 0))
    return EMFILE;

  pid_t middle = ::fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    ::setsid();
    pid_t child = ::fork();
    if (child < 0) failChild(errorWrite.get(), errno);
    if (child > 0) ::_exit(0);

    sigset_t none;
    // A signal mask survives fork and exec; without the reset the program would start with the
    // caller's signals blocked.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // dup2 leaves the new descriptor open across exec. The sources are numbered 10 or higher, so
    // no target here overwrites one that is still needed.
    if (::dup2(input.get(), 0) < 0) failChild(errorWrite.get(), errno);
    if (!request.keepOutput && (::dup2(devNull.get(), 1) < 0 || ::dup2(devNull.get(), 2) < 0))
      failChild(errorWrite.get(), errno);
    if (passed.get() >= 0) {
      if (::dup2(passed.get(), 3) < 0) failChild(errorWrite.get(), errno);
    } else {
      ::close(3);
    }
    // The error pipe moves to 4 so that everything from 5 up can be closed; it keeps
    // close-on-exec, which signals success.
    if (::dup3(errorWrite.get(), 4, O_CLOEXEC) < 0) failChild(errorWrite.get(), errno);
    ::close_range(5, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    failChild(4, errno);
  }

  // The parent must drop its own write end, or the read below would never see end of file.
  errorWrite.reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(errorRead.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  // A reported errno comes before the exit status, since a failed second fork yields both and the
  // errno says more.
  if (got == static_cast<ssize_t>(sizeof error)) return error != 0 ? error : EIO;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
  return 0;
}

} // namespace zent::platform
