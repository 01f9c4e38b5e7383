/*
 * Checks the messages for single pictures, installation mode and test stride mode. The picture
 * response is the large one, with a fixed head and a full block of pixels, and its expected bytes
 * are computed along with the pixels. The enable request ends in a counted register list, which a
 * second test takes from empty to 32 entries. The remaining requests carry no payload.
 */
#include "vantel/utp/UtpInstallationModeMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::littleEndian;
using testing::messageCase;
using Mode = TypedEnum<__inst_mode, unsigned char>;
using SubPicType = TypedEnum<__sub_pic_type, unsigned char>;

TEST(UtpInstallationModeMessagesTest, EachClassRoundTrips) {
  const uint16_t registers[] = {0x10, 0x11, 0x12};
  px_val pixels[pixelsPerSubPicture];
  ByteVector pixelBytes;
  for (uint16_t i = 0; i < pixelsPerSubPicture; ++i) {
    // Gives each pixel its own value, so shifted or swapped pixels are noticed. Pixel 499 is
    // 0x4000 | 0x1F3 = 0x41F3 and is sent as 0xF3, 0x41.
    pixels[i] = static_cast<px_val>(0x4000 | i);
    pixelBytes = join(pixelBytes, littleEndian(pixels[i], 2));
  }
  testing::runCases({
      messageCase(std::make_shared<UtpSinglePictureRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpSinglePictureResponseMessage>(0, 5, 2, 2, SubPicType('A'), 0x01020304u,
                                                                    0x1122334455667788u, pixels),
                  join({0x02, 0x02, 'A', 0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
                       pixelBytes),
                  [](const UtpSinglePictureResponseMessage& m) {
                    // The pixels start at byte 15, after three single bytes, the 4-byte picture
                    // number and the 8-byte timestamp.
                    uint8_t number = 0, total = 0;
                    SubPicType type;
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    px_val read[pixelsPerSubPicture] = {};
                    EXPECT_TRUE(m.getSubPicNo(number) && m.getSubPicTotal(total) && m.getSubPicType(type) &&
                                m.getPicNumber(picture) && m.getTimestamp(stamp) && m.getPixels(read));
                    EXPECT_EQ(number, 2);
                    EXPECT_EQ(total, 2);
                    EXPECT_EQ(type.getValue(), 'A');
                    EXPECT_EQ(picture, 0x01020304u);
                    EXPECT_EQ(stamp, 0x1122334455667788u);
                    EXPECT_EQ(read[0], 0x4000);
                    // Reading a pixel far into the block shows that the copy goes well beyond the
                    // first values.
                    EXPECT_EQ(read[499], 0x4000 | 499);
                  }),
      messageCase(std::make_shared<UtpEnableInstallationModeRequestMessage>(5, 0, Mode('d'), 400, 0, 3, registers),
                  {0x64, 0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00},
                  [](const UtpEnableInstallationModeRequestMessage& m) {
                    Mode mode;
                    // The time limit starts at 1 because 0 is expected; the picture limit 400 is
                    // 0x0190 and arrives as 0x90, 0x01, 0x00, 0x00.
                    uint32_t pictures = 0, time = 1;
                    uint8_t count = 0;
                    uint16_t last = 0;
                    EXPECT_TRUE(m.getType(mode) && m.getPicLimit(pictures) && m.getTimeLimit(time) &&
                                m.getRegCount(count) && m.getRegNos(2, last));
                    EXPECT_EQ(mode.getValue(), 'd');
                    EXPECT_EQ(pictures, 400u);
                    EXPECT_EQ(time, 0u);
                    EXPECT_EQ(count, 3);
                    EXPECT_EQ(last, 0x12);
                    // The overload without arguments still gives the message type from the frame,
                    // 'Y', and not the mode byte 'd' that getType(mode) reads.
                    EXPECT_EQ(m.getType(), 'Y');
                    uint16_t all[3] = {};
                    uint16_t copied = 0;
                    // Both the buffer size and the copied count are in registers, not bytes: 3 for
                    // the 6 bytes of the list.
                    EXPECT_TRUE(m.getRegNos(all, 3, &copied));
                    EXPECT_EQ(copied, 3);
                    EXPECT_EQ(all[0], 0x10);
                  }),
      messageCase(std::make_shared<UtpDisableInstallationModeRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpEnableTestrideModeRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpDisableTestrideModeRequestMessage>(5, 0), {}),
  });
}

// The controller starts with at most 32 registers; without any the request has 10 bytes.
TEST(UtpInstallationModeMessagesTest, RegisterListFollowsItsCount) {
  // A null list goes with a count of 0. The mode, two 4-byte limits and the count byte remain, 10
  // bytes.
  const UtpEnableInstallationModeRequestMessage none(5, 0, Mode('F'), 0, 0, 0, nullptr);
  EXPECT_EQ(none.getPayloadLen(), 10);
  EXPECT_TRUE(none.checkPayloadLength());

  uint16_t registers[32];
  for (uint16_t i = 0; i < 32; ++i) registers[i] = i;
  const UtpEnableInstallationModeRequestMessage most(5, 0, Mode('F'), 0, 0, 32, registers);
  // The 10 fixed bytes and 32 registers of 2 bytes give 74.
  EXPECT_EQ(most.getPayloadLen(), 74);
  EXPECT_TRUE(most.checkPayloadLength());
}

} // namespace
} // namespace zent::utp
