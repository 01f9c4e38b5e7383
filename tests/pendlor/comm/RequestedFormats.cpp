/*
 * Puts its own ioctl in front of the C library's: a TCSETS2 request on a terminal is decoded by
 * FormatOf and appended to the list of that terminal's path, then every request goes on to the
 * real function. requestedFormats hands out a copy of one list, oldest request first. One mutex
 * guards the map, as ports may be set up from several threads.
 */
#include "tests/pendlor/comm/RequestedFormats.h"

// Not <sys/ioctl.h>: its declaration of ioctl would clash with the one defined here.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cstdarg>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace zent::testing {

namespace {

std::mutex mutex;
std::map<std::string, std::vector<RequestedFormat>> requests;

RequestedFormat FormatOf(const termios2& t) {
  RequestedFormat f;
  switch (t.c_cflag & CSIZE) {
  case CS5: f.dataBits = 5; break;
  case CS6: f.dataBits = 6; break;
  case CS7: f.dataBits = 7; break;
  default: f.dataBits = 8; break;
  }
  // PARODD has two meanings: with CMSPAR it tells mark from space, without it odd from even.
  if ((t.c_cflag & PARENB) == 0) f.parity = 'N';
  else if ((t.c_cflag & CMSPAR) != 0) f.parity = (t.c_cflag & PARODD) != 0 ? 'M' : 'S';
  else f.parity = (t.c_cflag & PARODD) != 0 ? 'O' : 'E';
  f.stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
  f.speed = t.c_ospeed;
  f.customSpeed = (t.c_cflag & CBAUD) == BOTHER;
  return f;
}

} // namespace

std::vector<RequestedFormat> requestedFormats(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex);
  auto it = requests.find(path);
  return it == requests.end() ? std::vector<RequestedFormat>{} : it->second;
}

} // namespace zent::testing

extern "C" int ioctl(int fd, unsigned long request, ...) {
  using Real = int (*)(int, unsigned long, ...);
  // RTLD_NEXT looks behind this definition; finding this one again would recurse without end.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  // Recording comes before the real call, so a format that the driver refuses is listed too.
  if (request == TCSETS2 && argument) {
    char name[256];
    if (ttyname_r(fd, name, sizeof name) == 0) {
      std::lock_guard<std::mutex> guard(zent::testing::mutex);
      zent::testing::requests[name].push_back(zent::testing::FormatOf(*static_cast<const termios2*>(argument)));
    }
  }
  return real(fd, request, argument);
}
