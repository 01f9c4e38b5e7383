/*
 * Converts between calendar parts and a day count held as a double, and supplies the current local
 * time in that form. Encoding checks the parts first, then turns the date into days by
 * whole-number arithmetic and joins the time as a fraction; decoding runs the same arithmetic
 * backwards. The current time goes from the system clock through local time into the encoder,
 * unless a source has been set, whose value is returned unchanged.
 */
#include "pendlor/foundation/DateTime.h"

#include <utility>

#include <algorithm>
#include <cmath>

namespace pendlor::foundation {

namespace {

constexpr int64_t msPerDay = 86400000;
// Day 0 of the value is 30 December 1899, 25569 days before 1 January 1970.
constexpr int64_t unixEpochDay = 25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1 January 1970 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is taken to begin in March, so that the leap day is its last day; January and
  // February belong to the year before.
  y -= m <= 2;
  // Division cuts toward zero; the shift by 399 makes it round down, so that yoe stays in 0..399
  // for negative years too.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0, 31, 61, 92.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

} // namespace

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& value) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > DaysInMonth(p.Year, p.Month))
    return false;
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.MilliSecond < 0 ||
      p.MilliSecond > 999)
    return false;
  const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + unixEpochDay);
  const double ms = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) * 1000.0 + p.MilliSecond;
  // Before day 0 the fraction counts forward from the day's start as well.
  value = TDateTime(days >= 0 ? days + ms / msPerDay : days - ms / msPerDay);
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  // Beyond this bound the parts stay all zero, month 0 included, which no real date has.
  if (!std::isfinite(value.Value) || std::fabs(value.Value) > 3.0e6) return p;
  int64_t day = static_cast<int64_t>(std::trunc(value.Value));
  int64_t ms = static_cast<int64_t>(std::llround(std::fabs(value.Value - std::trunc(value.Value)) * msPerDay));
  // Rounding can fill up the day: 23:59:59.9996 gives 86400000 ms, which would decode as hour 24.
  if (ms >= msPerDay) {
    ms -= msPerDay;
    day += value.Value >= 0 ? 1 : -1;
  }
  CivilFromDays(day - unixEpochDay, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime LocalDateTimeOf(const struct timespec& moment) {
  struct tm local {};
  const time_t seconds = moment.tv_sec;
  if (!localtime_r(&seconds, &local)) return TDateTime();
  TDateTime value;
  // A leap second arrives as 60, which the encoder refuses, so it counts as 59.
  const TDateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min,         std::min(local.tm_sec, 59),      static_cast<int>(moment.tv_nsec / 1000000)};
  return TryEncodeDateTime(parts, value) ? value : TDateTime();
}

namespace {
NowSource& CurrentNowSource() {
  static NowSource source;
  return source;
}
} // namespace

void SetNowSource(NowSource source) { CurrentNowSource() = std::move(source); }

TDateTime NowDateTime() {
  if (const NowSource& source = CurrentNowSource()) return source();
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalDateTimeOf(now);
}

} // namespace pendlor::foundation
