/*
 * Pins the payload layout of the messages that set, request and report door states. Each has a
 * one-byte door count followed by fixed-size records, and the spontaneous message puts a picture
 * number and a time stamp before the count. The round-trip cases compare literal bytes and read
 * records back by index or as an array. The last test covers a message without doors, where an
 * indexed read must fail and leave the caller's record alone.
 */
#include "vantel/utp/UtpDoorStatusMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;

TEST(UtpDoorStatusMessagesTest, EachClassRoundTrips) {
  // Six bytes in the payload: function area and door number with two bytes each, then one byte for
  // each of the two door values. 100 appears as 0x64.
  const _door_status open[] = {{1, 2, 100, 100}};
  const _door_number door[] = {{1, 2}};
  // These records take eight bytes, with two more one-byte values ahead of left and right. The
  // first record ends in 100 and 50, two different values, so swapping left and right would be
  // noticed. Two records make the payload 4 + 8 + 1 + 2 * 8 = 29 bytes.
  const _door_status_with_old changes[] = {{3, 4, 0, 0, 100, 50}, {5, 6, 100, 100, 0, 0}};
  testing::runCases({
      messageCase(std::make_shared<UtpSetDoorStatusRequestMessage>(5, 0, 1, open),
                  {0x01, 0x01, 0x00, 0x02, 0x00, 0x64, 0x64},
                  [](const UtpSetDoorStatusRequestMessage& m) {
                    uint8_t count = 0;
                    _door_status status{};
                    EXPECT_TRUE(m.getNumberOfDoors(count) && m.getNewDoorStatusVal(0, status));
                    EXPECT_EQ(count, 1);
                    EXPECT_EQ(status.functionArea, 1);
                    EXPECT_EQ(status.door, 2);
                    EXPECT_EQ(status.right, 100);
                  }),
      messageCase(std::make_shared<UtpGetDoorStatusRequestMessage>(5, 0, 1, door), {0x01, 0x01, 0x00, 0x02, 0x00},
                  [](const UtpGetDoorStatusRequestMessage& m) {
                    _door_number number{};
                    EXPECT_TRUE(m.getDoors(0, number));
                    EXPECT_EQ(number.door, 2);
                  }),
      messageCase(std::make_shared<UtpGetDoorStatusResponseMessage>(0, 5, 1, open),
                  {0x01, 0x01, 0x00, 0x02, 0x00, 0x64, 0x64},
                  [](const UtpGetDoorStatusResponseMessage& m) {
                    // One place more than the message has records, so copied must be 1 and not the
                    // capacity of 2.
                    _door_status status[2] = {};
                    uint16_t copied = 0;
                    EXPECT_TRUE(m.getDoorStatusVal(status, 2, &copied));
                    EXPECT_EQ(copied, 1);
                    EXPECT_EQ(status[0].left, 100);
                  }),
      messageCase(std::make_shared<UtpSpontaneousDoorStatusMessage>(0, 5, 0x01020304u, 0x1122334455667788ull, 2,
                                                                    changes),
                  {0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x02,
                   0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x64, 0x32,
                   0x05, 0x00, 0x06, 0x00, 0x64, 0x64, 0x00, 0x00},
                  [](const UtpSpontaneousDoorStatusMessage& m) {
                    // Both numbers have a different value in each byte, so a wrong byte order or a
                    // shift between the two fields cannot pass unseen.
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    uint8_t count = 0;
                    EXPECT_TRUE(m.getPicNumber(picture) && m.getTimestamp(stamp) && m.getNumberOfDoors(count));
                    EXPECT_EQ(picture, 0x01020304u);
                    EXPECT_EQ(stamp, 0x1122334455667788ull);
                    EXPECT_EQ(count, 2);
                    _door_status_with_old first{};
                    EXPECT_TRUE(m.getDoorStatusVal(0, first));
                    EXPECT_EQ(first.functionArea, 3);
                    EXPECT_EQ(first.door, 4);
                    EXPECT_EQ(first.left, 100);
                    EXPECT_EQ(first.right, 50);
                  }),
  });
}

TEST(UtpDoorStatusMessagesTest, SpontaneousMessageWithoutDoorsHasNoRecord) {
  // No records leaves 4 + 8 + 1 = 13 bytes, which is a complete message and passes the length
  // check.
  const UtpSpontaneousDoorStatusMessage none(0, 5, 1, 2, 0, nullptr);
  EXPECT_EQ(none.getPayloadLen(), 13);
  EXPECT_TRUE(none.checkPayloadLength());
  _door_status_with_old record{};
  // A marker value: if the failing getter cleared or partly filled the record, 77 would be gone.
  record.door = 77;
  EXPECT_FALSE(none.getDoorStatusVal(0, record));
  EXPECT_EQ(record.door, 77);
}

} // namespace
} // namespace zent::utp
