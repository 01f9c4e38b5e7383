/*
 * Covers the echo ping and the neighbour ping, each as request and reply. An echo payload is a
 * two-byte little-endian length followed by that many data bytes; the neighbour messages are fixed
 * rows of one address byte and two-byte numbers. After the round trips, two tests wrap hand-made
 * payloads in a plain Utp20Message and view them through the typed classes, to show what the
 * getters do when the payload and its layout disagree.
 */
#include "vantel/utp/UtpPingMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;

TEST(UtpPingMessagesTest, EachClassRoundTrips) {
  const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  // Generic, so the same checks serve both the request and the reply, whose payloads are
  // identical.
  auto readEcho = [](const auto& m) {
    uint16_t length = 0;
    EXPECT_TRUE(m.getPingLength(length));
    EXPECT_EQ(length, 4);
    uint8_t byte = 0;
    // Index 3 is the last data byte, at payload offset 2 + 3 = 5.
    EXPECT_TRUE(m.getPingData(3, byte));
    EXPECT_EQ(byte, 0xEF);
    uint8_t echo[4] = {};
    uint16_t copied = 0;
    EXPECT_TRUE(m.getPingData(echo, 4, &copied));
    EXPECT_EQ(ByteVector(echo, echo + copied), (ByteVector{0xDE, 0xAD, 0xBE, 0xEF}));
  };
  testing::runCases({
      messageCase(std::make_shared<UtpPingRequestMessage>(5, 0, 4, data), {0x04, 0x00, 0xDE, 0xAD, 0xBE, 0xEF},
                  readEcho),
      messageCase(std::make_shared<UtpPingResponseMessage>(0, 5, 4, data), {0x04, 0x00, 0xDE, 0xAD, 0xBE, 0xEF},
                  readEcho),
      messageCase(std::make_shared<UtpPingNeighbourRequestMessage>(5, 0, 5, 32, 10, 100),
                  {0x05, 0x20, 0x00, 0x0A, 0x00, 0x64, 0x00},
                  [](const UtpPingNeighbourRequestMessage& m) {
                    uint8_t address = 0;
                    uint16_t length = 0, repetitions = 0, timeout = 0;
                    EXPECT_TRUE(m.getUtpAddress(address) && m.getPingLength(length) &&
                                m.getRepetitions(repetitions) && m.getTimeoutMs(timeout));
                    EXPECT_EQ(address, 5);
                    EXPECT_EQ(length, 32);
                    EXPECT_EQ(repetitions, 10);
                    EXPECT_EQ(timeout, 100);
                  }),
      messageCase(std::make_shared<UtpPingNeighbourResponseMessage>(0, 5, 5, 32, 10, 9, 0x0102),
                  {0x05, 0x20, 0x00, 0x0A, 0x00, 0x09, 0x00, 0x02, 0x01},
                  [](const UtpPingNeighbourResponseMessage& m) {
                    uint8_t address = 0;
                    uint16_t length = 0, repetitions = 0, success = 0, average = 0;
                    EXPECT_TRUE(m.getUtpAddress(address) && m.getPingLength(length) &&
                                m.getRepetitions(repetitions) && m.getSuccessCount(success) &&
                                m.getAvgTimeMs(average));
                    EXPECT_EQ(address, 5);
                    EXPECT_EQ(length, 32);
                    EXPECT_EQ(repetitions, 10);
                    EXPECT_EQ(success, 9);
                    EXPECT_EQ(average, 0x0102);
                  }),
  });
}

TEST(UtpPingMessagesTest, EchoWhoseLengthFieldDisagreesFailsTheLengthRule) {
  // The length field says 5, but only four data bytes follow it.
  const ByteVector payload = {0x05, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
  const Utp20Message received(0, 5, 'p', 0x10, 'P', 6, reinterpret_cast<const char*>(payload.data()));
  const UtpPingResponseMessage echo(&received);
  EXPECT_FALSE(echo.checkPayloadLength());
  uint8_t out[8] = {};
  uint16_t copied = 0;
  // The data getter still succeeds and is bounded by the payload, not by the length field or the
  // eight-byte buffer. Callers that need a complete echo therefore have to ask checkPayloadLength
  // as well.
  EXPECT_TRUE(echo.getPingData(out, sizeof out, &copied));
  EXPECT_EQ(copied, 4) << "only what the payload holds";
}

TEST(UtpPingMessagesTest, NeighbourReplyCutShortReadsOnlyItsWholeFields) {
  // A whole reply has 9 bytes. The success count sits at offsets 5 and 6 and is intact; the
  // average time needs offsets 7 and 8, and only the first of them is there.
  const ByteVector payload = {0x05, 0x20, 0x00, 0x0A, 0x00, 0x09, 0x00, 0x02};
  const Utp20Message received(0, 5, 'p', 0x10, 'N', 8, reinterpret_cast<const char*>(payload.data()));
  const UtpPingNeighbourResponseMessage reply(&received);
  uint16_t success = 0, average = 0xAAAA;
  EXPECT_TRUE(reply.getSuccessCount(success));
  EXPECT_EQ(success, 9);
  // Half a number is not delivered: the getter fails and the preset 0xAAAA survives.
  EXPECT_FALSE(reply.getAvgTimeMs(average));
  EXPECT_EQ(average, 0xAAAA);
  EXPECT_EQ(reply.getPayloadLen(), 8);
}

} // namespace
} // namespace zent::utp
