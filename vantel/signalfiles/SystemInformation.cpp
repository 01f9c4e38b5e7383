/*
 * Turns the host's name, user, locale, kernel release and clock into the texts and the number a
 * signal file stores. The getters fetch each fact from platform::sysinfo and pass it to a
 * conversion or a bounded copy, so the conversions can also be used with facts from elsewhere. No
 * state is kept between calls.
 */
#include "vantel/signalfiles/SystemInformation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "platform/sysinfo/SystemFacts.h"

namespace zent::legacy {

namespace {

struct Edition {
  WindowsVersion atLeast;
  const char* name;
};

// Tested from the top; the first version the real one is not below names it.
constexpr Edition editions[] = {
    {{10, 0, 0}, "Windows 10 (or later)"},
    {{6, 3, 0}, "Windows 8.1"},
    {{6, 2, 0}, "Windows 8"},
    {{6, 1, 1}, "Windows 7 SP 1"},
    {{6, 1, 0}, "Windows 7"},
    {{6, 0, 2}, "Windows Vista SP2"},
    {{6, 0, 1}, "Windows Vista SP1"},
    {{6, 0, 0}, "Windows Vista"},
    {{5, 1, 3}, "Windows XP SP3"},
    {{5, 1, 2}, "Windows XP SP2"},
    {{5, 1, 1}, "Windows XP SP1"},
    {{5, 1, 0}, "Windows XP"},
};

constexpr int nameBuffer = 100;

// Capacity counts the terminator and must be at least 1, as 0 would wrap in the subtraction;
// longer text is cut.
void copyLimited(char* target, const std::string& text, size_t capacity) {
  size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), n);
  target[n] = 0;
}

} // namespace

const char* windowsNameFor(const std::optional<WindowsVersion>& real) {
  if (real) {
    for (const Edition& e : editions) {
      // The tuples compare major, then minor, then service pack, so 6.2 with service pack 1 is
      // still Windows 8 and 5.0 falls through to the unknown name.
      if (std::tie(real->major, real->minor, real->servicePack) >=
          std::tie(e.atLeast.major, e.atLeast.minor, e.atLeast.servicePack)) {
        return e.name;
      }
    }
  }
  return "Unknown Windows";
}

std::string versionTextFromRelease(const std::string& release) {
  unsigned long numbers[3] = {0, 0, 0};
  const char* p = release.c_str();
  for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(*p)); ++i) {
    char* next = nullptr;
    numbers[i] = std::strtoul(p, &next, 10);
    p = next;
    // A release with fewer numbers ends here and the rest stay 0: 5.15 gives 5.15.0.
    if (*p != '.') break;
    ++p;
  }
  char text[nameBuffer];
  // The masks keep the casts from going negative and cut the build to 16 bits: 70000 gives 4464.
  std::snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(numbers[0] & 0x7FFFFFFF),
                static_cast<int>(numbers[1] & 0x7FFFFFFF), static_cast<int>(numbers[2] & 0xFFFF));
  return text;
}

std::string localeLettersFor(const std::string& localeName) {
  // language[_COUNTRY][.codeset][@modifier]
  std::string name = localeName.substr(0, localeName.find_first_of(".@"));
  size_t separator = name.find('_');
  std::string language = name.substr(0, separator);
  std::string country = separator == std::string::npos ? std::string() : name.substr(separator + 1);
  auto letters = [](const std::string& part, bool upper) {
    if (part.size() < 2 || !std::isalpha(static_cast<unsigned char>(part[0])) ||
        !std::isalpha(static_cast<unsigned char>(part[1]))) {
      return std::string("??");
    }
    std::string two = part.substr(0, 2);
    for (char& c : two) {
      const auto u = static_cast<unsigned char>(c);
      c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return two;
  };
  if (language == "C" || language == "POSIX") return "????";
  std::string result = letters(country, false);
  result += letters(language, true);
  return result;
}

long long timestampFromFileTime(int64_t fileTime, int32_t biasMinutes) {
  // One minute is 600000000 units, and the constant is 1970-01-01 plus one hour, so with a bias of
  // -60 the start of 1970 in UTC gives 0.
  return (fileTime - static_cast<int64_t>(biasMinutes) * 600000000 - 116444772000000000LL) / 10000;
}

bool getWindowsName(char* name, char* version) {
  std::strcpy(name, windowsNameFor(std::nullopt));
  copyLimited(version, versionTextFromRelease(platform::sysinfo::kernelRelease()), nameBuffer);
  return true;
}

int getLocale(char* locale) {
  std::string letters = localeLettersFor(platform::sysinfo::localeName());
  // Exactly four letters come back whatever the name, which this copy relies on.
  std::memcpy(locale, letters.data(), 4);
  locale[4] = 0;
  return 4;
}

void getComputerName(char* name) { copyLimited(name, platform::sysinfo::hostName(), nameBuffer); }

void getUserName(char* name) { copyLimited(name, platform::sysinfo::effectiveUserName(), nameBuffer); }

long long getCurrentTimestamp() {
  return timestampFromFileTime(platform::sysinfo::systemTimeAsFileTime(), platform::sysinfo::standardTimeBiasMinutes());
}

} // namespace zent::legacy
