/*
 * Checks that the hall sensor settings convert between their enum types and the stored bytes, and
 * what becomes of values outside the accepted ones.
 */
#include "vantel/configuration/HallSensorGroup.h"

#include <gtest/gtest.h>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

TEST(HallSensorGroupTest, FunctionAndPolarityTravelAsBytes) {
  testing::RegisteredGroup<HallSensorGroup> registered;
  HallSensorGroup& group = registered.group;
  EXPECT_EQ(group.getHallSensorFunction(), HallSensorGroup::HallSensorFunction(0));
  EXPECT_EQ(group.setHallSensorFunction(HallSensorGroup::HallSensorFunction(1)), 1);
  EXPECT_EQ(group.getUbyteValue("hallsensorfunktion"), 1);
  // The 2 reads back as 0 and not as the 1 set before, so the old choice does not survive an
  // unknown one.
  group.setHallSensorFunction(HallSensorGroup::HallSensorFunction(2));
  EXPECT_EQ(group.getHallSensorFunction(), HallSensorGroup::HallSensorFunction(0));
  EXPECT_EQ(group.getHallSensorPolarity(), HallSensorGroup::HallSensorPolarity::Minus);
  group.setHallSensorPolarity(HallSensorGroup::HallSensorPolarity::Comma);
  // 44 is the character code of the comma.
  EXPECT_EQ(group.getUbyteValue("hallsensorpolarity"), 44);
  EXPECT_EQ(group.getHallSensorDebounceTime(), 10);
  // 1001 is refused, and the earlier 10 stays.
  group.setHallSensorDebounceTime(1001);
  EXPECT_EQ(group.getHallSensorDebounceTime(), 10);
}

} // namespace
} // namespace zent::configuration
