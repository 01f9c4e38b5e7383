/*
 * Checks the three picture transfer messages, which share a 15-byte header, a pixel block and a
 * trailing register list, plus two helpers that widen 8-bit pixels and place a sub-picture by its
 * type. The round trips compare built messages with hand-laid bytes. The later tests push the
 * register list to the 1500-byte payload limit, send extreme numbers and cut payloads short. Some
 * outputs are preset to a value that a correct read would not give, which shows whether a refusing
 * getter left them alone. A sub-picture has 500 pixels: 1000 bytes in the wide form, 500 in the
 * short one.
 */
#include "vantel/utp/UtpPictureTransferMessages.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::littleEndian;
using testing::messageCase;
using SubPicType = TypedEnum<__sub_pic_type, unsigned char>;

// Sub-picture 2 of 2, type 'D', picture 0x0A, time stamp 0x0B.
const ByteVector header = {0x02, 0x02, 'D', 0x0A, 0x00, 0x00, 0x00, 0x0B, 0, 0, 0, 0, 0, 0, 0};
const _reg registers[] = {{9, 0x00AB}, {11, 0x0102}};
// The list is a one-byte count, then four bytes per record: register number first, value second,
// both little-endian. {11, 0x0102} becomes 0B 00 02 01.
const ByteVector registerBytes = {0x02, 0x09, 0x00, 0xAB, 0x00, 0x0B, 0x00, 0x02, 0x01};

// Compiles only while each message class offers the same header and register getters. The expected
// values repeat those of header and registers above, so they have to change together.
template <typename M>
void expectHeaderAndRegisters(const M& m) {
  uint8_t number = 0, total = 0, count = 0;
  SubPicType type;
  uint32_t picture = 0;
  uint64_t stamp = 0;
  EXPECT_TRUE(m.getSubPicNo(number) && m.getSubPicTotal(total) && m.getSubPicType(type) &&
              m.getPicNumber(picture) && m.getTimestamp(stamp) && m.getNumRegisters(count));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(type.getValue(), 'D');
  EXPECT_EQ(picture, 0x0Au);
  EXPECT_EQ(stamp, 0x0Bu);
  EXPECT_EQ(count, 2);
  _reg second{};
  // Reading index 1 rather than 0 makes the getter step over a whole four-byte record.
  EXPECT_TRUE(m.getRegisters(1, second));
  EXPECT_EQ(second.regNo, 11);
  EXPECT_EQ(second.value, 0x0102);
}

TEST(UtpPictureTransferMessagesTest, EachClassRoundTrips) {
  px_val wide[pixelsPerSubPicture];
  uint8_t first[pixelsPerSubPicture], second[pixelsPerSubPicture];
  ByteVector wideBytes;
  // The wide pattern passes 255 (pixel 499 is 1497), so both bytes of a pixel matter. The short
  // patterns run in opposite directions, up from 0 and down from 0xFF, so swapping the two blocks
  // of the double message would be noticed.
  for (uint16_t i = 0; i < pixelsPerSubPicture; ++i) {
    wide[i] = static_cast<px_val>(i * 3);
    wideBytes = join(wideBytes, littleEndian(wide[i], 2));
    first[i] = static_cast<uint8_t>(i);
    // The remainder keeps the subtraction between 0 and 255; pixel 256 starts again at 0xFF.
    second[i] = static_cast<uint8_t>(0xFF - i % 256);
  }
  const ByteVector firstBytes(first, first + pixelsPerSubPicture);
  const ByteVector secondBytes(second, second + pixelsPerSubPicture);
  const SubPicType d('D');
  testing::runCases({
      messageCase(std::make_shared<UtpSingleSubPictureTransferMessage>(0, 5, 2, 2, d, 0x0Au, 0x0Bu, wide, 2, registers),
                  join(join(header, wideBytes), registerBytes),
                  [](const UtpSingleSubPictureTransferMessage& m) {
                    expectHeaderAndRegisters(m);
                    px_val pixels[pixelsPerSubPicture] = {};
                    EXPECT_TRUE(m.getPixels(pixels));
                    EXPECT_EQ(pixels[499], 499 * 3);
                  }),
      messageCase(std::make_shared<UtpShortSingleSubPictureTransferMessage>(0, 5, 2, 2, d, 0x0Au, 0x0Bu, first, 2,
                                                                            registers),
                  join(join(header, firstBytes), registerBytes),
                  [](const UtpShortSingleSubPictureTransferMessage& m) {
                    expectHeaderAndRegisters(m);
                    uint8_t pixels[pixelsPerSubPicture] = {};
                    EXPECT_TRUE(m.getPixels(pixels));
                    EXPECT_EQ(pixels[255], 255);
                  }),
      messageCase(std::make_shared<UtpShortDoubleSubPictureTransferMessage>(0, 5, 2, 2, d, 0x0Au, 0x0Bu, first, second,
                                                                            2, registers),
                  join(join(join(header, firstBytes), secondBytes), registerBytes),
                  [](const UtpShortDoubleSubPictureTransferMessage& m) {
                    expectHeaderAndRegisters(m);
                    uint8_t one[pixelsPerSubPicture] = {}, two[pixelsPerSubPicture] = {};
                    EXPECT_TRUE(m.getPixelsSubPic1(one) && m.getPixelsSubPic2(two));
                    EXPECT_EQ(one[499], 499 % 256);
                    EXPECT_EQ(two[0], 0xFF);
                  }),
  });
}

// Without registers, and with the longest register lists that fit into one message.
TEST(UtpPictureTransferMessagesTest, RegisterListsUpToTheCapacity) {
  const std::vector<px_val> wide(pixelsPerSubPicture, 0x0FFF);
  const std::vector<uint8_t> narrow(pixelsPerSubPicture, 0x7F);
  // One record more than the short message can carry, so even the largest count asked for below
  // stays inside the vector.
  const std::vector<_reg> many(247, _reg{1, 2});
  const SubPicType a('A');
  // Each case refers to its message, so the messages must outlive the table. The length rule is
  // evaluated on the concrete class while the table is built, because the loop sees just the
  // Utp20Message base.
  struct Case {
    const Utp20Message& message;
    uint16_t length;
    bool fits;
    bool passes;
  };
  const UtpSingleSubPictureTransferMessage single0(0, 5, 1, 1, a, 1, 1, wide.data(), 0, nullptr);
  // Without registers the payload is 15 + 1000 + 1 = 1016 bytes, and 121 records add 484 to reach
  // exactly 1500. With 122 it would be 1504, so the length stays at 1016 and the length rule
  // fails.
  const UtpSingleSubPictureTransferMessage single121(0, 5, 1, 1, a, 1, 1, wide.data(), 121, many.data());
  const UtpSingleSubPictureTransferMessage single122(0, 5, 1, 1, a, 1, 1, wide.data(), 122, many.data());
  const UtpShortSingleSubPictureTransferMessage short0(0, 5, 1, 1, a, 1, 1, narrow.data(), 0, nullptr);
  // One byte per pixel gives 15 + 500 + 1 = 516 bytes, which leaves 984 for 246 records.
  const UtpShortSingleSubPictureTransferMessage short246(0, 5, 1, 1, a, 1, 1, narrow.data(), 246, many.data());
  const UtpShortSingleSubPictureTransferMessage short247(0, 5, 1, 1, a, 1, 1, narrow.data(), 247, many.data());
  const UtpShortDoubleSubPictureTransferMessage double0(0, 5, 1, 1, a, 1, 1, narrow.data(), narrow.data(), 0, nullptr);
  // Two short blocks take as many bytes as one wide block, so the limit is 121 records again.
  const UtpShortDoubleSubPictureTransferMessage double121(0, 5, 1, 1, a, 1, 1, narrow.data(), narrow.data(), 121,
                                                          many.data());
  const UtpShortDoubleSubPictureTransferMessage double122(0, 5, 1, 1, a, 1, 1, narrow.data(), narrow.data(), 122,
                                                          many.data());
  const Case cases[] = {
      {single0, 1016, true, single0.checkPayloadLength()},
      {single121, 1500, true, single121.checkPayloadLength()},
      {single122, 1016, false, single122.checkPayloadLength()},
      {short0, 516, true, short0.checkPayloadLength()},
      {short246, 1500, true, short246.checkPayloadLength()},
      {short247, 516, false, short247.checkPayloadLength()},
      {double0, 1016, true, double0.checkPayloadLength()},
      {double121, 1500, true, double121.checkPayloadLength()},
      {double122, 1016, false, double122.checkPayloadLength()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.getMessageClassName());
    EXPECT_EQ(c.message.getPayloadLen(), c.length);
    EXPECT_EQ(c.passes, c.fits);
  }

  // A record of 32 register values takes the first 32 of a longer list.
  _reg kept[32];
  uint16_t copied = 0;
  // A list longer than the buffer still counts as success; the copied count is what tells the
  // caller how many entries are valid.
  EXPECT_TRUE(single121.getRegisters(kept, 32, &copied));
  EXPECT_EQ(copied, 32);
}

// Numbers and totals as a sensor could send them reach the receiver unchanged; a count that
// the payload does not hold yields only the records that are there.
TEST(UtpPictureTransferMessagesTest, PartsAtTheExtremes) {
  const std::vector<uint8_t> narrow(pixelsPerSubPicture, 0x85);
  // The pairs include a total of 0 and a number above its total, 3 of 2, so neither the
  // constructor nor the getters may clamp or reject them. Only the first pair spells out its type;
  // the others take it from deduction.
  for (const auto& [number, total] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 1}, {255, 255}, {3, 2}, {1, 255}}) {
    const UtpShortSingleSubPictureTransferMessage message(0, 5, number, total, SubPicType('B'), 0xFFFFFFFFu,
                                                          0xFFFFFFFFFFFFFFFFu, narrow.data(), 0, nullptr);
    const auto copy = testing::sendAndReceive(message);
    ASSERT_NE(copy, nullptr);
    const UtpShortSingleSubPictureTransferMessage received(copy.get());
    // 9 occurs in none of the pairs, so a getter that writes nothing cannot pass by chance.
    uint8_t n = 9, t = 9;
    uint32_t picture = 0;
    uint64_t stamp = 0;
    EXPECT_TRUE(received.getSubPicNo(n) && received.getSubPicTotal(t) && received.getPicNumber(picture) &&
                received.getTimestamp(stamp));
    EXPECT_EQ(n, number);
    EXPECT_EQ(t, total);
    EXPECT_EQ(picture, 0xFFFFFFFFu);
    EXPECT_EQ(stamp, 0xFFFFFFFFFFFFFFFFu);
  }

  ByteVector payload = testing::payloadOf(
      UtpShortSingleSubPictureTransferMessage(0, 5, 1, 1, SubPicType('D'), 1, 1, narrow.data(), 0, nullptr));
  // With no registers the count is the last byte of the 516. It now announces 255 records, while
  // the six bytes appended next hold one whole record and half of a second.
  payload.back() = 255;
  payload = join(payload, {0x09, 0x00, 0x01, 0x00, 0x0B, 0x00});
  const auto announced = testing::received<UtpShortSingleSubPictureTransferMessage>(payload);
  const UtpShortSingleSubPictureTransferMessage message(announced.get());
  EXPECT_FALSE(message.checkPayloadLength());
  _reg kept[32] = {};
  uint16_t copied = 0;
  EXPECT_TRUE(message.getRegisters(kept, 32, &copied));
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(kept[0].regNo, 9);
  _reg beyond{7, 7};
  // Record 2 would start at offset 516 + 2 * 4 = 524, past the 522 bytes present, so the read
  // fails and the output keeps its 7.
  EXPECT_FALSE(message.getRegisters(2, beyond));
  EXPECT_EQ(beyond.regNo, 7);

  // Cut inside the pixels: no pixel is read.
  payload.resize(514);
  const auto cut = testing::received<UtpShortSingleSubPictureTransferMessage>(payload);
  uint8_t pixels[pixelsPerSubPicture];
  std::fill_n(pixels, pixelsPerSubPicture, 0x33);
  EXPECT_FALSE(UtpShortSingleSubPictureTransferMessage(cut.get()).getPixels(pixels));
  EXPECT_EQ(pixels[0], 0x33);
}

TEST(UtpPictureTransferMessagesTest, EightBitPixelsWiden) {
  // In these values the low seven bits move up by five and the top bit becomes 0x4000. For 0x85
  // that is 0x05 << 5 = 0xA0, plus 0x4000, giving 0x40A0.
  struct Case {
    uint8_t pixel;
    px_val wide;
  } cases[] = {{0x85, 0x40A0}, {0x7F, 0x0FE0}, {0x80, 0x4000}, {0x00, 0x0000}, {0xFF, 0x4FE0}, {0x01, 0x0020}};
  for (const auto& c : cases) EXPECT_EQ(widenPixel(c.pixel), c.wide) << int{c.pixel};
}

TEST(UtpPictureTransferMessagesTest, SubPicturesArePlacedByTheirType) {
  // For 'A' the offset is 500 whatever the number, and for 'D' and the unlisted 'X' it is 0. Only
  // for 'B' does the number decide: 1 gives 0, 2 gives 500, and 0, 3 and 255 are refused.
  struct Case {
    char type;
    uint8_t number;
    bool inside;
    uint16_t first;
  } cases[] = {
      {'D', 1, true, 0},   {'D', 0, true, 0},    {'A', 1, true, 500},  {'A', 9, true, 500},
      {'B', 1, true, 0},   {'B', 2, true, 500},  {'X', 2, true, 0},    {'B', 0, false, 0x7777},
      {'B', 3, false, 0x7777}, {'B', 255, false, 0x7777},
  };
  for (const auto& c : cases) {
    // A refused sub-picture must leave this value in place, so the table expects 0x7777 in those
    // rows.
    uint16_t first = 0x7777;
    EXPECT_EQ(subPictureFirstPixel(SubPicType(static_cast<unsigned char>(c.type)), c.number, first), c.inside)
        << c.type << int{c.number};
    EXPECT_EQ(first, c.first) << c.type << int{c.number};
  }
  // Holds only while widenPixel can be evaluated at compile time, which the loop above would not
  // reveal.
  static_assert(widenPixel(0x85) == 0x40A0);
}

} // namespace
} // namespace zent::utp
