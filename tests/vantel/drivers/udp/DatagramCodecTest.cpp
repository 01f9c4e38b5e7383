/*
 * Checks that DatagramCodec turns a message into one 2.0 frame and accepts a datagram just when it
 * is one whole frame that fits a message. Encoding is compared with literal bytes. For decoding,
 * rawFrame() calls makeFrame directly, so it can also build frames too large for a message, and
 * the tests damage or lengthen some of them.
 */
#include "vantel/drivers/udp/DatagramCodec.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/utp/FrameCodec.h"
#include "vantel/utp/UtpCaptureMessages.h"
#include "vantel/utp/UtpPingMessages.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::udp::DatagramCodec;

Bytes encode(const Utp20Message& message, int level) {
  char command[DatagramCodec::bufferSize];
  char frame[DatagramCodec::bufferSize];
  // The sender 252 is passed in and replaces the one in the message. The level goes out one
  // higher, so level 0 gives the level byte 0x21.
  const uint16_t length = DatagramCodec::encode(message, 252, level, command, frame);
  return Bytes(frame, frame + length);
}

// A frame with n bytes of command and payload, made by the codec itself.
Bytes rawFrame(uint8_t command, size_t payloadLength, uint8_t level = 3) {
  // The command travels as the first byte of the body, so the frame length field is payloadLength
  // + 3. The 16 spare bytes cover the 14 that makeFrame adds around the body.
  std::vector<char> body(payloadLength + 1, 0x5A);
  body[0] = static_cast<char>(command);
  Bytes out(body.size() + 16);
  out.resize(makeFrame(reinterpret_cast<char*>(out.data()), 252, 4, 'x', 0x10, body.data(),
                       static_cast<uint16_t>(body.size()), level));
  return out;
}

TEST(DatagramCodecTest, FramesWithTheSenderAndTheLevelPlusOne) {
  // The literal frames below hold for compat_mode 0, so the test stops if it has another value.
  ASSERT_EQ(compat_mode, 0);
  const zent::utp::UtpBroadcastRequestMessage scan(3, 0);
  EXPECT_EQ(encode(scan, 0), (Bytes{0x54, 0x41, 0x56, 0x4f, 0x00, 0x00, 0x21, 0x03, 0xfc, 0x03, 0x00, 0x63, 0x10,
                                    0x62, 0x3f}));
  const uint8_t data[] = {0xab, 0xcd};
  // The count 2 is sent ahead of the data, low byte first, which makes four payload bytes and L =
  // 7.
  const zent::utp::UtpPingRequestMessage ping(5, 0, 2, data);
  EXPECT_EQ(encode(ping, 2), (Bytes{0x54, 0x41, 0x56, 0x4f, 0x00, 0x00, 0x23, 0x05, 0xfc, 0x07, 0x00, 0x70, 0x10,
                                    0x70, 0x02, 0x00, 0xab, 0xcd, 0x5a}));
}

TEST(DatagramCodecTest, DecodesTheSimulatorsScanAnswer) {
  const Bytes answer{0x54, 0x41, 0x56, 0x4f, 0x00, 0x00, 0x21, 0xfc, 0x03, 0x03, 0x00, 0x63, 0x10, 0x42, 0x1f};
  const auto message = DatagramCodec::decode(answer.data(), answer.size());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->getReceiver(), 252);
  EXPECT_EQ(message->getSender(), 3);
  EXPECT_EQ(message->getType(), 'c');
  EXPECT_EQ(message->getVersion(), 0x10);
  EXPECT_EQ(message->getCommand(), 'B');
  EXPECT_EQ(message->getPayloadLen(), 0);
}

TEST(DatagramCodecTest, RefusesWhatIsNotOneWholeMessage) {
  struct Case {
    const char* what;
    Bytes datagram;
    bool accepted;
    uint16_t payloadLength;
  };
  Bytes badCheck = rawFrame('p', 4);
  badCheck.back() ^= 0x01;
  Bytes cut = rawFrame('p', 4);
  cut.pop_back();
  // This starts with a frame that is accepted on its own, so the refusal comes from the zeros
  // added up to 2001 bytes.
  Bytes overlong = rawFrame('p', 1500);
  overlong.resize(2001, 0);
  const Case cases[] = {
      {"a frame of four payload bytes", rawFrame('p', 4), true, 4},
      {"the largest payload a message holds", rawFrame('p', 1500), true, 1500},
      {"one byte more than a message holds", rawFrame('p', 1501), false, 0},
      {"the largest frame a receive buffer holds", rawFrame('p', 1984), false, 0},
      {"a wrong check byte", badCheck, false, 0},
      {"a frame cut short", cut, false, 0},
      {"more bytes than the receive buffer", overlong, false, 0},
      {"nothing", Bytes{}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto message = DatagramCodec::decode(c.datagram.data(), c.datagram.size());
    ASSERT_EQ(message != nullptr, c.accepted);
    if (!message) continue;
    EXPECT_EQ(message->getPayloadLen(), c.payloadLength);
    EXPECT_EQ(message->getCommand(), 'p');
    // The payload starts at 14, behind 13 bytes up to the version and the command byte.
    EXPECT_EQ(std::memcmp(message->getPayload(), c.datagram.data() + 14, c.payloadLength), 0);
  }
}

// Here L is 2, just type and version. The serial reader reports such a frame with command 0, but
// this decoder returns null.
TEST(DatagramCodecTest, AFrameWithoutCommandByteIsDropped) {
  Bytes empty(16);
  empty.resize(makeFrame(reinterpret_cast<char*>(empty.data()), 252, 4, 'x', 0x10, nullptr, 0, 3));
  EXPECT_EQ(DatagramCodec::decode(empty.data(), empty.size()), nullptr);
}

} // namespace
