/*
 * Hands messages to a Lumo600 through the in-memory driver and looks at once at where they went.
 * While the object lives, its hook takes those with command '*' and routes them by type and
 * version to a handler, whereas replies such as 'G' and '!' go on to the mailbox that
 * receiveMessage() reads. The hook also deletes what it takes, which TrackedMessage makes visible
 * by counting. Once the object is gone, '*' messages end in the mailbox too.
 */
#include "vantel/lumo600/Lumo600.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"

using zent::lumo600::Lumo600;
using zent::testing::InMemoryDriver;
using zent::testing::TrackedMessage;

TEST(Lumo600Test, TakesSpontaneousMessagesWhileItLivesAndLeavesTheRestToTheMailboxes) {
  InMemoryDriver driver;
  driver.enableAddress("10.0.0.5#2", nullptr);
  zent::drivers::Sensor* sensor = driver.getSensor("10.0.0.5#2");
  const auto receive = [&](uint8_t command) { driver.deliver(2, "10.0.0.5#2", new TrackedMessage(2, command)); };
  {
    Lumo600 object(*sensor);
    EXPECT_EQ(object.getSensor(), sensor);
    EXPECT_EQ(object.getUtpAddress(), 2);
    const int before = TrackedMessage::destroyed;
    receive('*');
    EXPECT_EQ(TrackedMessage::destroyed, before + 1);
    // A time-out of 0 is enough: the message has been dealt with when deliver() returns, so there
    // is nothing to wait for.
    EXPECT_EQ(sensor->receiveMessage(2, 0), nullptr);
    for (uint8_t command : {'G', '!'}) {
      receive(command);
      std::unique_ptr<Utp20Message> reply(sensor->receiveMessage(2, 0));
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->getCommand(), command);
    }
  }
  receive('*');
  std::unique_ptr<Utp20Message> after(sensor->receiveMessage(2, 0));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->getCommand(), '*');
}

namespace {

using zent::lumo600::CountResult;
using zent::lumo600::CountResultSinkCallbackAdapter;
using zent::lumo600::Lumo600Base;

const std::string sensorAddress = "10.0.0.8#2";

// A spontaneous count message with one category per entry of boardings.
Utp20Message* countMessage(std::vector<uint8_t> boardings) {
  // In the 17 bytes of the head only the 'B' at 15 and the number of categories at 16 are set.
  // Then come 5 bytes per category, its number from 1 and its boardings first; {4, 5} gives 27
  // bytes.
  std::string payload(17, '\0');
  payload[15] = 'B';
  payload[16] = static_cast<char>(boardings.size());
  for (size_t i = 0; i < boardings.size(); ++i) payload += std::string{char(i + 1), char(boardings[i]), 0, 0, 0};
  return new Utp20Message(252, 2, 'C', 0x60, '*', static_cast<uint16_t>(payload.size()), payload.data());
}

struct Seen {
  std::vector<int> boardings;
};

void rememberCount(void* context, CountResult* record, uint32_t, uint32_t) {
  static_cast<Seen*>(context)->boardings.push_back(record->getBoarding());
}

int replaced = 0;
void replacement(Lumo600Base*, const Utp20Message*) { ++replaced; }
// The text stands for data that must not reach the error output; the test looks for it in the
// report.
void throwing(Lumo600Base*, const Utp20Message*) { throw std::runtime_error("secret payload"); }

} // namespace

TEST(Lumo600Test, TheHookRoutesSpontaneousMessagesByTypeAndVersion) {
  InMemoryDriver driver;
  driver.enableAddress(sensorAddress, nullptr);
  zent::drivers::Sensor* sensor = driver.getSensor(sensorAddress);
  Lumo600 object(*sensor);
  Seen seen;
  CountResultSinkCallbackAdapter adapter(rememberCount, &seen);
  adapter.attachSource(&object);

  driver.deliver(2, sensorAddress, countMessage({4, 5}));
  EXPECT_EQ(seen.boardings, (std::vector<int>{4, 5}));

  // No handler, or the working-mode handler of an object that is no working-mode source:
  // consumed without effect.
  const int before = TrackedMessage::destroyed;
  driver.deliver(2, sensorAddress, new TrackedMessage(2, '*', 2, 'Q'));
  driver.deliver(2, sensorAddress, new TrackedMessage(2, '*', 2, 'U'));
  EXPECT_EQ(TrackedMessage::destroyed, before + 2);
  EXPECT_EQ(sensor->receiveMessage(2, 0), nullptr);

  // Takes the place of the handler that fed the adapter: the count of 6 raises replaced, and seen
  // keeps its two entries.
  object.getSpontaneousHandlers().registerHandler('C', 0x60, replacement);
  driver.deliver(2, sensorAddress, countMessage({6}));
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(seen.boardings.size(), 2u);

  // A failing handler is reported, its message deleted, and the delivery goes on.
  object.getSpontaneousHandlers().registerHandler('C', 0x60, throwing);
  ::testing::internal::CaptureStderr();
  driver.deliver(2, sensorAddress, countMessage({7}));
  const std::string report = ::testing::internal::GetCapturedStderr();
  // 0x43 is 'C'. The report names the message by type and version but leaves out the exception's
  // text.
  EXPECT_NE(report.find("type 0x43 version 0x60"), std::string::npos) << report;
  EXPECT_EQ(report.find("secret"), std::string::npos);
  EXPECT_EQ(sensor->receiveMessage(2, 0), nullptr);
}

TEST(Lumo600Test, CountsArriveWhileARequestWaitsAndTheRequestGetsItsReply) {
  InMemoryDriver driver;
  driver.enableAddress(sensorAddress, nullptr);
  Lumo600 object(*driver.getSensor(sensorAddress));
  object.setUtpTimeout(2000);
  Seen seen;
  CountResultSinkCallbackAdapter adapter(rememberCount, &seen);
  adapter.attachSource(&object);
  // Plays the sensor: the counts are delivered ahead of the 'E' reply, so startCounting() meets
  // them while it waits and must not take one of them for its answer.
  driver.setDevice([](InMemoryDriver& d, const InMemoryDriver::Sent&) {
    d.deliver(2, sensorAddress, countMessage({1, 2, 3}));
    d.deliver(2, sensorAddress, new Utp20Message(252, 2, 'U', 0x20, 'E', 0, nullptr));
  });
  EXPECT_EQ(object.startCounting(), zent::lumo600::SENSOR_OK);
  // No wait is needed, since the counts came before the reply that ended the call.
  EXPECT_EQ(seen.boardings, (std::vector<int>{1, 2, 3}));
}
