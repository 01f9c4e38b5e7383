// The seventeen groups together: filled through their setters, saved to a flash image and
// restored, and copied, they come back equal.

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "tests/support/FileFlash.h"
#include "tests/support/SensorConfigurationGroups.h"
#include "tests/support/TempFile.h"
#include "tests/vantel/configuration/ExpectedGroupTables.h"
#include "tests/vantel/configuration/GroupAccessors.h"
#include "tests/vantel/configuration/GroupTestSupport.h"
#include "vantel/configuration/ConfigurationDefaults.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/PcFlash.h"

namespace zent::configuration {
namespace {

using testing::otherValue;

// Reads through the getter, lets otherValue choose, and writes through the setter. The name serves
// only to find the id whose range applies, and T must come out the same for getter and setter.
template <typename Group, typename T>
void setOther(Group& group, const char* name, T (Group::*get)() const, unsigned short (Group::*set)(T)) {
  (group.*set)(otherValue(group, group.getParamId(name), (group.*get)()));
}

// Chosen for accessors that take a reference to an array. The name stays unused, since the
// elements are changed without looking at a range.
template <typename Group, typename Element, size_t N>
void setOther(Group& group, const char*, unsigned short (Group::*get)(Element (&)[N]) const,
              unsigned short (Group::*set)(const Element (&)[N])) {
  Element value[N];
  (group.*get)(value);
  // The mask runs from 0x21 to 0x52 and is never zero, so each element changes: a 0 at index 0
  // becomes 0x21, and one at index 49 becomes 0x52.
  for (size_t i = 0; i < N; ++i) value[i] = static_cast<Element>(value[i] ^ (0x21 + i % 50));
  (group.*set)(value);
}

// The parameters that only indexed setters reach get another value through raw access.
void setOtherRaw(ParameterGroup& group, unsigned short id) {
  const auto type = group.getParamType(id);
  // Scalars go through their typed setters with a value that otherValue takes from the range;
  // types without a case, arrays and strings among them, are changed as raw bytes below.
  switch (type) {
  case ParameterGroup::UBYTE: group.setUbyteValue(id, otherValue(group, id, group.getUbyteValue(id))); break;
  case ParameterGroup::SBYTE: group.setSbyteValue(id, otherValue(group, id, group.getSbyteValue(id))); break;
  case ParameterGroup::USHORT: group.setUshortValue(id, otherValue(group, id, group.getUshortValue(id))); break;
  case ParameterGroup::SSHORT: group.setSshortValue(id, otherValue(group, id, group.getSshortValue(id))); break;
  case ParameterGroup::ULONG: group.setUlongValue(id, otherValue(group, id, group.getUlongValue(id))); break;
  case ParameterGroup::SLONG: group.setSlongValue(id, otherValue(group, id, group.getSlongValue(id))); break;
  case ParameterGroup::BOOL: group.setBoolValue(id, !group.getBoolValue(id)); break;
  default: {
    std::vector<unsigned char> bytes(256);
    bytes.resize(group.getRawArray(id, bytes.data()));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(bytes[i] ^ (0x21 + i % 50));
    // The mask may have made the last byte non-zero; putting the zero back keeps the string
    // terminated. This needs a string parameter of at least one byte.
    if (type == ParameterGroup::STRING) bytes.back() = 0;
    group.setRawArray(id, bytes.data());
  }
  }
}

// Works in two passes: first the typed accessors, then raw access for whatever the accessors left
// at its default.
template <typename Group>
void fill(BaseConfiguration& configuration) {
  // The cast is valid only because the configuration holds an object of the class Group under this
  // id, not a plain ParameterGroup.
  auto& group = static_cast<Group&>(*configuration.getWritableParameterGroup(expected::Table<Group>::groupId));
  expected::Accessors<Group>::forEach([&](const char* name, auto get, auto set) { setOther(group, name, get, set); });
  for (unsigned short index = 0; index < group.getParamCount(); ++index) {
    const unsigned short id = group.getParamId(index);
    std::vector<unsigned char> value(256);
    value.resize(group.getRawArray(id, value.data()));
    // Comparing with the default picks out the parameters the first pass did not reach, so values
    // set through a typed setter are not changed a second time.
    if (value == testing::defaultBytes(group, id)) setOtherRaw(group, id);
  }
}

// Carries the group classes as a type list. The folds over the comma operator handle them in the
// order listed, and forEach passes a type_identity tag, so a check learns the type without needing
// a group object.
template <typename... Groups>
struct GroupList {
  static void fillAll(BaseConfiguration& configuration) { (fill<Groups>(configuration), ...); }
  template <typename Check>
  static void forEach(Check&& check) {
    (check(std::type_identity<Groups>{}), ...);
  }
};
using SensorGroups =
    GroupList<CommunicationGroup, ComponentGroup, CountingGroup, DoorGroup, FirmwareGroup, FpgaPictureGroup,
              FunctionAreaDoorGroup, FunctionAreaGroup, IpServicesGroup, LoggerGroup, TimestampGroup, ToolInfoGroup,
              ConfigurationGroup, HallSensorGroup, ImageGroup, ReservedGroup, SeparationGroup>;

class GroupsFlashImageTest : public ::testing::Test {
protected:
  // A static function has no object to ask, so the flash that factory hands out is kept in a
  // static member.
  static inline PcFlash* current = nullptr;
  static PcFlash* factory() { return current; }

  GroupsFlashImageTest() {
    testing::addSensorConfigurationGroups(source);
    testing::addSensorConfigurationGroups(restored);
    // Has to come before the filling, which also writes the immanent parameters. The restored
    // configuration stays locked and at its defaults.
    source.unlockImmanentData();
    SensorGroups::fillAll(source);
  }
  ~GroupsFlashImageTest() override {
    // Runs even when an assertion ends the test early. The flash is a local of the test body, so
    // neither pointer may stay set for a later test.
    flashDriverInstanceFactory = nullptr;
    current = nullptr;
  }

  // The values that still equal their defaults, named.
  std::vector<std::string> atDefault(const BaseConfiguration& configuration) {
    std::vector<std::string> names;
    for (unsigned short g = 0; g < configuration.getGroupCount(); ++g) {
      const ParameterGroup& group = *configuration.getParameterGroup(configuration.getGroupId(g));
      for (unsigned short index = 0; index < group.getParamCount(); ++index) {
        const unsigned short id = group.getParamId(index);
        std::vector<unsigned char> value(256);
        value.resize(group.getRawArray(id, value.data()));
        // The comparison is on raw bytes, so one test serves all parameter types.
        if (value == testing::defaultBytes(group, id)) names.push_back(group.getParamName(id));
      }
    }
    return names;
  }

  InMemoryConfiguration source;
  InMemoryConfiguration restored;
};

TEST_F(GroupsFlashImageTest, EveryGroupFilledThroughItsSettersComesBackFromTheImage) {
  // Without this, a value that was never saved could still compare equal after the restore,
  // because both sides would hold the default.
  ASSERT_EQ(atDefault(source), std::vector<std::string>{});
  // Declared before the flash that uses its name, so the file object is destroyed after it.
  testing::TempFile file{".flash"};
  testing::FileFlash flash(file.name());
  current = &flash;
  flashDriverInstanceFactory = factory;

  ASSERT_EQ(source.saveConfigToFlash(), BaseConfiguration::FLASH_OK);
  // Saving puts the layout version back to its default; a restore does the same.
  EXPECT_EQ(atDefault(source), std::vector<std::string>{"configversion"});
  // Shows that the two differ beforehand, so the equality checked later must come from the
  // restore.
  EXPECT_NE(restored, source);

  // The three outputs start at the opposite of what is expected, so the checks below prove that
  // the restore sets them.
  bool fromBackup = true, complete = false;
  BaseConfiguration::ConfigState state = BaseConfiguration::CONFIG_NOTHING_VALID;
  ASSERT_TRUE(restored.restoreFromFlash(fromBackup, state, complete));
  EXPECT_FALSE(fromBackup);
  EXPECT_EQ(state, BaseConfiguration::CONFIG_OK);
  EXPECT_TRUE(complete);
  // The restore brought back immanent values too, yet the target is still locked afterwards.
  EXPECT_FALSE(restored.isImmanentDataOverwriteAllowed());
  EXPECT_EQ(restored, source);

  // Equality alone does not say which values were compared; the MAC address is checked on its own
  // to show that a non-default one made the trip.
  const auto& communication = static_cast<const CommunicationGroup&>(*restored.getParameterGroup(0x0500));
  unsigned char mac[6];
  communication.getMacAddr(mac);
  EXPECT_NE(std::memcmp(mac, defaultMacAddress, 6), 0);
}

TEST_F(GroupsFlashImageTest, CopiesEqualTheirSources) {
  // The lambda deduces Group from the tag it is given, so each group is copied as its own class
  // and not as the base.
  SensorGroups::forEach([&]<typename Group>(std::type_identity<Group>) {
    const auto& group = static_cast<const Group&>(*source.getParameterGroup(expected::Table<Group>::groupId));
    const Group copy(group);
    EXPECT_TRUE(copy == group) << group.getGroupName();
    EXPECT_EQ(copy.getConfiguration(), nullptr);
  });

  // A configuration's copy holds plain parameter groups; the sensor configuration copies
  // through the group classes instead.
  InMemoryConfiguration copy(source);
  EXPECT_EQ(copy, source);
  // Addressed by parameter name, because the copied group is not a CountingGroup and must not be
  // cast to one.
  ParameterGroup& counting = *copy.getWritableParameterGroup(0x0A00);
  const unsigned short height = counting.getUshortValue("mountingheight");
  // One of 100 and 101 always differs from the height that the filling left.
  counting.setUshortValue("mountingheight", height == 100 ? 101 : 100);
  EXPECT_NE(copy, source);
  // The source still has the old height, so the two configurations share no values.
  EXPECT_EQ(static_cast<const CountingGroup&>(*source.getParameterGroup(0x0A00)).getMountingHeight(), height);
}

} // namespace
} // namespace zent::configuration
