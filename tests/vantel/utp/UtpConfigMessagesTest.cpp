#include "vantel/utp/UtpConfigMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;

TEST(UtpConfigMessagesTest, EachClassRoundTrips) {
  const uint8_t value[] = {0x01, 0x02};
  testing::runCases({
      messageCase(std::make_shared<UtpGetConfigFromRamRequestMessage>(9, 0, 0x0500, 3), {0x00, 0x05, 0x03, 0x00},
                  [](const UtpGetConfigFromRamRequestMessage& m) {
                    uint16_t group = 0, parameter = 0;
                    EXPECT_TRUE(m.getGroupId(group));
                    EXPECT_TRUE(m.getParamId(parameter));
                    EXPECT_EQ(group, 0x0500);
                    EXPECT_EQ(parameter, 3);
                  }),
      messageCase(std::make_shared<UtpGetConfigFromRamResponseMessage>(0, 9, 0x0500, 3, 2, value),
                  {0x00, 0x05, 0x03, 0x00, 0x02, 0x00, 0x01, 0x02},
                  [](const UtpGetConfigFromRamResponseMessage& m) {
                    uint16_t group = 0, parameter = 0, length = 0;
                    EXPECT_TRUE(m.getGroupId(group));
                    EXPECT_TRUE(m.getParamId(parameter));
                    EXPECT_TRUE(m.getLength(length));
                    EXPECT_EQ(group, 0x0500);
                    EXPECT_EQ(parameter, 3);
                    EXPECT_EQ(length, 2);
                    EXPECT_EQ(m.getLength(), 8) << "the buffer's length stays reachable";
                    uint8_t byte = 0;
                    EXPECT_TRUE(m.getValue(1, byte));
                    EXPECT_EQ(byte, 0x02);
                    uint8_t all[4] = {0xEE, 0xEE, 0xEE, 0xEE};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getValue(all, 4, &copied));
                    EXPECT_EQ(copied, 2);
                    EXPECT_EQ(ByteVector(all, all + 4), (ByteVector{0x01, 0x02, 0xEE, 0xEE}));
                  }),
  });
}

// The sensor object accepts a value reply only with its group and parameter; a reply cut
// short must not yield a value it does not hold.
TEST(UtpConfigMessagesTest, ValueReplyReadsOnlyWhatItHolds) {
  const ByteVector cut = {0x00, 0x05, 0x03, 0x00, 0x04, 0x00, 0xAA};
  Utp20Message received(0, 9, 'K', 0x10, 'G', static_cast<uint16_t>(cut.size()),
                        reinterpret_cast<const char*>(cut.data()));
  UtpGetConfigFromRamResponseMessage m(&received);
  EXPECT_FALSE(m.checkPayloadLength());
  uint8_t value[8] = {};
  uint16_t copied = 99;
  EXPECT_TRUE(m.getValue(value, sizeof value, &copied));
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(value[0], 0xAA);
  uint8_t byte = 0x11;
  EXPECT_FALSE(m.getValue(1, byte));
  EXPECT_EQ(byte, 0x11);

  const ByteVector header = {0x00, 0x05, 0x03};
  Utp20Message shorter(0, 9, 'K', 0x10, 'G', 3, reinterpret_cast<const char*>(header.data()));
  UtpGetConfigFromRamResponseMessage tooShort(&shorter);
  uint16_t parameter = 0x7777, length = 0x7777;
  EXPECT_FALSE(tooShort.getParamId(parameter));
  EXPECT_FALSE(tooShort.getLength(length));
  EXPECT_FALSE(tooShort.getValue(value, sizeof value, &copied));
  EXPECT_EQ(parameter, 0x7777);
  EXPECT_EQ(length, 0x7777);
  EXPECT_EQ(tooShort.getPayloadLen(), 3) << "a getter never raises the payload length";
}

} // namespace
} // namespace zent::utp
