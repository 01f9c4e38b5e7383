#include "vantel/runtime/TimeSource.h"

#include <chrono>
#include <locale>
#include <sstream>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace zent::utilities {

using boost::posix_time::ptime;

const ptime TimeSource::epoch(boost::gregorian::date(1970, 1, 1));
TimeSource* TimeSource::instance = nullptr;

TimeSource::TimeSource() = default;

TimeSource::~TimeSource() = default;

TimeSource* TimeSource::getInstance() {
  // A function-local static makes two first callers on different threads agree.
  static TimeSource* const made = instance = new TimeSource();
  return made;
}

// The system clock counts from 1970 in UTC already; no calendar conversion is needed.
uint64_t TimeSource::currentTime() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

std::string TimeSource::formatTime(uint64_t ms) {
  if (ms >= firstOutOfRange) return outOfRangeText;
  const ptime point = epoch + boost::posix_time::milliseconds(static_cast<int64_t>(ms));
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << point;
  return text.str();
}

} // namespace zent::utilities
