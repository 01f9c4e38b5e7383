/*
 * Checks that sensors recorded by serial number are followed to the address where a scan finds
 * them. The tests put sensor objects on addresses, let fillSerialLookupCurrent() read and record
 * the serials, then change what a scan finds and call updateSensorConnectionsViaBroadcast(), whose
 * result is the number of recorded sensors found. The fill must come while a sensor still answers
 * at its old address. Drivers are registered with the process-wide DriverManager, so they have to
 * be taken out again before they are destroyed.
 */
#include "vantel/drivers/SensorShepherd.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/softing/PrivateBus.h"
#include "tests/support/FailureText.h"
#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/drivers/SimulatedConfiguration.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/can/CanDriver.h"
#include "vantel/lumo600/Lumo600.h"

using zent::SensorShepherd;
using zent::drivers::DriverManager;
using zent::drivers::Sensor;
using zent::lumo600::Lumo600;
using zent::sensorsim::UdpSensorHost;
using zent::testing::failureOf;
using zent::testing::InMemoryDriver;
using zent::testing::SimulatedConfiguration;

namespace {

constexpr uint16_t componentGroup = 0x0100;
constexpr uint16_t serialParameter = 0x0002;

// The serial number as the sensor object reads it; "-" when the read fails.
std::string serialReadOf(Lumo600& sensor) {
  std::vector<char> buffer(Utp20Message::capacity, 0);
  if (sensor.getConfigurationParameter(componentGroup, serialParameter, buffer.data(), true) != 0) return "-";
  return buffer.data();
}

// Stand-ins for the three transports, each with the address syntax of its kind, over simulated
// sensors that answer the serial-number read.
class SensorShepherdTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (InMemoryDriver* driver : {&udp, &can, &nolf}) driver->setDevice(config.device());
    registry.registerDriver(udp, false);
    registry.registerDriver(can, false);
  }
  // Sensor objects go first because they refer to Sensors obtained from the drivers. The registry
  // outlives the fixture, so a driver left in it would dangle in the next test; asking for the
  // known drivers also covers tests that registered nolf or removed can.
  void TearDown() override {
    sensorObjects.clear();
    for (auto* driver : registry.getKnownDrivers()) registry.unregisterDriver(*driver, false);
  }

  // Answers are kept per address, so a test moves a sensor by giving a second address the same
  // serial and listing that address in the scan result.
  void answerSerial(const std::string& address, const std::string& serial) {
    config.set(address, componentGroup, serialParameter, std::vector<uint8_t>(serial.begin(), serial.end()));
  }

  // A sensor object over a newly enabled address that answers with the serial number.
  Lumo600* sensorAt(InMemoryDriver& driver, const std::string& address, const std::string& serial) {
    answerSerial(address, serial);
    driver.enableAddress(address, nullptr);
    // The pointer stays valid when the vector grows, as only the unique_ptrs move; it dies with
    // sensorObjects.clear().
    return sensorObjects.emplace_back(std::make_unique<Lumo600>(*driver.getSensor(address))).get();
  }

  // Whether a sensor object still serves the Sensor: it consumes spontaneous messages, which
  // would otherwise wait in the mailbox.
  static bool servedBySensorObject(InMemoryDriver& driver, const std::string& address) {
    // Delivery runs on this thread, so the message has been consumed or queued by the time the
    // mailbox is polled with time-out 0. A message found there is freed here, and the mailbox must
    // be empty beforehand for the answer to mean anything.
    Sensor* sensor = driver.getSensor(address);
    driver.deliver(2, address, new Utp20Message(252, 1, 'x', 0x10, '*', 0, nullptr));
    std::unique_ptr<Utp20Message> queued(sensor->receiveMessage(2, 0));
    return queued == nullptr;
  }

  // Declared ahead of the drivers so that it is destroyed after their device threads, which run
  // the function it supplied, have been joined.
  SimulatedConfiguration config;
  InMemoryDriver udp{"UDP stand-in", "udp", zent::drivers::Driver::ipAddressPattern};
  InMemoryDriver can{"CAN stand-in", "can", "node[0-9]{1,3}#[0-9]{1,3}"};
  InMemoryDriver nolf{"Nolf stand-in", "nolf", "(?:[0-9a-f]{2}-){5}[0-9a-f]{2}#[0-9]{1,3}"};
  std::vector<std::unique_ptr<Lumo600>> sensorObjects;
  DriverManager& registry = *DriverManager::getInstance();
  SensorShepherd shepherd;
};

} // namespace

TEST_F(SensorShepherdTest, RecordsSensorsUnderTheirSerialNumbers) {
  registry.registerDriver(nolf, false);
  Lumo600* viaUdp = sensorAt(udp, "10.0.0.5#1", "SN-UDP");
  Lumo600* viaCan = sensorAt(can, "node7#2", "SN-CAN");
  Lumo600* viaNolf = sensorAt(nolf, "00-11-22-33-44-55#1", "SN-NOLF");
  Lumo600* longSerial = sensorAt(udp, "10.0.0.6#1", "0123456789ABCDEFGHIJ");
  Lumo600* noSerial = sensorAt(udp, "10.0.0.7#1", "");
  SensorShepherd::Lumo600List list{viaUdp, viaCan, viaNolf, longSerial, noSerial};
  shepherd.fillSerialLookupCurrent(list);

  EXPECT_EQ(shepherd.getSensorInstanceFromSerial("SN-UDP"), viaUdp);
  EXPECT_EQ(shepherd.getSensorInstanceFromSerial("SN-CAN"), viaCan);
  EXPECT_EQ(shepherd.getSensorInstanceFromSerial("SN-NOLF"), viaNolf);
  // Twenty characters were answered, but the lookup key is the first sixteen of them.
  EXPECT_EQ(shepherd.getSensorInstanceFromSerial("0123456789ABCDEF"), longSerial);
  EXPECT_EQ(shepherd.getSensorInstanceFromSerial(""), nullptr);
  EXPECT_EQ(shepherd.getSensorInstanceFromSerial("SN-UNKNOWN"), nullptr);

  // Each transport with a recorded sensor is scanned; all answer where they were.
  udp.setScanResult({"10.0.0.5#1", "10.0.0.6#1"});
  can.setScanResult({"node7#2"});
  nolf.setScanResult({"00-11-22-33-44-55#1"});
  // Two sensors on udp, one on can and one on nolf make 4, while a transport with two sensors is
  // still scanned once, hence 3 scans.
  EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 4);
  EXPECT_EQ(udp.scanCount() + can.scanCount() + nolf.scanCount(), 3);

  // A later fill replaces the sets but keeps every sensor object recorded.
  SensorShepherd::Lumo600List onlyCan{viaCan};
  shepherd.fillSerialLookupCurrent(onlyCan);
  EXPECT_EQ(shepherd.getSensorInstanceFromSerial("SN-UDP"), viaUdp);
  // Only can is in the current set, so its scan count rises from 1 to 2 while udp stays at its
  // single scan from before.
  EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 1);
  EXPECT_EQ(udp.scanCount(), 1);
  EXPECT_EQ(can.scanCount(), 2);
}

TEST_F(SensorShepherdTest, ScansNothingWithoutRecordedSensors) {
  SensorShepherd::Lumo600List none;
  shepherd.fillSerialLookupCurrent(none);
  EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 0);
  EXPECT_EQ(udp.scanCount() + can.scanCount(), 0);
}

TEST_F(SensorShepherdTest, NeedsTheUdpAndCanDrivers) {
  registry.unregisterDriver(can, false);
  SensorShepherd::Lumo600List none;
  EXPECT_EQ(failureOf([&] { shepherd.fillSerialLookupCurrent(none); }), "No driver registered for prefix can");
  EXPECT_EQ(failureOf([&] { shepherd.updateSensorConnectionsViaBroadcast(); }), "No driver registered for prefix can");
}

TEST_F(SensorShepherdTest, ASensorAnsweringWhereItWasIsCountedAndLeftAlone) {
  Lumo600* sensor = sensorAt(udp, "10.0.0.5#1", "SN-1");
  Sensor* driverSensor = sensor->getSensor();
  SensorShepherd::Lumo600List list{sensor};
  shepherd.fillSerialLookupCurrent(list);

  udp.setScanResult({"10.0.0.5#1"});
  EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 1);
  EXPECT_EQ(udp.getSensor("10.0.0.5#1"), driverSensor);
  // The temporary object that asked for the serial number gave the Sensor back.
  EXPECT_TRUE(servedBySensorObject(udp, "10.0.0.5#1"));
}

TEST_F(SensorShepherdTest, FindsARestartedSensorUnderItsNewAddresses) {
  struct Case {
    const char* name;
    const char* newAddress;
    const char* newUrl;
    unsigned newUtp;
  } cases[] = {
      {"new IP address", "10.0.0.9#1", "udp://10.0.0.9#1", 1},
      {"new IP and UTP address", "10.0.0.9#3", "udp://10.0.0.9#3", 3},
      {"new UTP address", "10.0.0.5#4", "udp://10.0.0.5#4", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a serial of its own: the shepherd lives through all passes and keeps earlier
    // records, whose sensor objects were destroyed at the end of their pass.
    Lumo600* sensor = sensorAt(udp, "10.0.0.5#1", std::string("SN-") + c.name);
    Sensor* driverSensor = sensor->getSensor();
    SensorShepherd::Lumo600List list{sensor};
    shepherd.fillSerialLookupCurrent(list);

    answerSerial(c.newAddress, std::string("SN-") + c.name);
    udp.setScanResult({c.newAddress});
    EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 1);

    // The caller's objects moved; the Sensor that the scan made for the address is gone.
    EXPECT_EQ(udp.getActiveAddresses(), std::list<std::string>{c.newAddress});
    // The original Sensor must be filed under the new address, since the driver uses that address
    // to find the receiver of an incoming message. Changing only the address it sends to would
    // leave the replies from there without this Sensor.
    EXPECT_EQ(udp.getSensor(c.newAddress), driverSensor);
    EXPECT_EQ(driverSensor->getUrl(), c.newUrl);
    EXPECT_EQ(driverSensor->getUtpAddress(), c.newUtp);
    EXPECT_EQ(sensor->getUtpAddress(), c.newUtp);
    EXPECT_TRUE(servedBySensorObject(udp, c.newAddress));
    // And the sensor object talks to the sensor where it is now.
    EXPECT_EQ(serialReadOf(*sensor), std::string("SN-") + c.name);

    sensorObjects.clear();
    udp.disableAllAddresses();
  }
}

TEST_F(SensorShepherdTest, AMovedSensorLeavesItsNeighboursBehindOneAddressWorking) {
  Lumo600* staying = sensorAt(udp, "10.0.0.5#1", "SN-STAY");
  Lumo600* moving = sensorAt(udp, "10.0.0.5#2", "SN-MOVE");
  SensorShepherd::Lumo600List list{staying, moving};
  shepherd.fillSerialLookupCurrent(list);

  answerSerial("10.0.0.9#2", "SN-MOVE");
  answerSerial("10.0.0.20#1", "SN-STRANGER");
  udp.setScanResult({"10.0.0.5#1", "10.0.0.9#2", "10.0.0.20#1"});
  EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 2);

  EXPECT_EQ(staying->getSensor()->getAddr(), "10.0.0.5");
  EXPECT_EQ(serialReadOf(*staying), "SN-STAY");
  EXPECT_EQ(moving->getSensor()->getAddr(), "10.0.0.9");
  EXPECT_EQ(serialReadOf(*moving), "SN-MOVE");
  // A device that is not recorded keeps the Sensor the scan enabled for it.
  EXPECT_EQ(udp.getActiveAddresses(), (std::list<std::string>{"10.0.0.20#1", "10.0.0.5#1", "10.0.0.9#2"}));
  EXPECT_FALSE(servedBySensorObject(udp, "10.0.0.20#1"));
}

TEST_F(SensorShepherdTest, ASensorOnAnotherTransportFailsBeforeAnythingChanges) {
  Lumo600* viaUdp = sensorAt(udp, "10.0.0.5#1", "SN-UDP");
  Lumo600* viaCan = sensorAt(can, "node7#2", "SN-CAN");
  Sensor* canSensor = viaCan->getSensor();
  SensorShepherd::Lumo600List list{viaUdp, viaCan};
  shepherd.fillSerialLookupCurrent(list);

  // The serial recorded for a can sensor turns up on a udp address. The udp driver is then asked
  // about node7#2, which its address pattern rejects, and that error ends the update.
  answerSerial("10.0.0.9#3", "SN-CAN");
  udp.setScanResult({"10.0.0.9#3"});
  EXPECT_EQ(failureOf([&] { shepherd.updateSensorConnectionsViaBroadcast(); }),
            "node7#2 is not a valid address for use with driver UDP stand-in");

  EXPECT_EQ(can.getSensor("node7#2"), canSensor);
  EXPECT_EQ(canSensor->getUrl(), "can://node7#2");
  EXPECT_EQ(viaCan->getUtpAddress(), 2);
  EXPECT_TRUE(servedBySensorObject(can, "node7#2"));
  // No scan on can shows that the exception left the update before that transport had its turn.
  EXPECT_EQ(can.scanCount(), 0);
}

// The real UDP driver to simulated sensors on loopback; the CAN driver, which the shepherd
// requires, is registered on a virtual bus of the test's own.
TEST(SensorShepherdOverUdpTest, FindsARestartedSensorBySerialNumber) {
  PrivateBus bus;
  zent::testing::TestUdpDriver udp("127.0.0.81,127.0.0.82");
  zent::drivers::can::CanDriver can;
  DriverManager& registry = *DriverManager::getInstance();
  registry.registerDriver(udp, true);
  registry.registerDriver(can, false);
  // Unregisters on every way out, including the ASSERT that returns early. Its place matters: it
  // is destroyed after the sensor object and the shepherd declared below, and before the two
  // drivers above.
  struct Unregister {
    ~Unregister() {
      for (auto* driver : DriverManager::getInstance()->getKnownDrivers()) {
        DriverManager::getInstance()->unregisterDriver(*driver, true);
      }
    }
  } unregister;

  auto before = std::make_unique<UdpSensorHost>("127.0.0.81");
  before->addSensor(2, "SN-SHEPHERD");
  before->start();
  Sensor* sensor = registry.getSensorFor("udp://127.0.0.81#2");
  Lumo600 object(*sensor);
  SensorShepherd shepherd;
  SensorShepherd::Lumo600List list{&object};
  shepherd.fillSerialLookupCurrent(list);
  ASSERT_EQ(shepherd.getSensorInstanceFromSerial("SN-SHEPHERD"), &object);

  // The sensor restarts under another IP address and another UTP address.
  before.reset();
  UdpSensorHost after("127.0.0.82");
  after.addSensor(5, "SN-SHEPHERD");
  after.start();
  EXPECT_EQ(shepherd.updateSensorConnectionsViaBroadcast(), 1);

  EXPECT_EQ(object.getSensor(), sensor);
  EXPECT_EQ(sensor->getUrl(), "udp://127.0.0.82#5");
  EXPECT_EQ(object.getUtpAddress(), 5);
  EXPECT_EQ(udp.getActiveAddresses(), std::list<std::string>{"127.0.0.82#5"});
  // The read below must raise this count by exactly one, which shows that the request went to the
  // restarted sensor and was not answered from a stored value.
  const size_t seen = after.findSensor(5)->seenRequests().size();
  EXPECT_EQ(serialReadOf(object), "SN-SHEPHERD");
  EXPECT_EQ(after.findSensor(5)->seenRequests().size(), seen + 1);
}
