/*
 * Checks the messages that report, set and query the state and function of a hall sensor, and
 * those that enable or disable it. Most payloads are empty or a single byte, so two small lambda
 * factories supply the getter checks. The spontaneous status message is the exception, with a
 * picture number, a timestamp and the status before and after.
 */
#include "vantel/utp/UtpHallSensorMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;
using Function = TypedEnum<__hall_sensor_function, unsigned char>;

TEST(UtpHallSensorMessagesTest, EachClassRoundTrips) {
  // Returns a check that works for any message class with a matching getter. The expected value is
  // captured by copy because the check runs later, inside runCases, when this call's parameter no
  // longer exists.
  auto readStatus = [](uint8_t expected) {
    return [expected](const auto& m) {
      // 0xEE is none of the expected values, so a getter that leaves the variable alone fails the
      // comparison.
      uint8_t status = 0xEE;
      EXPECT_TRUE(m.getStatus(status));
      EXPECT_EQ(status, expected);
    };
  };
  auto readFunction = [](uint8_t expected) {
    return [expected](const auto& m) {
      Function function;
      EXPECT_TRUE(m.getFunction(function));
      EXPECT_EQ(function.getValue(), expected);
    };
  };
  testing::runCases({
      messageCase(std::make_shared<UtpSpontaneousHallSensorStatusMessage>(0, 5, 0x0A0B0C0Du, 42u, 0, 1),
                  {0x0D, 0x0C, 0x0B, 0x0A, 42, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01},
                  [](const UtpSpontaneousHallSensorStatusMessage& m) {
                    // The payload has 4 + 8 + 1 + 1 = 14 bytes; the timestamp 42 takes 8 of them
                    // even though its upper seven are zero.
                    uint32_t picture = 0;
                    uint64_t stamp = 0;
                    // Both start at 9 because the expected old status is 0, and a variable
                    // starting at 0 would hide a getter that writes nothing.
                    uint8_t before = 9, after = 9;
                    EXPECT_TRUE(m.getPicNumber(picture) && m.getTimestamp(stamp) && m.getOldStatus(before) &&
                                m.getNewStatus(after));
                    EXPECT_EQ(picture, 0x0A0B0C0Du);
                    EXPECT_EQ(stamp, 42u);
                    EXPECT_EQ(before, 0);
                    EXPECT_EQ(after, 1);
                  }),
      messageCase(std::make_shared<UtpSetHallSensorStatusRequestMessage>(5, 0, 2), {0x02}, readStatus(2)),
      messageCase(std::make_shared<UtpSetHallSensorStatusResponseMessage>(0, 5, 2), {0x02}, readStatus(2)),
      messageCase(std::make_shared<UtpGetHallSensorStatusRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetHallSensorStatusResponseMessage>(0, 5, 1), {0x01}, readStatus(1)),
      messageCase(std::make_shared<UtpEnableHallSensorRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpDisableHallSensorRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetHallSensorFunctionRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetHallSensorFunctionResponseMessage>(0, 5, Function(1)), {0x01},
                  readFunction(1)),
      messageCase(std::make_shared<UtpSetHallSensorFunctionRequestMessage>(5, 0, Function(0)), {0x00},
                  readFunction(0)),
      messageCase(std::make_shared<UtpSetHallSensorFunctionResponseMessage>(0, 5, Function(1)), {0x01},
                  readFunction(1)),
  });
}

} // namespace
} // namespace zent::utp
