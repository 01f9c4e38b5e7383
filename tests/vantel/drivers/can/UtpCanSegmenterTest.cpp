/*
 * Checks how a message is cut into CAN frames by comparing exact bytes. The stream is a level
 * byte, a little-endian length, type, version, command and payload; a frame holds a counter,
 * starting at 1, and up to seven bytes of that stream. The message's addresses 1 and 252 appear in
 * none of the expected frames.
 */
#include "vantel/drivers/can/UtpCanSegmenter.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::can::CanFrame;
using zent::drivers::can::UtpCanSegmenter;

Bytes bytesOf(const CanFrame& frame) { return Bytes(frame.data, frame.data + frame.dataLength); }

TEST(UtpCanSegmenterTest, BroadcastRequestIsOneFrame) {
  Utp20Message request(1, 252, 'c', 0x10, 'b', 0, nullptr);
  auto frames = UtpCanSegmenter::split(0, request, 0x1DA80000);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].identifier, 0x1DA80000u);
  EXPECT_TRUE(frames[0].extended);
  EXPECT_EQ(frames[0].frameKind, CanFrame::DATA_FRAME);
  EXPECT_EQ(bytesOf(frames[0]), (Bytes{0x01, 0x31, 0x03, 0x00, 0x63, 0x10, 0x62}));
}

// The length field also counts type, version and command, so it is the payload length plus 3. Six
// stream bytes precede the payload: one payload byte still fits the first frame, a second one
// opens another.
TEST(UtpCanSegmenterTest, FramesByPayloadLength) {
  struct Case {
    uint16_t payload;
    int level;
    std::vector<Bytes> frames;
  };
  const std::vector<Case> cases = {
      {0, 2, {{0x01, 0x33, 0x03, 0x00, 'p', 0x10, 'p'}}},
      {1, 2, {{0x01, 0x33, 0x04, 0x00, 'p', 0x10, 'p', 0xA0}}},
      {2, 2, {{0x01, 0x33, 0x05, 0x00, 'p', 0x10, 'p', 0xA0}, {0x02, 0xA1}}},
      {3, 2, {{0x01, 0x33, 0x06, 0x00, 'p', 0x10, 'p', 0xA0}, {0x02, 0xA1, 0xA2}}},
      {11, 1, {{0x01, 0x32, 0x0E, 0x00, 'p', 0x10, 'p', 0xA0},
               {0x02, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7},
               {0x03, 0xA8, 0xA9, 0xAA}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    Bytes payload(c.payload);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(0xA0 + i);
    Utp20Message message(1, 252, 'p', 0x10, 'p', c.payload, reinterpret_cast<const char*>(payload.data()));
    auto frames = UtpCanSegmenter::split(c.level, message, 0x1D881A2B);
    // The loop below indexes both lists, so a differing count has to end the test here.
    ASSERT_EQ(frames.size(), c.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(bytesOf(frames[i]), c.frames[i]) << "frame " << i;
      EXPECT_EQ(frames[i].identifier, 0x1D881A2Bu);
    }
  }
}

TEST(UtpCanSegmenterTest, LargestPayloadNeeds215Frames) {
  Bytes payload(1497, 0x5A);
  Utp20Message message(1, 252, 'p', 0x10, 'p', 1497, reinterpret_cast<const char*>(payload.data()));
  auto frames = UtpCanSegmenter::split(2, message, 0x1D880001);
  ASSERT_EQ(frames.size(), 215u);
  EXPECT_EQ(frames.back().data[0], 215);
  // A payload of 1497 makes a stream of 1503 bytes; 214 full frames take 1498, leaving 5 plus the
  // counter, so 6.
  EXPECT_EQ(frames.back().dataLength, 1 + (1503 - 214 * 7));
  EXPECT_EQ(frames[0].data[2] | frames[0].data[3] << 8, 1500);
}

TEST(UtpCanSegmenterTest, LevelByteKeepsEightBits) {
  EXPECT_EQ(UtpCanSegmenter::levelByte(0), 0x31);
  EXPECT_EQ(UtpCanSegmenter::levelByte(2), 0x33);
  // 0x31 + 255 is 0x130, of which the low byte 0x30 remains.
  EXPECT_EQ(UtpCanSegmenter::levelByte(255), 0x30);
}

} // namespace
