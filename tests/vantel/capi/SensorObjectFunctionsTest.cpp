// The sensor-object requests through the C functions, over the UDP driver against a simulated
// sensor with a full configuration on its own loopback address.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/capi/Handles.h"

using zent::capi::handleOf;
using zent::sensorsim::ConfigurationState;
using zent::sensorsim::UdpSensorHost;

namespace {

// Sends configuration requests through the C functions and compares the outcome with the state
// kept by the simulated sensor's handlers. Each test builds a SimulatedLumo600, which starts the
// host and the driver before it makes the sensor object. The tests then change the handlers' state
// under its mutex to force long replies, failed saves or differing parameter sets. Where a call
// has to be refused before anything is sent, the number of configuration requests is compared
// before and after it.
constexpr uint16_t componentGroup = 0x0100;
constexpr uint16_t serialParameter = 0x0002;
constexpr uint16_t communicationGroup = 0x0500;
constexpr uint16_t ownUtpAddressParameter = 0x0400;

// One simulated sensor and a sensor object made through the C functions; each test has its
// own address.
class SimulatedLumo600 {
public:
  // The initialisers depend on each other: simulated comes from host, and state and address need
  // both to be in place. The host runs and its address is enabled before the driver starts, and
  // the sensor is fetched from the driver after that.
  explicit SimulatedLumo600(const std::string& ip)
      : host(ip), simulated(host.addSensor(1, "SN-" + ip)), state(zent::sensorsim::addConfigurationHandlers(simulated)),
        address(host.sensorAddress(1)), driver(ip) {
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
    sensor = lumo600_Lumo600_new(handleOf(driver.getSensor(address)));
  }
  // Deletes the sensor object while the driver still exists; the driver is then destroyed before
  // the host.
  ~SimulatedLumo600() { lumo600_Lumo600_delete(sensor); }

  // Counts the requests seen so far whose type hash has 'K' (0x4B) in bits 16 to 23: a hash of
  // 0x4B0102, shifted by 16 and masked, gives 0x4B. The count is never reset, so tests compare two
  // readings.
  int configurationRequests() const {
    int n = 0;
    for (const auto& seen : simulated.seenRequests()) n += (seen.typeHash >> 16 & 0xFF) == 'K';
    return n;
  }

  // The order of the members matters: simulated refers to a sensor inside this host, and the
  // driver below has to be destroyed first.
  UdpSensorHost host;
  zent::sensorsim::SimulatedSensor& simulated;
  std::shared_ptr<ConfigurationState> state;
  const std::string address;
  zent::testing::TestUdpDriver driver;
  zent_Lumo600* sensor = nullptr;
};

TEST(CapiSensorObject, ParameterByIdAndTheBoundOfItsBuffer) {
  SimulatedLumo600 s("127.0.10.30");
  // Longer than the 256 bytes a reply may have, so that a write past that bound lands inside the
  // buffer and can be seen.
  std::vector<char> buffer(300, 'x');
  uint16_t length = 0;
  ASSERT_EQ(lumo600_Lumo600_getConfigurationParameter(s.sensor, componentGroup, serialParameter, buffer.data(), &length), SENSOR_OK);
  // strnlen stops at a closing zero or at length, so the comparison works whether or not the value
  // is terminated.
  EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), length)), "SN-127.0.10.30");

  // A reply longer than the documented 256 bytes is refused and nothing is written.
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    s.state->oversized.insert({componentGroup, serialParameter});
  }
  // The first read left the serial number in the buffer; without a refill the check for untouched
  // bytes would fail.
  std::fill(buffer.begin(), buffer.end(), 'x');
  EXPECT_EQ(lumo600_Lumo600_getConfigurationParameter(s.sensor, componentGroup, serialParameter, buffer.data(), &length),
            SENSOR_UNEXPECTED_REPLY);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(300, 'x'));
}

TEST(CapiSensorObject, SetParameterReadsTheLengthThroughItsAddress) {
  SimulatedLumo600 s("127.0.10.31");
  const char value = 5;
  const uint16_t length = 1;
  ASSERT_EQ(lumo600_Lumo600_setConfigurationParameter(s.sensor, communicationGroup, ownUtpAddressParameter, &value, &length), SENSOR_OK);
  // A single byte is enough room because this parameter is one byte long, which backLength
  // confirms.
  char back = 0;
  uint16_t backLength = 0;
  ASSERT_EQ(lumo600_Lumo600_getConfigurationParameter(s.sensor, communicationGroup, ownUtpAddressParameter, &back, &backLength), SENSOR_OK);
  EXPECT_EQ(back, 5);
  EXPECT_EQ(backLength, 1);
}

TEST(CapiSensorObject, FlashAndTheImmanentLock) {
  SimulatedLumo600 s("127.0.10.32");
  EXPECT_EQ(lumo600_Lumo600_saveConfigurationToFlash(s.sensor), SENSOR_OK);
  EXPECT_EQ(lumo600_Lumo600_restoreConfigurationFromFlash(s.sensor), SENSOR_OK);
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    EXPECT_EQ(s.state->saves, 1);
    EXPECT_EQ(s.state->restores, 1);
    // Set after the two counters are checked, so that just the next save is affected.
    s.state->saveFails = true;
  }
  EXPECT_NE(lumo600_Lumo600_saveConfigurationToFlash(s.sensor), SENSOR_OK);

  // No key solver: the unlock fails before anything goes to the sensor.
  const int before = s.configurationRequests();
  // Shows that the flash requests above were counted; otherwise the equality below could hold with
  // a counter that sees nothing.
  EXPECT_GT(before, 0);
  EXPECT_EQ(lumo600_Lumo600_unlockImmanentData(s.sensor), SENSOR_ERROR);
  EXPECT_EQ(s.configurationRequests(), before);
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    // The unlock failed, so the lock is opened directly in the simulator. The final check then
    // depends on the lock request having reached the sensor.
    s.state->immanentLocked = false;
  }
  EXPECT_EQ(lumo600_Lumo600_lockImmanentData(s.sensor), SENSOR_OK);
  std::lock_guard<std::mutex> guard(s.state->mutex);
  EXPECT_TRUE(s.state->immanentLocked);
}

TEST(CapiSensorObject, ConfigurationReadFillsTheMismatchRecord) {
  SimulatedLumo600 s("127.0.10.100");
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    // Creates one difference in each direction: parameter 1 of group 0x7000 exists in the sensor
    // alone, and the sensor lacks its own address parameter.
    ConfigurationState::SensorOnlyParameter extra;
    extra.groupName = "Extra";
    extra.name = "x";
    extra.value = {0x44};
    s.state->sensorOnly[{0x7000, 1}] = extra;
    s.state->lacking.insert({communicationGroup, ownUtpAddressParameter});
  }
  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
  zent_ConfigurationMismatches* mismatches = lumo600_Lumo600_ConfigurationMismatches_new();
  // Both handles point into the record and are taken before the read, which then fills what they
  // show. They are not deleted separately; the record is deleted at the end.
  zent_Lumo600Configuration* unknownToPc = lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(mismatches);
  zent_Lumo600Configuration* unknownToSensor = lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(mismatches);
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(unknownToPc), 0u) << "a fresh record holds no group";
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(unknownToSensor), 0u);
  EXPECT_EQ(lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(nullptr), nullptr);
  ASSERT_EQ(lumo600_Lumo600_readConfiguration_checkMismatch(s.sensor, configuration, mismatches), SENSOR_OK);
  std::vector<char> serial(256);
  const uint16_t size = configuration_Lumo600Configuration_getParameter_1(configuration, componentGroup, serialParameter, serial.data());
  EXPECT_EQ(std::string(serial.data(), strnlen(serial.data(), size)), "SN-127.0.10.100");

  // The sides inside the record, read through the configuration functions.
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(unknownToPc), 1u);
  EXPECT_TRUE(configuration_ParameterGroup_isParamKnown_1(configuration_Lumo600Configuration_getParameterGroup_1(unknownToPc, 0x7000), 1));
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(unknownToSensor), 1u);
  EXPECT_TRUE(configuration_ParameterGroup_isParamKnown_1(
      configuration_Lumo600Configuration_getParameterGroup_1(unknownToSensor, communicationGroup), ownUtpAddressParameter));
  // A side of the record is no configuration to read into: refused before anything is sent.
  const int requests = s.configurationRequests();
  EXPECT_EQ(lumo600_Lumo600_readConfiguration_checkMismatch(s.sensor, unknownToPc, mismatches), SENSOR_ERROR);
  EXPECT_EQ(s.configurationRequests(), requests);

  // Written back with the record, the sensor-only value goes with it.
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    // The sensor's value is changed after the read, so the 0x44 found later can only have come
    // from the record.
    s.state->sensorOnly[{0x7000, 1}].value = {0x00};
  }
  EXPECT_EQ(lumo600_Lumo600_writeConfiguration_Mismatch(s.sensor, configuration, mismatches), SENSOR_OK);
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((s.state->sensorOnly[{0x7000, 1}].value), std::vector<uint8_t>{0x44});
  }
  lumo600_Lumo600_ConfigurationMismatches_delete(mismatches);
  configuration_Lumo600Configuration_delete(configuration);
}

TEST(CapiSensorObject, ConfigurationRoundTripWithoutRecord) {
  SimulatedLumo600 s("127.0.10.101");
  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
  // The read comes first so that the configuration holds the sensor's own values and the write
  // changes just the one set below.
  ASSERT_EQ(lumo600_Lumo600_readConfiguration(s.sensor, configuration), SENSOR_OK);
  const uint8_t address = 7;
  // This setter reports success with 1, not with SENSOR_OK.
  ASSERT_EQ(configuration_Lumo600Configuration_setParameter_1(configuration, communicationGroup, ownUtpAddressParameter, &address), 1);
  EXPECT_EQ(lumo600_Lumo600_writeConfiguration(s.sensor, configuration), SENSOR_OK);
  char back = 0;
  uint16_t length = 0;
  // Asks the sensor itself rather than the local configuration, so the 7 proves that the write
  // arrived.
  ASSERT_EQ(lumo600_Lumo600_getConfigurationParameter(s.sensor, communicationGroup, ownUtpAddressParameter, &back, &length), SENSOR_OK);
  EXPECT_EQ(back, 7);
  configuration_Lumo600Configuration_delete(configuration);
}

} // namespace
