/*
 * Pins the datagram form of a bus frame from both sides. One frame is encoded, compared byte by
 * byte and decoded back; a second is encoded once and copied, and a single fault is put into each
 * copy.
 */
#include "platform/softing/BusFrame.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using zent::platform::softing::BusFrame;

TEST(BusFrameTest, EncodesByteExactAndDecodesBack) {
  BusFrame frame;
  frame.bitRate = 125000;
  frame.identifier = 0x1DA80000;
  frame.extended = true;
  frame.dataLength = 3;
  frame.data[0] = 0x01;
  frame.data[1] = 0x31;
  frame.data[2] = 0x03;
  uint8_t wire[BusFrame::wireSize];
  frame.encode(wire);
  // The bit rate starts at offset 8 and the identifier at 12, both low byte first: 125000 is
  // 0x0001E848, hence 48 E8 01 00. Unused data bytes are zero.
  const uint8_t expected[BusFrame::wireSize] = {'Z', 'C', 'A', 'N', 1, 0x01, 3, 0,    0x48, 0xE8, 0x01, 0x00,
                                                0x00, 0x00, 0xA8, 0x1D, 0x01, 0x31, 0x03, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(wire, expected, sizeof wire));

  auto back = BusFrame::decode(wire, sizeof wire);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bitRate, 125000u);
  EXPECT_EQ(back->identifier, 0x1DA80000u);
  EXPECT_TRUE(back->extended);
  EXPECT_FALSE(back->remote);
  EXPECT_EQ(back->dataLength, 3);
  EXPECT_EQ(back->data[1], 0x31);
}

TEST(BusFrameTest, RefusesForeignDatagrams) {
  BusFrame frame;
  frame.remote = true;
  uint8_t wire[BusFrame::wireSize];
  frame.encode(wire);
  EXPECT_TRUE(BusFrame::decode(wire, sizeof wire)->remote);

  struct Case {
    const char* what;
    int offset;  // byte to spoil, or -1 for a short datagram
    uint8_t value;
  };
  // Each fault stands alone, so no other check can cause the refusal. A length of 9 is one more
  // than the eight data bytes.
  for (const Case& c : {Case{"short", -1, 0}, Case{"magic", 0, 'X'}, Case{"version", 4, 2}, Case{"length", 6, 9}}) {
    uint8_t spoilt[BusFrame::wireSize];
    std::memcpy(spoilt, wire, sizeof wire);
    size_t size = sizeof spoilt;
    if (c.offset < 0) {
      size -= 1;
    } else {
      spoilt[c.offset] = c.value;
    }
    EXPECT_FALSE(BusFrame::decode(spoilt, size)) << c.what;
  }
}

} // namespace
