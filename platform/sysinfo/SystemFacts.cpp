/*
 * Each call asks libc or the environment afresh and keeps no result here. A text fact whose lookup
 * fails comes back as an empty string.
 */
#include "platform/sysinfo/SystemFacts.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zent::platform::sysinfo {

namespace {

// 1601-01-01 to 1970-01-01 in 100-nanosecond units.
constexpr int64_t fileTimeOfUnixEpoch = 116444736000000000LL;

} // namespace

std::string kernelRelease() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  return names.release;
}

std::string hostName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the zero fill still ends a name that was cut
  // without a terminator.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string effectiveUserName() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null, so both
  // are tested.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) {
    return {};
  }
  return found->pw_name;
}

std::string localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return {};
}

int32_t standardTimeBiasMinutes() {
  ::tzset();
  // glibc's timezone: seconds west of UTC of the zone's standard time.
  return static_cast<int32_t>(::timezone / 60);
}

int64_t systemTimeAsFileTime() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // One second after the Unix epoch gives 116444736010000000.
  return fileTimeOfUnixEpoch + static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

} // namespace zent::platform::sysinfo
