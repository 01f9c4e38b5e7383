#pragma once

// The log window's lines that a test added, from a line number on.

#include <algorithm>
#include <string>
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

inline std::string LogLinesText(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const auto& l : lines) text += zent::platform::toUtf8(l) + "\n";
  return text;
}

} // namespace zent::testing
