#include "platform/termination/TerminationRequests.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zent::platform {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// Wakes the thread without a signal: the object goes.
constexpr unsigned char StopByte = 0;

// The write end for the handler, which may run on any thread and may only call what is safe in
// a signal handler.
std::atomic<int> writeFd{-1};
std::atomic<bool> taken{false};

void onSignal(int signalNumber) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  const int fd = writeFd.load();
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

void setAction(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted calls of the program's other threads go on where the system allows it.
  action.sa_flags = SA_RESTART;
  ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationRequests::TerminationRequests(Handler first, Handler again)
    : fFirst(std::move(first)), fAgain(std::move(again)) {
  if (taken.exchange(true)) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    taken = false;
    return;
  }
  // A full pipe drops a request rather than blocking the thread the signal interrupted.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  fReadFd = fds[0];
  writeFd = fds[1];
  fWatcher = std::thread([this] { watch(); });
  for (int s : Signals) setAction(s, onSignal);
  fInstalled = true;
}

TerminationRequests::~TerminationRequests() {
  if (!fInstalled) return;
  for (int s : Signals) setAction(s, SIG_DFL);
  const int fd = writeFd.exchange(-1);
  const unsigned char stop = StopByte;
  // The pipe is nearly empty: a stop byte always fits.
  (void)!::write(fd, &stop, 1);
  fWatcher.join();
  ::close(fd);
  ::close(fReadFd);
  taken = false;
}

void TerminationRequests::watch() {
  int requests = 0;
  for (;;) {
    unsigned char byte = StopByte;
    const ssize_t n = ::read(fReadFd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == StopByte) return;
    const int signalNumber = byte;
    try {
      if (requests++ == 0) {
        if (fFirst) fFirst(signalNumber);
        continue;
      }
      if (fAgain) fAgain(signalNumber);
    } catch (...) {
      // A handler's failure must not keep the program from ending.
    }
    if (requests == 1) continue;
    // The signal's own end, so that a caller sees the program ended by it.
    setAction(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
  }
}

std::string TerminationRequests::signalName(int signalNumber) {
  switch (signalNumber) {
  case SIGTERM: return "SIGTERM";
  case SIGINT: return "SIGINT";
  case SIGHUP: return "SIGHUP";
  default: return "signal " + std::to_string(signalNumber);
  }
}

} // namespace zent::platform
