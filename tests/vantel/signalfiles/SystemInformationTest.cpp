/*
 * Checks the system information from two sides: pure conversions are compared with tables of fixed
 * inputs, and the functions that ask the running system are compared with what the POSIX calls
 * report. The tests that change LC_ALL or TZ put the old value back at their end, because the
 * environment is shared by the whole process.
 */
#include "vantel/signalfiles/SystemInformation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zent::legacy {
namespace {

TEST(SystemInformationTest, WindowsNameOfARealVersion) {
  struct Case {
    WindowsVersion version;
    const char* name;
  };
  // Major versions from 10 on share one name, as {11, 2, 0} shows, and 5.2 is named like XP SP3
  // whatever its own service pack of 0 says.
  const Case cases[] = {
      {{10, 0, 0}, "Windows 10 (or later)"}, {{11, 2, 0}, "Windows 10 (or later)"}, {{6, 3, 0}, "Windows 8.1"},
      {{6, 2, 0}, "Windows 8"},              {{6, 1, 1}, "Windows 7 SP 1"},        {{6, 1, 0}, "Windows 7"},
      {{6, 0, 2}, "Windows Vista SP2"},      {{6, 0, 1}, "Windows Vista SP1"},     {{6, 0, 0}, "Windows Vista"},
      {{5, 1, 3}, "Windows XP SP3"},         {{5, 1, 2}, "Windows XP SP2"},        {{5, 1, 1}, "Windows XP SP1"},
      {{5, 1, 0}, "Windows XP"},             {{5, 0, 4}, "Unknown Windows"},       {{5, 2, 0}, "Windows XP SP3"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(windowsNameFor(c.version), c.name) << c.version.major << "." << c.version.minor << " sp " << c.version.servicePack;
  }
  EXPECT_STREQ(windowsNameFor(std::nullopt), "Unknown Windows");
}

TEST(SystemInformationTest, VersionTextFromTheKernelRelease) {
  struct Case {
    const char* release;
    const char* text;
  };
  // Missing numbers become 0, and the third wraps at 16 bits: 70000 - 65536 = 4464.
  const Case cases[] = {
      {"6.1.0-18-amd64", "6.1.0"}, {"5.15", "5.15.0"}, {"6.1.70000", "6.1.4464"}, {"", "0.0.0"}, {"x", "0.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(versionTextFromRelease(c.release), c.text) << c.release;

  char name[100], version[100];
  EXPECT_TRUE(getWindowsName(name, version));
  EXPECT_STREQ(name, "Unknown Windows");
  // The kernel differs between machines, so only the form is checked: two dots, three numbers.
  EXPECT_EQ(std::count(version, version + std::strlen(version), '.'), 2);
}

TEST(SystemInformationTest, LocaleLetters) {
  struct Case {
    const char* locale;
    const char* letters;
  };
  const Case cases[] = {
      {"de_DE", "deDE"}, {"de_DE.UTF-8", "deDE"}, {"en_US.ISO-8859-1@euro", "usEN"},
      {"fr", "??FR"},    {"C", "????"},           {"", "????"},
  };
  for (const Case& c : cases) EXPECT_EQ(localeLettersFor(c.locale), c.letters) << c.locale;

  const char* saved = std::getenv("LC_ALL");
  // Copied, because setenv may invalidate the string getenv returned; afterwards saved only tells
  // whether the variable was set.
  std::string keep = saved ? saved : "";
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  char locale[5];
  EXPECT_EQ(getLocale(locale), 4);
  EXPECT_STREQ(locale, "deDE");
  saved ? ::setenv("LC_ALL", keep.c_str(), 1) : ::unsetenv("LC_ALL");
}

TEST(SystemInformationTest, ComputerAndUserName) {
  char host[256] = {}, name[1000] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  getComputerName(name);
  // The name is cut to 99 characters, which with the terminator fill 100.
  EXPECT_EQ(std::string(name), std::string(host).substr(0, 99));
  getUserName(name);
  EXPECT_STREQ(name, ::getpwuid(::geteuid())->pw_name);
}

long long utcMilliseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(SystemInformationTest, TimestampIsLocalStandardTimeLessOneHour) {
  const int64_t unixEpoch = 116444736000000000LL;
  EXPECT_EQ(timestampFromFileTime(unixEpoch, -60), 0);
  EXPECT_EQ(timestampFromFileTime(unixEpoch, 0), -3600000);
  // 15,000,000 units of 100 ns are 1500 ms; a bias of -120 minutes adds two hours, of which one is
  // taken off again.
  EXPECT_EQ(timestampFromFileTime(unixEpoch + 10000 * 1500, -120), 3600000 + 1500);

  const char* saved = std::getenv("TZ");
  std::string keep = saved ? saved : "";
  struct Case {
    const char* tz;
    long long offset;
  };
  // The third zone has summer time, yet its offset stays 0 all year, since only standard time
  // counts.
  for (const Case& c : {Case{"CET-1", 0}, Case{"UTC0", -3600000}, Case{"CET-1CEST,M3.5.0,M10.5.0/3", 0}}) {
    ::setenv("TZ", c.tz, 1);
    // The clock runs on during the call, so the stamp is held between two readings, each moved by
    // the zone's offset.
    const long long before = utcMilliseconds();
    const long long stamp = getCurrentTimestamp();
    const long long after = utcMilliseconds();
    EXPECT_GE(stamp, before + c.offset) << c.tz;
    EXPECT_LE(stamp, after + c.offset) << c.tz;
  }
  saved ? ::setenv("TZ", keep.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

} // namespace
} // namespace zent::legacy
