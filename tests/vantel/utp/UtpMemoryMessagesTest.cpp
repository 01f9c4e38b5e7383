/*
 * Checks the messages that erase, read and write memory. They start with a 4-byte address, and all
 * but the erase request add a 2-byte count, followed by the data where the message carries any.
 * The write request and the read response have the same layout, so one helper and one expected
 * payload serve both.
 */
#include "vantel/utp/UtpMemoryMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;

template <typename M>
void expectBlock(const M& m) {
  uint32_t address = 0;
  uint16_t n = 0;
  uint8_t last = 0;
  // Index 2 is the last of the 3 data bytes and lies at byte 6 + 2 = 8 of the payload.
  EXPECT_TRUE(m.getStartAddress(address) && m.getNumberOfBytes(n) && m.getMemoryBytes(2, last));
  EXPECT_EQ(address, 0x00010000u);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(last, 0xCC);
}

TEST(UtpMemoryMessagesTest, EachClassRoundTrips) {
  const uint8_t data[] = {0xAA, 0xBB, 0xCC};
  const ByteVector block = {0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC};
  testing::runCases({
      messageCase(std::make_shared<UtpEraseMemoryRequestMessage>(5, 0, 0x00020000u), {0x00, 0x00, 0x02, 0x00},
                  [](const UtpEraseMemoryRequestMessage& m) {
                    uint32_t address = 0;
                    EXPECT_TRUE(m.getStartAddress(address));
                    EXPECT_EQ(address, 0x00020000u);
                  }),
      messageCase(std::make_shared<UtpReadMemoryRequestMessage>(5, 0, 0x1000u, 1024), {0x00, 0x10, 0, 0, 0x00, 0x04},
                  [](const UtpReadMemoryRequestMessage& m) {
                    // The count 1024 is 0x0400, sent as 0x00, 0x04. No data follows, because the
                    // count says how much is wanted.
                    uint16_t n = 0;
                    EXPECT_TRUE(m.getNumberOfBytes(n));
                    EXPECT_EQ(n, 1024);
                  }),
      messageCase(std::make_shared<UtpWriteMemoryRequestMessage>(5, 0, 0x00010000u, 3, data), block,
                  expectBlock<UtpWriteMemoryRequestMessage>),
      messageCase(std::make_shared<UtpReadMemoryResponseMessage>(0, 5, 0x00010000u, 3, data), block,
                  expectBlock<UtpReadMemoryResponseMessage>),
  });
}

TEST(UtpMemoryMessagesTest, BlockSizes) {
  // Sized for the largest count used below, 1495, so that the messages never point past its end.
  const std::vector<uint8_t> data(1495, 0x42);
  const UtpWriteMemoryRequestMessage sector(5, 0, 4096, 1024, data.data());
  const ByteVector payload = testing::payloadOf(sector);
  // Stops the test on a wrong size, since the next line takes the first 6 bytes and needs them to
  // exist. The size is 6 + 1024 = 1030.
  ASSERT_EQ(payload.size(), 1030u);
  EXPECT_EQ(ByteVector(payload.begin(), payload.begin() + 6), (ByteVector{0x00, 0x10, 0x00, 0x00, 0x00, 0x04}));

  // With 6 fixed bytes, 1494 data bytes reach 1500; at 1495 the data is dropped, and the announced
  // count no longer agrees with the remaining 6 bytes.
  const UtpReadMemoryResponseMessage largest(0, 5, 0, 1494, data.data());
  EXPECT_EQ(largest.getPayloadLen(), 1500);
  EXPECT_TRUE(largest.checkPayloadLength());
  const UtpReadMemoryResponseMessage tooLarge(0, 5, 0, 1495, data.data());
  EXPECT_EQ(tooLarge.getPayloadLen(), 6);
  EXPECT_FALSE(tooLarge.checkPayloadLength());
}

} // namespace
} // namespace zent::utp
