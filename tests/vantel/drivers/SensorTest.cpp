/*
 * Checks a Sensor from both ends: messages go in through the driver, as a transport would deliver
 * them, and come out through receiveMessage(). On the way a dispatch callback may consume a
 * message; one that it declines, or that meets no callback, goes to the mailbox of its level, and
 * one that does not fit there is freed. Whoever takes a message out has to delete it. The threaded
 * tests pin down what setting or clearing the callback guarantees while another thread is
 * delivering.
 */
#include "vantel/drivers/Sensor.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"
#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Connection.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Exception.h"

using zent::drivers::Sensor;
using zent::synchronization::Event;
using zent::testing::InMemoryDriver;
using zent::testing::TrackedMessage;

namespace {

class SensorTest : public ::testing::Test {
protected:
  void SetUp() override {
    driver.enableAddress("10.0.0.5#3", nullptr);
    sensor = driver.getSensor("10.0.0.5#3");
  }

  // As the transport's receive thread delivers it.
  void receive(int level, uint8_t command) { driver.deliver(level, "10.0.0.5#3", new TrackedMessage(3, command, level)); }

  InMemoryDriver driver;
  // Belongs to the driver, which hands it out once the address is enabled; the tests never delete
  // it.
  Sensor* sensor = nullptr;
};

} // namespace

TEST_F(SensorTest, AddressesAndUrls) {
  EXPECT_EQ(sensor->getAddr(), "10.0.0.5");
  EXPECT_EQ(sensor->getUtpAddress(), 3u);
  EXPECT_EQ(sensor->getUrl(), "mem://10.0.0.5#3");
  EXPECT_EQ(sensor->getUrlPrefix(), "mem");
  EXPECT_EQ(sensor->getDriver(), &driver);
  EXPECT_EQ(Sensor::extractUtpAddress(sensor->getUrl()), 3u);

  // The number is read from the digits after the first '#' and ends at the first other character:
  // "a#7#9" gives 7 and "COM1#12abc" gives 12. Without a '#', or without a digit right after it,
  // the result is 0.
  const struct {
    const char* address;
    unsigned int utp;
  } cases[] = {{"10.0.0.5#3", 3}, {"10.0.0.5", 0}, {"COM1#12abc", 12}, {"a#7#9", 7}, {"a#", 0}, {"a#x", 0}};
  for (const auto& c : cases) EXPECT_EQ(Sensor::extractUtpAddress(c.address), c.utp) << c.address;
}

TEST_F(SensorTest, MessagesQueueByLevelAndOnlyThere) {
  receive(2, 'A');
  EXPECT_EQ(sensor->receiveMessage(0, 0), nullptr);
  std::unique_ptr<Utp20Message> reply(sensor->receiveMessage(2, 0));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->getCommand(), 'A');

  // The counter is shared by all tests of the program, so only its growth is meaningful. Level 3
  // has no mailbox, so the message is freed during delivery.
  const int before = TrackedMessage::destroyed;
  receive(3, 'B');
  EXPECT_EQ(TrackedMessage::destroyed, before + 1);
  EXPECT_EQ(sensor->receiveMessage(3, 0), nullptr);
  EXPECT_EQ(sensor->receiveMessage(-1, 0), nullptr);
}

TEST_F(SensorTest, AFullLevelDropsTheNewMessageAndKeepsTheQueuedInOrder) {
  // The command carries the index, which lets the loop below check the order; both sides narrow it
  // to uint8_t alike.
  for (int i = 0; i < Sensor::mailboxCapacity; ++i) receive(0, static_cast<uint8_t>(i));
  const int before = TrackedMessage::destroyed;
  receive(0, 0xFF);
  EXPECT_EQ(TrackedMessage::destroyed, before + 1);
  receive(2, 'L');
  for (int i = 0; i < Sensor::mailboxCapacity; ++i) {
    std::unique_ptr<Utp20Message> message(sensor->receiveMessage(0, 0));
    ASSERT_TRUE(message) << i;
    EXPECT_EQ(message->getCommand(), static_cast<uint8_t>(i));
  }
  EXPECT_EQ(sensor->receiveMessage(0, 0), nullptr);
  std::unique_ptr<Utp20Message> other(sensor->receiveMessage(2, 0));
  EXPECT_TRUE(other);
}

TEST_F(SensorTest, AReplyFromTheDeviceThreadIsAwaitedWithATimeOut) {
  EXPECT_EQ(sensor->receiveMessage(2, 30), nullptr);
  driver.setDevice([](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    d.deliver(sent.level, sent.connectionKey + "#" + std::to_string(sent.message.getReceiver()),
              new TrackedMessage(sent.message.getReceiver(), 'P', static_cast<uint8_t>(sent.level)));
  });
  sensor->sendMessage(2, new Utp20Message(3, 0, 'p', 0x10, 'p', 0, nullptr));
  // The long time-out is only a bound; the call returns once the device thread has delivered the
  // reply.
  std::unique_ptr<Utp20Message> reply(sensor->receiveMessage(2, 20000));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->getCommand(), 'P');
  EXPECT_EQ(reply->getSender(), 3);
}

TEST_F(SensorTest, ACallbackSeesMessagesFirstAndKeepsThoseItConsumes) {
  struct Seen {
    int calls = 0;
    int lastLevel = -1;
  } seen;
  sensor->setDispatchCallback(&seen, [](Sensor&, void* userData, int level, const Utp20Message* message) {
    auto* s = static_cast<Seen*>(userData);
    ++s->calls;
    s->lastLevel = level;
    // Returning false leaves the message to the Sensor, which queues it; returning true takes
    // ownership, so the callback must delete it first.
    if (message->getCommand() != '*') return false;
    delete message;
    return true;
  });
  receive(2, '*');
  EXPECT_EQ(sensor->receiveMessage(2, 0), nullptr);
  receive(0, 'R');
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.lastLevel, 0);
  std::unique_ptr<Utp20Message> passedOn(sensor->receiveMessage(0, 0));
  EXPECT_TRUE(passedOn);

  sensor->setDispatchCallback(nullptr, nullptr);
  receive(2, '*');
  std::unique_ptr<Utp20Message> queued(sensor->receiveMessage(2, 0));
  EXPECT_TRUE(queued);
  EXPECT_EQ(seen.calls, 2);
}

TEST_F(SensorTest, ClearingTheCallbackWaitsForACallInFlight) {
  struct Gate {
    Event entered;
    Event release;
    std::atomic<bool> returned{false};
  } gate;
  sensor->setDispatchCallback(&gate, [](Sensor&, void* userData, int, const Utp20Message*) {
    auto* g = static_cast<Gate*>(userData);
    g->entered.signal();
    g->release.waitFor(60000);
    // Set as the last act before returning, so a clearing that came back too early reads false.
    g->returned = true;
    return false;
  });
  std::thread receiver([&] { receive(2, 'R'); });
  ASSERT_TRUE(gate.entered.waitFor(20000));
  std::atomic<pid_t> clearer{0};
  auto clearing = std::async(std::launch::async, [&] {
    clearer = zent::testing::currentThreadId();
    sensor->setDispatchCallback(nullptr, nullptr);
    return gate.returned.load();
  });
  // The clearing thread asleep while the call is held: a clearing that did not wait has
  // returned, and its result says the call was still running.
  ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(
      clearer, [&] { return clearing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  gate.release.signal();
  EXPECT_TRUE(clearing.get());
  receiver.join();
}

// A sensor object takes over the stream by setting its callback and then empties the mailbox
// before each request, taking the next queued message as the reply: a message that the receive
// thread had found without a callback must be queued before the callback is set, never after.
TEST_F(SensorTest, AMessageQueuedWithoutACallbackIsInTheMailboxOnceACallbackIsSet) {
  std::atomic<bool> done{false};
  std::atomic<int> delivered{0};
  std::thread receiver([&] {
    while (!done) {
      receive(2, '*');
      ++delivered;
    }
  });
  const auto consume = [](Sensor&, void*, int, const Utp20Message* message) {
    delete message;
    return true;
  };
  int strays = 0;
  for (int pass = 0; pass < 10000 && strays == 0; ++pass) {
    sensor->setDispatchCallback(nullptr, nullptr);
    // Of the two deliveries awaited, the first may have begun while the callback was still set;
    // the second began after it was cleared, so it went down the path without a callback.
    const int before = delivered;
    while (delivered < before + 2) std::this_thread::yield();
    sensor->setDispatchCallback(nullptr, consume);
    while (Utp20Message* queued = sensor->receiveMessage(2, 0)) delete queued;
    // Two more deliveries end the one that may have been in flight while the mailbox was emptied.
    const int emptied = delivered;
    while (delivered < emptied + 2) std::this_thread::yield();
    // The callback has been set since before the mailbox was emptied and consumes everything, so a
    // message found now was queued late by a delivery that had seen no callback.
    if (Utp20Message* stray = sensor->receiveMessage(2, 0)) {
      delete stray;
      ++strays;
    }
  }
  done = true;
  receiver.join();
  sensor->setDispatchCallback(nullptr, nullptr);
  EXPECT_EQ(strays, 0);
}

TEST_F(SensorTest, NewConnectionAddressMovesSendsButNotReception) {
  // Shared with the device thread, which may still be returning from signal() when the test ends.
  struct Seen {
    std::atomic<int> toNewKey{0};
    Event sent;
  };
  auto seen = std::make_shared<Seen>();
  driver.setDevice([seen](InMemoryDriver&, const InMemoryDriver::Sent& s) {
    if (s.connectionKey == "10.0.0.9" && s.message.getReceiver() == 3) ++seen->toNewKey;
    seen->sent.signal();
  });
  sensor->setConnectionAddress("10.0.0.9#4");
  EXPECT_EQ(sensor->getAddr(), "10.0.0.9");
  EXPECT_EQ(sensor->getUtpAddress(), 4u);
  // The message is addressed to 3 although the Sensor now has UTP address 4: sending picks the
  // connection but leaves the receiver in the message alone.
  sensor->sendMessage(2, new Utp20Message(3, 0, 'p', 0x10, 'p', 0, nullptr));
  ASSERT_TRUE(seen->sent.waitFor(20000));
  EXPECT_EQ(seen->toNewKey, 1);
  // Still found under the address it was enabled with.
  receive(2, 'A');
  std::unique_ptr<Utp20Message> reply(sensor->receiveMessage(2, 0));
  EXPECT_TRUE(reply);

  try {
    sensor->setConnectionAddress("300.0.0.1#5");
    FAIL();
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getMessage(), "Can not set invalid address 300.0.0.1#5");
  }
  EXPECT_EQ(sensor->getAddr(), "10.0.0.9");
  // The UTP address is stored before the connection address is checked.
  EXPECT_EQ(sensor->getUtpAddress(), 5u);
}
