/*
 * Checks a Connection on an in-memory driver: how it registers sensors under addresses of the form
 * host#number, how it replaces its own address, and whose mutex guards access.
 */
#include "vantel/drivers/Connection.h"

#include <memory>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/runtime/Exception.h"

using zent::drivers::Connection;
using zent::drivers::Sensor;
using zent::exceptions::Exception;
using zent::testing::InMemoryDriver;
using zent::testing::TrackedMessage;

TEST(ConnectionTest, RegistryOfSensorsByFullAddress) {
  InMemoryDriver driver;
  Connection connection(driver, "10.0.0.5");
  EXPECT_EQ(connection.getUrl(), "mem://10.0.0.5");
  // Given null, the connection creates the sensor itself and takes the number after the # as its
  // UTP address.
  connection.registerSensor("10.0.0.5#1", nullptr);
  Sensor* first = connection.getSensor("10.0.0.5#1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getUtpAddress(), 1u);

  // An address registered already keeps its sensor; the one handed in stays the caller's.
  auto offered = std::make_unique<Sensor>(connection, "10.0.0.5#1");
  connection.registerSensor("10.0.0.5#1", offered.get());
  EXPECT_EQ(connection.getSensor("10.0.0.5#1"), first);

  // Unregistering an address that was not registered must pass without an exception.
  connection.unregisterSensor("10.0.0.5#9");
  connection.unregisterAddressKeepSensor("10.0.0.5#1");
  // The connection has let go of the sensor, so the test must delete it. Being declared after the
  // connection, kept is destroyed before it.
  std::unique_ptr<Sensor> kept(first);
  try {
    connection.getSensor("10.0.0.5#1");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(e.getMessage(), "Sensor address is unknown to Connection instance");
  }

  const int before = TrackedMessage::destroyed;
  // No sensor is registered here any more, yet the message must still be destroyed, exactly once.
  connection.dispatchMessage(2, "10.0.0.5#1", new TrackedMessage(1, 'A'));
  EXPECT_EQ(TrackedMessage::destroyed, before + 1);
}

TEST(ConnectionTest, SetAddressTakesTheValidKeyOrFailsKeepingTheOld) {
  InMemoryDriver driver;
  Connection connection(driver, "10.0.0.5");
  const struct {
    const char* given;
    const char* key;
  } cases[] = {{"10.0.0.9#4", "10.0.0.9"}, {"10.0.0.8", "10.0.0.8"}, {"10.0.0.7#4#5", "10.0.0.7"}};
  for (const auto& c : cases) {
    connection.setAddress(c.given);
    EXPECT_EQ(connection.getAddr(), c.key) << c.given;
  }
  for (const char* rejected : {"10.0.0.256#1", "", "#1", "host#2"}) {
    try {
      connection.setAddress(rejected);
      FAIL() << rejected;
    } catch (const Exception& e) {
      EXPECT_EQ(e.getMessage(), std::string("Can not set invalid address ") + rejected);
    }
    // The last accepted address must survive a failed call, so the new one has to be checked
    // before it is stored.
    EXPECT_EQ(connection.getAddr(), "10.0.0.7");
  }
}

// With parallel access a connection has its own access mutex; otherwise connections share the
// driver's. The exclusion group mutex is the driver's even in the parallel case.
TEST(ConnectionTest, AccessMutexIsTheConnectionsOnlyWithParallelAccess) {
  InMemoryDriver parallel(true), serial(false);
  Connection a(parallel, "10.0.0.1"), b(parallel, "10.0.0.2"), c(serial, "10.0.0.1"), d(serial, "10.0.0.2");
  EXPECT_NE(a.getAccessMutex(), b.getAccessMutex());
  EXPECT_NE(a.getAccessMutex(), parallel.getAccessMutex());
  EXPECT_EQ(c.getAccessMutex(), serial.getAccessMutex());
  EXPECT_EQ(d.getAccessMutex(), serial.getAccessMutex());
  EXPECT_EQ(a.getExclusionGroupMutex(), parallel.getExclusionGroupMutex());
}
