/*
 * Checks how millisecond counts since 1970 are written as UTC text, and that the shared clock
 * supplies such counts.
 */
#include "vantel/runtime/TimeSource.h"

#include <gtest/gtest.h>

using zent::utilities::TimeSource;

TEST(TimeSourceTest, FormatsUtcWithMicrosecondsOnlyForFractions) {
  // A whole second is written without a fraction; otherwise six digits follow, so 1500 ms ends in
  // 01.500000.
  const struct {
    uint64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-Jan-01 00:00:00"},
      {1500, "1970-Jan-01 00:00:01.500000"},
      {86399999, "1970-Jan-01 23:59:59.999000"},
      {951782400000, "2000-Feb-29 00:00:00"},
      {1733011200001, "2024-Dec-01 00:00:00.001000"},
      {253402300799999, "9999-Dec-31 23:59:59.999000"},
      // Beyond the calendar (and beyond a signed 64-bit count): one fixed text, no exception.
      {253402300800000, "not-a-date-time"},
      {uint64_t{1} << 63, "not-a-date-time"},
      {UINT64_MAX, "not-a-date-time"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeSource::formatTime(c.ms), c.text) << c.ms;
}

TEST(TimeSourceTest, OneInstanceWhoseClockAgreesWithTheSystemAndDoesNotGoBack) {
  TimeSource* source = TimeSource::getInstance();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(TimeSource::getInstance(), source);

  // time() drops the fraction of a second, so this value may lag by almost 1000 ms, which the
  // tolerance of 2000 ms covers.
  const auto system = static_cast<uint64_t>(time(nullptr)) * 1000;
  const uint64_t first = source->currentTime();
  const uint64_t second = source->currentTime();
  EXPECT_LE(first, second);
  EXPECT_NEAR(static_cast<double>(first), static_cast<double>(system), 2000.0);
}
