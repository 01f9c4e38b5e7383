/*
 * Pins the payload layout of the messages that list data sources, select them and transfer their
 * data in numbered parts. The round-trip cases compare built messages with literal bytes and read
 * the fields back, while the later tests work at the edge of the 1500-byte payload. Variable data
 * that would cross that edge is left out whole, yet its count or length field keeps the requested
 * value, so checkPayloadLength fails. The getters report index, total and length as sent, which
 * leaves judging them to the receiver.
 */
#include "vantel/utp/UtpDataSourceMessages.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::join;
using testing::messageCase;

// A selector takes nine bytes: source id (4), enabled (1) and notification flags (4), with the low
// byte first in both numbers. The first record has different bytes in each number, so a wrong
// order or offset shows up in selectorBytes.
const _selector selectors[] = {{0x01020304, 1, 0x0A0B0C0D}, {7, 0, 0}};
const ByteVector selectorBytes = {0x04, 0x03, 0x02, 0x01, 0x01, 0x0D, 0x0C, 0x0B, 0x0A,
                                  0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Serves both the selection request and the response, whose payloads are identical. It is handed
// to messageCase as a plain function, so the template argument has to be written out there.
template <typename M>
void expectSelectors(const M& m) {
  uint8_t count = 0;
  _selector second{};
  EXPECT_TRUE(m.getSelectorCount(count) && m.getSelectors(1, second));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(second.sourceId, 7u);
  EXPECT_EQ(second.enabled, 0);
  // The array form is called here without its third argument, so the result is checked through the
  // record contents and not through a copied count.
  _selector all[2] = {};
  EXPECT_TRUE(m.getSelectors(all, 2));
  EXPECT_EQ(all[0].notificationFlags, 0x0A0B0C0Du);
}

TEST(UtpDataSourceMessagesTest, EachClassRoundTrips) {
  const uint8_t name[] = {'d', 'e', 'p', 't', 'h'};
  const uint8_t data[] = {0xDE, 0xAD};
  // The cases include a selection of no sources: a count of 0 with a null pointer gives the single
  // byte 00.
  testing::runCases({
      messageCase(std::make_shared<UtpDataSourceListRequestMessage>(5, 0), {}),
      // A data-source list response with a 5-byte name has 16 bytes.
      messageCase(std::make_shared<UtpDataSourceListResponseMessage>(0, 5, 2, 3, 0x11223344u, 4096u, 5, name),
                  {0x02, 0x03, 0x44, 0x33, 0x22, 0x11, 0x00, 0x10, 0x00, 0x00, 0x05, 'd', 'e', 'p', 't', 'h'},
                  [](const UtpDataSourceListResponseMessage& m) {
                    uint8_t index = 0, total = 0, length = 0;
                    uint32_t id = 0, size = 0;
                    EXPECT_TRUE(m.getIndex(index) && m.getTotal(total) && m.getId(id) && m.getMaxSize(size) &&
                                m.getNameLen(length));
                    EXPECT_EQ(index, 2);
                    EXPECT_EQ(total, 3);
                    EXPECT_EQ(id, 0x11223344u);
                    EXPECT_EQ(size, 4096u);
                    EXPECT_EQ(length, 5);
                    uint8_t text[16] = {};
                    uint16_t copied = 0;
                    // The payload carries the five letters without a terminator, so copied, not a
                    // zero byte, marks the end of the name when the string is built.
                    EXPECT_TRUE(m.getName(text, sizeof text, &copied));
                    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), copied), "depth");
                  }),
      messageCase(std::make_shared<UtpSelectDataSourcesRequestMessage>(5, 0, 2, selectors),
                  join({0x02}, selectorBytes), expectSelectors<UtpSelectDataSourcesRequestMessage>),
      messageCase(std::make_shared<UtpSelectDataSourcesResponseMessage>(0, 5, 2, selectors),
                  join({0x02}, selectorBytes), expectSelectors<UtpSelectDataSourcesResponseMessage>),
      messageCase(std::make_shared<UtpSelectDataSourcesRequestMessage>(5, 0, 0, nullptr), {0x00}),
      messageCase(std::make_shared<UtpSensorDataTransferMessage>(0, 5, 1, 2, 0x0Au, 0x0Bu, 2, data),
                  {0x01, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0xDE, 0xAD},
                  [](const UtpSensorDataTransferMessage& m) {
                    uint8_t index = 0, total = 0;
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    uint16_t length = 0;
                    uint8_t second = 0;
                    // getData(1, second) reads one byte by its zero-based index, here 0xAD, the
                    // second of the two data bytes.
                    EXPECT_TRUE(m.getIndex(index) && m.getTotal(total) && m.getPicNumber(picture) &&
                                m.getTimestamp(stamp) && m.getDataLen(length) && m.getData(1, second));
                    EXPECT_EQ(index, 1);
                    EXPECT_EQ(total, 2);
                    EXPECT_EQ(picture, 0x0Au);
                    EXPECT_EQ(stamp, 0x0Bu);
                    EXPECT_EQ(length, 2);
                    EXPECT_EQ(second, 0xAD);
                  }),
  });
}

TEST(UtpDataSourceMessagesTest, SelectorListBeyondTheCapacityIsLeftOut) {
  // A selection takes 1 + 9 * n bytes: 166 selectors give 1495, and 167 would give 1504, which is
  // over 1500. The vector holds 167 so that both messages read within it.
  const std::vector<_selector> many(167, selectors[0]);
  const UtpSelectDataSourcesRequestMessage most(5, 0, 166, many.data());
  EXPECT_EQ(most.getPayloadLen(), 1495);
  EXPECT_TRUE(most.checkPayloadLength());
  const UtpSelectDataSourcesRequestMessage tooMany(5, 0, 167, many.data());
  EXPECT_EQ(testing::payloadOf(tooMany), (ByteVector{167}));
  EXPECT_FALSE(tooMany.checkPayloadLength());
}

// What a sensor could send as a debug-data part, and what the receiver learns from the getters
// before it places the part: its number and total as sent, and the data no longer than the
// payload and the receiver's part buffer.
TEST(UtpDataSourceMessagesTest, DebugDataPartsAtTheExtremes) {
  // Sizes the receive buffers below, so getData is tested with the same limit that a full part
  // has.
  constexpr uint16_t part = UtpSensorDataTransferMessage::maxPartLength;
  // Must be at least as long as the largest length in the table, 1485, because the constructor is
  // given a bare pointer and a length.
  const std::vector<uint8_t> data(1500, 0x5C);
  // payload is the expected payload size and fits the expected result of checkPayloadLength. The
  // fixed part is 1 + 1 + 4 + 8 + 2 = 16 bytes, so 1484 data bytes reach exactly 1500, while 1485
  // would make 1501 and leave just the 16.
  struct Case {
    uint8_t index, total;
    uint16_t length;
    uint16_t payload;
    bool fits;
  } cases[] = {
      {1, 1, part, 16 + part, true},  // a full part
      {255, 255, 0, 16, true},        // the highest number, empty
      {0, 0, 1, 17, true},            // a number the receiver must refuse
      {3, 2, part, 16 + part, true},  // a number above its total
      {1, 1, 1484, 1500, true},       // the most data that fits
      {1, 1, 1485, 16, false},        // one byte more is left out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const UtpSensorDataTransferMessage message(0, 5, c.index, c.total, 9, 9, c.length, data.data());
    EXPECT_EQ(message.getPayloadLen(), c.payload);
    EXPECT_EQ(message.checkPayloadLength(), c.fits);
    uint8_t index = 0, total = 0;
    uint16_t length = 0;
    EXPECT_TRUE(message.getIndex(index) && message.getTotal(total) && message.getDataLen(length));
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(total, c.total);
    // Holds even for the part whose data was left out: the field still says 1485, so a receiver
    // cannot take it as the number of bytes present.
    EXPECT_EQ(length, c.length);
    std::vector<uint8_t> buffer(part);
    uint16_t copied = 0;
    // The call succeeds even when there is nothing to copy, for an empty part as for one left out.
    // The caller has to look at copied to learn how much of the buffer was filled.
    EXPECT_TRUE(message.getData(buffer.data(), part, &copied));
    // Data longer than the buffer is cut to part bytes, as with the length of 1484.
    EXPECT_EQ(copied, c.fits ? std::min(c.length, part) : 0);
  }

  // A part that announces a full part but holds ten bytes gives ten and fails its length rule.
  ByteVector cut = testing::payloadOf(UtpSensorDataTransferMessage(0, 5, 1, 1, 9, 9, part, data.data()));
  // Keeps the 16 fixed bytes whole and 26 - 16 = 10 bytes of data, while the length field still
  // announces a full part.
  cut.resize(26);
  const auto shortPart = testing::received<UtpSensorDataTransferMessage>(cut);
  const UtpSensorDataTransferMessage message(shortPart.get());
  EXPECT_FALSE(message.checkPayloadLength());
  std::vector<uint8_t> buffer(part);
  uint16_t copied = 0;
  EXPECT_TRUE(message.getData(buffer.data(), part, &copied));
  EXPECT_EQ(copied, 10);
}

} // namespace
} // namespace zent::utp
