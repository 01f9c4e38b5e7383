/*
 * Checks the messages that read and reset sensor statuses. Apart from the empty read request, each
 * payload starts with a one-byte count; status lists follow with one byte per entry, and the reset
 * reply with a notification byte and a status byte per entry.
 */
#include "vantel/utp/UtpSensorStatusMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

using testing::messageCase;
using Status = TypedEnum<__sensor_status, unsigned char>;

TEST(UtpSensorStatusMessagesTest, EachClassRoundTrips) {
  const Status statuses[] = {Status(3), Status(17)};
  const _sensorStatusNotification notes[] = {{0xA0, Status(1)}, {0xA1, Status(2)}, {0xA2, Status(3)}};
  // Shared by the read reply and the reset request, which carry the same list; entry 1 lies at
  // offset 2, after the count and entry 0.
  auto readStatuses = [](const auto& m) {
    uint8_t n = 0;
    Status second;
    EXPECT_TRUE(m.getNumStatusBytes(n) && m.getStatusVal(1, second));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(second, Status(17));
  };
  testing::runCases({
      messageCase(std::make_shared<UtpGetSensorStatusRequestMessage>(5, 0), {}),
      messageCase(std::make_shared<UtpGetSensorStatusResponseMessage>(0, 5, 2, statuses), {0x02, 0x03, 0x11},
                  readStatuses),
      messageCase(std::make_shared<UtpResetSensorStatusRequestMessage>(5, 0, 2, statuses), {0x02, 0x03, 0x11},
                  readStatuses),
      messageCase(std::make_shared<UtpResetSensorStatusResponseMessage>(0, 5, 3, notes),
                  {0x03, 0xA0, 0x01, 0xA1, 0x02, 0xA2, 0x03},
                  [](const UtpResetSensorStatusResponseMessage& m) {
                    _sensorStatusNotification third{};
                    // Entry 2 starts at offset 1 + 2 * 2 = 5, so this read depends on the two-byte
                    // size of an entry.
                    EXPECT_TRUE(m.getSensorStatusVal(2, third));
                    EXPECT_EQ(third.notification, 0xA2);
                    EXPECT_EQ(third.sensorStatus, Status(3));
                  }),
  });
}

} // namespace
} // namespace zent::utp
