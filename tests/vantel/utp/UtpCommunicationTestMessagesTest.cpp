/*
 * Builds the communication test messages, compares them with literal payload bytes and reads the
 * fields back. A separate test then finds how much test data fits beside the fixed fields of the
 * request and of the response.
 */
#include "vantel/utp/UtpCommunicationTestMessages.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::messageCase;

// Shared by request and response, whose test data has the same form behind different leading
// fields; the count is checked both as a field and as the number of bytes copied.
template <typename M>
void expectTestData(const M& m) {
  uint16_t n = 0;
  EXPECT_TRUE(m.getTestDataCount(n));
  EXPECT_EQ(n, 3);
  uint8_t data[3] = {};
  uint16_t copied = 0;
  EXPECT_TRUE(m.getTestData(data, 3, &copied));
  EXPECT_EQ(ByteVector(data, data + copied), (ByteVector{'a', 'b', 'c'}));
}

TEST(UtpCommunicationTestMessagesTest, EachClassRoundTrips) {
  const uint8_t data[] = {'a', 'b', 'c'};
  testing::runCases({
      messageCase(std::make_shared<UtpCommunicationTestRequestMessage>(9, 0, 0x01020304u, 3, data),
                  {0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 'a', 'b', 'c'},
                  [](const UtpCommunicationTestRequestMessage& m) {
                    uint32_t number = 0;
                    EXPECT_TRUE(m.getMessageNumber(number));
                    EXPECT_EQ(number, 0x01020304u);
                    expectTestData(m);
                  }),
      messageCase(std::make_shared<UtpCommunicationTestResponseMessage>(0, 9, 7u, 0xFFFFFFFFu, 3, data),
                  {0x07, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 'a', 'b', 'c'},
                  [](const UtpCommunicationTestResponseMessage& m) {
                    // The two numbers are adjacent and equally wide, so 7 and 0xFFFFFFFF are
                    // chosen to expose a swap; the latter also needs all 32 bits.
                    uint32_t number = 0, expected = 0;
                    EXPECT_TRUE(m.getMessageNumber(number) && m.getExpectedMessageNumber(expected));
                    EXPECT_EQ(number, 7u);
                    EXPECT_EQ(expected, 0xFFFFFFFFu);
                    expectTestData(m);
                  }),
      messageCase(std::make_shared<UtpResetCommunicationTestCounterRequestMessage>(9, 0), {}),
  });
}

TEST(UtpCommunicationTestMessagesTest, LargestTestData) {
  // The request puts 4 + 2 = 6 bytes before the data and the response 4 + 4 + 2 = 10, so the
  // 1500-byte payload leaves 1494 and 1490. The vector holds one byte more than the larger limit.
  const std::vector<uint8_t> data(1495, 0x5A);
  const UtpCommunicationTestRequestMessage request(9, 0, 1, 1400, data.data());
  EXPECT_EQ(request.getPayloadLen(), 1406);
  const UtpCommunicationTestResponseMessage response(0, 9, 1, 2, 1400, data.data());
  EXPECT_EQ(response.getPayloadLen(), 1410);

  testing::expectLargestThatFits(
      [&](uint16_t n) { return std::make_unique<UtpCommunicationTestRequestMessage>(9, 0, 1, n, data.data()); }, 1494,
      1500);
  testing::expectLargestThatFits(
      [&](uint16_t n) { return std::make_unique<UtpCommunicationTestResponseMessage>(0, 9, 1, 2, n, data.data()); },
      1490, 1500);
}

} // namespace
} // namespace zent::utp
