#pragma once

// The log window's lines that a test added, from a line number on.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/foundation/UnitFormZentLog.h"
#include "platform/process/Utf16.h"

namespace zent::testing {

inline std::vector<std::u16string> LogLinesFrom(size_t first) {
  if (!pendlor::foundation::FormZentLog()) return {};
  const auto& lines = pendlor::foundation::FormZentLog()->Log().Lines();
  return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
}

inline bool LogHasLine(const std::vector<std::u16string>& lines, const std::u16string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines' last count of the sensors that a scan found (empty: no scan yet), and that count
// when the scan found none. The program's scan listens a fixed time, so on a loaded machine a
// simulator may answer after it: a test then starts what scanned again.
inline constexpr std::u16string_view NoSensorCounted = u"Count of TAVO 5 Sensors: 0";
inline std::u16string LastSensorCountLine(const std::vector<std::u16string>& lines) {
  constexpr std::u16string_view counted = u"Count of TAVO 5 Sensors: ";
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (line->rfind(counted, 0) == 0) return *line;
  return {};
}

inline std::string LogLinesText(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const auto& l : lines) text += zent::platform::toUtf8(l) + "\n";
  return text;
}

} // namespace zent::testing
