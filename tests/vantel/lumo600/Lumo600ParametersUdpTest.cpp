// The sensor's configuration requests end to end: the sensor object over the UDP driver
// against simulated sensors that hold a full configuration, each on its own loopback address.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/configuration/TypedParameterRead.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/configuration/Lumo600LiveConfiguration.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::configuration::Lumo600Configuration;
using zent::configuration::ParameterGroup;
using zent::sensorsim::ConfigurationState;
using Kind = ConfigurationState::PartFault::Kind;

namespace {

constexpr uint8_t utp = 6;

// A whole bench at one address: a simulated sensor in its host, the configuration behind its
// handlers, a driver, and the Lumo600 that talks through it. The members are initialised in the
// order of their declaration, which matters because later ones are built from earlier ones, and
// destroyed in reverse, the object first and the host last.
class ConfiguredSensor {
public:
  explicit ConfiguredSensor(const std::string& ip)
      : host(ip), simulated(host.addSensor(utp, "SN-" + ip.substr(ip.rfind('.') + 1))),
        configuration(zent::sensorsim::addConfigurationHandlers(simulated)), address(host.sensorAddress(utp)),
        driver(ip) {
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
    object = std::make_unique<Lumo600>(*driver.getSensor(address));
  }

  // Runs the change with the mutex held. The mutex is not recursive, so a change must not call
  // groupRequests() or held().
  template <typename Change>
  void script(Change change) {
    std::lock_guard<std::mutex> guard(configuration->mutex);
    change(*configuration);
  }
  int groupRequests() {
    std::lock_guard<std::mutex> guard(configuration->mutex);
    return configuration->groupRequests;
  }
  // What the sensor holds now, as an in-memory configuration.
  Lumo600Configuration held() {
    // The copy is made before the guard lets go, so later requests do not alter what the test
    // compares with.
    std::lock_guard<std::mutex> guard(configuration->mutex);
    return configuration->ram;
  }

  zent::sensorsim::UdpSensorHost host;
  zent::sensorsim::SimulatedSensor& simulated;
  std::shared_ptr<ConfigurationState> configuration;
  const std::string address;
  zent::testing::TestUdpDriver driver;
  std::unique_ptr<Lumo600> object;
};

struct PlusOneSolver : ImmanentDataKeySolver {
  bool solveKeyPuzzle(const unsigned char* puzzle, uint16_t length, unsigned char* answer) override {
    for (uint16_t i = 0; i < length; ++i) answer[i] = static_cast<unsigned char>(puzzle[i] + 1);
    return true;
  }
};

} // namespace

TEST(Lumo600ParametersUdpTest, SingleParametersOnTheStackAndTheServiceChannel) {
  ConfiguredSensor setup("127.0.6.1");
  Lumo600& sensor = *setup.object;
  for (const bool stack : {true, false}) {
    SCOPED_TRACE(stack ? "stack" : "service");
    Lumo600Base::ParameterInfo info;
    ASSERT_EQ(sensor.describeParameter(0x0A00, 0x0002, info, true), SENSOR_OK);
    EXPECT_EQ(info.name, "mountingheight");
    EXPECT_EQ(info.dataType, ParameterGroup::USHORT);
    EXPECT_EQ(info.totalSize, 2);
    EXPECT_EQ(info.maxValue, 3000);
    EXPECT_EQ(info.defaultValue, 2050);
    // A different value for each channel, so the read in the second round cannot pass on what the
    // first one wrote. Both lie below the maximum of 3000 and differ from the default of 2050.
    const uint16_t written = stack ? 2222 : 2333;
    ASSERT_EQ(sensor.setConfigurationParameter(0x0A00, 0x0002, reinterpret_cast<const char*>(&written), 2, stack),
              SENSOR_OK);
    uint16_t read = 0, length = 0;
    ASSERT_EQ(sensor.getConfigurationParameter(0x0A00, 0x0002, reinterpret_cast<char*>(&read), 2, length, stack),
              SENSOR_OK);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(read, written);
  }
  char serial[16] = {};
  uint16_t length = 0;
  ASSERT_EQ(sensor.getConfigurationParameter(0x0100, 0x0002, serial, sizeof serial, length, true), SENSOR_OK);
  EXPECT_STREQ(serial, "SN-1");

  // From here the sensor refuses this parameter. The plain write reports an unexpected reply;
  // setConfigurationParameterIfKnown() returns SENSOR_OK for the same refusal and tells it through
  // rejected, so its callers have to look at both.
  setup.script([](ConfigurationState& s) { s.rejected.insert({0x0A00, 0x0002}); });
  const uint16_t value = 2100;
  bool rejected = false;
  EXPECT_EQ(sensor.setConfigurationParameter(0x0A00, 0x0002, reinterpret_cast<const char*>(&value), 2, false),
            SENSOR_UNEXPECTED_REPLY);
  EXPECT_EQ(sensor.setConfigurationParameterIfKnown(0x0A00, 0x0002, reinterpret_cast<const char*>(&value), 2,
                                                    rejected, false),
            SENSOR_OK);
  EXPECT_TRUE(rejected);
}

// Reads each group twice, for the descriptions and for the values, and compares both with a copy
// of what the sensor holds. Nothing is written meanwhile, so every byte has to agree.
TEST(Lumo600ParametersUdpTest, EveryGroupReadsWholeAndMatchesTheDefinitions) {
  ConfiguredSensor setup("127.0.6.2");
  Lumo600& sensor = *setup.object;
  const Lumo600Configuration held = setup.held();
  for (unsigned short index = 0; index < held.getGroupCount(); ++index) {
    const ParameterGroup& group = *held.getParameterGroup(held.getGroupId(index));
    SCOPED_TRACE(group.getGroupName());
    Lumo600Base::GroupParameterInfos infos;
    ASSERT_EQ(sensor.describeAllGroupParametersWithoutNames(group.getGroupId(), infos), SENSOR_OK);
    Lumo600Base::GroupParameterValues values;
    ASSERT_EQ(sensor.readAllGroupParameters(group.getGroupId(), values, false, false), SENSOR_OK);
    // The counts are compared as well because the loop below goes by the definitions and would not
    // notice a surplus parameter.
    ASSERT_EQ(infos.size(), group.getParamCount());
    ASSERT_EQ(values.size(), group.getParamCount());
    for (const auto& [id, definition] : group._getParameterDefinitions()) {
      const Lumo600Base::ParameterInfo& info = infos[id];
      EXPECT_EQ(info.dataType, definition->type) << id;
      EXPECT_EQ(info.arraySize, definition->count) << id;
      EXPECT_EQ(info.totalSize, definition->size) << id;
      EXPECT_EQ(info.minValue, definition->minValue) << id;
      EXPECT_EQ(info.maxValue, definition->maxValue) << id;
      EXPECT_EQ(info.defaultValue, definition->defaultValue) << id;
      EXPECT_EQ(info.updateType, definition->updateType) << id;
      std::vector<unsigned char> expected(definition->size), read(definition->size);
      (void)group.getRawArray(id, expected.data());
      // Asserted before getValue(), which is given a buffer but not its size.
      ASSERT_EQ(values[id].getLen(), definition->size) << id;
      values[id].getValue(read.data());
      EXPECT_EQ(read, expected) << id;
    }
  }
}

TEST(Lumo600ParametersUdpTest, AGroupReadSurvivesALostPartAndAPartNumberedAbove1023) {
  ConfiguredSensor setup("127.0.6.3");
  Lumo600& sensor = *setup.object;
  // The field requests says how many group requests the fault spoils, 0 meaning all, and sent how
  // many the call then makes. One spoilt request gives 2, itself and its repetition; a lasting
  // fault ends after 4. 1031 is 7 + 1024, equal to 7 in its low ten bits, and is still not
  // accepted as part 7.
  const struct {
    const char* what;
    Kind kind;
    int part;
    int requests;
    SENSOR_RESULT result;
    int sent;
  } cases[] = {
      {"part 80 lost once", Kind::Lost, 80, 1, SENSOR_OK, 2},
      {"part 161 lost once", Kind::Lost, 161, 1, SENSOR_OK, 2},
      {"part 7 numbered 1031 once", Kind::NumberAbove1023, 7, 1, SENSOR_OK, 2},
      {"part 7 always numbered 1031", Kind::NumberAbove1023, 7, 0, SENSOR_INCONSISTENT_REPLY, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setup.script([&c](ConfigurationState& s) {
      s.partFault = {c.kind, c.part, c.requests};
      s.groupRequests = 0;
    });
    Lumo600Base::GroupParameterValues values;
    EXPECT_EQ(sensor.readAllGroupParameters(0x0A00, values, false, false), c.result);
    EXPECT_EQ(setup.groupRequests(), c.sent);
    // Each of the 161 parts brings one value. The failed read still leaves the 160 it got, so a
    // caller must go by the result and not by what values holds.
    EXPECT_EQ(values.size(), c.result == SENSOR_OK ? 161u : 160u);
  }
}

TEST(Lumo600ParametersUdpTest, FlashActivationLockAndUnlock) {
  ConfiguredSensor setup("127.0.6.4");
  Lumo600& sensor = *setup.object;
  const uint16_t saved = 2600, changed = 2700;
  ASSERT_EQ(sensor.setConfigurationParameter(0x0A00, 0x0002, reinterpret_cast<const char*>(&saved), 2, false),
            SENSOR_OK);
  EXPECT_EQ(sensor.saveConfigurationToFlash(), SENSOR_OK);
  ASSERT_EQ(sensor.setConfigurationParameter(0x0A00, 0x0002, reinterpret_cast<const char*>(&changed), 2, false),
            SENSOR_OK);
  // The 2700 was never saved, so finding 2600 afterwards shows that the value came from the flash
  // copy.
  EXPECT_EQ(sensor.restoreConfigurationFromFlash(), SENSOR_OK);
  EXPECT_EQ(sensor.activateConfiguration(), SENSOR_OK);
  EXPECT_EQ(setup.held().getCountingGroup()->getMountingHeight(), saved);

  // The sensor now asks for a key: 100 bytes of 0x41, answered correctly by 100 bytes of 0x42,
  // which is what PlusOneSolver makes.
  setup.script([](ConfigurationState& s) {
    s.puzzle = std::vector<uint8_t>(100, 0x41);
    s.acceptsAnswer = [](const std::vector<uint8_t>& puzzle, const std::vector<uint8_t>& answer) {
      return answer == std::vector<uint8_t>(puzzle.size(), static_cast<uint8_t>(puzzle[0] + 1));
    };
  });
  // Without a solver the call fails before it answers; the single entry in answersSeen at the end
  // belongs to the second try.
  EXPECT_EQ(sensor.unlockImmanentData(), SENSOR_ERROR) << "no solver";
  PlusOneSolver solver;
  Lumo600Base::setImmanentDataKeySolver(&solver);
  EXPECT_EQ(sensor.unlockImmanentData(), SENSOR_OK);
  // The solver is set for the class, not for one object, and lives on this stack, so it is taken
  // back here. The check before is an EXPECT, which lets the test reach this line even when it
  // fails.
  Lumo600Base::setImmanentDataKeySolver(nullptr);
  const char serial[16] = "SN-NEW";
  EXPECT_EQ(sensor.setConfigurationParameter(0x0100, 0x0002, serial, 16, false), SENSOR_OK);
  EXPECT_EQ(sensor.lockImmanentData(), SENSOR_OK);
  EXPECT_EQ(sensor.setConfigurationParameter(0x0100, 0x0002, serial, 16, false), SENSOR_UNEXPECTED_REPLY);
  std::lock_guard<std::mutex> guard(setup.configuration->mutex);
  EXPECT_EQ(setup.configuration->saves, 1);
  EXPECT_EQ(setup.configuration->restores, 1);
  EXPECT_EQ(setup.configuration->activations, 1);
  EXPECT_EQ(setup.configuration->answersSeen.size(), 1u);
}

TEST(Lumo600ParametersUdpTest, ALiveConfigurationReadsEveryParameterAndSeesAClampedWrite) {
  ConfiguredSensor setup("127.0.6.5");
  setup.script([](ConfigurationState& s) {
    (void)s.ram.getWriteableCountingGroup()->setMountingHeight(2345);
    s.clampAbove[{0x0A00, 0x0002}] = 2500;
  });
  // Copied after the change, so both sides start from 2345.
  const Lumo600Configuration held = setup.held();
  zent::configuration::Lumo600LiveConfiguration live(setup.object.get());
  int parameters = 0;
  for (unsigned short index = 0; index < live.getGroupCount(); ++index) {
    const unsigned short groupId = live.getGroupId(index);
    const ParameterGroup& liveGroup = *live.getParameterGroup(groupId);
    const ParameterGroup& heldGroup = *held.getParameterGroup(groupId);
    for (unsigned short p = 0; p < liveGroup.getParamCount(); ++p, ++parameters) {
      const unsigned short id = liveGroup.getParamId(p);
      const auto read = zent::testing::readTyped(liveGroup, id);
      // Checked apart from the comparison: two reads that both came back empty would be equal.
      EXPECT_FALSE(read.empty()) << liveGroup.getGroupName() << " " << liveGroup.getParamName(id);
      EXPECT_EQ(read, zent::testing::readTyped(heldGroup, id)) << liveGroup.getParamName(id);
    }
  }
  // Fixes the total over all groups, so the loops cannot pass by visiting too little.
  EXPECT_EQ(parameters, 543);
  EXPECT_EQ(live.getCountingGroup()->getMountingHeight(), 2345);
  EXPECT_EQ(live.getWriteableCountingGroup()->setMountingHeight(2900), 0);
  // The write reported 0 although the sensor kept 2500; the read goes to the sensor and so shows
  // the difference.
  EXPECT_EQ(live.getCountingGroup()->getMountingHeight(), 2500);
  EXPECT_EQ(live.getWriteableCountingGroup()->setMountingHeight(2400), 2);
}

TEST(Lumo600ParametersUdpTest, AGroupReadGetsEveryPartWhileInstallationModeRetriggers) {
  ConfiguredSensor setup("127.0.6.6");
  const auto mode = zent::sensorsim::addInstallationModeHandlers(setup.host, setup.simulated, 20);
  Lumo600& sensor = *setup.object;
  ASSERT_EQ(sensor.enableInstallationMode(InstallationModeController::Full16, nullptr, nullptr, nullptr, 0, 0),
            SENSOR_OK);
  // Counts the requests that enable the mode. The first comes from enableInstallationMode()
  // itself, so a count of 2 means one re-trigger.
  const auto retriggers = [&setup] {
    int n = 0;
    for (const auto& seen : setup.simulated.seenRequests()) n += seen.typeHash == Utp20Message::getTypeHash('Y', 0x20, 'e');
    return n;
  };
  int reads = 0;
  // Keeps a missing re-trigger from looping for ever; the check after the loop tells that end from
  // the good one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Until a re-trigger has come in the middle of the reads, and a few reads after it.
  while (std::chrono::steady_clock::now() < deadline && (retriggers() < 2 || reads < 40)) {
    Lumo600Base::GroupParameterValues values;
    // The count is taken around each read: success alone would hide a part lost and asked for
    // again, which costs a second request.
    const int before = setup.groupRequests();
    ASSERT_EQ(sensor.readAllGroupParameters(0x0A00, values, false, false), SENSOR_OK) << "read " << reads;
    ASSERT_EQ(values.size(), 161u);
    EXPECT_EQ(setup.groupRequests() - before, 1) << "no part was lost, read " << reads;
    ++reads;
  }
  EXPECT_GE(retriggers(), 2);
  EXPECT_EQ(sensor.disableInstallationMode(), SENSOR_OK);
}
