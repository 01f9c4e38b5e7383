/*
 * Checks the messages for the status LED mode, the sensor revision and the firmware feature list.
 * The requests that only ask for something have empty payloads, while a mode travels as one byte,
 * a revision as two little-endian bytes, and the features as a two-byte count followed by one byte
 * each. Two further tests deal with lengths: a mode reply with a surplus byte, and the longest
 * feature list that fits into 1500 bytes.
 */
#include "vantel/utp/UtpSensorInformationMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;
using Mode = TypedEnum<__status_led_work_mode, unsigned char>;
using Feature = TypedEnum<__firmware_feature_type, unsigned char>;

// Setting a mode, its reply and the reply to a query share the same one-byte payload, so one
// reader instantiated per class serves all three.
template <typename M>
void expectMode(const M& m) {
  Mode mode;
  EXPECT_TRUE(m.getMode(mode));
  EXPECT_EQ(mode, Mode(3));
}

TEST(UtpSensorInformationMessagesTest, EachClassRoundTrips) {
  const Feature features[] = {Feature(1), Feature(4), Feature(9), Feature(0x20)};
  testing::runCases({
      messageCase(std::make_shared<UtpSetStatusLedModeRequestMessage>(9, 0, Mode(3)), {0x03},
                  expectMode<UtpSetStatusLedModeRequestMessage>),
      messageCase(std::make_shared<UtpSetStatusLedModeResponseMessage>(0, 9, Mode(3)), {0x03},
                  expectMode<UtpSetStatusLedModeResponseMessage>),
      messageCase(std::make_shared<UtpGetStatusLedModeRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpGetStatusLedModeResponseMessage>(0, 9, Mode(3)), {0x03},
                  expectMode<UtpGetStatusLedModeResponseMessage>),
      messageCase(std::make_shared<UtpGetSensorRevisionRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpGetSensorRevisionResponseMessage>(0, 9, 0x0312), {0x12, 0x03},
                  [](const UtpGetSensorRevisionResponseMessage& m) {
                    uint16_t revision = 0;
                    EXPECT_TRUE(m.getRevision(revision));
                    EXPECT_EQ(revision, 0x0312);
                  }),
      messageCase(std::make_shared<UtpGetFirmwareFeaturesRequestMessage>(9, 0), {}),
      messageCase(std::make_shared<UtpGetFirmwareFeaturesResponseMessage>(0, 9, 4, features),
                  {0x04, 0x00, 0x01, 0x04, 0x09, 0x20},
                  [](const UtpGetFirmwareFeaturesResponseMessage& m) {
                    uint16_t n = 0;
                    // With an argument, getLength reads the count field, here 4. Without one it
                    // gives the payload's length, 2 + 4 = 6.
                    EXPECT_TRUE(m.getLength(n));
                    EXPECT_EQ(n, 4);
                    EXPECT_EQ(m.getLength(), 6) << "the buffer's length stays reachable";
                    Feature fourth;
                    EXPECT_TRUE(m.getFirmwareFeaturesArray(3, fourth)) << "the byte at offset 5";
                    EXPECT_EQ(fourth, Feature(0x20));
                    Feature all[8];
                    uint16_t copied = 0;
                    // The buffer has room for eight, but the count in the message ends the copy
                    // after four; entries from copied onwards are not filled from the message.
                    EXPECT_TRUE(m.getFirmwareFeaturesArray(all, 8, &copied));
                    EXPECT_EQ(copied, 4);
                    EXPECT_EQ(all[1], Feature(4));
                  }),
  });
}

// The users accept a mode only from a one-byte payload.
TEST(UtpSensorInformationMessagesTest, ModeReplyOfTwoBytesFailsTheLengthRule) {
  // The first byte alone would be a valid mode, so it is the surplus byte that makes the length
  // rule fail.
  const ByteVector two = {0x03, 0x00};
  const Utp20Message received(0, 9, 'I', 0x60, 'G', 2, reinterpret_cast<const char*>(two.data()));
  EXPECT_FALSE(UtpGetStatusLedModeResponseMessage(&received).checkPayloadLength());
}

TEST(UtpSensorInformationMessagesTest, LargestFeatureListThatFits) {
  // The count takes two bytes, which leaves 1498 for features. The vector holds one more, enough
  // to build the first list that is too long.
  const std::vector<Feature> many(1499, Feature(1));
  testing::expectLargestThatFits(
      [&](uint16_t n) { return std::make_unique<UtpGetFirmwareFeaturesResponseMessage>(0, 9, n, many.data()); }, 1498,
      1500);
}

} // namespace
} // namespace zent::utp
