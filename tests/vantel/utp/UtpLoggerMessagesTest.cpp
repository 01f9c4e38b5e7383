/*
 * Checks the messages that delete and fetch log entries. Most of the work is on the entry
 * response, which ends in two texts of variable length, a category and a message text. Both
 * lengths stand before both texts, so where the message text begins depends on the category's
 * length. The tests build entries through one helper, then check the full round trip, a payload
 * cut short and the largest size that fits.
 */
#include "vantel/utp/UtpLoggerMessages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::messageCase;
using Support = TypedEnum<__support_level_enumeration, unsigned char>;
using Level = TypedEnum<__log_level_enumeration, unsigned char>;
using InfoCode = TypedEnum<__log_info_code_enumeration, uint32_t>;

// The 22 bytes before the two length fields: entry number and total with 2 bytes each, three
// 4-byte numbers, the two level bytes and the 4-byte info code. They must agree with the constants
// in entry().
const ByteVector entryFields = {0x01, 0x00, 0x03, 0x00, 0x11, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x33,
                                0x00, 0x00, 0x00, 0x04, 0x02, 0x04, 0x03, 0x02, 0x01};

// Builds an entry whose length fields are taken from the strings, so they always agree with the
// texts passed in. The casts to 16 bits need strings shorter than 65536 bytes, and the strings are
// passed without a terminator.
std::shared_ptr<UtpGetLogEntriesResponseMessage> entry(const std::string& category, const std::string& text) {
  return std::make_shared<UtpGetLogEntriesResponseMessage>(
      0, 5, 1, 3, 0x11u, 0x22u, 0x33u, Level(4), Support(2), InfoCode(0x01020304u),
      static_cast<uint16_t>(category.size()), static_cast<uint16_t>(text.size()),
      reinterpret_cast<const uint8_t*>(category.data()), reinterpret_cast<const uint8_t*>(text.data()));
}

TEST(UtpLoggerMessagesTest, EachClassRoundTrips) {
  testing::runCases({
      messageCase(std::make_shared<UtpDeleteAllLogEntriesRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpDeleteAllLogEntriesResponseMessage>(0, 5), {}),
      messageCase(std::make_shared<UtpGetLogEntriesRequestMessage>(5, 0, 100, Support(2)), {0x64, 0x00, 0x02},
                  [](const UtpGetLogEntriesRequestMessage& m) {
                    // The request has 3 bytes: the number of entries as 0x64, 0x00 and then the
                    // support level.
                    uint16_t n = 0;
                    Support level;
                    EXPECT_TRUE(m.getNumberOfEntries(n) && m.getSupportLevelEnumeration(level));
                    EXPECT_EQ(n, 100);
                    EXPECT_EQ(level.getValue(), 2);
                  }),
      // A log entry with empty category and text has exactly 26 bytes.
      messageCase(entry("", ""), join(entryFields, {0, 0, 0, 0})),
      // With a 4-byte category and a 10-byte text it has 40.
      messageCase(entry("boot", "restart ok"),
                  join(join(entryFields, {0x04, 0x00, 0x0A, 0x00}),
                       {'b', 'o', 'o', 't', 'r', 'e', 's', 't', 'a', 'r', 't', ' ', 'o', 'k'}),
                  [](const UtpGetLogEntriesResponseMessage& m) {
                    // The lengths are read along with the other fields here because the sizes of
                    // the two text buffers further down follow from them.
                    uint16_t current = 0, total = 0, c = 0, n = 0;
                    uint32_t id = 0, stamp = 0, starts = 0;
                    Level level;
                    Support support;
                    InfoCode code;
                    EXPECT_TRUE(m.getCurrentEntryNumber(current) && m.getTotalNumberOfEntries(total) &&
                                m.getMessageID(id) && m.getTimestamp(stamp) && m.getSensorStartCount(starts) &&
                                m.getLogLevelEnumeration(level) && m.getSupportLevelEnumeration(support) &&
                                m.getLogInfoCodeEnumeration(code) && m.getCategoryLength(c) &&
                                m.getMessageLength(n));
                    EXPECT_EQ(current, 1);
                    EXPECT_EQ(total, 3);
                    EXPECT_EQ(id, 0x11u);
                    EXPECT_EQ(stamp, 0x22u);
                    EXPECT_EQ(starts, 0x33u);
                    EXPECT_EQ(level.getValue(), 4);
                    EXPECT_EQ(support.getValue(), 2);
                    EXPECT_EQ(code.getValue(), 0x01020304u);
                    EXPECT_EQ(c, 4);
                    EXPECT_EQ(n, 10);
                    // The text's first byte is byte 30 of the payload.
                    uint8_t first = 0;
                    // Byte 30 comes from 26 fixed bytes plus the 4 of "boot". With an empty
                    // category the text would start at byte 26.
                    EXPECT_TRUE(m.getMessageText(0, first));
                    EXPECT_EQ(first, testing::payloadOf(m)[30]);
                    EXPECT_EQ(first, 'r');
                    uint8_t category[4] = {}, text[10] = {};
                    EXPECT_TRUE(m.getMessageCategory(category, 4) && m.getMessageText(text, 10));
                    EXPECT_EQ(std::string(category, category + 4), "boot");
                    EXPECT_EQ(std::string(text, text + 10), "restart ok");
                  }),
  });
}

// The exact getters copy what the length fields give or nothing: a caller's buffer of the
// announced size is filled whole, never partly.
TEST(UtpLoggerMessagesTest, CountedTextsAreCopiedWholeOrNotAtAll) {
  // payloadOf returns a copy, so it can be shortened after the temporary entry is gone.
  ByteVector payload = testing::payloadOf(*entry("boot", "restart ok"));
  // Leaves 37 of 40 bytes. The category in bytes 26 to 29 is complete, but only 7 of the text's 10
  // bytes remain, while its length field still says 10.
  payload.resize(payload.size() - 3);
  const auto cut = testing::received<UtpGetLogEntriesResponseMessage>(payload);
  const UtpGetLogEntriesResponseMessage message(cut.get());
  EXPECT_FALSE(message.checkPayloadLength());
  // The dashes mark the buffer, so a partial copy of "restart" before the failure would be seen in
  // the first byte.
  uint8_t category[4] = {}, text[10] = {'-', '-'};
  // The category can still be read although the message as a whole fails its length check, since
  // the getters test their own range.
  EXPECT_TRUE(message.getMessageCategory(category, 4));
  EXPECT_FALSE(message.getMessageText(text, 10));
  EXPECT_EQ(text[0], '-');
  EXPECT_FALSE(message.getMessageCategory(category, 3)) << "a buffer shorter than the category";
}

TEST(UtpLoggerMessagesTest, EntryHoldsAtMost1474BytesOfCategoryAndText) {
  // The 26 fixed bytes and 474 of category make 500, which leaves exactly 1000 for the text.
  const std::string category(474, 'c');
  EXPECT_EQ(entry(category, std::string(1000, 't'))->getPayloadLen(), 1500);
  EXPECT_TRUE(entry(category, std::string(1000, 't'))->checkPayloadLength());
  const auto tooMuch = entry(category, std::string(1001, 't'));
  // Only the text that does not fit is left out; the category stays, so the payload is 26 + 474 =
  // 500 bytes and no longer matches its length fields.
  EXPECT_EQ(tooMuch->getPayloadLen(), 500);
  EXPECT_FALSE(tooMuch->checkPayloadLength());
}

} // namespace
} // namespace zent::utp
