// Whole configurations end to end: the sensor object over the UDP driver against simulated
// sensors that hold a full configuration, each on its own loopback address.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/Lumo600.h"

namespace zent::lumo600 {
namespace {

using configuration::Lumo600Configuration;
using configuration::ParameterGroup;
using sensorsim::ConfigurationState;

constexpr uint16_t countingGroup = 0x0A00;
constexpr uint16_t mountingHeight = 0x0002;
constexpr uint16_t minObjectHeight = 0x0104;

// One simulated sensor with its state and the sensor object that talks to it over UDP. The members
// are built from setup, so setup must stay declared first; object is declared last and goes away
// before what it uses.
class ConfiguredUdpSensor {
public:
  explicit ConfiguredUdpSensor(const std::string& ip)
      : setup(ip), state(sensorsim::addConfigurationHandlers(setup.simulated)),
        object(std::make_unique<Lumo600>(setup.sensor())) {}
  // Runs a change on the simulated sensor's state under its mutex, since the sensor answers
  // requests while the test is running.
  template <typename Change>
  void script(Change change) {
    std::lock_guard<std::mutex> guard(state->mutex);
    change(*state);
  }
  // Returns a copy made while the lock is held, so the caller can compare at leisure without
  // racing the sensor.
  Lumo600Configuration held() {
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->ram;
  }

  testing::UdpSensorSetup setup;
  std::shared_ptr<ConfigurationState> state;
  std::unique_ptr<Lumo600> object;
};

// The values of every parameter of the PC side, compared with what the sensor holds.
void expectSameValues(const Lumo600Configuration& read, const Lumo600Configuration& held) {
  // Walks the groups and parameters of held, so a parameter that exists in read alone goes
  // unnoticed. Each group of held must exist in read, because the pointer is followed without a
  // test.
  for (unsigned short g = 0; g < held.getGroupCount(); ++g) {
    const uint16_t groupId = held.getGroupId(g);
    const ParameterGroup& expected = *held.getParameterGroup(groupId);
    const ParameterGroup& actual = *read.getParameterGroup(groupId);
    for (unsigned short p = 0; p < expected.getParamCount(); ++p) {
      const uint16_t id = expected.getParamId(p);
      std::vector<unsigned char> a(256), b(256);
      // getRawArray returns the length it wrote, and the buffers are cut to it. A difference in
      // length therefore fails as well as a difference in bytes. No parameter may be longer than
      // 256 bytes.
      a.resize(actual.getRawArray(id, a.data()));
      b.resize(expected.getRawArray(id, b.data()));
      EXPECT_EQ(a, b) << std::hex << groupId << "/" << id;
    }
  }
}

TEST(ConfigurationTransferUdpTest, ReadChangeWriteAndReadAgainByBothPaths) {
  // Gives each pass its own loopback address, so the second sensor cannot receive traffic meant
  // for the first.
  int n = 1;
  for (const bool optimized : {true, false}) {
    SCOPED_TRACE(optimized ? "optimized" : "legacy");
    ConfiguredUdpSensor sensor("127.0.11." + std::to_string(n++));
    sensor.script([optimized](ConfigurationState& s) {
      s.groupRequestsSupported = optimized;
      // The write below sends every parameter, and the exact list of rejections leaves no room for
      // refused immanent ones.
      s.immanentLocked = false;
      ConfigurationState::SensorOnlyParameter extra;
      extra.groupName = "extra";
      extra.name = "p1";
      extra.value = {0x11};
      s.sensorOnly[{0x7000, 1}] = extra;
      s.lacking.insert({countingGroup, minObjectHeight});
      s.ram.getWritableParameterGroup(countingGroup)->setUshortValue(mountingHeight, 2500);
    });
    Lumo600Configuration pc;
    Lumo600Base::ConfigurationMismatches mismatches;
    ASSERT_EQ(sensor.object->readConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_OK);
    // The lacking parameter passes too: it is hidden from requests, but the sensor's copy still
    // holds the default, and so does the PC.
    expectSameValues(pc, sensor.held());
    EXPECT_EQ(mismatches.getUnknownToPc().getTotalParamCount(), 1u);
    EXPECT_EQ(mismatches.getUnknownToSensor().getTotalParamCount(), 1u);

    pc.getWritableParameterGroup(countingGroup)->setUshortValue(mountingHeight, 1500);
    // Changes the sensor-only parameter through the mismatch record, which is the one place where
    // the PC side can hold it.
    mismatches.getUnknownToPc().getWritableParameterGroup(0x7000)->setUbyteValue(1, 0x55);
    // Two scripted refusals around the lacking parameter 0x0104. The recorded list follows the
    // order of sending: 0x0003, then 0x0104, then the one in group 0x0D00.
    sensor.script([](ConfigurationState& s) { s.rejected = {{countingGroup, 0x0003}, {0x0D00, 0x0001}}; });
    ASSERT_EQ(sensor.object->writeConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_OK);
    // The PC-only parameter is lacking on the sensor, which refuses it too.
    EXPECT_EQ(mismatches.getRejectedParameters(),
              (std::vector<std::pair<uint16_t, uint16_t>>{{0x0A00, 0x0003}, {0x0A00, minObjectHeight},
                                                          {0x0D00, 0x0001}}));

    // Fresh objects, so the values checked below must have come back from the sensor and cannot be
    // left over from the first read.
    Lumo600Configuration again;
    Lumo600Base::ConfigurationMismatches second;
    ASSERT_EQ(sensor.object->readConfiguration(again, second, nullptr, nullptr), SENSOR_OK);
    EXPECT_EQ(again.getParameterGroup(countingGroup)->getUshortValue(mountingHeight), 1500);
    EXPECT_EQ(second.getUnknownToPc().getParameterGroup(0x7000)->getUbyteValue(1), 0x55);
    expectSameValues(again, sensor.held());
  }
}

// Configuration reads and the repeated installation mode requests share one sensor object; neither
// may disturb the other's answers.
TEST(ConfigurationTransferUdpTest, AReadBesideInstallationModeWithRetriggerIsComplete) {
  ConfiguredUdpSensor sensor("127.0.11.10");
  const auto mode = sensorsim::addInstallationModeHandlers(sensor.setup.host, sensor.setup.simulated, 20);
  ASSERT_EQ(sensor.object->enableInstallationMode(InstallationModeController::Full16, nullptr, nullptr, nullptr, 0, 0),
            SENSOR_OK);
  const auto retriggers = [&sensor] { return sensor.setup.requestsOf('Y', 0x20, 'e'); };
  // Bounds the loop if the retriggers do not come; the count check after it then fails instead of
  // the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int reads = 0;
  // Goes on until there are at least two retriggers and three reads. With two retriggers after the
  // first read, for example, it still reads twice more.
  while (std::chrono::steady_clock::now() < deadline && (retriggers() < 2 || reads < 3)) {
    Lumo600Configuration pc;
    Lumo600Base::ConfigurationMismatches mismatches;
    ASSERT_EQ(sensor.object->readConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_OK) << "read " << reads;
    // The sensor lacks nothing here, so any entry would mean that an answer was lost or taken for
    // another one.
    EXPECT_EQ(mismatches.getUnknownToSensor().getTotalParamCount(), 0u) << "read " << reads;
    expectSameValues(pc, sensor.held());
    ++reads;
  }
  EXPECT_GE(retriggers(), 2);
  EXPECT_EQ(sensor.object->disableInstallationMode(), SENSOR_OK);
}

} // namespace
} // namespace zent::lumo600
