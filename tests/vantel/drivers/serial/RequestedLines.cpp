/*
 * Takes the place of the C library's tcsetattr and tcgetattr, records the requests and hides from
 * callers that a pty is held at 8 bits without parity. Both functions look up the slave path of a
 * descriptor, the key that both sides of a pty share. One mutex guards the request list and the
 * held formats.
 */
#include "tests/vantel/drivers/serial/RequestedLines.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace zent::testing {

namespace {

constexpr tcflag_t formatBits = CSIZE | PARENB | PARODD;

std::mutex mutex;
std::vector<std::pair<std::string, platform::serial::LineSettings>> requests;
std::map<std::string, tcflag_t> heldFormats;  // by pty slave path

// The slave path of a pty, from either side; empty for anything else.
std::string ptyOf(int fd) {
  char name[256];
  if (ptsname_r(fd, name, sizeof name) == 0) return name;  // a master
  if (ttyname_r(fd, name, sizeof name) == 0) return name;
  return {};
}

bool isPty(const std::string& path) { return path.rfind("/dev/pts/", 0) == 0; }

} // namespace

std::vector<platform::serial::LineSettings> requestedLines(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex);
  std::vector<platform::serial::LineSettings> lines;
  for (const auto& [tty, line] : requests) {
    if (tty == path) lines.push_back(line);
  }
  return lines;
}

void clearRequestedLines() {
  std::lock_guard<std::mutex> guard(mutex);
  // The held formats stay, so a terminal still reports its format after the record is cleared.
  requests.clear();
}

} // namespace zent::testing

extern "C" int tcsetattr(int fd, int action, const struct termios* settings) {
  using namespace zent::testing;
  using Real = int (*)(int, int, const struct termios*);
  // RTLD_NEXT finds the definition behind this one; a plain call would come back here without end.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  const std::string path = ptyOf(fd);
  std::lock_guard<std::mutex> guard(mutex);
  // Recorded before the real call, so a request that fails is listed too.
  requests.emplace_back(path, zent::platform::serial::lineSettingsOf(*settings));
  if (!isPty(path)) return real(fd, action, settings);
  termios pinned = *settings;
  pinned.c_cflag = (pinned.c_cflag & ~formatBits) | CS8;
  const int result = real(fd, action, &pinned);
  // Kept only on success, so tcgetattr does not report a refused format. For 7E2 the kernel gets
  // 8N2 and 7E is kept here; the stop bits pass unchanged.
  if (result == 0) heldFormats[path] = settings->c_cflag & formatBits;
  return result;
}

extern "C" int tcgetattr(int fd, struct termios* settings) {
  using namespace zent::testing;
  using Real = int (*)(int, struct termios*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcgetattr"));
  const int result = real(fd, settings);
  if (result != 0) return result;
  const std::string path = ptyOf(fd);
  std::lock_guard<std::mutex> guard(mutex);
  auto held = heldFormats.find(path);
  if (held != heldFormats.end()) settings->c_cflag = (settings->c_cflag & ~formatBits) | held->second;
  return result;
}
