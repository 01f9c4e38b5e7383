#pragma once

// The program's date-time value: days since 30 December 1899 as a double, the fraction being
// the time of day; always local time.

#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>

namespace pendlor::foundation {

struct TDateTime {
  double Value = 0;

  TDateTime() = default;
  explicit constexpr TDateTime(double value) : Value(value) {}
  auto operator<=>(const TDateTime&) const = default;
};

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Valid parts (year 1..9999, real day of month, time below 24:00) give true and the value.
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& value);
// The parts of a value, the time of day rounded to milliseconds.
TDateTimeParts DecodeDateTime(TDateTime value);

// A moment of the system clock as local time.
TDateTime LocalDateTimeOf(const struct timespec& moment);
// Now as local time: the system clock, or the source a test has set (every "now" of the
// program comes through here).
TDateTime NowDateTime();
using NowSource = std::function<TDateTime()>;
// An empty source restores the system clock. Set it before other threads read the clock.
void SetNowSource(NowSource source);

int DaysInMonth(int year, int month);

} // namespace pendlor::foundation
