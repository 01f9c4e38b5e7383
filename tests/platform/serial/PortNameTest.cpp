/*
 * Checks how devicePathOf turns Windows port names into Linux device paths.
 */
#include "platform/serial/PortName.h"

#include <gtest/gtest.h>

namespace {

using zent::platform::serial::devicePathOf;

TEST(PortNameTest, WindowsNamesMapToTtySAndOthersStay) {
  // COM numbers start at 1 and ttyS numbers at 0, so com12 becomes ttyS11. COM0 has no counterpart
  // and comes back unchanged, as does COM99999.
  const struct {
    const char* given;
    const char* device;
  } cases[] = {
      {"//./COM1", "/dev/ttyS0"},     {"COM1", "/dev/ttyS0"},      {"com12", "/dev/ttyS11"},
      {"\\\\.\\COM3", "/dev/ttyS2"},  {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/7", "/dev/pts/7"},
      {"COM0", "COM0"},               {"COM", "COM"},              {"COM1x", "COM1x"},
      {"//./COM", "//./COM"},         {"", ""},                    {"COM99999", "COM99999"},
  };
  for (const auto& c : cases) EXPECT_EQ(devicePathOf(c.given), c.device) << c.given;
}

} // namespace
