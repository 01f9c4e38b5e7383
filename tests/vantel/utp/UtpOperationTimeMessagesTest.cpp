/*
 * Pins the byte layout of the operation time counter request and its reply. Each case hands
 * runCases a built message, the payload bytes expected for it, and a reader that checks the typed
 * getters against the constructor's values. The request is one counter byte; the reply adds an
 * eight-byte time and a four-byte event count, both little-endian.
 */
#include "vantel/utp/UtpOperationTimeMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;
using Counter = TypedEnum<__operation_time_counter_enumeration, unsigned char>;

TEST(UtpOperationTimeMessagesTest, EachClassRoundTrips) {
  testing::runCases({
      messageCase(std::make_shared<UtpGetOperationTimeCounterRequestMessage>(5, 0, Counter(2)), {0x02},
                  [](const UtpGetOperationTimeCounterRequestMessage& m) {
                    Counter counter;
                    EXPECT_TRUE(m.getOperationTimeCounterEnumeration(counter));
                    EXPECT_EQ(counter.getValue(), 2);
                  }),
      // The operation time occupies bytes 1 to 8; only 13 bytes pass the length rule.
      messageCase(std::make_shared<UtpGetOperationTimeCounterResponseMessage>(0, 5, Counter(2), 0x0807060504030201u,
                                                                              0x0C0B0A09u),
                  {0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C},
                  [](const UtpGetOperationTimeCounterResponseMessage& m) {
                    Counter counter;
                    uint64_t time = 0;
                    uint32_t events = 0;
                    // The bytes of the two numbers all differ, so a swapped or shifted byte shows
                    // up below. A getter that fails ends the chain and leaves the later variables
                    // at 0.
                    EXPECT_TRUE(m.getOperationTimeCounterEnumeration(counter) && m.getOperationTime(time) &&
                                m.getNumberOfEvents(events));
                    EXPECT_EQ(counter, Counter(2));
                    EXPECT_EQ(time, 0x0807060504030201u);
                    EXPECT_EQ(events, 0x0C0B0A09u);
                  }),
  });
}

} // namespace
} // namespace zent::utp
