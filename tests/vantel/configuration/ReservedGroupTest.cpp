/*
 * Writes twenty signed 32-bit parameters by index and checks that a write changes just the one
 * parameter named after it, then tries the edges of the value and index ranges.
 */
#include "vantel/configuration/ReservedGroup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

TEST(ReservedGroupTest, TwentySignedValuesByIndex) {
  testing::RegisteredGroup<ReservedGroup> registered;
  ReservedGroup& group = registered.group;
  for (unsigned short index = 0; index < 20; ++index) {
    const auto parameter = ReservedGroup::ReservedParameterIndex(index);
    // Names count from 1 and indexes from 0, so index 19 must change reservedparam20.
    EXPECT_EQ(testing::changedParameters(group, [&] { EXPECT_EQ(group.setReservedParam(parameter, -7), 4); }),
              std::vector<std::string>{"reservedparam" + std::to_string(index + 1)});
    EXPECT_EQ(group.getReservedParam(parameter), -7);
  }
  const auto first = ReservedGroup::ReservedParameterIndex::Param1;
  group.setReservedParam(first, -2147483647);
  EXPECT_EQ(group.getReservedParam(first), -2147483647);
  group.setReservedParam(first, 2147483647);
  EXPECT_EQ(group.getReservedParam(first), 2147483647);
  // The lowest int32_t is not kept: the read gives 0, neither this value nor the 2147483647 before
  // it.
  group.setReservedParam(first, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(group.getReservedParam(first), 0);
  // Index 20 is one past the last, and the write moves 0 bytes.
  EXPECT_EQ(group.setReservedParam(ReservedGroup::ReservedParameterIndex(20), 1), 0);
}

} // namespace
} // namespace zent::configuration
