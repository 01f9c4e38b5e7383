#include "pendlor/windows/WindowTexts.h"

#include <charconv>

#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

std::u16string TimestampedText(std::u16string_view text) {
  const TDateTime now = NowDateTime();
  return DateTimeToStamp(now).substr(0, 10) + u" " + TimeStampMs(now) + std::u16string(text);
}

std::u16string PeriodText(double seconds) {
  char buffer[64];
  // to_chars knows no locale, so the separator is a point whatever LC_NUMERIC says.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
  std::u16string text(buffer, result.ptr);
  return text + u" s";
}

std::u16string& ApplicationTitle() {
  static std::u16string title = u"Pendlor";
  return title;
}

} // namespace pendlor::windows
