/*
 * Checks the messages that ask whether one message type is supported and that list the supported
 * types. Each case hands runCases a built message, the payload bytes it must produce and, where
 * there are fields, a function that reads them back through the getters. The request for the list
 * has no fields, so its expected payload is empty.
 */
#include "vantel/utp/UtpMessageSupportMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;
using Flag = TypedEnum<__bool_flag, unsigned char>;

TEST(UtpMessageSupportMessagesTest, EachClassRoundTrips) {
  const _messageTypeDef types[] = {{'K', 0x12, 'g'}, {'W', 0x20, 'i'}};
  // Generic because the request and the response both start with the same three code bytes; the
  // response case calls it first and then reads its extra flag.
  auto readCodes = [](const auto& m) {
    uint8_t type = 0, version = 0, command = 0;
    EXPECT_TRUE(m.getCommandChar(type) && m.getVersionByte(version) && m.getSubCommandChar(command));
    EXPECT_EQ(type, 'K');
    EXPECT_EQ(version, 0x12);
    EXPECT_EQ(command, 'g');
  };
  testing::runCases({
      messageCase(std::make_shared<UtpCheckMessageSupportRequestMessage>(5, 0, 'K', 0x12, 'g'), {0x4B, 0x12, 0x67},
                  readCodes),
      messageCase(std::make_shared<UtpCheckMessageSupportResponseMessage>(0, 5, 'K', 0x12, 'g', Flag(2)),
                  {0x4B, 0x12, 0x67, 0x02},
                  [&](const UtpCheckMessageSupportResponseMessage& m) {
                    readCodes(m);
                    // The case sends 2 rather than 1, so a getter that reduced the flag to 0 or 1
                    // would not match the payload's meaning here.
                    Flag supported;
                    EXPECT_TRUE(m.getSupplyFlag(supported));
                    EXPECT_NE(supported.getValue(), 0) << "any value but 0 means supported";
                  }),
      messageCase(std::make_shared<UtpListSupportedMessagesRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpListSupportedMessagesReplyMessage>(0, 5, 2, types),
                  {0x02, 'K', 0x12, 'g', 'W', 0x20, 'i'},
                  [](const UtpListSupportedMessagesReplyMessage& m) {
                    uint8_t count = 0;
                    EXPECT_TRUE(m.getNumTypes(count));
                    EXPECT_EQ(count, 2);
                    _messageTypeDef second{};
                    // Entries are three bytes behind a one-byte count, so index 1 starts at byte 1
                    // + 3 * 1 = 4, the 'W'.
                    EXPECT_TRUE(m.getMessageTypes(1, second));
                    EXPECT_EQ(second.type, 'W');
                    EXPECT_EQ(second.command, 'i');
                    _messageTypeDef all[2] = {};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getMessageTypes(all, 2, &copied));
                    EXPECT_EQ(copied, 2);
                    EXPECT_EQ(all[0].version, 0x12);
                  }),
  });
}

} // namespace
} // namespace zent::utp
