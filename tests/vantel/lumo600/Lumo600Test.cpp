#include "vantel/lumo600/Lumo600.h"

#include <memory>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"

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
