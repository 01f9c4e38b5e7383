#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace zent::utilities {

// The library's clock for time stamps: milliseconds since 1970-01-01 00:00:00 UTC.
class TimeSource {
public:
  static const boost::posix_time::ptime epoch;

  TimeSource(const TimeSource&) = delete;
  TimeSource& operator=(const TimeSource&) = delete;
  virtual ~TimeSource();

  // Made on first use and never deleted.
  static TimeSource* getInstance();

  uint64_t currentTime();
  // UTC, e.g. "2000-Feb-29 00:00:00" or "1970-Jan-01 00:00:01.500000". The calendar ends with
  // the year 9999: later times give outOfRangeText. Never throws.
  static std::string formatTime(uint64_t ms);

  static constexpr const char* outOfRangeText = "not-a-date-time";
  // 10000-Jan-01 00:00:00, the first time that formatTime cannot write.
  static constexpr uint64_t firstOutOfRange = 253402300800000;

private:
  TimeSource();
  static TimeSource* instance;
};

} // namespace zent::utilities
