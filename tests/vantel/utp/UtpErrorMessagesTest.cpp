/*
 * Checks three error message classes that share one payload layout: a sub-command byte, a two-byte
 * error code, a two-byte details length and the details themselves. A shared template reads the
 * typed copies after the frame round trip, so the three classes are held to the same results.
 * Further tests cover the size limit and the matching of command codes.
 */
#include "vantel/utp/UtpErrorMessages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpBuiltMessages.h"
#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;

template <typename M>
void expectRefusal(const M& m) {
  uint8_t sub = 0;
  uint16_t code = 0, length = 0;
  EXPECT_TRUE(m.getSubCommand(sub) && m.getErrorCode(code) && m.getLength(length));
  EXPECT_EQ(sub, 'r');
  EXPECT_EQ(code, 0xFF95);
  EXPECT_EQ(length, 5);
  uint8_t text[16] = {};
  uint16_t copied = 0;
  // The buffer is larger than the text, so the string below is built from the reported count and a
  // wrong count would show.
  EXPECT_TRUE(m.getDetails(text, sizeof text, &copied));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), copied), "empty");
  uint8_t last = 0;
  EXPECT_TRUE(m.getDetails(4, last));
  EXPECT_EQ(last, 'y');
  // The overload without arguments gives the whole payload, 5 fixed bytes plus 5 of details, while
  // getLength(length) reads the details field.
  EXPECT_EQ(m.getLength(), 10) << "the payload length stays reachable";
}

TEST(UtpErrorMessagesTest, EachClassRoundTrips) {
  const uint8_t details[] = {'e', 'm', 'p', 't', 'y'};
  const testing::ByteVector payload = {'r', 0x95, 0xFF, 0x05, 0x00, 'e', 'm', 'p', 't', 'y'};
  testing::runCases({
      messageCase(std::make_shared<UtpUpdateErrorMessage>(0, 5, 'r', 0xFF95, 5, details), payload,
                  expectRefusal<UtpUpdateErrorMessage>),
      messageCase(std::make_shared<UtpLoggerErrorMessage>(0, 5, 'r', UtpLoggerErrorMessage::noLogEntries, 5, details),
                  payload, expectRefusal<UtpLoggerErrorMessage>),
      messageCase(std::make_shared<UtpOperationTimeCounterErrorMessage>(0, 5, 'r', 0xFF95, 5, details), payload,
                  expectRefusal<UtpOperationTimeCounterErrorMessage>),
      // Without details the payload has 5 bytes.
      messageCase(std::make_shared<UtpUpdateErrorMessage>(0, 5, 0, 1, 0, nullptr), {0x00, 0x01, 0x00, 0x00, 0x00}),
  });
}

TEST(UtpErrorMessagesTest, LargestDetails) {
  const std::vector<uint8_t> details(1496, 'd');
  // The 5 fixed bytes plus 1495 of details fill the payload to 1500; one more and the details are
  // left out, leaving 5 bytes that fail the length check.
  const UtpLoggerErrorMessage largest(0, 5, 0, 1, 1495, details.data());
  EXPECT_EQ(largest.getPayloadLen(), 1500);
  EXPECT_TRUE(largest.checkPayloadLength());
  const UtpLoggerErrorMessage tooLarge(0, 5, 0, 1, 1496, details.data());
  EXPECT_EQ(tooLarge.getPayloadLen(), 5);
  EXPECT_FALSE(tooLarge.checkPayloadLength());
}

// A refusal under the version of the request ('W' 0x20) is neither the update error message
// (version 0x10) nor any other class.
TEST(UtpErrorMessagesTest, RefusalOfAnotherVersionMatchesNoClass) {
  testing::BuiltMessages::forEach([]<typename M>() {
    EXPECT_FALSE(M::isMatchingClass('W', 0x20, '!')) << M::messageCommand;
  });
  EXPECT_TRUE(UtpUpdateErrorMessage::isMatchingClass('W', 0x10, '!'));
}

} // namespace
} // namespace zent::utp
