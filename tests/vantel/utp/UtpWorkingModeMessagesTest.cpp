/*
 * Pairs working-mode and counting messages, built from addresses and field values, with the
 * payload bytes expected of them, and hands all the pairs to one shared runner. Messages with
 * fields also bring a check that reads the values back through the getters.
 */
#include "vantel/utp/UtpWorkingModeMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;
using Mode = TypedEnum<__working_mode, unsigned char>;

TEST(UtpWorkingModeMessagesTest, EachClassRoundTrips) {
  // Returns a check for one expected mode. The inner lambda takes any message type, so request and
  // response classes share it as long as they offer both getType overloads.
  auto readMode = [](Mode expected) {
    return [expected](const auto& m) {
      Mode mode;
      EXPECT_TRUE(m.getType(mode));
      EXPECT_EQ(mode, expected);
      EXPECT_EQ(m.getType(), 'U') << "the message's own type letter";
    };
  };
  testing::runCases({
      messageCase(std::make_shared<UtpGetWorkingModeRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetWorkingModeResponseMessage>(0, 5, Mode('N')), {'N'}, readMode('N')),
      messageCase(std::make_shared<UtpSetWorkingModeRequestMessage>(5, 0, Mode('C')), {'C'}, readMode('C')),
      messageCase(std::make_shared<UtpSetWorkingModeResponseMessage>(0, 5, Mode('X')), {'X'}, readMode('X')),
      messageCase(std::make_shared<UtpSpontaneousWorkingModeMessage>(0, 5, 0x01020304u, 0x0102030405060708u,
                                                                     Mode('N'), Mode('C')),
                  {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 'N', 'C'},
                  [](const UtpSpontaneousWorkingModeMessage& m) {
                    // Neighbouring bytes of the two numbers differ, so a wrong byte order shows:
                    // 0x01020304 has to appear as 04 03 02 01.
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    Mode before, after;
                    EXPECT_TRUE(m.getPicNumber(picture) && m.getTimestamp(stamp) && m.getOldWorkingMode(before) &&
                                m.getNewWorkingMode(after));
                    EXPECT_EQ(picture, 0x01020304u);
                    EXPECT_EQ(stamp, 0x0102030405060708u);
                    // The two modes differ, so getters that swapped old and new would fail here.
                    EXPECT_EQ(before, Mode('N'));
                    EXPECT_EQ(after, Mode('C'));
                  }),
      messageCase(std::make_shared<UtpStartCountingRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpStopCountingRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpStartCountingBroadcastRequestMessage>(255, 0), {}),
      messageCase(std::make_shared<UtpStopCountingBroadcastRequestMessage>(255, 0), {}),
  });
}

} // namespace
} // namespace zent::utp
