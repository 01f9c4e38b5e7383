#include "tools/sensorsim/SimulatedSensor.h"

#include <vector>

#include <gtest/gtest.h>

#include "vantel/utp/UtpConfigMessages.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::sensorsim::SimulatedSensor;

TEST(SimulatedSensorTest, AnswersTheSerialNumberReadOnly) {
  SimulatedSensor sensor(5, "SN-42");
  struct Case {
    uint16_t group;
    uint16_t parameter;
    bool answered;
  } cases[] = {{0x0100, 0x0002, true}, {0x0100, 0x0003, false}, {0x0500, 0x0002, false}};
  for (const auto& c : cases) {
    const zent::utp::UtpGetConfigFromRamRequestMessage request(5, 252, c.group, c.parameter);
    auto replies = sensor.handle(request, 0);
    ASSERT_EQ(replies.size(), c.answered ? 1u : 0u) << c.parameter;
    if (!c.answered) continue;
    const Utp20Message& reply = *replies[0].message;
    EXPECT_EQ(replies[0].level, 0);
    EXPECT_EQ(reply.getReceiver(), 252);
    EXPECT_EQ(reply.getSender(), 5);
    EXPECT_EQ(reply.getCommand(), 'G');
    // Group and parameter id, the value's length, then the text without a terminating zero.
    const auto* payload = reinterpret_cast<const uint8_t*>(reply.getPayload());
    EXPECT_EQ(Bytes(payload, payload + reply.getPayloadLen()),
              (Bytes{0x00, 0x01, 0x02, 0x00, 5, 0, 'S', 'N', '-', '4', '2'}));
  }
}

} // namespace
