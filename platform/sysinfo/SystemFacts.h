#pragma once

// What the running Linux system says about itself, each fact as the system gives it; the
// callers shape the texts their files carry. Never throws: a fact that cannot be had is empty.

#include <cstdint>
#include <string>

namespace zent::platform::sysinfo {

// The kernel's release text from uname, e.g. "6.1.0-18-amd64".
std::string kernelRelease();
// The host name from gethostname.
std::string hostName();
// The login name of the effective user from the password database.
std::string effectiveUserName();
// The locale name of character classification as the environment sets it: the first
// non-empty one of LC_ALL, LC_CTYPE and LANG, e.g. "de_DE.UTF-8".
std::string localeName();
// Minutes to add to local standard time to get UTC (west of Greenwich positive), from the
// time zone the TZ variable or the system sets; daylight saving is left out.
int32_t standardTimeBiasMinutes();
// The current UTC time in 100-nanosecond units since 1601-01-01 00:00.
int64_t systemTimeAsFileTime();

} // namespace zent::platform::sysinfo
