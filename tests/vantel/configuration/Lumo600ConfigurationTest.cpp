// The sensor configuration in memory: its groups, and copies that are deep and keep the
// target's own handler and lock state.

#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/runtime/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zent::configuration {
namespace {

// Every group view with the id and name it must have.
std::vector<std::tuple<const ParameterGroup*, unsigned short, const char*>> views(const Lumo600Configuration& c) {
  // The pointers come from the typed getters, so a getter that returns the wrong group shows up as
  // a wrong id or name.
  return {
      {c.getCommunicationGroup(), 0x0500, "communication"},   {c.getComponentGroup(), 0x0100, "component"},
      {c.getConfigurationGroup(), 0x0000, "configuration"},   {c.getCountingGroup(), 0x0A00, "counting"},
      {c.getDoorGroup(), 0x0800, "door"},                     {c.getFirmwareGroup(), 0x0300, "firmware"},
      {c.getFpgaPictureGroup(), 0x0600, "fpgapicture"},       {c.getFunctionAreaDoorGroup(), 0x0900, "functionareadoor"},
      {c.getFunctionAreaGroup(), 0x0700, "functionarea"},     {c.getIpServicesGroup(), 0x0C00, "ipservices"},
      {c.getLoggerGroup(), 0x0B00, "logger"},                 {c.getTimestampGroup(), 0x0200, "timestamp"},
      {c.getToolInfoGroup(), 0x0400, "toolinfo"},             {c.getHallSensorGroup(), 0x0880, "hallsensor"},
      {c.getImageGroup(), 0x0D00, "image"},                   {c.getReservedGroup(), 0x0F00, "reserved"},
      {c.getSeparationGroup(), 0x0E00, "separation"},
  };
}

// Ties each typed view to the configuration it was asked from. After a copy or an assignment, a
// view that still pointed into the source would fail the last two checks.
void expectViewsOfItsOwnGroups(const Lumo600Configuration& configuration) {
  for (const auto& [view, id, name] : views(configuration)) {
    SCOPED_TRACE(name);
    // Fatal, because the lines below dereference the view; it leaves only this helper, and the
    // calling test goes on.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getGroupId(), id);
    EXPECT_EQ(view->getGroupName(), name);
    EXPECT_EQ(view, configuration.getParameterGroup(id)) << "the view is the registered group";
    EXPECT_EQ(view->getConfiguration(), &configuration);
  }
}

TEST(Lumo600ConfigurationTest, ANewConfigurationHasSeventeenGroupsAtTheirDefaults) {
  Lumo600Configuration configuration;
  EXPECT_EQ(configuration.getGroupCount(), 17);
  EXPECT_EQ(configuration.getTotalParamCount(), 543u);
  // The index follows ascending ids, whatever the order of registration, so 0x0880 comes between
  // 0x0800 and 0x0900.
  const std::vector<unsigned short> idOrder = {0x0000, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800,
                                               0x0880, 0x0900, 0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00};
  for (unsigned short index = 0; index < idOrder.size(); ++index) EXPECT_EQ(configuration.getGroupId(index), idOrder[index]);
  // An index past the last group gives 0xFFFF instead of failing.
  EXPECT_EQ(configuration.getGroupId(17), 0xFFFF);
  expectViewsOfItsOwnGroups(configuration);
  EXPECT_FALSE(configuration.isImmanentDataOverwriteAllowed());
  EXPECT_EQ(configuration.getCountingGroup()->getParamCount(), 161);
  EXPECT_EQ(configuration, Lumo600Configuration()) << "every parameter at its default";
  // Both getters return the same object, so a write through one is seen through the other.
  EXPECT_EQ(configuration.getWriteableDoorGroup(), configuration.getDoorGroup());
}

TEST(Lumo600ConfigurationTest, CopiesAreDeepAndKeepTheTargetsHandlerAndLockState) {
  Lumo600Configuration source;
  // Unlocked so that the copy below can show that it does not take over the lock state.
  source.unlockImmanentData();
  ASSERT_EQ(source.getWriteableCommunicationGroup()->setOwnUtpAddr(5), 1);

  Lumo600Configuration copy(source);
  EXPECT_FALSE(copy.isImmanentDataOverwriteAllowed()) << "a copy starts locked";
  EXPECT_EQ(copy.getCommunicationGroup()->getOwnUtpAddr(), 5);
  EXPECT_EQ(copy, source);
  expectViewsOfItsOwnGroups(copy);
  // Writing to the copy must not reach the source, which keeps its 5.
  ASSERT_EQ(copy.getWriteableCommunicationGroup()->setOwnUtpAddr(6), 1);
  EXPECT_EQ(source.getCommunicationGroup()->getOwnUtpAddr(), 5);

  Lumo600Configuration target;
  target.unlockImmanentData();
  const auto* handler = target.getParameterAccessHandler();
  // The source is locked and the target unlocked, so the state after the assignment tells whose
  // was kept.
  source.lockImmanentData();
  target = source;
  EXPECT_TRUE(target.isImmanentDataOverwriteAllowed()) << "an unlocked target stays unlocked";
  EXPECT_EQ(target.getParameterAccessHandler(), handler);
  EXPECT_EQ(target.getCommunicationGroup()->getOwnUtpAddr(), 5);
  expectViewsOfItsOwnGroups(target);
  // The source changes after the assignment, and the target must still hold the 5 it was given.
  ASSERT_EQ(source.getWriteableCommunicationGroup()->setOwnUtpAddr(7), 1);
  EXPECT_EQ(target.getCommunicationGroup()->getOwnUtpAddr(), 5);

  // The image group takes its own data along.
  ASSERT_EQ(source.getWriteableImageGroup()->setObstacleDetectionEnable(true), 1);
  // The top bit of the first byte stands for cell 0, which is why the unpacked maps are checked at
  // index 0.
  unsigned char bitmap[80] = {0x80};
  ASSERT_EQ(source.getWriteableImageGroup()->setObstacleBitmap(bitmap), 80);
  EXPECT_EQ(source.getImageGroup()->getUncompressedObstacleBitmap()[0], 1);
  // The target's map must follow the cloned bitmap and the enable flag, not only the stored bytes.
  target.cloneDataFrom(source);
  EXPECT_EQ(target.getImageGroup()->getUncompressedObstacleBitmap()[0], 1);
}

TEST(Lumo600ConfigurationTest, CloningOntoItselfChangesNothing) {
  Lumo600Configuration configuration;
  ASSERT_EQ(configuration.getWriteableCountingGroup()->setMountingHeight(2300), 2);
  // The address is kept as well as the value: a clone that replaced the groups would destroy its
  // own source when both are the same object.
  const auto* counting = configuration.getCountingGroup();
  configuration.cloneDataFrom(configuration);
  // Going through a reference makes this a self-assignment without the compiler warning that a
  // plain one can raise.
  auto& alias = configuration;
  configuration = alias;
  EXPECT_EQ(configuration.getGroupCount(), 17);
  EXPECT_EQ(configuration.getCountingGroup(), counting);
  EXPECT_EQ(configuration.getCountingGroup()->getMountingHeight(), 2300);
}

// Leaves the configuration unlocked. The name may have at most 63 characters if the 64-byte value
// is to keep its terminating zero.
void setLongName(Lumo600Configuration& c, const char* name) {
  c.unlockImmanentData();
  signed char value[64] = {};
  std::memcpy(value, name, std::strlen(name));
  ASSERT_EQ(c.getWriteableComponentGroup()->setSensorNameLong(value), 64);
}

TEST(Lumo600ConfigurationTest, TheSensorInformationOfANewConfiguration) {
  Lumo600Configuration configuration;
  // The configuration converts to a SensorInfo, filled from its group values without a sensor.
  const lumo600::SensorInfo info = configuration;
  EXPECT_EQ(info.getSerial(), "00_00000");
  EXPECT_EQ(info.getTypeName(), "LUMO600");
  EXPECT_EQ(info.getIconName(), "m3a");
  EXPECT_EQ(info.getFirmwareName(), "Application");
  EXPECT_EQ(info.getFirmwareVersion(), "0.0.0.0");
  EXPECT_EQ(info.getFpgaFirmwareVersion(), "0");
  EXPECT_EQ(info.getFunctionArea(), 1);
  EXPECT_EQ(info.getDoorNumber(), 1);
  EXPECT_EQ(info.getGroupIndex(), 1);
  // These four texts read "N/A", while the timestamp and location below are empty; a caller has to
  // tell the two apart.
  for (const std::string& text : {info.getUrl(), info.getDriverName(), info.getDriverVersion(), info.getUsage()}) {
    EXPECT_EQ(text, "N/A");
  }
  EXPECT_TRUE(info.getFirmwareTimestamp().empty());
  EXPECT_TRUE(info.getLocation().empty());
  // No sensor object stands behind a configuration held in memory.
  EXPECT_EQ(info.getSensor(), nullptr);
  EXPECT_FALSE(info.containsErrors());

  // As a provider: nothing cached, nothing to drop.
  EXPECT_TRUE(configuration.hasSensorInfo());
  // The information is derived from the groups, so dropping it has no effect and it stays
  // available.
  configuration.invalidateSensorInfo();
  EXPECT_TRUE(configuration.hasSensorInfo());
  // For the same reason, asking for a fresh reading gives the same answer as accepting a cached
  // one.
  EXPECT_EQ(configuration.getSensorInfo(true).getSerial(), configuration.getSensorInfo(false).getSerial());
  lumo600::SensorInfoProvider& provider = configuration;
  EXPECT_EQ(provider.getSensorInfo(false).getIconName(), "m3a");
}

TEST(Lumo600ConfigurationTest, TheSensorInformationFollowsTheValues) {
  using Change = std::function<void(Lumo600Configuration&)>;
  using Field = std::function<std::string(const lumo600::SensorInfo&)>;
  const Field icon = [](const lumo600::SensorInfo& i) { return i.getIconName(); };
  const Field fpga = [](const lumo600::SensorInfo& i) { return i.getFpgaFirmwareVersion(); };
  const Field area = [](const lumo600::SensorInfo& i) { return std::to_string(i.getFunctionArea()); };
  const Field door = [](const lumo600::SensorInfo& i) { return std::to_string(i.getDoorNumber()); };
  const auto fpgaVersion = [](unsigned short v) {
    // Captures v by value, because the parameter is gone by the time the change runs.
    return [v](Lumo600Configuration& c) { ASSERT_EQ(c.getWriteableFirmwareGroup()->setActiveFpgaFirmwareVersion(v), 2); };
  };
  // Points the first assignment at function area k and gives the area at index the number value.
  // The assignment counts from 1 and the areas from 0, so k = 3 belongs to index 2.
  const auto functionArea = [](unsigned short k, unsigned char index, unsigned short value) {
    return [=](Lumo600Configuration& c) {
      ASSERT_EQ(c.getWriteableFunctionAreaDoorGroup()->setAssignmentFaIndex(0, k), 2);
      ASSERT_EQ(c.getWriteableFunctionAreaGroup()->setFunctionArea(index, value), 2);
    };
  };
  // Each case changes a new configuration and compares one field as text. The model word is
  // case-sensitive, and only LUMO600 with -E or -F gives m3e. The FPGA version prints in
  // upper-case hexadecimal, so 171 is AB. Function area 259 is 256 + 3 and selects the same area
  // as 3, while 9 lies past the areas and gives 0.
  const struct {
    const char* what;
    Change change;
    Field field;
    std::string expected;
  } cases[] = {
      {"-E model", [](Lumo600Configuration& c) { setLongName(c, "LUMO600-E2"); }, icon, "m3e"},
      {"-F model", [](Lumo600Configuration& c) { setLongName(c, "XLUMO600 -F"); }, icon, "m3e"},
      {"lower-case model word", [](Lumo600Configuration& c) { setLongName(c, "lumo600-E"); }, icon, "eval"},
      {"another sensor", [](Lumo600Configuration& c) { setLongName(c, "OTHER-E"); }, icon, "eval"},
      {"FPGA 171", fpgaVersion(171), fpga, "AB"},
      {"FPGA 255", fpgaVersion(255), fpga, "FF"},
      {"FPGA 26", fpgaVersion(0x1A), fpga, "1A"},
      {"communication firmware",
       [](Lumo600Configuration& c) {
         ASSERT_EQ(c.getWriteableFirmwareGroup()->setActiveDspFirmware(FirmwareGroup::DspFirmware::Communication), 1);
       },
       [](const lumo600::SensorInfo& i) { return i.getFirmwareName(); }, "Communication"},
      {"function area 3 of 7", functionArea(3, 2, 7), area, "7"},
      {"function-area index taken modulo 256", functionArea(259, 2, 7), area, "7"},
      {"function-area index past the areas", functionArea(9, 2, 7), area, "0"},
      {"door 2 at address 9",
       [](Lumo600Configuration& c) {
         // The assignment counts doors from 1 and the address setter from 0, so door 2 has its
         // address at index 1.
         ASSERT_EQ(c.getWriteableFunctionAreaDoorGroup()->setAssignmentDoorIndex(0, 2), 2);
         ASSERT_EQ(c.getWriteableDoorGroup()->setDoorAddress(1, 9), 2);
       },
       door, "9"},
      {"own UTP address",
       [](Lumo600Configuration& c) { ASSERT_EQ(c.getWriteableCommunicationGroup()->setOwnUtpAddr(8), 1); },
       [](const lumo600::SensorInfo& i) { return std::to_string(i.getGroupIndex()); }, "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so no change carries over into the next.
    Lumo600Configuration configuration;
    c.change(configuration);
    EXPECT_EQ(c.field(static_cast<lumo600::SensorInfo>(configuration)), c.expected);
  }
}

} // namespace
} // namespace zent::configuration

namespace zent::configuration {
namespace {

// The seventeen groups stay the registered objects whatever the base class is asked to do.
TEST(Lumo600ConfigurationGroupViewsTest, BaseClassOperationsNeverLeaveAViewDangling) {
  Lumo600Configuration configuration;
  configuration.getWriteableDoorGroup()->setUshortValue(0x0100, 7);
  // All calls below go through this reference, as from code that knows nothing of the typed views.
  BaseConfiguration& base = configuration;

  // Clearing must not remove the seventeen groups, since the typed getters would then return
  // pointers to freed objects.
  base.clear();
  EXPECT_EQ(configuration.getGroupCount(), 17);
  expectViewsOfItsOwnGroups(configuration);

  // A group of one of the seventeen ids is refused, and freed.
  EXPECT_THROW(base.registerGroup(new ParameterGroup(0x0800, "door")), exceptions::Exception);
  // After the refusal, the door view must still be the group registered before.
  expectViewsOfItsOwnGroups(configuration);
  // 0x1000 is none of the seventeen ids, so this group is accepted and the count rises to 18.
  base.registerGroup(new ParameterGroup(0x1000, "extra"));
  EXPECT_EQ(configuration.getGroupCount(), 18);

  // Assigned through the base: the values come over into the same group objects.
  Lumo600Configuration other;
  other.getWriteableDoorGroup()->setUshortValue(0x0100, 42);
  // The cast makes this the assignment from a BaseConfiguration and not the one between two sensor
  // configurations.
  base = static_cast<const BaseConfiguration&>(other);
  expectViewsOfItsOwnGroups(configuration);
  EXPECT_EQ(configuration.getDoorGroup()->getUshortValue(0x0100), 42);
  // The extra group is gone again, because the source has none with its id; the seventeen are kept
  // in any case.
  EXPECT_EQ(configuration.getGroupCount(), 17);
  // And from a configuration with none of its groups: they all stay.
  base = InMemoryConfiguration();
  EXPECT_EQ(configuration.getGroupCount(), 17);
  expectViewsOfItsOwnGroups(configuration);
  // Its own copies still replace the groups whole.
  configuration = other;
  // When whole groups are replaced, the views have to follow to the new objects.
  expectViewsOfItsOwnGroups(configuration);
  EXPECT_EQ(configuration, other);
}

} // namespace
} // namespace zent::configuration
