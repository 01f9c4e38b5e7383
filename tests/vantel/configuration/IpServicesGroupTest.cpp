/*
 * Checks that the administrator password can be read, replaced and reset as a whole 32-byte block,
 * and that the service ports accept both ends of their range.
 */
#include "vantel/configuration/IpServicesGroup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/vantel/configuration/GroupTestSupport.h"
#include "vantel/configuration/ConfigurationDefaults.h"

namespace zent::configuration {
namespace {

// The password's default is the build setting, and no assertion here prints it.
TEST(IpServicesGroupTest, ThePasswordStartsAsTheBuildSetting) {
  testing::RegisteredGroup<IpServicesGroup> registered;
  IpServicesGroup& group = registered.group;
  // A length below the array size means that the default contains a terminating zero.
  EXPECT_LT(strnlen(defaultAdminPasswort, sizeof defaultAdminPasswort), sizeof defaultAdminPasswort);
  signed char password[32];
  EXPECT_EQ(group.getAdminPasswort(password), 32);
  EXPECT_TRUE(std::memcmp(password, defaultAdminPasswort, sizeof password) == 0);

  // The 26 bytes after the text are zero, and the comparison below covers all 32, so leftovers of
  // the old password would show.
  const signed char other[32] = {'s', 'e', 'c', 'r', 'e', 't'};
  EXPECT_EQ(group.setAdminPasswort(other), 32);
  group.getAdminPasswort(password);
  EXPECT_TRUE(std::memcmp(password, other, sizeof password) == 0);
  group.resetParam("adminpasswort");
  group.getAdminPasswort(password);
  EXPECT_TRUE(std::memcmp(password, defaultAdminPasswort, sizeof password) == 0);
}

TEST(IpServicesGroupTest, PortsAcceptZero) {
  testing::RegisteredGroup<IpServicesGroup> registered;
  // Setting 80 first proves that the 0 read back was stored and not just left over.
  registered.group.setHttpPort(80);
  registered.group.setHttpPort(0);
  EXPECT_EQ(registered.group.getHttpPort(), 0);
  registered.group.setFtpPort(65535);
  EXPECT_EQ(registered.group.getFtpPort(), 65535);
}

} // namespace
} // namespace zent::configuration
