// Container parameters and the group configuration against a simulated sensor's configuration
// behind the in-memory driver.

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/LegacyConfigurationInterceptor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace {

using namespace zent::lumo600;
using zent::configuration::Lumo600Configuration;
using zent::configuration::ParameterGroup;
using zent::sensorsim::ConfigurationState;
using zent::sensorsim::MacAddress;
using zent::testing::UpdateParameter;
using Controller = FirmwareController;

// Group id that the containers, savedWord and updateType4 share. Within it the tests use id 0 for
// the x position, 256 and 257 for the left and right wall distances, and 276 and 277 for the
// matching angles.
constexpr uint16_t counting = 0x0A00;

// Low byte first, the order in which savedWord puts the bytes together again: 500 is 0x01F4 and
// becomes {0xF4, 0x01}.
std::vector<unsigned char> word(uint16_t value) {
  return {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
}

// Joins one simulated sensor and one PC-side sensor object. A test first arranges the simulated
// state, then calls apply, then reads the flash or the results. The simulated state is shared, so
// it is touched only under its mutex.
class ContainerParameterUpdateTest : public ::testing::Test {
protected:
  // The sensor at place address of a row of count sensors.
  void placeInRow(uint8_t address, uint8_t count) {
    // The address counts from 1 and may not exceed count, because it indexes members[address - 1].
    // For place 2 of 3 the row's MACs end in 1, 2 and 3, and the sensor itself gets the one ending
    // in 2.
    std::vector<MacAddress> members(count);
    for (uint8_t i = 0; i < count; ++i) members[i] = {2, 0, 0, 0, 0, static_cast<uint8_t>(i + 1)};
    zent::sensorsim::setGroupIdentity(*state, members[address - 1], members, address);
  }

  // Applies the parameters; configure may change the PC side's definitions first.
  bool apply(const std::vector<UpdateParameter>& parameters,
             const std::function<void(Lumo600Configuration&)>& configure = nullptr) {
    // The parameters take the whole way through a container file: written to the temporary folder,
    // opened again by the decoder and only then handed to the update. A broken write or open is
    // reported here as a failure of its own.
    const std::string path = folder / "parameters.l6fc";
    EXPECT_TRUE(zent::testing::writeContainer(path, {true, {}, {}, parameters}));
    zent::legacy::Lumo600FirmwareContainerDecoder decoder;
    EXPECT_TRUE(decoder.open(path.c_str()));
    // A fresh configuration for each call, so definitions changed by configure in one run cannot
    // leak into the next.
    Lumo600Configuration configuration;
    if (configure) configure(configuration);
    Lumo600Base::ConfigurationMismatches mismatches;
    Controller::ContainerUpdateUserData context;
    context.hasParameterUpdate = true;
    // The results live in the fixture so that a test can inspect them after apply returns.
    // Clearing them first keeps entries of an earlier run from being taken for this one's.
    results.clear();
    const bool applied = Controller::performContainerParameterUpdate(sensor, decoder, configuration, mismatches, false,
                                                                     results, &context);
    // The step counter shows how far the update got. A successful run passes all five steps; one
    // with refused parameters stops at step 2, after the change and before the reset, so the
    // sensor is neither written nor saved.
    EXPECT_EQ(context.step, applied ? 5u : 2u) << "read, change, reset, write, save";
    decoder.close();
    return applied;
  }

  // Reads the flash copy and not the RAM copy, so a value seen here has passed the save step as
  // well. It takes the state's mutex itself: a caller that already holds it would lock a
  // non-recursive mutex twice.
  uint16_t savedWord(uint16_t group, uint16_t id) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // Zero-filled and larger than the two bytes used, which leaves room for getRawArray to copy
    // the raw value without a size argument.
    unsigned char bytes[256] = {};
    state->flash.getParameterGroup(group)->getRawArray(id, bytes);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }

  zent::testing::TempFolder folder{"parameters"};
  zent::testing::InMemorySimulatedSensor sim;
  // Members are initialized in the order of their declaration. This one and the sensor below are
  // both made from sim, so sim has to stay above them.
  std::shared_ptr<ConfigurationState> state = zent::sensorsim::addConfigurationHandlers(sim.simulated);
  Lumo600 sensor{sim.sensor()};
  Controller::UpdateResultMap results;
};

// One and the same set of values is applied to sensors at different places of a row. What is saved
// must depend on the place alone, which lets a single container serve a whole group.
TEST_F(ContainerParameterUpdateTest, TheRowsGeometryComesFromOneValueSet) {
  struct Case {
    uint8_t address, count;
    uint16_t x, left, right, leftAngle, rightAngle;
  };
  // Expected values follow from the place. The x position is (address - 1) * 500, so place 3 gets
  // 1000. Only the first sensor keeps the left wall and its angle, only the last keeps the right
  // ones, the middle one has neither, and a single sensor is first and last at once and keeps
  // both.
  const std::vector<Case> cases = {
      {1, 3, 0, 100, 0, 30, 0}, {2, 3, 500, 0, 0, 0, 0}, {3, 3, 1000, 0, 200, 0, 40}, {1, 1, 0, 100, 200, 30, 40}};
  for (const Case& c : cases) {
    // The cases run on the same simulated sensor, so each must also overwrite what the previous
    // one saved: the left wall distance of 100 from the first case has to become 0 in the second.
    placeInRow(c.address, c.count);
    ASSERT_TRUE(apply({{counting, 0, word(500)},
                       {counting, 256, word(100)},
                       {counting, 257, word(200)},
                       {counting, 276, word(30)},
                       {counting, 277, word(40)}}))
        << int(c.address);
    const std::string at = std::to_string(c.address) + " of " + std::to_string(c.count);
    EXPECT_EQ(savedWord(counting, 0), c.x) << at;
    EXPECT_EQ(savedWord(counting, 256), c.left) << at;
    EXPECT_EQ(savedWord(counting, 257), c.right) << at;
    EXPECT_EQ(savedWord(counting, 276), c.leftAngle) << at;
    EXPECT_EQ(savedWord(counting, 277), c.rightAngle) << at;
  }
}

// Mixes one acceptable change with two refused ones. The update must go on past the first problem
// to report both, yet drop the acceptable change too, since a configuration is written whole or
// not at all.
TEST_F(ContainerParameterUpdateTest, ProblemsAreCollectedAndNothingIsWritten) {
  placeInRow(1, 1);
  // The test compares save counts before and after and does not rely on a start at zero. The inner
  // block gives the lock back before apply talks to the simulated sensor.
  int savesBefore = 0;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    savesBefore = state->saves;
  }
  // Changes the update type alone: minimum, maximum and default are read back from the group and
  // passed on as they are. It is used on the sensor's RAM and flash configurations and, through
  // apply, on the PC side's, so that the definitions agree everywhere.
  const auto updateType4 = [](Lumo600Configuration& configuration) {
    ParameterGroup& group = *configuration.getWritableParameterGroup(counting);
    for (uint16_t id : {uint16_t(256), uint16_t(270)}) {
      group.setParamConstraints(id, ParameterGroup::UPDATE_TYPE_4, group.getMinValue(id), group.getMaxValue(id),
                                group.getDefaultValue(id));
    }
  };
  {
    // The sensor describes them so too.
    std::lock_guard<std::mutex> guard(state->mutex);
    updateType4(state->ram);
    updateType4(state->flash);
  }
  // Of the three entries only 256 can be set. Parameter 270 is refused for its update type, and
  // group 0x7100 is not known to the configuration, so its entry is refused as unknown.
  EXPECT_FALSE(apply({{counting, 270, word(7)}, {counting, 256, word(9)}, {0x7100, 5, {1}}}, updateType4));
  const Controller::_UpdateInformation& entry = results[&sensor];
  EXPECT_EQ(entry.result, CONTAINER_CHANGE_CONFIGURATION_FAILED);
  // Flattened into tuples, which compare with == and print in a failure message. The comparison
  // includes the order: group 0x0A00 comes before group 0x7100.
  std::vector<std::tuple<uint16_t, uint16_t, CONTAINER_PARAMETER_RESULT>> problems;
  for (const auto& p : entry.notAppliedParameters) problems.emplace_back(p.groupId, p.parameterId, p.result);
  EXPECT_EQ(problems, (std::vector<std::tuple<uint16_t, uint16_t, CONTAINER_PARAMETER_RESULT>>{
                          {counting, 270, CONTAINER_PARAMETER_WRONG_UPDATE_STATE},
                          {0x7100, 5, CONTAINER_UNKNOWN_PARAMETER}}))
      << "xwallleft with update type 4 is set; in key order";
  std::lock_guard<std::mutex> guard(state->mutex);
  // Parameter 256 was accepted, but the refusal of the others keeps it from being saved as well.
  EXPECT_EQ(state->saves, savesBefore);
}

// The parameter exists in the simulated sensor's own list and not in the PC side's configuration,
// so the new value cannot travel inside the normal groups.
TEST_F(ContainerParameterUpdateTest, AParameterOnlyTheSensorKnowsIsSetThroughTheMismatchRecord) {
  placeInRow(1, 1);
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    ConfigurationState::SensorOnlyParameter p;
    p.groupName = "extra";
    p.name = "p1";
    p.updateType = 3;
    p.value = {0x11};
    state->sensorOnly[{0x7000, 1}] = p;
  }
  ASSERT_TRUE(apply({{0x7000, 1, {0x42}}}));
  EXPECT_EQ(results[&sensor].notAppliedParameters.size(), 0u);
  std::lock_guard<std::mutex> guard(state->mutex);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma in {0x7000, 1} would otherwise split the macro's argument.
  EXPECT_EQ((state->sensorOnly[{0x7000, 1}].value), std::vector<uint8_t>{0x42});
}

// Notes the index and count of each call and also changes the configuration it is given. A test
// can thus tell both that the review took place and that its change went on to the sensor.
struct RecordingInterceptor : Controller::ConfigurationInterceptor {
  void reviewConfiguration(unsigned char index, unsigned char count, Lumo600Configuration& configuration) override {
    seen.emplace_back(index, count);
    // The value depends on the index: the sensor with index 0 gets 77.
    configuration.getWriteableCountingGroup()->setXPosition(static_cast<short>(77 + index));
  }
  std::vector<std::pair<int, int>> seen;
};

TEST_F(ContainerParameterUpdateTest, StandaloneSensorIsAGroupOfItsOwn) {
  const MacAddress mac{2, 4, 6, 8, 10, 12};
  // Starts the sensor as place 2 of a pair of other MACs, with its own MAC not even in the list.
  // Member count, own address, gateway address and member entry must therefore all be rewritten to
  // pass.
  zent::sensorsim::setGroupIdentity(*state, mac, {{9, 9, 9, 9, 9, 9}, {8, 8, 8, 8, 8, 8}}, 2);
  const unsigned char ip[4] = {192, 168, 1, 10}, mask[4] = {255, 255, 255, 0}, gateway[4] = {192, 168, 1, 1},
                      sntp1[4] = {1, 2, 3, 4}, sntp2[4] = {5, 6, 7, 8};
  RecordingInterceptor interceptor;
  ASSERT_EQ(sensor.configureStandalone(ip, mask, gateway, 1234, sntp1, sntp2, interceptor), SENSOR_OK);
  // One review, for index 0 of a group of 1.
  EXPECT_EQ(interceptor.seen, (std::vector<std::pair<int, int>>{{0, 1}}));
  std::lock_guard<std::mutex> guard(state->mutex);
  const auto& communication = *state->flash.getCommunicationGroup();
  EXPECT_EQ(communication.getSensorCount(), 1);
  EXPECT_EQ(communication.getOwnUtpAddr(), 1);
  EXPECT_EQ(communication.getGatewayUtpAddr(), 1);
  EXPECT_EQ(communication.getPort(), 34952) << "the port argument does not reach the sensor";
  unsigned char member[6] = {}, address[4] = {};
  communication.getSensorMac(0, member);
  EXPECT_EQ(0, std::memcmp(member, mac.data(), 6));
  // Pointers to member functions let one loop check the five getters, which share a signature. The
  // five addresses differ from one another, so two arguments swapped on the way to the sensor
  // would show up.
  const std::vector<std::pair<unsigned short (zent::configuration::CommunicationGroup::*)(unsigned char (&)[4]) const,
                              const unsigned char*>>
      addresses = {{&zent::configuration::CommunicationGroup::getIpAddr, ip},
                   {&zent::configuration::CommunicationGroup::getNetMask, mask},
                   {&zent::configuration::CommunicationGroup::getGateway, gateway},
                   {&zent::configuration::CommunicationGroup::getSntp1, sntp1},
                   {&zent::configuration::CommunicationGroup::getSntp2, sntp2}};
  for (const auto& [get, expected] : addresses) {
    (communication.*get)(address);
    EXPECT_EQ(0, std::memcmp(address, expected, 4));
  }
  EXPECT_EQ(state->flash.getCountingGroup()->getXPosition(), 77) << "the interceptor's change is written";
}

} // namespace

namespace {

// Every setting is first moved away from its default. Afterwards the ordinary ones must be back at
// their defaults, while the factory MAC and the temperature calibration must have survived.
TEST(ResetToDefaultOperation, KeepsTheSensorsIdentityAndCalibration) {
  Lumo600Configuration configuration;
  auto& communication = *configuration.getWriteableCommunicationGroup();
  const unsigned char mac[6] = {0x00, 0x50, 0xC2, 0x01, 0x12, 0x34};
  // The factory address belongs to the data that is normally locked, so it is written between
  // unlock and lock. The other settings are made with the lock closed again.
  configuration.unlockImmanentData();
  communication.setMacAddr(mac);
  configuration.lockImmanentData();
  communication.setOwnUtpAddr(3);
  configuration.getWriteableCountingGroup()->setXPosition(450);
  auto& picture = *configuration.getWriteableFpgaPictureGroup();
  picture.setOffsetTemperature(1.5f);
  picture.setTemperatureCoefficient(5.25f);
  picture.setTemperatureCoefficientR2(0.125f);

  Controller::resetToDefaultOperation(configuration);
  const Lumo600Configuration defaults;
  EXPECT_EQ(configuration.getCountingGroup()->getXPosition(), defaults.getCountingGroup()->getXPosition());
  EXPECT_EQ(communication.getOwnUtpAddr(), defaults.getCommunicationGroup()->getOwnUtpAddr());
  unsigned char ip[4] = {}, member[6] = {}, own[6] = {};
  communication.getIpAddr(ip);
  communication.getSensorMac(0, member);
  communication.getMacAddr(own);
  // The last two bytes of the address come from the last two bytes of the MAC, 0x12 and 0x34,
  // which gives 10.3.18.52.
  EXPECT_EQ(std::vector<unsigned char>(ip, ip + 4), (std::vector<unsigned char>{10, 3, 0x12, 0x34}));
  EXPECT_EQ(0, std::memcmp(member, mac, 6));
  EXPECT_EQ(0, std::memcmp(own, mac, 6)) << "the factory address stays";
  // Makes sure that the test values are not the defaults. Otherwise the comparisons below would
  // also pass if the calibration had been reset.
  ASSERT_NE(defaults.getFpgaPictureGroup()->getOffsetTemperature(), 1.5f);
  ASSERT_NE(defaults.getFpgaPictureGroup()->getTemperatureCoefficientR2(), 0.125f);
  EXPECT_EQ(picture.getOffsetTemperature(), 1.5f);
  EXPECT_EQ(picture.getTemperatureCoefficient(), 5.25f);
  EXPECT_EQ(picture.getTemperatureCoefficientR2(), 0.125f);
}

// Three sensors that each start as a group of one are joined by a call on the first. The group's
// order is the called sensor followed by the list passed to it.
TEST(ConfigureSensorGroup, NumbersTheMembersAndEntersEveryMacEverywhere) {
  std::vector<std::unique_ptr<zent::testing::InMemorySimulatedSensor>> sims;
  std::vector<std::shared_ptr<ConfigurationState>> states;
  std::vector<std::unique_ptr<Lumo600>> sensors;
  std::vector<MacAddress> macs;
  for (uint8_t i = 0; i < 3; ++i) {
    // The simulated sensors are held by pointer, so they stay in place when the vector grows; the
    // sensor objects and handlers made from earlier ones remain valid.
    auto& sim = *sims.emplace_back(std::make_unique<zent::testing::InMemorySimulatedSensor>(uint8_t(i + 2)));
    states.push_back(zent::sensorsim::addConfigurationHandlers(sim.simulated));
    macs.push_back({6, 5, 4, 3, 2, i});
    zent::sensorsim::setGroupIdentity(*states.back(), macs.back(), {macs.back()}, 1);
    sensors.push_back(std::make_unique<Lumo600>(sim.sensor()));
  }
  const unsigned char ip[4] = {192, 168, 7, 1}, mask[4] = {255, 255, 0, 0}, none[4] = {0, 0, 0, 0};
  // The 250 is the spacing that shows in the x positions checked below: 0, 250 and 500.
  zent::lumo600::LegacyConfigurationInterceptor legacy(1, 2, 3, zent::configuration::DoorGroup::DoorPolarity::Plus,
                                                       250, 2200, 800, 0, 1200);
  ASSERT_EQ(sensors[0]->configureSensorGroup({sensors[1].get(), sensors[2].get()}, ip, mask, ip, 1, ip, ip, legacy),
            SENSOR_OK);
  for (uint8_t i = 0; i < 3; ++i) {
    std::lock_guard<std::mutex> guard(states[i]->mutex);
    const auto& communication = *states[i]->flash.getCommunicationGroup();
    EXPECT_EQ(communication.getSensorCount(), 3);
    // Addresses count from 1 in group order, while the member slots read in the inner loop count
    // from 0.
    EXPECT_EQ(communication.getOwnUtpAddr(), i + 1);
    for (uint8_t m = 0; m < 3; ++m) {
      unsigned char member[6] = {};
      communication.getSensorMac(m, member);
      EXPECT_EQ(0, std::memcmp(member, macs[m].data(), 6)) << int(i) << " member " << int(m);
    }
    unsigned char address[4] = {};
    communication.getIpAddr(address);
    // Only the first sensor carries the group's IP address; the other two are given 0.0.0.0.
    EXPECT_EQ(0, std::memcmp(address, i == 0 ? ip : none, 4)) << int(i);
    EXPECT_EQ(states[i]->flash.getCountingGroup()->getXPosition(), 250 * i) << "the interceptor reviewed each";
  }
}

} // namespace
