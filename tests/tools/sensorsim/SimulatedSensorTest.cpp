/*
 * Hands requests straight to a simulated sensor, with no socket or line between, and checks the
 * replies it returns. Faults set on a request change which replies come back, while the sensor's
 * log keeps the requests either way.
 */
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
    // A parameter the sensor does not have gives an empty list, not an error reply.
    ASSERT_EQ(replies.size(), c.answered ? 1u : 0u) << c.parameter;
    if (!c.answered) continue;
    const Utp20Message& reply = *replies[0].message;
    EXPECT_EQ(replies[0].level, 0);
    EXPECT_EQ(reply.getReceiver(), 252);
    EXPECT_EQ(reply.getSender(), 5);
    EXPECT_EQ(reply.getCommand(), 'G');
    // Group and parameter id, the value's length, then the text without a terminating zero.
    const auto* payload = reinterpret_cast<const uint8_t*>(reply.getPayload());
    // Numbers go low byte first: group 0x0100 is 00 01, parameter 0x0002 is 02 00, and the length
    // of "SN-42" is 5 0.
    EXPECT_EQ(Bytes(payload, payload + reply.getPayloadLen()),
              (Bytes{0x00, 0x01, 0x02, 0x00, 5, 0, 'S', 'N', '-', '4', '2'}));
  }
}

TEST(SimulatedSensorTest, AnswersOnlyTheKthAttemptAndDropsAPartAndTimesItsRequests) {
  using zent::sensorsim::Fault;
  using zent::sensorsim::Reply;
  SimulatedSensor sensor(5, "SN-1");
  // Three reply parts, numbered in their payload.
  sensor.setHandler('L', 0x30, 'r', [](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::vector<Reply> replies;
    for (char part = '1'; part <= '3'; ++part) replies.push_back({level, 0, s.makeReply(request, 'L', 0x30, 'R', &part, 1)});
    return replies;
  });
  const Utp20Message request(5, 252, 'L', 0x30, 'r', 0, nullptr);
  sensor.setFault('L', 0x30, 'r', Fault{Fault::Kind::AnswerOnlyAttempt, 0, 0, 2});
  // A braced list is evaluated left to right, so these are attempts 1, 2 and 3 in that order; only
  // the second gets its three parts.
  const std::vector<size_t> answered{sensor.handle(request, 2).size(), sensor.handle(request, 2).size(),
                                     sensor.handle(request, 2).size()};
  EXPECT_EQ(answered, (std::vector<size_t>{0, 3, 0}));

  // Replaces the fault before it. The 2 now picks the part to drop, so parts 1 and 3 remain.
  sensor.setFault('L', 0x30, 'r', Fault{Fault::Kind::DropPart, 0, 0, 2});
  const auto replies = sensor.handle(request, 2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].message->getPayload()[0], '1');
  EXPECT_EQ(replies[1].message->getPayload()[0], '3');

  // Three attempts and one request with a dropped part make four: unanswered requests are logged
  // too.
  const auto seen = sensor.seenRequests();
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].at, seen[i].at);
}

} // namespace
