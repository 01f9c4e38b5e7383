/*
 * Pins the payload layout of the messages that report, set and reset category counts and of those
 * that describe categories. A case hands runCases a built message, its expected payload bytes and,
 * where there are fields to read, a check through the getters. The shared fixtures counts and bike
 * each stand beside their byte form, so a change to one has to be made in the other too.
 * Multi-byte numbers travel low byte first, and a one-byte count precedes the records of a list.
 * The later tests cover a count that disagrees with the payload length and a list too long for one
 * message.
 */
#include "vantel/utp/UtpCountingMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::messageCase;
using Flag = TypedEnum<__bool_flag, unsigned char>;
using CounterType = TypedEnum<__counter_type, unsigned char>;
using CategoryType = TypedEnum<__category_type, unsigned char>;

// A record takes five bytes: a one-byte category id, then boarding and alighting with two bytes
// each, so {1, 3, 2} becomes 01, 03 00, 02 00. expectCounts repeats values from both records as
// literals and must follow any edit made here.
const _category_counts counts[] = {{1, 3, 2}, {2, 0, 1}};
const ByteVector countBytes = {0x01, 0x03, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00};
// Ten bytes in the payload: id, type, then four two-byte parameters. The last parameter, 0x0405,
// has two different bytes, so the 05 04 at the end of bikeBytes fixes the byte order.
const _category bike = {7, CategoryType(3), {1, 2, 3, 0x0405}};
const ByteVector bikeBytes = {0x07, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x05, 0x04};

// Shared by the three classes that carry the counts array: the spontaneous result, the set request
// and the get response. The message passed in must have been built from counts with a count of 2,
// because the expected values are taken from there.
template <typename M>
void expectCounts(const M& m) {
  uint8_t n = 0;
  EXPECT_TRUE(m.getNumberOfCategories(n));
  EXPECT_EQ(n, 2);
  _category_counts second{};
  // The index starts at zero, so 1 selects {2, 0, 1}. Finding it depends on the getter stepping
  // over exactly one five-byte record.
  EXPECT_TRUE(m.getCountingResults(1, second));
  EXPECT_EQ(second.categoryId, 2);
  EXPECT_EQ(second.alighting, 1);
  // There is room for three records while the message holds two, so copied has to report the
  // records delivered and not the capacity offered.
  _category_counts all[3] = {};
  uint16_t copied = 0;
  EXPECT_TRUE(m.getCountingResults(all, 3, &copied));
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(all[0].boarding, 3);
}

TEST(UtpCountingMessagesTest, EachClassRoundTrips) {
  const CategoryType types[] = {CategoryType(1), CategoryType(3)};
  const _category categories[] = {bike};
  // The bytes before the records differ by class, which is why the cases spell them out. In the
  // first case they are picture number (4), time stamp (8), function area (2), reset flag, counter
  // type and count (1 each), 17 in all, followed by the ten bytes of countBytes.
  testing::runCases({
      messageCase(std::make_shared<UtpSpontaneousCountingResultMessage>(0, 5, 0x10u, 0x20u, 1, Flag(1),
                                                                        CounterType('S'), 2, counts),
                  join({0x10, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 'S', 0x02}, countBytes),
                  [](const UtpSpontaneousCountingResultMessage& m) {
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    uint16_t area = 0;
                    Flag reset;
                    CounterType type;
                    // The && chain stops at the first getter that fails, and the variables after
                    // it keep their starting values. When this line fails, the mismatches reported
                    // below it may be mere consequences.
                    EXPECT_TRUE(m.getPicNumber(picture) && m.getTimestamp(stamp) && m.getFunctionArea(area) &&
                                m.getResetFlag(reset) && m.getCounterType(type));
                    EXPECT_EQ(picture, 0x10u);
                    EXPECT_EQ(stamp, 0x20u);
                    EXPECT_EQ(area, 1);
                    EXPECT_EQ(reset.getValue(), 1);
                    EXPECT_EQ(type.getValue(), 'S');
                    expectCounts(m);
                  }),
      messageCase(std::make_shared<UtpSetCountingResultRequestMessage>(5, 0, 1, CounterType('B'), Flag(1), 2, counts),
                  {0x01, 0x00, 0x42, 0x01, 0x02, 0x01, 0x03, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00},
                  [](const UtpSetCountingResultRequestMessage& m) {
                    CounterType type;
                    Flag finished;
                    EXPECT_TRUE(m.getCounterType(type) && m.getCountingFinished(finished));
                    EXPECT_EQ(type.getValue(), 'B');
                    EXPECT_EQ(finished.getValue(), 1);
                    expectCounts(m);
                  }),
      messageCase(std::make_shared<UtpResetCountingResultRequestMessage>(5, 0, 0x0102, CounterType('B')),
                  {0x02, 0x01, 'B'},
                  [](const UtpResetCountingResultRequestMessage& m) {
                    // The area 0x0102 has two different bytes, sent as 02 01, so reading them in
                    // the wrong order would give 0x0201 and fail.
                    uint16_t area = 0;
                    CounterType type;
                    EXPECT_TRUE(m.getFunctionArea(area) && m.getCounterType(type));
                    EXPECT_EQ(area, 0x0102);
                    EXPECT_EQ(type.getValue(), 'B');
                  }),
      messageCase(std::make_shared<UtpResetCountingResultResponseMessage>(0, 5, 1, CounterType('T')), {0x01, 0x00, 'T'},
                  [](const UtpResetCountingResultResponseMessage& m) {
                    CounterType type;
                    EXPECT_TRUE(m.getCounterType(type));
                    EXPECT_EQ(type.getValue(), 'T');
                  }),
      messageCase(std::make_shared<UtpGetCountingResultRequestMessage>(5, 0, 1, Flag(1), CounterType('B'), 255),
                  {0x01, 0x00, 0x01, 'B', 0xFF},
                  [](const UtpGetCountingResultRequestMessage& m) {
                    Flag reset;
                    CounterType type;
                    uint8_t category = 0;
                    EXPECT_TRUE(m.getResetFlag(reset) && m.getCounterType(type) && m.getCategoryId(category));
                    EXPECT_EQ(reset.getValue(), 1);
                    EXPECT_EQ(type.getValue(), 'B');
                    EXPECT_EQ(category, 255);
                  }),
      messageCase(std::make_shared<UtpGetCountingResultResponseMessage>(0, 5, 1, Flag(0), CounterType('T'), 2, counts),
                  join({0x01, 0x00, 0x00, 'T', 0x02}, countBytes),
                  [](const UtpGetCountingResultResponseMessage& m) {
                    // Starts at 9 because the expected flag is 0: a getter that returned true
                    // without writing would leave the 9 behind and be noticed.
                    Flag reset(9);
                    CounterType type;
                    EXPECT_TRUE(m.getResetFlag(reset) && m.getCounterType(type));
                    EXPECT_EQ(reset.getValue(), 0);
                    EXPECT_EQ(type.getValue(), 'T');
                    expectCounts(m);
                  }),
      messageCase(std::make_shared<UtpCheckCategoryAcceptanceRequestMessage>(5, 0, bike), bikeBytes,
                  [](const UtpCheckCategoryAcceptanceRequestMessage& m) {
                    _category category{};
                    EXPECT_TRUE(m.getCategoryDef(category));
                    EXPECT_EQ(category.categoryType, CategoryType(3));
                    EXPECT_EQ(category.parameters[3], 0x0405);
                  }),
      messageCase(std::make_shared<UtpCheckCategoryAcceptanceResponseMessage>(0, 5, bike, Flag(1)),
                  join(bikeBytes, {0x01}),
                  [](const UtpCheckCategoryAcceptanceResponseMessage& m) {
                    _category category{};
                    Flag acceptable;
                    EXPECT_TRUE(m.getCategoryDef(category) && m.getAcceptable(acceptable));
                    EXPECT_EQ(category.categoryId, 7);
                    EXPECT_EQ(acceptable.getValue(), 1);
                  }),
      messageCase(std::make_shared<UtpGetCategoriesRequestMessage>(5, 0, 3), {0x03, 0x00},
                  [](const UtpGetCategoriesRequestMessage& m) {
                    uint16_t area = 0;
                    EXPECT_TRUE(m.getFunctionArea(area));
                    EXPECT_EQ(area, 3);
                  }),
      messageCase(std::make_shared<UtpGetCategoriesResponseMessage>(0, 5, 3, 1, categories),
                  join({0x03, 0x00, 0x01}, bikeBytes),
                  [](const UtpGetCategoriesResponseMessage& m) {
                    uint8_t n = 0;
                    _category category{};
                    EXPECT_TRUE(m.getNumberOfCategories(n) && m.getCategories(0, category));
                    EXPECT_EQ(n, 1);
                    EXPECT_EQ(category.parameters[0], 1);
                  }),
      messageCase(std::make_shared<UtpGetKnownCategoryTypesRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetKnownCategoryTypesResponseMessage>(0, 5, 2, types), {0x02, 0x01, 0x03},
                  [](const UtpGetKnownCategoryTypesResponseMessage& m) {
                    uint8_t n = 0;
                    CategoryType second;
                    EXPECT_TRUE(m.getNumberOfTypes(n) && m.getTypeArray(1, second));
                    EXPECT_EQ(n, 2);
                    EXPECT_EQ(second, CategoryType(3));
                  }),
  });
}

TEST(UtpCountingMessagesTest, SpontaneousResultLengthFollowsItsCount) {
  // A count of zero goes with a null array pointer. What remains is the fixed part, 4 + 8 + 2 + 1
  // + 1 + 1 = 17 bytes, and that is a valid length for this count.
  const UtpSpontaneousCountingResultMessage empty(0, 5, 1, 2, 3, Flag(0), CounterType('S'), 0, nullptr);
  EXPECT_EQ(empty.getPayloadLen(), 17);
  EXPECT_TRUE(empty.checkPayloadLength());

  const UtpSpontaneousCountingResultMessage two(0, 5, 1, 2, 3, Flag(0), CounterType('S'), 2, counts);
  ByteVector payload = testing::payloadOf(two);
  // This is an ASSERT because the sizes below make sense only around a correct length of 17 + 2 *
  // 5 = 27.
  ASSERT_EQ(payload.size(), 27u);
  // One byte too few and one too many: the length must match the count exactly, not just be large
  // enough. The first pass cuts the last byte, and the second grows the payload from 26 to 28 with
  // two zero bytes. The count byte stays 2 throughout.
  for (size_t size : {26u, 28u}) {
    payload.resize(size);
    // Built anew after each resize, since growing the vector may move its storage and leave an
    // earlier data pointer dangling.
    const Utp20Message received(0, 5, 'C', 0x60, '*', static_cast<uint16_t>(size),
                                reinterpret_cast<const char*>(payload.data()));
    EXPECT_FALSE(UtpSpontaneousCountingResultMessage(&received).checkPayloadLength()) << size;
  }
}

TEST(UtpCountingMessagesTest, CategoryListBeyondTheCapacityIsLeftOut) {
  // 150 records would need 3 + 150 * 10 = 1503 bytes, just past the limit of 1500 bytes, although
  // 150 still fits the one-byte count.
  const std::vector<_category> many(150, bike);
  const UtpGetCategoriesResponseMessage tooMany(0, 5, 1, 150, many.data());
  // The records are dropped as a whole, not cut to the number that would fit. The area and the
  // count of 150 are still written.
  EXPECT_EQ(testing::payloadOf(tooMany), (ByteVector{0x01, 0x00, 150}));
  // The count of 150 calls for 1503 bytes while the payload has 3, so the length check is how a
  // caller can tell that the list was left out.
  EXPECT_FALSE(tooMany.checkPayloadLength());

  // One record fewer gives 3 + 149 * 10 = 1493 bytes. The 7 bytes left up to 1500 cannot hold
  // another ten-byte record.
  const UtpGetCategoriesResponseMessage most(0, 5, 1, 149, many.data());
  EXPECT_EQ(most.getPayloadLen(), 1493);
  EXPECT_TRUE(most.checkPayloadLength());
}

} // namespace
} // namespace zent::utp
