/*
 * Checks that the status request is empty and that the response carries a count followed by
 * three-byte entries, a two-byte function area and a status byte.
 */
#include "vantel/utp/UtpFunctionAreaStatusMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;

TEST(UtpFunctionAreaStatusMessagesTest, EachClassRoundTrips) {
  const _functionAreaStatus areas[] = {{1, 0}, {0x0302, 4}};
  testing::runCases({
      messageCase(std::make_shared<UtpGetFunctionAreaStatusRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetFunctionAreaStatusResponseMessage>(0, 5, 2, areas),
                  {0x02, 0x01, 0x00, 0x00, 0x02, 0x03, 0x04},
                  [](const UtpGetFunctionAreaStatusResponseMessage& m) {
                    // The count gives entries, not bytes: 2 here, though the entries take 6 bytes.
                    // Entry 1 starts at byte 1 + 3 = 4, and index 2 is past the end.
                    uint8_t n = 0;
                    _functionAreaStatus second{};
                    EXPECT_TRUE(m.getNumStatusBytes(n) && m.getStatusVal(1, second));
                    EXPECT_EQ(n, 2);
                    EXPECT_EQ(second.functionArea, 0x0302);
                    EXPECT_EQ(second.status, 4);
                    _functionAreaStatus beyond{};
                    EXPECT_FALSE(m.getStatusVal(2, beyond));
                  }),
  });
}

} // namespace
} // namespace zent::utp
