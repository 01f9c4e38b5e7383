// The registry and driver functions over stand-in drivers of the driver tests.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/drivers/SimulatedConfiguration.h"
#include "vantel/capi/Handles.h"
#include "vantel/drivers/DriverManager.h"

using zent::capi::handleOf;
using zent::drivers::DriverManager;
using zent::testing::InMemoryDriver;

namespace {

// A string handle that frees itself.
struct Text {
  explicit Text(const char* text = "") : handle(string_new(text)) {}
  ~Text() { string_delete(handle); }
  std::string value() const { return *zent::capi::objectOf(handle); }
  zent_string* handle;
};

// A stand-in transport that starts and stops.
class StandIn : public InMemoryDriver {
public:
  StandIn(const char* name, const char* prefix) : InMemoryDriver(name, prefix, ipAddressPattern) {}
  void startupDriver() override { setActive(); }
  void shutdownDriver() override { setInactive(); }
};

StandIn* standIn(const char* name, const char* prefix) { return new StandIn(name, prefix); }

// A UDP driver bound to a loopback address that sends no broadcast beyond it.
zent_Driver* quietUdpDriver(const char* bindAddress) {
  zent_Driver* udp = drivers_udp_UdpDriver_new();
  const std::pair<const char*, const char*> options[] = {
      {"suppressGlobalBroadcast", "true"}, {"suppressLocalSubnetBroadcasts", "true"}, {"bindAddress", bindAddress}};
  for (const auto& [name, value] : options) {
    Text n(name), v(value);
    drivers_Driver_setOption(udp, n.handle, v.handle);
  }
  drivers_udp_UdpDriver_setSenderAddress(udp, 250);
  return udp;
}

TEST(CapiRegistry, OneInstanceAndOneKnownDriverList) {
  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  EXPECT_EQ(registry, drivers_DriverManager_getInstance());
  std::unique_ptr<StandIn> a(standIn("A", "capia")), b(standIn("B", "capib"));
  drivers_DriverManager_registerDriver(registry, handleOf(a.get()), false);
  drivers_DriverManager_registerDriver(registry, handleOf(b.get()), false);
  zent_DriverList* known = drivers_DriverManager_getKnownDrivers(registry);
  EXPECT_EQ(drivers_DriverManager_getKnownDrivers(registry), known);
  ASSERT_GE(drivers_DriverManager_DriverList_size(known), 2);
  EXPECT_EQ(drivers_DriverManager_DriverList_at(known, -3), drivers_DriverManager_DriverList_at(known, 0));
  EXPECT_NE(drivers_DriverManager_DriverList_at(known, 1), drivers_DriverManager_DriverList_at(known, 0));

  Text prefix("capib");
  EXPECT_TRUE(drivers_DriverManager_isMnemonicKnown(registry, prefix.handle));
  zent_Driver* found = drivers_DriverManager_getDriverFor(registry, prefix.handle);
  Text name;
  EXPECT_EQ(drivers_Driver_getName(name.handle, found), name.handle);
  EXPECT_EQ(name.value(), "B");
  EXPECT_TRUE(drivers_DriverManager_isValid(registry, found));
  for (auto* driver : {a.get(), b.get()}) drivers_DriverManager_unregisterDriver(registry, handleOf(driver), true);
  EXPECT_FALSE(drivers_DriverManager_isValid(registry, found));
}

// Registered stand-ins take the place of the library's own drivers: with Nolf working, UDP is
// left alone and CAN only registered.
TEST(CapiRegistry, DefaultActivationWithWorkingNolf) {
  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  std::unique_ptr<StandIn> nolf(standIn("N", "nolf")), udp(standIn("U", "udp")), can(standIn("C", "can"));
  for (auto* driver : {nolf.get(), udp.get(), can.get()})
    drivers_DriverManager_registerDriver(registry, handleOf(driver), false);
  EXPECT_FALSE(drivers_DriverManager_createAndActivateDefaultDrivers(registry, false, true));
  EXPECT_TRUE(nolf->isActive());
  EXPECT_FALSE(udp->isActive());
  EXPECT_FALSE(can->isActive());
  Text prefix("can");
  EXPECT_EQ(drivers_DriverManager_getDriverFor(registry, prefix.handle), handleOf(can.get()));
  for (auto* driver : {nolf.get(), udp.get(), can.get()})
    drivers_DriverManager_unregisterDriver(registry, handleOf(driver), true);
}

TEST(CapiDrivers, ScanThatFindsNothingLeavesTheListEmpty) {
  zent_Driver* udp = quietUdpDriver("127.0.10.210");
  drivers_Driver_startupDriver(udp);
  ASSERT_TRUE(drivers_Driver_isActive(udp));
  zent_AddressList* found = drivers_Driver_performAddressScan(drivers_Driver_AddressList_new(), udp);
  EXPECT_EQ(drivers_Driver_AddressList_size(found), 0);
  drivers_Driver_AddressList_delete(found);
  drivers_Driver_shutdownDriver(udp);
  EXPECT_FALSE(drivers_Driver_isActive(udp));
  drivers_udp_UdpDriver_delete(udp);
}

TEST(CapiDrivers, ScanResultAndAddressesCrossAsStrings) {
  InMemoryDriver driver;
  driver.setScanResult({"10.0.0.1#1", "10.0.0.2#3"});
  zent_Driver* handle = handleOf(&driver);
  zent_AddressList* found = drivers_Driver_performAddressScan(drivers_Driver_AddressList_new(), handle);
  ASSERT_EQ(drivers_Driver_AddressList_size(found), 2);
  Text second;
  EXPECT_EQ(drivers_Driver_AddressList_at(second.handle, found, 1), second.handle);
  EXPECT_EQ(second.value(), "10.0.0.2#3");
  drivers_Driver_enableAddresses(handle, found);
  EXPECT_NE(drivers_Driver_getSensor(handle, second.handle), nullptr);
  drivers_Driver_disableAddress(handle, second.handle);
  EXPECT_FALSE(driver.isAddressEnabled("10.0.0.2#3"));
  EXPECT_TRUE(driver.isAddressEnabled("10.0.0.1#1"));
  drivers_Driver_disableAllAddresses(handle);
  EXPECT_TRUE(driver.getActiveAddresses().empty());
  drivers_Driver_AddressList_delete(found);
}

// Two sensors behind one gateway, answered from a table of live values.
TEST(CapiDrivers, GroupSensorsKeepsOneListAndLeavesTheGroupsToTheCaller) {
  zent::testing::SimulatedConfiguration configuration;
  InMemoryDriver driver;
  driver.setDevice(configuration.device());
  const std::vector<uint8_t> mac{0x02, 0x11, 0x22, 0xaa, 0xbb, 0xcc};
  zent_Lumo600List* sensors = lumo600_Lumo600List_new();
  std::vector<zent_Lumo600*> objects;
  for (uint8_t own : {1, 2}) {
    const std::string address = "10.0.0.9#" + std::to_string(own);
    Text text(address.c_str());
    drivers_Driver_enableAddress(handleOf(&driver), text.handle);
    zent_Lumo600* sensor = lumo600_Lumo600_new(drivers_Driver_getSensor(handleOf(&driver), text.handle));
    // Every read the grouping makes is answered, so the time-out only bounds a lost reply: a
    // short one let a late MAC reply give the second sensor a key of its own under load.
    zent::capi::objectOf(sensor)->setUtpTimeout(20000);
    configuration.set(address, 0x0500, 0x0400, {own});
    configuration.set(address, 0x0500, 0x0402, {1});
    configuration.set(address, 0x0500, 0x0301, mac);
    configuration.set(address, 0x0900, 0x0100, {0, 0});  // function area and door of assignment 1
    configuration.set(address, 0x0900, 0x0101, {0, 0});
    configuration.set(address, 0x0700, 0x0000, {0, 0});
    configuration.set(address, 0x0800, 0x0000, {0, 0});
    lumo600_Lumo600List_push_back(sensors, sensor);
    objects.push_back(sensor);
  }
  zent_SensorGroupList* first = drivers_Driver_groupSensors(nullptr, sensors);
  ASSERT_EQ(drivers_Driver_SensorGroupList_size(first), 1);
  zent_SensorGroup* kept = drivers_Driver_SensorGroupList_at(first, 0);
  zent_SensorGroupList* second = drivers_Driver_groupSensors(nullptr, sensors);
  EXPECT_EQ(second, first);
  ASSERT_EQ(drivers_Driver_SensorGroupList_size(second), 1);
  zent_SensorGroup* fresh = drivers_Driver_SensorGroupList_at(second, 0);
  EXPECT_NE(fresh, kept);
  // The first call's group is still the caller's and intact.
  EXPECT_EQ(lumo600_SensorGroup_getMasterSensor(kept), objects[0]);
  EXPECT_EQ(lumo600_SensorGroup_getSlaveCount(kept), 1);
  EXPECT_EQ(lumo600_SensorGroup_getSlaveSensor(kept, 0), objects[1]);
  EXPECT_EQ(lumo600_SensorGroup_getSlaveSensor(kept, 1), nullptr);
  lumo600_SensorGroup_delete(kept);
  lumo600_SensorGroup_delete(fresh);
  // Deleting the list leaves the sensor objects usable.
  lumo600_Lumo600List_delete(sensors);
  for (zent_Lumo600* sensor : objects) {
    EXPECT_NE(zent::capi::objectOf(sensor)->getSensor(), nullptr);
    lumo600_Lumo600_delete(sensor);
  }
  drivers_Driver_disableAllAddresses(handleOf(&driver));
}

} // namespace

namespace {

// The teardown that a C caller does: sensor objects deleted, the driver shut down, unregistered
// and deleted, and never a disable of the addresses. The driver frees what it still holds (the
// leak check of the sanitizer build sees anything left).
TEST(CapiDrivers, TeardownWithoutDisablingFreesTheConnectionsAndSensors) {
  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  zent_Driver* udp = quietUdpDriver("127.0.10.211");
  drivers_DriverManager_registerDriver(registry, udp, true);
  std::vector<zent_Lumo600*> objects;
  for (const char* address : {"127.0.10.212#1", "127.0.10.213#1"}) {
    Text text(address);
    drivers_Driver_enableAddress(udp, text.handle);
    objects.push_back(lumo600_Lumo600_new(drivers_Driver_getSensor(udp, text.handle)));
    ASSERT_NE(objects.back(), nullptr);
  }
  EXPECT_EQ(zent::capi::objectOf(udp)->getActiveAddresses().size(), 2u);
  for (zent_Lumo600* object : objects) lumo600_Lumo600_delete(object);
  drivers_Driver_shutdownDriver(udp);
  drivers_DriverManager_unregisterDriver(registry, udp, false);
  drivers_udp_UdpDriver_delete(udp);
}

} // namespace
