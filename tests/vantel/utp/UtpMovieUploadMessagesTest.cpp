/*
 * Checks the messages that prepare a movie upload, send one sub-picture and activate the movie.
 * The picture message is the demanding one: a 15-byte head, 500 pixels of two bytes, a flag, a
 * door count and then six bytes per door. The first test compares whole payloads and reads them
 * back, the second finds how many doors fit, and the third cuts or omits the pixels. The pixel
 * helpers supply both the values sent and the bytes expected for them.
 */
#include "vantel/utp/UtpMovieUploadMessages.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::messageCase;
using SubPicType = TypedEnum<__sub_pic_type, unsigned char>;
using Flag = TypedEnum<__bool_flag, unsigned char>;

// Pixel i holds 0x0100 + i, so that each one's place shows in the payload.
std::array<px_val, 500> pixelRamp() {
  std::array<px_val, 500> pixels{};
  // The values run from 0x0100 to 0x02F3, so both bytes of a pixel are non-zero somewhere and a
  // swapped byte order cannot go unnoticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<px_val>(0x0100 + i);
  return pixels;
}

ByteVector pixelBytes() {
  ByteVector bytes;
  for (const px_val pixel : pixelRamp()) {
    // Low byte first, taken by shifting, so the expected bytes do not depend on the byte order of
    // the machine running the test.
    bytes.push_back(static_cast<uint8_t>(pixel));
    bytes.push_back(static_cast<uint8_t>(pixel >> 8));
  }
  return bytes;
}

// A template because the request and the response carry the same single field.
template <typename M>
void expectCount(const M& m) {
  uint32_t count = 0;
  EXPECT_TRUE(m.getPicCount(count));
  EXPECT_EQ(count, 0x00030201u);
}

TEST(UtpMovieUploadMessagesTest, EachClassRoundTrips) {
  const auto pixels = pixelRamp();
  // On the wire the first two numbers take two bytes each and the last two one byte each, as the
  // six bytes 01 00 02 00 64 00 at the end of the expected payload show.
  const _door_status doors[] = {{1, 2, 100, 0}};
  // Sub-picture number, total and type take one byte each, the picture number four and the
  // timestamp eight, both low byte first: 1 + 1 + 1 + 4 + 8 = 15.
  const ByteVector head = {0x02, 0x04, 'L', 0x78, 0x56, 0x34, 0x12, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  testing::runCases({
      messageCase(std::make_shared<UtpPrepareUploadRequestMessage>(9, 0, 0x00030201u), {0x01, 0x02, 0x03, 0x00},
                  expectCount<UtpPrepareUploadRequestMessage>),
      messageCase(std::make_shared<UtpPrepareUploadResponseMessage>(0, 9, 0x00030201u), {0x01, 0x02, 0x03, 0x00},
                  expectCount<UtpPrepareUploadResponseMessage>),
      messageCase(std::make_shared<UtpPictureUploadRequestMessage>(9, 0, 2, 4, SubPicType('L'), 0x12345678u,
                                                                   0x0102030405060708u, pixels.data(), Flag(1), 1,
                                                                   doors),
                  join(join(head, pixelBytes()), {0x01, 0x01, 0x01, 0x00, 0x02, 0x00, 100, 0}),
                  [](const UtpPictureUploadRequestMessage& m) {
                    uint8_t number = 0, total = 0, doorCount = 0;
                    SubPicType type;
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    Flag led;
                    EXPECT_TRUE(m.getSubPicNo(number) && m.getSubPicTotal(total) && m.getSubPicType(type));
                    EXPECT_TRUE(m.getPicNumber(picture) && m.getTimestamp(stamp));
                    EXPECT_TRUE(m.getLedOn(led) && m.getNumberOfDoors(doorCount));
                    EXPECT_EQ(number, 2);
                    EXPECT_EQ(total, 4);
                    EXPECT_EQ(type, SubPicType('L'));
                    EXPECT_EQ(picture, 0x12345678u);
                    EXPECT_EQ(stamp, 0x0102030405060708u);
                    EXPECT_EQ(led, Flag(1));
                    EXPECT_EQ(doorCount, 1);
                    px_val read[500] = {};
                    EXPECT_TRUE(m.getPixels(read));
                    EXPECT_TRUE(std::equal(read, read + 500, pixelRamp().begin()));
                    _door_status door{};
                    EXPECT_TRUE(m.getDoorStatusVal(0, door));
                    EXPECT_EQ(door.door, 2);
                    EXPECT_EQ(door.left, 100);
                  }),
      messageCase(std::make_shared<UtpActiveteMovieRequestMessage>(9, 0), {}),
  });
}

// 1017 bytes without doors, 1497 with 80; the 81st door does not fit and leaves all out.
TEST(UtpMovieUploadMessagesTest, DoorsThatFit) {
  const auto pixels = pixelRamp();
  const std::vector<_door_status> doors(81, _door_status{1, 1, 0, 0});
  // Builds a new message for each door count. The vector holds 81 doors, so n must not go above
  // that.
  const auto make = [&](uint16_t n) {
    return std::make_unique<UtpPictureUploadRequestMessage>(9, 0, 1, 1, SubPicType(0), 0u, 0u, pixels.data(), Flag(0),
                                                            static_cast<uint8_t>(n), doors.data());
  };
  EXPECT_EQ(make(0)->getPayloadLen(), 1017);
  EXPECT_TRUE(make(0)->checkPayloadLength());
  // 1017 + 80 * 6 = 1497 is the last size that fits; one more door would need 1503.
  testing::expectLargestThatFits(make, 80, 1497);
  // The size falls back to that of a message without doors, because the array is written whole or
  // not at all.
  EXPECT_EQ(make(81)->getPayloadLen(), 1017);
}

// The pixels are read whole from offset 15, and only from a payload that holds all of them.
TEST(UtpMovieUploadMessagesTest, PixelsReadWholeOrNotAtAll) {
  const auto pixels = pixelRamp();
  const UtpPictureUploadRequestMessage sent(9, 0, 1, 1, SubPicType(0), 0u, 0u, pixels.data(), Flag(0), 0, nullptr);
  ByteVector payload = testing::payloadOf(sent);
  // The pixels end at 15 + 1000 = 1015, so this cuts off exactly their last byte.
  payload.resize(1014);
  const Utp20Message cut(0, 9, 's', 0x10, 'u', static_cast<uint16_t>(payload.size()),
                         reinterpret_cast<const char*>(payload.data()));
  const UtpPictureUploadRequestMessage m(&cut);
  px_val read[500];
  std::fill(std::begin(read), std::end(read), px_val{0x5A5A});
  EXPECT_FALSE(m.getPixels(read));
  EXPECT_TRUE(std::all_of(std::begin(read), std::end(read), [](px_val p) { return p == 0x5A5A; }));
  // The flag lies behind the pixels, at offset 1015, so it cannot be read either and has to keep
  // its 7.
  Flag led(7);
  EXPECT_FALSE(m.getLedOn(led));
  EXPECT_EQ(led, Flag(7));
  EXPECT_EQ(m.getPayloadLen(), 1014);

  const UtpPictureUploadRequestMessage noPixels(9, 0, 1, 1, SubPicType(0), 0u, 0u, nullptr, Flag(1), 0, nullptr);
  // 15 bytes of head plus the flag and the door count make 17.
  EXPECT_EQ(noPixels.getPayloadLen(), 17) << "missing pixels are left out, the fields behind still written";
  EXPECT_FALSE(noPixels.checkPayloadLength());
}

} // namespace
} // namespace zent::utp
