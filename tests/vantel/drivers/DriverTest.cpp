/*
 * Tests the base class of all transports through an in-memory driver: options and validators, the
 * bookkeeping of addresses, message delivery, sensor grouping and teardown. Enabling an address
 * makes a sensor for it and makes or reuses the connection for the part before the #. A delivered
 * message passes the debug listener and then goes to its sensor, or is deleted if there is none.
 * Several tests set a delivery on one thread against a change on another, using promises and
 * atomics to force the overlap. Ownership is checked by counting destroyed messages and living
 * connections and sensors.
 */
#include "vantel/drivers/Driver.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FailureText.h"
#include "tests/support/ThreadWaits.h"
#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/drivers/SimulatedConfiguration.h"
#include "vantel/drivers/Connection.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/SensorGroup.h"
#include "vantel/runtime/Exception.h"

using zent::drivers::Connection;
using zent::drivers::Driver;
using zent::drivers::Sensor;
using zent::exceptions::Exception;
using zent::testing::failureOf;
using zent::testing::InMemoryDriver;
using zent::testing::TrackedMessage;

TEST(DriverTest, IdentityAndBaseBehaviour) {
  InMemoryDriver driver;
  EXPECT_EQ(driver.getName(), "UTP-in-memory");
  EXPECT_EQ(driver.getUrlPrefix(), "mem");
  EXPECT_EQ(driver.getVersion(), "1.0");
  EXPECT_EQ(driver.getExclusionGroupName(), "mem");
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty());
  EXPECT_FALSE(driver.isActive());
  driver.setActive();
  EXPECT_TRUE(driver.isActive());
  driver.setInactive();
  EXPECT_FALSE(driver.isActive());
  // The unclosed bracket makes the address pattern invalid, and this must show at construction,
  // not at the first address check.
  EXPECT_THROW(Driver("bad", "bad", "1", "(unclosed"), std::exception);
}

TEST(DriverTest, OptionsFollowTheirRegistration) {
  InMemoryDriver driver;
  Driver::OnOffOptionValidator onOff;
  // Without a validator any value is accepted. Registering stores the default 5 but does not set
  // the option.
  driver.registerOption("x", "5", nullptr);
  driver.registerOption("mode", "off", &onOff);

  EXPECT_FALSE(driver.isOptionSet("x"));
  EXPECT_EQ(driver.getOption("x", true), "5");
  // An unset option gives the caller's fallback 7 here, not the registered default 5. The explicit
  // std::string matters: a bare literal would convert to bool and choose the other overload.
  EXPECT_EQ(driver.getOption("x", std::string("7")), "7");
  // Turns the default into a set value, so the strict read two lines down, which allows no
  // default, succeeds.
  driver.setOptionDefault("x");
  EXPECT_TRUE(driver.isOptionSet("x"));
  EXPECT_EQ(driver.getOption("x", false), "5");
  driver.setOption("x", "9");
  EXPECT_EQ(driver.getOption("x", std::string("7")), "9");
  driver.unsetOption("x");
  // Unsetting tolerates unknown names, while setting, reading or querying one throws.
  driver.unsetOption("never registered");
  EXPECT_FALSE(driver.isOptionSet("x"));
  EXPECT_TRUE(driver.supportsOption("mode"));
  EXPECT_FALSE(driver.supportsOption("y"));
  // An unregistered option has no validator to object, so any value counts as valid; it is
  // setOption() that refuses the name.
  EXPECT_TRUE(driver.isOptionValid("y", "anything"));
  EXPECT_FALSE(driver.isOptionValid("mode", "On"));
  // False lists every registered option, true only those that are set. x was unset above, so only
  // mode remains in the second list.
  EXPECT_EQ(driver.getOptionNames(false), (std::set<std::string>{"mode", "x"}));
  driver.setOption("mode", "on");
  EXPECT_EQ(driver.getOptionNames(true), (std::set<std::string>{"mode"}));

  // The actions run in order on the state left above: x is registered but unset, mode is on. That
  // is why the last one fails although x has a default.
  const struct {
    std::function<void()> action;
    const char* text;
  } failures[] = {
      {[&] { driver.registerOption("x", "6", nullptr); },
       "x has already been used in a former option registration of driver UTP-in-memory"},
      {[&] { driver.setOption("y", "1"); }, "Option y is not supported by driver UTP-in-memory"},
      {[&] { driver.setOptionDefault("y"); }, "Option y is not supported by driver UTP-in-memory"},
      {[&] { driver.isOptionSet("y"); }, "Option y is not supported by driver UTP-in-memory"},
      {[&] { driver.getOption("y", true); }, "Option y is not supported by driver UTP-in-memory"},
      {[&] { driver.getOption("y", std::string("f")); }, "Option y is not supported by driver UTP-in-memory"},
      {[&] { driver.checkOptionName("y"); }, "Option y is not supported by driver UTP-in-memory"},
      {[&] { driver.setOption("mode", "true"); }, "true is not a valid value for option mode of driver UTP-in-memory"},
      {[&] { driver.checkOption("mode", ""); }, " is not a valid value for option mode of driver UTP-in-memory"},
      {[&] { driver.getOption("x", false); }, "Option x has not been set"},
  };
  for (const auto& f : failures) EXPECT_EQ(failureOf(f.action), f.text);
  // Failed calls changed nothing.
  EXPECT_EQ(driver.getOption("x", true), "5");
  // The rejected value true did not replace the earlier one.
  EXPECT_EQ(driver.getOption("mode", false), "on");
}

TEST(DriverTest, ValidatorsAcceptExactlyTheirValues) {
  Driver::OnOffOptionValidator onOff;
  // With no choices nothing is valid, not even the empty string.
  Driver::ChoiceValidator none(std::list<std::string>{});
  Driver::IntegerValidator oneToTen(1, 10);
  Driver::DoubleValidator unit(0.0, 1.0);
  Driver::IpAddressValidator address;
  Driver::IpNetworkValidator network;
  Driver::RegExValidator hex("[0-9a-f]+");
  // Some rows guard against particular mistakes. 4294967301 is 2^32 + 5 and would pass as 5 if cut
  // to 32 bits. nan is neither below 0 nor above 1, so a check that only looks for values outside
  // the bounds would let it through. 5a and c0ffee! start well, but the whole text has to match.
  // 0,5 shows that a decimal comma is not taken.
  const struct {
    const Driver::OptionValidator& validator;
    const char* value;
    bool valid;
  } cases[] = {
      {onOff, "on", true},          {onOff, "off", true},          {onOff, "On", false},
      {onOff, "true", false},       {onOff, "", false},            {none, "", false},
      {oneToTen, "1", true},        {oneToTen, "10", true},        {oneToTen, "010", true},
      {oneToTen, "0", false},       {oneToTen, "11", false},       {oneToTen, "-1", false},
      {oneToTen, " 5", false},      {oneToTen, "5a", false},       {oneToTen, "", false},
      {oneToTen, "4294967301", false}, {unit, "0.5", true},        {unit, "+1", true},
      {unit, "1e-3", true},         {unit, ".25", true},           {unit, "1.5", false},
      {unit, "", false},            {unit, "0,5", false},          {unit, "nan", false},
      {address, "192.168.0.10#1", true}, {address, "192.168.0.10", false}, {address, "192.168.0.10#9", false},
      {address, "256.1.1.1#1", false},   {network, "192.168.0.10#1", true}, {network, "192.168.0.10#9", false},
      {network, "256.1.1.1#1", false},   {hex, "c0ffee", true},            {hex, "c0ffee!", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.validator.validate(c.value), c.valid) << c.value;
  EXPECT_EQ(Driver::OnOffOptionValidator::makeChoiceList(), (std::list<std::string>{"on", "off"}));
}

TEST(DriverTest, AddressesShareAConnectionUntilTheLastIsDisabled) {
  InMemoryDriver driver;
  driver.enableAddress("10.0.0.5#1", nullptr);
  Sensor* first = driver.getSensor("10.0.0.5#1");
  driver.enableAddress("10.0.0.5#2", nullptr);
  // Enabling an address twice must not replace its sensor, since callers may hold the pointer.
  driver.enableAddress("10.0.0.5#1", nullptr);
  EXPECT_EQ(driver.getSensor("10.0.0.5#1"), first);
  Connection* shared = driver.getConnection("10.0.0.5#1");
  EXPECT_EQ(driver.getConnection("10.0.0.5#2"), shared);
  EXPECT_EQ(driver.getActiveAddresses(), (std::list<std::string>{"10.0.0.5#1", "10.0.0.5#2"}));

  // The second address still uses the connection, so only the sensor of the first one goes.
  driver.disableAddress("10.0.0.5#1", false, false);
  EXPECT_FALSE(driver.isAddressEnabled("10.0.0.5#1"));
  EXPECT_EQ(driver.getInternalConnection("10.0.0.5#2"), shared);
  driver.disableAddress("10.0.0.5#2", false, false);
  // The internal lookup answers null for an address that is not enabled; getConnection() would
  // throw.
  EXPECT_EQ(driver.getInternalConnection("10.0.0.5#2"), nullptr);
  // Disabling an address that is already disabled is allowed and does nothing.
  driver.disableAddress("10.0.0.5#2", false, false);

  // A given sensor is registered itself; kept sensors and connections go to the caller.
  driver.enableAddress("10.0.0.6#3", nullptr);
  Connection* old = driver.getConnection("10.0.0.6#3");
  // Built by hand on the connection that #3 opened, so enabling #4 must find that connection and
  // not make another.
  auto* mine = new Sensor(*old, "10.0.0.6#4");
  driver.enableAddress("10.0.0.6#4", mine);
  EXPECT_EQ(driver.getSensor("10.0.0.6#4"), mine);
  driver.disableAddress("10.0.0.6#3", false, false);
  // This removes the last address of the connection, but with both flags true neither object is
  // deleted. mine and old stay usable, and the unique_ptrs below must free them.
  driver.disableAddress("10.0.0.6#4", true, true);
  EXPECT_TRUE(driver.getActiveAddresses().empty());
  std::unique_ptr<Sensor> keptSensor(mine);
  std::unique_ptr<Connection> keptConnection(old);
  // getAddr() gives the connection part only, without the UTP address.
  EXPECT_EQ(keptSensor->getAddr(), "10.0.0.6");
}

TEST(DriverTest, AddressListsAreCheckedWholeBeforeAnyChange) {
  InMemoryDriver driver;
  const struct {
    std::function<void()> action;
    const char* text;
  } failures[] = {
      {[&] { driver.enableAddresses({"10.0.0.1#1", "10.0.0.2#9", "10.0.0.3#1"}); },
       "10.0.0.2#9 is not a valid address for use with driver UTP-in-memory"},
      {[&] { driver.enableAddress("10.0.0.1", nullptr); },
       "10.0.0.1 is not a valid address for use with driver UTP-in-memory"},
      {[&] { driver.isAddressEnabled("x"); }, "x is not a valid address for use with driver UTP-in-memory"},
      {[&] { driver.getConnection("10.0.0.1#1"); }, "Address 10.0.0.1#1 is currently not enabled"},
      {[&] { driver.getSensor("10.0.0.1#1"); }, "Address 10.0.0.1#1 is currently not enabled"},
  };
  for (const auto& f : failures) EXPECT_EQ(failureOf(f.action), f.text);
  EXPECT_TRUE(driver.getActiveAddresses().empty());

  driver.enableAddresses({"10.0.0.2#1", "10.0.0.1#1", "10.0.0.1#2"});
  EXPECT_EQ(failureOf([&] { driver.disableAddresses({"10.0.0.1#1", "bad"}); }),
            "bad is not a valid address for use with driver UTP-in-memory");
  // The valid address ahead of the bad one was not disabled either.
  EXPECT_EQ(driver.getActiveAddresses().size(), 3u);
  driver.disableAllAddresses();
  EXPECT_TRUE(driver.getActiveAddresses().empty());
}

TEST(DriverTest, ReceivedMessagesPassTheListenerThenReachTheirSensorOrAreDeleted) {
  InMemoryDriver driver;
  driver.enableAddress("10.0.0.5#1", nullptr);
  // The level starts at -1 so that a message delivered with level 0 can be told from no call at
  // all.
  struct Heard {
    int count = 0;
    std::string address;
    int level = -1;
  } heard;
  driver.setDebugListener(
      [](void* userData, int level, const std::string& address, const Utp20Message*) {
        auto* h = static_cast<Heard*>(userData);
        ++h->count;
        h->address = address;
        h->level = level;
      },
      &heard);

  // The counter is static and keeps its value from earlier tests, so only the difference means
  // anything.
  const int before = TrackedMessage::destroyed;
  // No sensor exists for #2. The listener still hears the message, and afterwards the driver must
  // delete it because nobody else will.
  driver.deliver(0, "10.0.0.5#2", new TrackedMessage(2, 'A', 0));
  EXPECT_EQ(TrackedMessage::destroyed, before + 1);
  EXPECT_EQ(heard.count, 1);
  EXPECT_EQ(heard.address, "10.0.0.5#2");
  EXPECT_EQ(heard.level, 0);

  driver.deliver(2, "10.0.0.5#1", new TrackedMessage(1, 'B'));
  // receiveMessage() passes the message to the caller, who has to delete it.
  std::unique_ptr<Utp20Message> received(driver.getSensor("10.0.0.5#1")->receiveMessage(2, 0));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->getCommand(), 'B');
  EXPECT_EQ(heard.count, 2);

  driver.clearDebugListener();
  driver.deliver(2, "10.0.0.5#1", new TrackedMessage(1, 'C'));
  // The count stays at 2: the listener no longer hears deliveries, which go on without it.
  EXPECT_EQ(heard.count, 2);
}

TEST(DriverTest, ReplacingTheListenerWaitsForACallInFlight) {
  InMemoryDriver driver;
  // Holds a listener inside its own call. entered reports that it got there, release lets it go,
  // and running tells whether it is still inside.
  struct Gate {
    std::promise<void> entered;
    std::promise<void> release;
    // Must be declared after release, because members are initialised in order of declaration and
    // this one takes its future from it.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<bool> running{false};
  };
  // Clearing the listener and putting another in its place must both wait.
  for (bool clear : {true, false}) {
    auto gate = std::make_unique<Gate>();
    driver.setDebugListener(
        [](void* userData, int, const std::string&, const Utp20Message*) {
          auto* g = static_cast<Gate*>(userData);
          g->running = true;
          g->entered.set_value();
          // The limit keeps the listener from blocking for ever if the release never comes.
          g->released.wait_for(std::chrono::seconds(60));
          g->running = false;
        },
        gate.get());
    std::thread receiver([&] { driver.deliver(0, "10.0.0.9#1", new TrackedMessage(1, 'A')); });
    // Without this wait the replacement could come before the listener was called, and there would
    // be nothing to wait for.
    ASSERT_EQ(gate->entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // Stays 0 until the replacing thread has stored its own id, by which the test then watches it
    // fall asleep.
    std::atomic<pid_t> replacer{0};
    // The result is the running flag as read right after the replacement returns: false means that
    // the call waited for the listener to finish.
    auto replaced = std::async(std::launch::async, [&] {
      replacer = zent::testing::currentThreadId();
      if (clear) {
        driver.clearDebugListener();
      } else {
        driver.setDebugListener([](void*, int, const std::string&, const Utp20Message*) {}, nullptr);
      }
      // The old user data may be freed from here on.
      return gate->running.load();
    });
    // The replacing thread asleep while the listener runs; one that did not wait has returned
    // with the listener still running.
    ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(
        replacer, [&] { return replaced.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << clear;
    // Released only once the replacing thread has been seen waiting; an earlier release would let
    // a driver that never waits pass by luck.
    gate->release.set_value();
    EXPECT_FALSE(replaced.get()) << clear;
    receiver.join();
    // Frees the user data as a real caller would, once the old listener can no longer be running.
    gate.reset();
  }

  // A listener may clear itself from within its own call.
  driver.setDebugListener([](void* d, int, const std::string&, const Utp20Message*) { static_cast<Driver*>(d)->clearDebugListener(); },
                          &driver);
  // The listener clears itself on the delivering thread, where waiting for the call in flight
  // would mean waiting for itself. The second message then finds no listener.
  driver.deliver(0, "10.0.0.9#1", new TrackedMessage(1, 'B'));
  driver.deliver(0, "10.0.0.9#1", new TrackedMessage(1, 'C'));
}

TEST(DriverTest, ExclusionGroupsShareOneMutexByName) {
  InMemoryDriver udp(true, "udp-nolf"), nolf(true, "udp-nolf"), can(true, "can");
  EXPECT_EQ(udp.getExclusionGroupMutex(), nolf.getExclusionGroupMutex());
  EXPECT_NE(udp.getExclusionGroupMutex(), can.getExclusionGroupMutex());
  EXPECT_EQ(can.getExclusionGroupMutex(), can.getExclusionGroupMutex());
  // The mutex shared by a group is a different object from the one that guards a single driver.
  EXPECT_NE(udp.getExclusionGroupMutex(), udp.getAccessMutex());
}

// Deliveries keep arriving while one thread disables and enables an address (deleting its
// connection and sensor each time, with a slow callback on the sensor) and another makes and
// destroys the sensor object that takes the messages of a second address. Run under
// AddressSanitizer to see that nothing is touched after it is freed.
TEST(DriverTest, DeletingConnectionsSensorsAndCallbacksDuringDeliveryIsSafe) {
  InMemoryDriver driver;
  const std::string churned = "10.0.0.5#1", stable = "10.0.0.6#1";
  // The yields stretch each call so that a disable often lands in the middle of one. Returning
  // false without deleting leaves the message to the library, which must free it.
  const auto slowCallback = [](Sensor&, void*, int, const Utp20Message*) {
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
    return false;
  };
  driver.enableAddress(churned, nullptr);
  driver.enableAddress(stable, nullptr);
  // This address stays enabled until the threads have ended, so the pointer holds for the whole
  // run.
  Sensor* stableSensor = driver.getSensor(stable);
  std::atomic<bool> stop{false};
  const int before = TrackedMessage::destroyed;
  std::atomic<int> made{0};

  std::vector<std::thread> receivers;
  for (int r = 0; r < 2; ++r) {
    receivers.emplace_back([&, r] {
      for (int i = 0; !stop; ++i) {
        const auto level = static_cast<uint8_t>(i % 3);
        // The offset r puts the two receivers out of step: at i = 0 the first sends to the churned
        // address and the second to the stable one. Every fourth message carries the command * in
        // place of R.
        driver.deliver(level, (i + r) % 2 == 0 ? churned : stable, new TrackedMessage(1, i % 4 == 0 ? '*' : 'R', level));
        ++made;
      }
    });
  }
  std::thread reenabler([&] {
    for (int i = 0; i < 400; ++i) {
      driver.disableAddress(churned, false, false);
      driver.enableAddress(churned, nullptr);
      // Each round makes a new sensor, so the callback has to be set again. Messages that arrive
      // before this line are handled without it.
      driver.getSensor(churned)->setDispatchCallback(nullptr, slowCallback);
    }
  });
  std::thread owner([&] {
    for (int i = 0; i < 400; ++i) {
      zent::lumo600::Lumo600 object(*stableSensor);
      std::this_thread::yield();
    }
  });
  reenabler.join();
  owner.join();
  // Set only after both other threads are done, so that deliveries go on through all their rounds.
  stop = true;
  for (auto& t : receivers) t.join();
  // Frees the messages still waiting in sensors; without it they would be missing from the count
  // below.
  driver.disableAllAddresses();
  // Every message made was destroyed exactly as often as it was created, whichever way it went:
  // deleted undelivered, queued, or declined by the callback.
  EXPECT_EQ(TrackedMessage::destroyed - before, made.load());
}

TEST(DriverTest, DisablingAnAddressFromADeliveryToItsConnectionFailsAtOnce) {
  InMemoryDriver driver;
  const std::string own = "10.0.0.5#1", sibling = "10.0.0.5#2", other = "10.0.0.6#1";
  for (const auto& address : {own, sibling, other}) driver.enableAddress(address, nullptr);
  struct Attempt {
    Driver* driver;
    std::string address;
    std::string failure;
  };
  const auto disableFromCallback = [](Sensor&, void* user, int, const Utp20Message* message) {
    auto* attempt = static_cast<Attempt*>(user);
    // failureOf() catches the exception inside the callback, so it does not pass through the
    // delivery; the text is kept for the checks outside.
    attempt->failure = failureOf([&] { attempt->driver->disableAddress(attempt->address, false, false); });
    // Returning true takes over the message, so the callback has to delete it.
    delete message;
    return true;
  };
  // Disabling waits for deliveries on the connection to end. From a callback on that same
  // connection this would be a wait for itself, hence the refusal for own and also for sibling.
  // The connection of other has no delivery running, so there the call goes through.
  const struct {
    const std::string& address;
    bool refused;
  } cases[] = {{own, true}, {sibling, true}, {other, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Attempt attempt{&driver, c.address, ""};
    driver.getSensor(own)->setDispatchCallback(&attempt, disableFromCallback);
    driver.deliver(2, own, new TrackedMessage(1, 'R'));
    EXPECT_EQ(!attempt.failure.empty(), c.refused) << attempt.failure;
    // A refused call must leave the address enabled, an accepted one must have disabled it.
    EXPECT_EQ(driver.isAddressEnabled(c.address), c.refused);
  }
  // The last Attempt went out of scope with the loop, so the callback must not keep its pointer.
  driver.getSensor(own)->setDispatchCallback(nullptr, nullptr);
  // Outside a delivery the same call succeeds.
  driver.disableAddress(own, false, false);
  EXPECT_FALSE(driver.isAddressEnabled(own));
}

namespace {

using zent::lumo600::Lumo600;
using zent::lumo600::SensorGroup;
using zent::testing::SimulatedConfiguration;

// Sensor objects over enabled addresses of one driver. The device answers at once, so the reply
// time-out is long where an answer comes, which a loaded machine needs, and short for sensors
// that stay silent. Declared so that the sensor objects go first, then the driver with its
// device thread.
struct GroupingBench {
  static constexpr int answeredUtpTimeoutMs = 5000;
  static constexpr int silentUtpTimeoutMs = 20;

  SimulatedConfiguration configuration;
  InMemoryDriver driver;
  std::vector<std::unique_ptr<Lumo600>> objects;

  // The driver's device answers from the configuration, which is declared first and so is
  // destroyed last.
  GroupingBench() { driver.setDevice(configuration.device()); }

  Lumo600* add(const std::string& address, int utpTimeoutMs = answeredUtpTimeoutMs) {
    driver.enableAddress(address, nullptr);
    // The object uses the driver's sensor and does not make its own, so the address has to be
    // enabled first.
    objects.push_back(std::make_unique<Lumo600>(*driver.getSensor(address)));
    objects.back()->setUtpTimeout(utpTimeoutMs);
    return objects.back().get();
  }

  // Own UTP address, gateway and gateway MAC, and the function area and door of assignment 1.
  void describe(const std::string& address, uint8_t own, uint8_t gateway, std::vector<uint8_t> mac, uint16_t area,
                uint16_t door) {
    configuration.set(address, 0x0500, 0x0400, {own});
    configuration.set(address, 0x0500, 0x0402, {gateway});
    // The place of the MAC depends on the gateway number: gateway 1 puts it at 0x0301.
    configuration.set(address, 0x0500, static_cast<uint16_t>(0x0300 + gateway), std::move(mac));
    configuration.set(address, 0x0900, 0x0100, {2, 0});
    configuration.set(address, 0x0900, 0x0101, {3, 0});
    // Two-byte values are stored low byte first, so the area 0x0102 becomes the bytes 0x02, 0x01.
    configuration.set(address, 0x0700, 0x0200, {static_cast<uint8_t>(area), static_cast<uint8_t>(area >> 8)});
    configuration.set(address, 0x0800, 0x0300, {static_cast<uint8_t>(door), static_cast<uint8_t>(door >> 8)});
  }

  // groupSensors() returns raw pointers that the caller must delete. The owner vector takes them,
  // and because the tests declare it after the bench, the groups go before the sensors they refer
  // to.
  std::list<SensorGroup*> group(const std::list<Lumo600*>& sensors, std::vector<std::unique_ptr<SensorGroup>>& owner) {
    auto groups = Driver::groupSensors(sensors);
    for (SensorGroup* g : groups) owner.emplace_back(g);
    return groups;
  }
};

const std::vector<uint8_t> gatewayMac{0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc};

} // namespace

TEST(DriverTest, GroupSensorsByGatewayWithTheLowestOwnAddressAsMaster) {
  GroupingBench bench;
  Lumo600* own2 = bench.add("10.0.0.5#1");
  Lumo600* own1 = bench.add("10.0.0.5#2");
  Lumo600* own1Later = bench.add("10.0.0.5#3");
  Lumo600* own0 = bench.add("10.0.0.5#4");
  Lumo600* own9 = bench.add("10.0.0.5#5");
  // All five name the same gateway and MAC, so only the own address separates them. 0 and 9 lie
  // outside 1 to 8 and are left out. The rest sort to 1, 1, 2, with the two equal ones in list
  // order, which makes own1 the master. Only own1 has an area and a door other than 0, so the
  // values checked below must come from the master.
  bench.describe("10.0.0.5#1", 2, 1, gatewayMac, 0, 0);
  bench.describe("10.0.0.5#2", 1, 1, gatewayMac, 0x0102, 7);
  bench.describe("10.0.0.5#3", 1, 1, gatewayMac, 0, 0);
  bench.describe("10.0.0.5#4", 0, 1, gatewayMac, 0, 0);
  bench.describe("10.0.0.5#5", 9, 1, gatewayMac, 0, 0);

  std::vector<std::unique_ptr<SensorGroup>> owner;
  auto groups = bench.group({own2, own1, own1Later, own0, own9}, owner);
  ASSERT_EQ(groups.size(), 1u);
  SensorGroup* group = groups.front();
  EXPECT_EQ(group->getGroupNumber(), 0);
  EXPECT_EQ(group->getFunctionArea(), 0x0102);
  EXPECT_EQ(group->getDoorNumber(), 7);
  EXPECT_EQ(group->getMasterSensor(), own1);
  ASSERT_EQ(group->getSlaveCount(), 2u);
  EXPECT_EQ(group->getSlaveSensor(0), own1Later);
  EXPECT_EQ(group->getSlaveSensor(1), own2);
  // The index counts the master too, so slave number 1 has index 2.
  EXPECT_EQ(own2->getGroupIndex(), 2);
  EXPECT_EQ(own0->getSensorGroup(), nullptr);
  EXPECT_EQ(own9->getSensorGroup(), nullptr);
  // Seven reads for a grouped sensor, three for one outside 1 to 8.
  EXPECT_EQ(bench.configuration.readsOf("10.0.0.5#1"), 7);
  EXPECT_EQ(bench.configuration.readsOf("10.0.0.5#4"), 3);
}

TEST(DriverTest, GroupsComeInOrderOfTheirMastersConnectionAddress) {
  GroupingBench bench;
  Lumo600* first = bench.add("10.0.0.9#1");
  Lumo600* second = bench.add("10.0.0.10#1");
  // Both use gateway number 1, but the MACs differ, and that alone is enough to make two groups.
  bench.describe("10.0.0.9#1", 1, 1, {0xaa, 0, 0, 0, 0, 1}, 1, 1);
  bench.describe("10.0.0.10#1", 2, 1, {0xbb, 0, 0, 0, 0, 2}, 2, 2);

  std::vector<std::unique_ptr<SensorGroup>> owner;
  auto groups = bench.group({first, second}, owner);
  ASSERT_EQ(groups.size(), 2u);
  // Byte-wise, 10.0.0.10 comes before 10.0.0.9; numbers follow the order of creation.
  EXPECT_EQ(groups.front()->getMasterSensor(), second);
  // second stands second in the list passed in, so its group was created later and has number 1,
  // although it now leads the result.
  EXPECT_EQ(groups.front()->getGroupNumber(), 1);
  EXPECT_EQ(groups.back()->getMasterSensor(), first);
  EXPECT_EQ(groups.back()->getGroupNumber(), 0);
}

TEST(DriverTest, SensorsThatAnswerNothingFallIntoOneDefaultGroup) {
  GroupingBench bench;
  // Nothing is described for either address, so each read runs into its time-out; the short limit
  // keeps the test quick.
  Lumo600* a = bench.add("10.0.0.5#1", GroupingBench::silentUtpTimeoutMs);
  Lumo600* b = bench.add("10.0.0.6#1", GroupingBench::silentUtpTimeoutMs);
  std::vector<std::unique_ptr<SensorGroup>> owner;
  auto groups = bench.group({a, b}, owner);
  ASSERT_EQ(groups.size(), 1u);
  // They are on different connections but end up with the same default values, so they count as
  // one group. With equal own addresses the order of the list decides, and a becomes the master.
  EXPECT_EQ(groups.front()->getMasterSensor(), a);
  EXPECT_EQ(groups.front()->getSlaveSensor(0), b);
  EXPECT_EQ(groups.front()->getFunctionArea(), 0);
  EXPECT_EQ(groups.front()->getDoorNumber(), 0);
}

// Deliveries and the driver's own calls, from the callbacks and across threads.

TEST(DriverTest, DisablingWaitsForADeliveryWhoseCallbackCallsTheDriver) {
  InMemoryDriver driver;
  const std::string address = "10.0.0.5#1";
  driver.enableAddress(address, nullptr);
  struct Delivery {
    Driver* driver;
    std::promise<void> entered;
    // Stays 0 until the disabling thread has stored its id, which the callback uses to watch it.
    std::atomic<pid_t> disabler{0};
    std::atomic<bool> disabled{false};
    std::atomic<bool> finished{false};
    std::string seen;
  } delivery{&driver, {}, {}, {}, {}, {}};
  driver.getSensor(address)->setDispatchCallback(&delivery, [](Sensor&, void* user, int, const Utp20Message* message) {
    auto* d = static_cast<Delivery*>(user);
    d->entered.set_value();
    // The disabling thread inside the driver, asleep on what the delivery holds, before this
    // call reaches the driver's state.
    (void)zent::testing::eventuallyAsleepOrReturned(d->disabler, [d] { return d->disabled.load(); });
    // This call needs the driver's state. If disableAddress() kept that locked while it waits for
    // the delivery, each thread would wait for the other.
    for (const auto& active : d->driver->getActiveAddresses()) d->seen += active;
    // Set as late as possible, so that a disabling thread that reads true has really waited for
    // the callback to get through its work.
    d->finished = true;
    delete message;
    return true;
  });
  std::thread receiver([&] { driver.deliver(2, address, new TrackedMessage(1, 'R')); });
  // The disabling must not start until the callback is running, or it could finish before the
  // delivery begins.
  delivery.entered.get_future().wait();
  auto disabled = std::async(std::launch::async, [&] {
    delivery.disabler = zent::testing::currentThreadId();
    driver.disableAddress(address, false, false);
    delivery.disabled = true;
    return delivery.finished.load();
  });
  // The time limit lets a deadlock show as a failed check with its name.
  ASSERT_EQ(disabled.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
  EXPECT_TRUE(disabled.get());
  receiver.join();
  EXPECT_FALSE(driver.isAddressEnabled(address));
}

namespace {

// Counts the connections and sensors of its driver that are alive.
struct Census {
  std::atomic<int> connections{0};
  std::atomic<int> sensors{0};
};

class CountedSensor : public Sensor {
public:
  CountedSensor(Connection& connection, const std::string& address, Census& census)
      : Sensor(connection, address), census(census) {
    // The count lives in the Census and not in the driver, so it can still be read after the
    // driver has been deleted.
    ++census.sensors;
  }
  ~CountedSensor() override { --census.sensors; }

private:
  Census& census;
};

class CountedConnection : public Connection {
public:
  CountedConnection(Driver& driver, const std::string& key, Census& census) : Connection(driver, key), census(census) {
    ++census.connections;
  }
  ~CountedConnection() override { --census.connections; }
  // Driver, connection and sensor each make the next counted type, so whatever the base class
  // creates by itself is included in the census.
  Sensor* createSensor(const std::string& address) override { return new CountedSensor(*this, address, census); }

private:
  Census& census;
};

// A driver without a transport and without any teardown of its own.
class CountedDriver : public Driver {
public:
  explicit CountedDriver(Census& census) : Driver("UTP-counted", "cnt", "1.0", ipAddressPattern), census(census) {}
  Connection* createConnection(const std::string& key) override { return new CountedConnection(*this, key, census); }

private:
  Census& census;
};

} // namespace

TEST(DriverTest, DeletingADriverFreesWhatItStillHolds) {
  Census census;
  auto driver = std::make_unique<CountedDriver>(census);
  for (const auto* address : {"10.0.0.5#1", "10.0.0.5#2", "10.0.0.6#1"}) driver->enableAddress(address, nullptr);
  // Three addresses but two connections, because the first two differ only after the #.
  ASSERT_EQ(census.connections, 2);
  ASSERT_EQ(census.sensors, 3);
  // A shutdown keeps them for a restart.
  driver->shutdownDriver();
  // Shutting down stops the transport but does not disable any address.
  EXPECT_EQ(driver->getActiveAddresses().size(), 3u);
  driver.reset();
  // The derived class does no clean-up, so reaching zero proves that the base destructor frees
  // both kinds of object.
  EXPECT_EQ(census.connections, 0);
  EXPECT_EQ(census.sensors, 0);
}

TEST(DriverTest, ASensorObjectOutlivingItsDriverKeepsWorkingUntilDeleted) {
  Census census;
  auto driver = std::make_unique<CountedDriver>(census);
  const std::string address = "10.0.0.5#3";
  driver->enableAddress(address, nullptr);
  auto object = std::make_unique<zent::lumo600::Lumo600>(*driver->getSensor(address));
  // No answer can come once the driver is gone, so the request below should give up quickly.
  object->setUtpTimeout(10);
  // Read while the driver exists, to compare with what the sensor says after the driver has been
  // deleted.
  const std::string url = object->getSensor()->getUrl();
  driver.reset();
  EXPECT_EQ(census.connections, 0);
  // The connection went with the driver, but the sensor stays because the object still uses it.
  EXPECT_EQ(census.sensors, 1);
  // Nothing reaches a sensor any more, and the object says so.
  std::set<zent::lumo600::CounterController::SensorStatus> statuses;
  EXPECT_EQ(object->getSensorStatuses(statuses), zent::lumo600::SENSOR_NO_REPLY);
  EXPECT_EQ(object->getSensor()->getUrl(), url);
  // The sensor must not keep a pointer to the deleted driver; code that asks for the driver has to
  // expect null here.
  EXPECT_EQ(object->getSensor()->getDriver(), nullptr);
  // The object was the sensor's last user, so deleting it must free the sensor as well.
  object.reset();
  EXPECT_EQ(census.sensors, 0);
}
