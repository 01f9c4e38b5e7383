#include "platform/serial/PseudoTerminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace zent::platform::serial {

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace

PseudoTerminal::PseudoTerminal() {
  // The destructor does not run when the constructor throws: close what is open so far here.
  const auto failClosing = [this](const char* what) {
    const int error = errno;
    close();
    if (wakeFd >= 0) ::close(wakeFd);
    errno = error;
    fail(what);
  };
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) fail("posix_openpt");
  if (grantpt(master) != 0 || unlockpt(master) != 0) failClosing("unlockpt");
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) failClosing("ptsname");
  path = name;
  keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keeper < 0) failClosing("open slave");
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) failClosing("eventfd");
  // A serial line carries bytes as they are: no echo, no line editing, no translation.
  termios settings{};
  if (tcgetattr(keeper, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(keeper, TCSANOW, &settings);
  }
}

PseudoTerminal::~PseudoTerminal() {
  close();
  if (wakeFd >= 0) ::close(wakeFd);
}

// The wake-up descriptor stays open until the destructor: wake() may come from another thread
// while the reader's thread ends the line, and a closed number may already belong to a new file.
void PseudoTerminal::close() {
  if (keeper >= 0) ::close(keeper);
  if (master >= 0) ::close(master);
  keeper = master = -1;
}

LineSettings PseudoTerminal::lineSettings() const {
  termios settings{};
  // On the master, tcgetattr reports the slave's settings: the pair has only one set.
  if (master < 0 || tcgetattr(master, &settings) != 0) return LineSettings{};
  LineSettings line = lineSettingsOf(settings);
  // A rate set as a custom one has no speed code of its own.
  if (line.baud == 0) line.baud = lineSpeedOf(master);
  return line;
}

long PseudoTerminal::readSome(uint8_t* buffer, size_t size, int timeoutMs) {
  if (master < 0) return -1;
  pollfd p[2] = {{master, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(p, 2, timeoutMs);
  if (ready == 0 || (p[1].revents & POLLIN) != 0) return 0;
  if (ready < 0) return errno == EINTR ? 0 : -1;
  const ssize_t n = ::read(master, buffer, size);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  return n;
}

void PseudoTerminal::wake() {
  const uint64_t one = 1;
  const ssize_t ignored = ::write(wakeFd, &one, sizeof one);
  (void)ignored;
}

void PseudoTerminal::clearWake() {
  uint64_t value;
  const ssize_t ignored = ::read(wakeFd, &value, sizeof value);
  (void)ignored;
}

bool PseudoTerminal::writeAll(const uint8_t* bytes, size_t size) {
  while (size > 0) {
    if (master < 0) return false;
    const ssize_t n = ::write(master, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace zent::platform::serial
