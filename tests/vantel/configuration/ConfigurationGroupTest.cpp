/*
 * Checks the upper edge of the version: 65534 is stored, while 65535, one above the maximum,
 * brings back the default 1032 instead of being cut to 65534.
 */
#include "vantel/configuration/ConfigurationGroup.h"

#include <gtest/gtest.h>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

TEST(ConfigurationGroupTest, VersionRange) {
  testing::RegisteredGroup<ConfigurationGroup> registered;
  ConfigurationGroup& group = registered.group;
  EXPECT_EQ(group.getConfigVersion(), 1032);
  group.setConfigVersion(65534);
  EXPECT_EQ(group.getConfigVersion(), 65534);
  group.setConfigVersion(65535);
  EXPECT_EQ(group.getConfigVersion(), 1032);
}

} // namespace
} // namespace zent::configuration
