/*
 * Checks how a datagram is wrapped into a J1708 frame: four header bytes, the third chosen by
 * address, then the datagram. The check byte is appended in a separate step, and a datagram that
 * does not fit yields an empty string instead of a frame.
 */
#include "pendlor/comm/UnitTavoJ1708.h"

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentJ1708.h"

namespace {

using namespace pendlor::comm;

// The protocol-switch request 'B' 0x11 for 8N1 at 38400 with its tag.
const std::string switchDatagram("\x0D\x42\x11\x00\x96\x00\x00\x08N\x01TAVO", 14);

TEST(UnitTavoJ1708Test, FramesByAddressWithTheirCheckByte) {
  EXPECT_EQ(AppendJ1708CheckByte(BuildJ1708TavoMsgFrame(1, switchDatagram)),
            std::string("\xAA\xFE\xC5\x49", 4) + switchDatagram + "\xC3");
  const struct {
    uint8_t address;
    uint8_t third;
  } cases[] = {{0, 0xC5}, {1, 0xC5}, {2, 0xEF}, {3, 0xF0}, {4, 0xC5}, {255, 0xC5}};
  for (const auto& c : cases) {
    const std::string frame = BuildJ1708TavoMsgFrame(c.address, switchDatagram);
    // Four header bytes plus the 14 of the datagram, whose Len of 13 does not count itself.
    ASSERT_EQ(frame.size(), 18u) << int(c.address);
    EXPECT_EQ(static_cast<uint8_t>(frame[2]), c.third) << int(c.address);
    uint8_t sum = 0;
    for (unsigned char b : AppendJ1708CheckByte(frame)) sum = static_cast<uint8_t>(sum + b);
    // The check byte brings the sum of all bytes to 0 modulo 256.
    EXPECT_EQ(sum, 0) << int(c.address);
  }
}

TEST(UnitTavoJ1708Test, DatagramsThatDoNotFitGiveNoFrame) {
  // Len 15 plus its own byte and the header make 20 bytes, the largest frame; one more payload
  // byte is refused.
  const std::string longest = std::string(1, '\x0F') + "B" + "\x11" + std::string(13, 'p'); // payload 13
  EXPECT_EQ(BuildJ1708TavoMsgFrame(1, longest).size(), 20u);
  const std::string tooLong = std::string(1, '\x10') + "B" + "\x11" + std::string(14, 'p');
  EXPECT_EQ(BuildJ1708TavoMsgFrame(1, tooLong), "");
  EXPECT_EQ(BuildJ1708TavoMsgFrame(1, std::string("\x01" "B", 2)), "");   // Len below 2
  EXPECT_EQ(BuildJ1708TavoMsgFrame(1, std::string("\x05" "B\x11", 3)), ""); // shorter than Len says
  EXPECT_EQ(BuildJ1708TavoMsgFrame(1, ""), "");
  // Bytes after the Len bytes are not part of the datagram.
  EXPECT_EQ(BuildJ1708TavoMsgFrame(1, std::string("\x02" "B\x11zz", 5)), std::string("\xAA\xFE\xC5I\x02" "B\x11", 7));
}

} // namespace
