#pragma once

// Who writes a signal file, on which system and when: the facts of the user-info,
// system-info and time-and-place chunks. Buffers are the caller's: at least 22 bytes for the
// edition name, 100 for version, computer and user names, 5 for the locale.

#include <cstdint>
#include <optional>
#include <string>

namespace zent::legacy {

// The Windows edition name and version text; always true. No Windows runs here: the name is
// "Unknown Windows" and the version the kernel's three release numbers.
bool getWindowsName(char* name, char* version);
// Two lower-case country letters and two upper-case language letters, e.g. "deDE"; returns 4.
int getLocale(char* locale);
void getComputerName(char* name);
void getUserName(char* name);
// Milliseconds since 1970-01-01 00:00 of local standard time, minus one hour.
long long getCurrentTimestamp();

// The pieces, for callers that have the facts already.
struct WindowsVersion {
  int major;
  int minor;
  int servicePack;
};
// The edition name of a real version; "Unknown Windows" without one.
const char* windowsNameFor(const std::optional<WindowsVersion>& real);
// "major.minor.build" from a release text such as "6.1.0-18-amd64"; the build's low 16 bits.
std::string versionTextFromRelease(const std::string& release);
// The four locale letters of a locale name such as "de_DE.UTF-8"; "??" for a part that is
// missing (as in "C" or "POSIX").
std::string localeLettersFor(const std::string& localeName);
// The timestamp of getCurrentTimestamp from a time in 100-nanosecond units since 1601 and a
// bias in minutes (UTC = local standard time + bias).
long long timestampFromFileTime(int64_t fileTime, int32_t biasMinutes);

} // namespace zent::legacy
