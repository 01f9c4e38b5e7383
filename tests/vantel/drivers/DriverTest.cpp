#include "vantel/drivers/Driver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Connection.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/Exception.h"

using zent::drivers::Connection;
using zent::drivers::Driver;
using zent::drivers::Sensor;
using zent::exceptions::Exception;
using zent::testing::InMemoryDriver;
using zent::testing::TrackedMessage;

namespace {

// The text of the Exception that action throws, or "" when it throws none.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    return e.getMessage();
  }
  return "";
}

} // namespace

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
  EXPECT_THROW(Driver("bad", "bad", "1", "(unclosed"), std::exception);
}

TEST(DriverTest, OptionsFollowTheirRegistration) {
  InMemoryDriver driver;
  Driver::OnOffOptionValidator onOff;
  driver.registerOption("x", "5", nullptr);
  driver.registerOption("mode", "off", &onOff);

  EXPECT_FALSE(driver.isOptionSet("x"));
  EXPECT_EQ(driver.getOption("x", true), "5");
  EXPECT_EQ(driver.getOption("x", std::string("7")), "7");
  driver.setOptionDefault("x");
  EXPECT_TRUE(driver.isOptionSet("x"));
  EXPECT_EQ(driver.getOption("x", false), "5");
  driver.setOption("x", "9");
  EXPECT_EQ(driver.getOption("x", std::string("7")), "9");
  driver.unsetOption("x");
  driver.unsetOption("never registered");
  EXPECT_FALSE(driver.isOptionSet("x"));
  EXPECT_TRUE(driver.supportsOption("mode"));
  EXPECT_FALSE(driver.supportsOption("y"));
  EXPECT_TRUE(driver.isOptionValid("y", "anything"));
  EXPECT_FALSE(driver.isOptionValid("mode", "On"));
  EXPECT_EQ(driver.getOptionNames(false), (std::set<std::string>{"mode", "x"}));
  driver.setOption("mode", "on");
  EXPECT_EQ(driver.getOptionNames(true), (std::set<std::string>{"mode"}));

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
  EXPECT_EQ(driver.getOption("mode", false), "on");
}

TEST(DriverTest, ValidatorsAcceptExactlyTheirValues) {
  Driver::OnOffOptionValidator onOff;
  Driver::ChoiceValidator none(std::list<std::string>{});
  Driver::IntegerValidator oneToTen(1, 10);
  Driver::DoubleValidator unit(0.0, 1.0);
  Driver::IpAddressValidator address;
  Driver::IpNetworkValidator network;
  Driver::RegExValidator hex("[0-9a-f]+");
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
  driver.enableAddress("10.0.0.5#1", nullptr);
  EXPECT_EQ(driver.getSensor("10.0.0.5#1"), first);
  Connection* shared = driver.getConnection("10.0.0.5#1");
  EXPECT_EQ(driver.getConnection("10.0.0.5#2"), shared);
  EXPECT_EQ(driver.getActiveAddresses(), (std::list<std::string>{"10.0.0.5#1", "10.0.0.5#2"}));

  driver.disableAddress("10.0.0.5#1", false, false);
  EXPECT_FALSE(driver.isAddressEnabled("10.0.0.5#1"));
  EXPECT_EQ(driver.getInternalConnection("10.0.0.5#2"), shared);
  driver.disableAddress("10.0.0.5#2", false, false);
  EXPECT_EQ(driver.getInternalConnection("10.0.0.5#2"), nullptr);
  driver.disableAddress("10.0.0.5#2", false, false);

  // A given sensor is registered itself; kept sensors and connections go to the caller.
  driver.enableAddress("10.0.0.6#3", nullptr);
  Connection* old = driver.getConnection("10.0.0.6#3");
  auto* mine = new Sensor(*old, "10.0.0.6#4");
  driver.enableAddress("10.0.0.6#4", mine);
  EXPECT_EQ(driver.getSensor("10.0.0.6#4"), mine);
  driver.disableAddress("10.0.0.6#3", false, false);
  driver.disableAddress("10.0.0.6#4", true, true);
  EXPECT_TRUE(driver.getActiveAddresses().empty());
  std::unique_ptr<Sensor> keptSensor(mine);
  std::unique_ptr<Connection> keptConnection(old);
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
  EXPECT_EQ(driver.getActiveAddresses().size(), 3u);
  driver.disableAllAddresses();
  EXPECT_TRUE(driver.getActiveAddresses().empty());
}

TEST(DriverTest, ReceivedMessagesPassTheListenerThenReachTheirSensorOrAreDeleted) {
  InMemoryDriver driver;
  driver.enableAddress("10.0.0.5#1", nullptr);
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

  const int before = TrackedMessage::destroyed;
  driver.deliver(0, "10.0.0.5#2", new TrackedMessage(2, 'A', 0));
  EXPECT_EQ(TrackedMessage::destroyed, before + 1);
  EXPECT_EQ(heard.count, 1);
  EXPECT_EQ(heard.address, "10.0.0.5#2");
  EXPECT_EQ(heard.level, 0);

  driver.deliver(2, "10.0.0.5#1", new TrackedMessage(1, 'B'));
  std::unique_ptr<Utp20Message> received(driver.getSensor("10.0.0.5#1")->receiveMessage(2, 0));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->getCommand(), 'B');
  EXPECT_EQ(heard.count, 2);

  driver.clearDebugListener();
  driver.deliver(2, "10.0.0.5#1", new TrackedMessage(1, 'C'));
  EXPECT_EQ(heard.count, 2);
}

TEST(DriverTest, ExclusionGroupsShareOneMutexByName) {
  InMemoryDriver udp(true, "udp-nolf"), nolf(true, "udp-nolf"), can(true, "can");
  EXPECT_EQ(udp.getExclusionGroupMutex(), nolf.getExclusionGroupMutex());
  EXPECT_NE(udp.getExclusionGroupMutex(), can.getExclusionGroupMutex());
  EXPECT_EQ(can.getExclusionGroupMutex(), can.getExclusionGroupMutex());
  EXPECT_NE(udp.getExclusionGroupMutex(), udp.getAccessMutex());
}

// Deliveries keep arriving while one thread disables and enables an address (deleting its
// connection and sensor each time, with a slow callback on the sensor) and another makes and
// destroys the sensor object that takes the messages of a second address. Run under
// AddressSanitizer to see that nothing is touched after it is freed.
TEST(DriverTest, DeletingConnectionsSensorsAndCallbacksDuringDeliveryIsSafe) {
  InMemoryDriver driver;
  const std::string churned = "10.0.0.5#1", stable = "10.0.0.6#1";
  const auto slowCallback = [](Sensor&, void*, int, const Utp20Message*) {
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
    return false;
  };
  driver.enableAddress(churned, nullptr);
  driver.enableAddress(stable, nullptr);
  Sensor* stableSensor = driver.getSensor(stable);
  std::atomic<bool> stop{false};
  const int before = TrackedMessage::destroyed;
  std::atomic<int> made{0};

  std::vector<std::thread> receivers;
  for (int r = 0; r < 2; ++r) {
    receivers.emplace_back([&, r] {
      for (int i = 0; !stop; ++i) {
        const auto level = static_cast<uint8_t>(i % 3);
        driver.deliver(level, (i + r) % 2 == 0 ? churned : stable, new TrackedMessage(1, i % 4 == 0 ? '*' : 'R', level));
        ++made;
      }
    });
  }
  std::thread reenabler([&] {
    for (int i = 0; i < 400; ++i) {
      driver.disableAddress(churned, false, false);
      driver.enableAddress(churned, nullptr);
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
  stop = true;
  for (auto& t : receivers) t.join();
  driver.disableAllAddresses();
  EXPECT_EQ(TrackedMessage::destroyed - before, made.load());
}
