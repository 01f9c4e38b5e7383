/*
 * Pairs each capture message with the payload bytes expected of it and, where it carries a name,
 * with a reader that fetches the name back through the getters. A second test covers a name longer
 * than the caller's buffer.
 */
#include "vantel/utp/UtpCaptureMessages.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;

TEST(UtpCaptureMessagesTest, EachClassRoundTrips) {
  const uint8_t name[] = {'a', 'b', 'c'};
  // Generic because the get response and the set request carry the same counted name; index 2 is
  // the last of its three bytes.
  auto readName = [](const auto& m) {
    uint16_t length = 0;
    EXPECT_TRUE(m.getAppNameLength(length));
    EXPECT_EQ(length, 3);
    uint8_t text[16] = {};
    uint16_t copied = 0;
    EXPECT_TRUE(m.getAppName(text, sizeof text, &copied));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), copied), "abc");
    uint8_t last = 0;
    EXPECT_TRUE(m.getAppName(2, last));
    EXPECT_EQ(last, 'c');
  };
  // The count comes first, low byte first, so 3 is 0x03 0x00; messages without fields expect an
  // empty payload.
  testing::runCases({
      messageCase(std::make_shared<UtpBroadcastRequestMessage>(255, 0), {}),
      messageCase(std::make_shared<UtpGetCaptureRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetCaptureResponseMessage>(0, 5, 3, name), {0x03, 0x00, 0x61, 0x62, 0x63},
                  readName),
      messageCase(std::make_shared<UtpSetCaptureRequestMessage>(5, 0, 3, name), {0x03, 0x00, 0x61, 0x62, 0x63},
                  readName),
      messageCase(std::make_shared<UtpReleaseCaptureRequestMessage>(5, 0), {}),
  });
}

// The sensor object copies the name into a caller's buffer of its own size.
TEST(UtpCaptureMessagesTest, NameIsCutToTheDestination) {
  const uint8_t name[] = {'P', 'e', 'n', 'd', 'l', 'o', 'r'};
  const UtpGetCaptureResponseMessage reply(0, 5, 7, name);
  uint8_t text[4] = {};
  uint16_t copied = 0;
  // Cutting seven bytes to four still succeeds. No terminator is added, hence the explicit length
  // below.
  EXPECT_TRUE(reply.getAppName(text, sizeof text, &copied));
  EXPECT_EQ(copied, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 4), "Pend");
}

} // namespace
} // namespace zent::utp
