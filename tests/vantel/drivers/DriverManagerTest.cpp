/*
 * Exercises the process-wide driver registry: splitting URLs, registering one driver per prefix,
 * finding sensors, scanning, shutting down and activating the default drivers. Most tests make a
 * stub transport, register it with or without a start, call the registry, and then compare the
 * stub's counters and the text of any failure. The last test runs the library's own Nolf and CAN
 * drivers instead. The registry is a singleton that outlives each test, so the fixture owns the
 * drivers it makes and empties the registry before they are destroyed.
 */
#include "vantel/drivers/DriverManager.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/softing/PrivateBus.h"
#include "tests/support/FailureText.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tests/support/TempFolder.h"
#include "vantel/drivers/Connection.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/runtime/Exception.h"

using zent::drivers::Connection;
using zent::drivers::Driver;
using zent::testing::TempFolder;
using zent::drivers::DriverManager;
using zent::drivers::Sensor;
using zent::drivers::udp::UdpDriver;
using zent::exceptions::Exception;
using zent::testing::failureOf;

namespace {

// A transport that only records what the registry asks of it.
class StubDriver : public Driver {
public:
  explicit StubDriver(const std::string& prefix, std::string group = "")
      : Driver("Stub-" + prefix, prefix, "1.0", ipAddressPattern), group(std::move(group)) {}
  // Drops connections and sensors while the object is still a StubDriver; after this body only the
  // base part is left.
  ~StubDriver() override { disableAllAddresses(); }

  // An empty group defers to the base class, so only the tests about exclusion have to name one.
  std::string getExclusionGroupName() const override { return group.empty() ? Driver::getExclusionGroupName() : group; }
  void startupDriver() override {
    // Counted before the possible throw, so a failed attempt shows in the counter too. setActive()
    // is reached only on success, which leaves a driver that failed to start inactive.
    ++starts;
    if (failStart) throw Exception(0, "start of " + getUrlPrefix() + " failed");
    setActive();
  }
  void shutdownDriver() override {
    // Counted first here as well. A failed stop never reaches setInactive(), so the driver stays
    // active and the next shutdown asks it again.
    ++stops;
    // Deliberately not the library's own Exception, so the shutdown test also covers failures of
    // other types.
    if (failStop) throw std::runtime_error("stop of " + getUrlPrefix() + " failed");
    setInactive();
  }
  std::list<std::string> performAddressScan(void* context, FoundCallback callback) const override {
    for (const auto& address : scanResult) {
      // The callback is optional and only reports; the returned list is complete with or without
      // it.
      if (callback != nullptr) callback(context, *this, address);
    }
    return scanResult;
  }
  Connection* createConnection(const std::string& key) override {
    // The flag is read when a connection is made, so it has no effect on connections that already
    // exist.
    if (failSensors) return new RefusingConnection(*this, key);
    return Driver::createConnection(key);
  }

  std::string group;
  bool failStart = false;
  bool failStop = false;
  bool failSensors = false;
  int starts = 0;
  int stops = 0;
  std::list<std::string> scanResult;

private:
  class RefusingConnection : public Connection {
  public:
    using Connection::Connection;
    // Fails after the connection has been built, the latest point at which enabling an address can
    // still go wrong.
    Sensor* createSensor(const std::string&) override { throw Exception(0, "no sensor here"); }
  };
};

// Every test leaves the registry as it found it, also when it fails half-way: the drivers
// outlive the tear-down, which unregisters them.
class DriverManagerTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Passing false asks for no shutdown, so a stub that is set to fail its stop cannot throw out
    // of the tear-down. The loop also covers drivers that the registry made by itself.
    for (Driver* driver : registry.getKnownDrivers()) registry.unregisterDriver(*driver, false);
  }
  template <typename Transport, typename... Arguments>
  Transport& make(Arguments&&... arguments) {
    auto driver = std::make_unique<Transport>(std::forward<Arguments>(arguments)...);
    // The reference is taken before the pointer is moved away. It stays valid when the vector
    // grows, because only the unique_ptrs move and not the drivers they own.
    Transport& made = *driver;
    drivers.push_back(std::move(driver));
    return made;
  }
  StubDriver& stub(const std::string& prefix, const std::string& group = "") { return make<StubDriver>(prefix, group); }
  std::vector<std::unique_ptr<Driver>> drivers;
  DriverManager& registry = *DriverManager::getInstance();
};

} // namespace

TEST_F(DriverManagerTest, IsOneObjectForTheProcess) {
  EXPECT_EQ(DriverManager::getInstance(), &registry);
  EXPECT_EQ(DriverManager::urlSeparator, "://");
  // The explicit length of 4 means the comparison does not depend on a terminating zero.
  EXPECT_EQ(std::string(DriverManager::magicNumber, 4), "ZENT");
}

TEST_F(DriverManagerTest, BuildsAndSplitsUrlsAndAddresses) {
  EXPECT_EQ(registry.makeUrl("udp", "10.0.0.5#2"), "udp://10.0.0.5#2");

  struct UrlCase {
    const char* url;
    const char* prefix;
    const char* address;
  } urls[] = {
      {"udp://10.0.0.5#2", "udp", "10.0.0.5#2"},
      {"ser://COM1#3://x", "ser", "COM1#3://x"},
      {"://", "", ""},
  };
  for (const auto& c : urls) {
    std::string prefix, address;
    registry.splitUrl(c.url, prefix, address);
    EXPECT_EQ(prefix, c.prefix) << c.url;
    EXPECT_EQ(address, c.address) << c.url;
  }

  struct AddressCase {
    const char* address;
    const char* connection;
    const char* utp;
  } addresses[] = {
      {"10.0.0.5#2", "10.0.0.5", "2"},
      {"10.0.0.5#2#3", "10.0.0.5", "2#3"},
      {"#", "", ""},
  };
  for (const auto& c : addresses) {
    std::string connection, utp;
    registry.splitAddress(c.address, connection, utp);
    EXPECT_EQ(connection, c.connection) << c.address;
    EXPECT_EQ(utp, c.utp) << c.address;
  }

  std::string a, b;
  // One slash short of the separator is the same as having none.
  EXPECT_EQ(failureOf([&] { registry.splitUrl("udp:/10.0.0.5#2", a, b); }), "Invalid URL - missing separator");
  EXPECT_EQ(failureOf([&] { registry.splitAddress("10.0.0.5", a, b); }), "Invalid address - missing UTP separator");
}

TEST_F(DriverManagerTest, ValidUrlsNeedARegisteredDriverThatTakesTheAddress) {
  StubDriver& udp = stub("udp");
  registry.registerDriver(udp, false);
  // One row for each reason to refuse: UTP address 9 does not fit the driver's pattern, the
  // separator is incomplete, and no driver has the prefix can. All three give false, where
  // getSensorFor() would throw.
  struct Case {
    const char* url;
    bool valid;
  } cases[] = {
      {"udp://10.0.0.5#2", true},
      {"udp://10.0.0.5#9", false},
      {"udp:10.0.0.5#2", false},
      {"can://10.0.0.5#2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(registry.isUrlValid(c.url), c.valid) << c.url;
}

TEST_F(DriverManagerTest, RegistersOneDriverPerPrefix) {
  StubDriver &udp = stub("udp"), &otherUdp = stub("udp"), &can = stub("can"), &nolf = stub("nolf"), &ser = stub("ser");
  // For an unknown prefix the getter throws, while the two queries after it just answer false.
  EXPECT_EQ(failureOf([&] { registry.getDriverFor("udp"); }), "No driver registered for prefix udp");
  EXPECT_FALSE(registry.isMnemonicKnown("udp"));
  EXPECT_FALSE(registry.isValid(udp));

  // Registered out of alphabetical order, so that the list compared below shows sorting by prefix
  // and not the order of registration.
  for (StubDriver* driver : {&udp, &ser, &can, &nolf}) registry.registerDriver(*driver, false);
  EXPECT_EQ(registry.getDriverFor("udp"), &udp);
  EXPECT_TRUE(registry.isMnemonicKnown("udp"));
  EXPECT_TRUE(registry.isValid(udp));
  // The same prefix is not enough: validity is a matter of the very object that was registered.
  EXPECT_FALSE(registry.isValid(otherUdp));
  EXPECT_FALSE(registry.isDynamic(udp));
  EXPECT_EQ(registry.getKnownDrivers(), (std::vector<Driver*>{&can, &nolf, &ser, &udp}));
  EXPECT_EQ(udp.starts, 0);

  // Both attempts ask for a start, so the zero count below proves that the duplicate check comes
  // before any start.
  EXPECT_EQ(failureOf([&] { registry.registerDriver(udp, true); }), "Driver already registered");
  EXPECT_EQ(failureOf([&] { registry.registerDriver(otherUdp, true); }),
            "Driver handles the already registered URL prefix udp");
  EXPECT_EQ(udp.starts + otherUdp.starts, 0);
  EXPECT_EQ(registry.getDriverFor("udp"), &udp);

  const std::string differentInstance = "Driver matches by mnemonic, but the instance is different";
  // The instance is compared before the stop is carried out, so a stranger with the same prefix
  // neither gets stopped nor removes the registered driver.
  EXPECT_EQ(failureOf([&] { registry.unregisterDriver(otherUdp, true); }), differentInstance);
  EXPECT_EQ(failureOf([&] { registry.isDynamic(otherUdp); }), differentInstance);
  EXPECT_EQ(otherUdp.stops, 0);

  registry.unregisterDriver(udp, true);
  EXPECT_EQ(udp.stops, 1);
  EXPECT_FALSE(registry.isMnemonicKnown("udp"));
  EXPECT_EQ(failureOf([&] { registry.unregisterDriver(udp, false); }), "No driver registered for prefix udp");

  // The prefix is free again.
  registry.registerDriver(otherUdp, true);
  EXPECT_EQ(otherUdp.starts, 1);
  EXPECT_TRUE(otherUdp.isActive());
}

TEST_F(DriverManagerTest, AFailedStartLeavesTheDriverRegistered) {
  StubDriver& udp = stub("udp");
  udp.failStart = true;
  EXPECT_EQ(failureOf([&] { registry.registerDriver(udp, true); }), "start of udp failed");
  // The registration is not rolled back when the start throws. A caller that catches the failure
  // still has to unregister the driver, since registering it a second time would be refused as a
  // duplicate.
  EXPECT_TRUE(registry.isValid(udp));
  EXPECT_FALSE(udp.isActive());
}

TEST_F(DriverManagerTest, UnloadDeletesOnlyPluginDrivers) {
  // A driver that the caller registered is unregistered and stopped, but stays the caller's.
  StubDriver &udp = stub("udp"), &otherUdp = stub("udp");
  registry.registerDriver(udp, true);
  // The checks below still read the stub, and the fixture still owns it; if the registry deleted
  // it here, it would be freed twice.
  registry.unloadDriver(udp);
  EXPECT_FALSE(registry.isMnemonicKnown("udp"));
  EXPECT_EQ(udp.stops, 1);
  EXPECT_FALSE(udp.isActive());

  // Another driver under the prefix is not pushed out.
  registry.registerDriver(otherUdp, false);
  // For a driver that is not the registered one this does nothing and does not throw, unlike
  // unregisterDriver().
  registry.unloadDriver(udp);
  EXPECT_EQ(registry.getDriverFor("udp"), &otherUdp);
}

TEST_F(DriverManagerTest, ExclusionGroupsShareOneMutexByName) {
  // Plain locals that are never registered: the mutex lookup works from the driver object and its
  // group name alone.
  StubDriver udp("udp", "udp-nolf"), nolf("nolf", "udp-nolf"), can("can");
  zent::synchronization::Mutex* shared = registry.getExclusionGroupMutex(udp);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(registry.getExclusionGroupMutex(nolf), shared);
  EXPECT_EQ(nolf.getExclusionGroupMutex(), shared);
  EXPECT_NE(registry.getExclusionGroupMutex(can), shared);

  // Cached per driver object: a later change of the group name is not seen.
  udp.group = "elsewhere";
  EXPECT_EQ(registry.getExclusionGroupMutex(udp), shared);

  // A driver made later in the storage of a destroyed one asks for its own group.
  alignas(StubDriver) unsigned char storage[sizeof(StubDriver)];
  // Both objects get the same address, so a cache that kept the dead driver's entry would hand the
  // second one the mutex of group one.
  auto* first = new (storage) StubDriver("ser", "one");
  zent::synchronization::Mutex* one = first->getExclusionGroupMutex();
  // Storage filled by placement new is not cleaned up by itself, so each object needs its
  // destructor called by hand, this one before the storage is reused.
  first->~StubDriver();
  auto* second = new (storage) StubDriver("ser", "two");
  // Lives at another address and has no history, so it gives the right mutex for group two to
  // compare with.
  StubDriver alsoTwo("ser", "two");
  EXPECT_EQ(second->getExclusionGroupMutex(), alsoTwo.getExclusionGroupMutex());
  EXPECT_NE(second->getExclusionGroupMutex(), one);
  second->~StubDriver();
}

TEST_F(DriverManagerTest, GetSensorForEnablesTheAddressOnce) {
  StubDriver& udp = stub("udp");
  registry.registerDriver(udp, false);
  // The driver was registered without a start, so looking up a sensor does not require an active
  // driver.
  Sensor* sensor = registry.getSensorFor("udp://10.0.0.5#2");
  ASSERT_NE(sensor, nullptr);
  EXPECT_TRUE(udp.isAddressEnabled("10.0.0.5#2"));
  EXPECT_EQ(sensor->getUrl(), "udp://10.0.0.5#2");
  // The second lookup must find the existing sensor; a new one would leave the caller's first
  // pointer dangling or bypassed.
  EXPECT_EQ(registry.getSensorFor("udp://10.0.0.5#2"), sensor);
  EXPECT_EQ(udp.getSensor("10.0.0.5#2"), sensor);
}

TEST_F(DriverManagerTest, GetSensorForFailsWithoutLeavingAnAddressEnabled) {
  StubDriver& udp = stub("udp");
  registry.registerDriver(udp, false);
  struct Case {
    const char* url;
    bool refuseSensors;
    const char* failure;
  } cases[] = {
      {"udp10.0.0.5#2", false, "Invalid URL - missing separator"},
      {"can://10.0.0.5#2", false, "No driver registered for prefix can"},
      {"udp://10.0.0.5#9", false, "10.0.0.5#9 is not a valid address for use with driver Stub-udp"},
      {"udp://10.0.0.6#2", true, "no sensor here"},
  };
  for (const auto& c : cases) {
    udp.failSensors = c.refuseSensors;
    EXPECT_EQ(failureOf([&] { registry.getSensorFor(c.url); }), c.failure) << c.url;
    EXPECT_TRUE(udp.getActiveAddresses().empty()) << c.url;
  }
}

TEST_F(DriverManagerTest, ScansVisitActiveDriversInPrefixOrder) {
  EXPECT_TRUE(registry.scanAllDevices(true).empty());

  StubDriver &udp = stub("udp"), &can = stub("can"), &nolf = stub("nolf");
  // Listed in descending order to tell two orders apart: the scan result keeps the order the
  // driver reported, while the active addresses come back sorted.
  udp.scanResult = {"10.0.0.7#1", "10.0.0.5#2"};
  can.scanResult = {"10.0.1.1#3"};
  nolf.scanResult = {"10.0.2.1#1"};
  registry.registerDriver(udp, true);
  registry.registerDriver(can, true);
  registry.registerDriver(nolf, false);

  // can comes before udp although it was registered later, and nolf is missing because it was
  // never started.
  EXPECT_EQ(registry.scanAllDevices(false),
            (std::list<std::string>{"can://10.0.1.1#3", "udp://10.0.0.7#1", "udp://10.0.0.5#2"}));
  EXPECT_TRUE(udp.getActiveAddresses().empty());
  // The flag makes the scan enable every address it finds; the scan before it passed false and
  // left none enabled.
  registry.scanAllDevices(true);
  EXPECT_EQ(udp.getActiveAddresses(), (std::list<std::string>{"10.0.0.5#2", "10.0.0.7#1"}));
  EXPECT_TRUE(nolf.getActiveAddresses().empty());

  // One driver's scan, active or not, with the caller's callback.
  std::vector<std::string> reported;
  // Captures nothing and reaches the vector through the context pointer, which the registry must
  // pass on unchanged.
  auto collect = [](void* context, const Driver& driver, const std::string& address) {
    static_cast<std::vector<std::string>*>(context)->push_back(driver.getUrlPrefix() + " " + address);
  };
  // A scan of one driver returns bare addresses, not the full URLs that scanAllDevices() builds.
  EXPECT_EQ(registry.scanDriverDevices("nolf", true, &reported, collect), nolf.scanResult);
  EXPECT_EQ(reported, (std::vector<std::string>{"nolf 10.0.2.1#1"}));
  EXPECT_TRUE(nolf.isAddressEnabled("10.0.2.1#1"));
  EXPECT_EQ(failureOf([&] { registry.scanDriverDevices("ser", false, nullptr, nullptr); }),
            "No driver registered for prefix ser");
}

TEST_F(DriverManagerTest, ShutsDownActiveDrivers) {
  // With no drivers there is nothing to fail, so the answer is true.
  EXPECT_TRUE(registry.shutdownAllDrivers(false));

  StubDriver &can = stub("can"), &nolf = stub("nolf"), &udp = stub("udp");
  for (StubDriver* driver : {&can, &nolf, &udp}) registry.registerDriver(*driver, true);
  // Set only after all three have started. In prefix order nolf comes second, with one driver
  // before it and one after it.
  nolf.failStop = true;

  // Without the flag the first failure ends the run.
  EXPECT_THROW(registry.shutdownAllDrivers(false), std::runtime_error);
  EXPECT_EQ(can.stops, 1);
  EXPECT_EQ(udp.stops, 0);

  // With it every active driver is asked, and the failure shows in the result.
  EXPECT_FALSE(registry.shutdownAllDrivers(true));
  // can is already inactive and is not asked again. nolf stayed active when its stop threw, so
  // this is its second attempt.
  EXPECT_EQ(can.stops, 1);
  EXPECT_EQ(nolf.stops, 2);
  EXPECT_EQ(udp.stops, 1);

  nolf.failStop = false;
  EXPECT_TRUE(registry.shutdownAllDrivers(false));
  // Only nolf was still active, and now its stop succeeds.
  EXPECT_EQ(nolf.stops, 3);
}

// Registered drivers of the three prefixes take the place of the library's own, so the
// activation order and the flags are seen without any transport.
TEST_F(DriverManagerTest, DefaultActivationFollowsTheFlags) {
  // The last three flags before the failure text follow from the five before them. nolf is always
  // asked; udp is asked if wanted or if nolf fails; can is asked unless it is only to be
  // registered. The call throws only if nothing started. In the row only can, nolf and udp fail
  // but can starts, so there is no failure and the result is true.
  struct Case {
    const char* name;
    bool nolfFails, udpFails, canFails;
    bool alsoUdp, canRegisterOnly;
    bool nolfAsked, udpAsked, canAsked;
    const char* failure;
  } cases[] = {
      {"nolf alone", false, false, false, false, true, true, false, false, ""},
      {"nolf and udp", false, false, false, true, true, true, true, false, ""},
      {"udp stands in for nolf", true, false, false, false, true, true, true, false, ""},
      {"can started", false, false, false, false, false, true, false, true, ""},
      {"only can", true, true, false, false, false, true, true, true, ""},
      {"nothing", true, true, false, true, true, true, true, false, "None of the default drivers could be activated"},
      {"can fails too", true, true, true, false, false, true, true, true,
       "None of the default drivers could be activated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh stubs for each row, so the counters start at zero.
    StubDriver &nolf = stub("nolf"), &udp = stub("udp"), &can = stub("can");
    nolf.failStart = c.nolfFails;
    udp.failStart = c.udpFails;
    can.failStart = c.canFails;
    for (StubDriver* driver : {&nolf, &udp, &can}) registry.registerDriver(*driver, false);

    bool canResult = false;
    EXPECT_EQ(failureOf([&] { canResult = registry.createAndActivateDefaultDrivers(c.alsoUdp, c.canRegisterOnly); }),
              c.failure);
    EXPECT_EQ(nolf.starts, c.nolfAsked ? 1 : 0);
    EXPECT_EQ(udp.starts, c.udpAsked ? 1 : 0);
    EXPECT_EQ(can.starts, c.canAsked ? 1 : 0);
    // When the call throws, canResult is never assigned, so it means something only in rows that
    // expect no failure.
    if (*c.failure == '\0') {
      EXPECT_EQ(canResult, c.canAsked && !c.canFails);
    }
    // The next row registers new stubs under the same prefixes, which would be refused as long as
    // these are in place.
    for (StubDriver* driver : {&nolf, &udp, &can}) registry.unregisterDriver(*driver, false);
  }
}

// The library's own Nolf and CAN drivers, with no Nolf services installed and a virtual CAN bus
// of the test's own. A UDP driver registered first, which broadcasts to nobody, takes the
// place of the library's own.
TEST_F(DriverManagerTest, ActivatesTheLibrarysOwnDrivers) {
  TempFolder services("zent-no-services-");
  setenv("ZENT_SERVICE_STATE_DIR", services.path.c_str(), 1);
  PrivateBus bus;
  auto& udp = make<zent::testing::TestUdpDriver>();
  udp.setOption(UdpDriver::BindAddressOptionName, "127.0.0.80");
  registry.registerDriver(udp, false);

  // False because CAN was only registered. The failed Nolf start does not surface, as UDP could be
  // activated.
  EXPECT_FALSE(registry.createAndActivateDefaultDrivers(false, true));
  ASSERT_TRUE(registry.isMnemonicKnown("nolf"));
  ASSERT_TRUE(registry.isMnemonicKnown("can"));
  Driver& nolf = *registry.getDriverFor("nolf");
  Driver& can = *registry.getDriverFor("can");
  EXPECT_EQ(nolf.getName(), "UTP-on-NOLF");
  EXPECT_EQ(can.getName(), "UTP-over-CAN");
  // Made by the registry itself, yet not counted as dynamic.
  EXPECT_FALSE(registry.isDynamic(nolf));
  // Nolf could not start, so UDP stood in; CAN is only registered.
  EXPECT_FALSE(nolf.isActive());
  // Starting it directly brings out the reason that the activation kept to itself.
  EXPECT_EQ(failureOf([&] { nolf.startupDriver(); }), "NOLF protocol NDIS driver is not installed");
  EXPECT_TRUE(udp.isActive());
  EXPECT_FALSE(can.isActive());
  // UDP and Nolf are in one exclusion group, CAN in another.
  EXPECT_EQ(udp.getExclusionGroupMutex(), nolf.getExclusionGroupMutex());
  EXPECT_NE(udp.getExclusionGroupMutex(), can.getExclusionGroupMutex());

  // Again, with CAN: the registered drivers are started, no second one is made.
  EXPECT_TRUE(registry.createAndActivateDefaultDrivers(false, false));
  EXPECT_EQ(registry.getDriverFor("can"), &can);
  EXPECT_TRUE(can.isActive());
  EXPECT_TRUE(registry.scanAllDevices(false).empty());

  EXPECT_TRUE(registry.shutdownAllDrivers(false));
  EXPECT_FALSE(can.isActive());
  EXPECT_FALSE(udp.isActive());
  // The environment belongs to the whole process, so the variable would otherwise reach tests that
  // run later.
  unsetenv("ZENT_SERVICE_STATE_DIR");
}
