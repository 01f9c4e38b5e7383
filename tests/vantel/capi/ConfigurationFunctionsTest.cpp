// The configuration functions over a Lumo600 configuration in memory.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/capi/Handles.h"

using zent::configuration::ParameterGroup;

namespace {

// Holds a C string handle for the length of a scope. Each object is the one owner of its handle,
// so it is used in place and just the handle is passed on to the C functions.
struct Text {
  explicit Text(const std::string& text = "") : handle(string_new(text.c_str())) {}
  ~Text() { string_delete(handle); }
  // Returns a copy of the text, which stays valid after the handle is deleted.
  std::string value() const { return *zent::capi::objectOf(handle); }
  zent_string* handle;
};

constexpr uint16_t communicationGroup = 0x0500;
// What the id lookups return when they find nothing. The tests also pass it in as a parameter id
// that no group has.
constexpr uint16_t none = 0xFFFF;

// GoogleTest builds a new fixture object for every test, so each one starts with a fresh
// configuration at its defaults and with immanent data locked. Changes made in one test cannot
// reach another.
class CapiConfiguration : public ::testing::Test {
protected:
  ~CapiConfiguration() override { configuration_Lumo600Configuration_delete(configuration); }

  // The group and parameter of the first immanent number that fits in a byte or two.
  std::pair<uint16_t, uint16_t> firstImmanentNumber() const {
    const auto& c = *zent::capi::objectOf(configuration);
    for (uint16_t g = 0; g < c.getGroupCount(); ++g) {
      const ParameterGroup& group = *c.getParameterGroup(c.getGroupId(g));
      for (uint16_t p = 0; p < group.getParamCount(); ++p) {
        const uint16_t id = group.getParamId(p);
        const auto type = group.getParamType(id);
        // The maximum must lie above the minimum, so that the range holds a second value the test
        // can move the parameter to.
        if (group.getUpdateType(id) == ParameterGroup::IMMANENT && (type == ParameterGroup::UBYTE || type == ParameterGroup::USHORT) &&
            group.getMaxValue(id) > group.getMinValue(id)) {
          return {c.getGroupId(g), id};
        }
      }
    }
    // Lets the caller stop with an assertion when no parameter fits.
    return {none, none};
  }

  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
};

TEST_F(CapiConfiguration, GroupsInAscendingOrderWithTheirNames) {
  const uint32_t count = configuration_Lumo600Configuration_getGroupCount(configuration);
  // The number is fixed on purpose of the comparison: adding or removing a group in the
  // configuration means changing it here too.
  ASSERT_EQ(count, 17u);
  // One element more than there are groups. If getGroupIds writes past the count, the 0xABCD at
  // the end is overwritten and the check after the call fails.
  std::vector<uint16_t> ids(count + 1, 0xABCD);
  configuration_Lumo600Configuration_getGroupIds(configuration, ids.data());
  EXPECT_EQ(ids.back(), 0xABCD);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(configuration_Lumo600Configuration_getGroupId(configuration, static_cast<uint16_t>(i)), ids[i]);
    if (i > 0) {
      // Strictly ascending also means that no id appears twice.
      EXPECT_LT(ids[i - 1], ids[i]);
    }
    Text name;
    configuration_Lumo600Configuration_getGroupNameForId(name.handle, configuration, ids[i]);
    // Takes each id to its name and back, which works just when the names are distinct as well.
    EXPECT_EQ(configuration_Lumo600Configuration_getGroupIdForName(configuration, name.handle), ids[i]) << name.value();
  }
  // Valid indexes end at count - 1, so with 17 groups index 17 is the first that must give none.
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupId(configuration, static_cast<uint16_t>(count)), none);
}

TEST_F(CapiConfiguration, UnknownNamesAndIdsFindNothing) {
  Text unknown("no such name");
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupIdForName(configuration, unknown.handle), none);
  EXPECT_EQ(configuration_Lumo600Configuration_getParameterGroup_2(configuration, unknown.handle), nullptr);
  EXPECT_EQ(configuration_Lumo600Configuration_getWritableParameterGroup_1(configuration, 0x7777), nullptr);
  Text empty;
  // The result handle is returned even when the group is unknown, and its text stays empty.
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupNameForId(empty.handle, configuration, 0x7777), empty.handle);
  EXPECT_EQ(empty.value(), "");
  // This buffer goes to all the failing calls below. It is compared as a whole near the end of the
  // test, which shows that a lookup that fails leaves the caller's memory alone.
  std::vector<uint8_t> buffer(256, 0x5A);
  EXPECT_EQ(configuration_Lumo600Configuration_getParameter_2(configuration, unknown.handle, unknown.handle, buffer.data()), 0);
  EXPECT_EQ(configuration_Lumo600Configuration_getParameter_1(configuration, 0x7777, 0, buffer.data()), 0);
  EXPECT_EQ(configuration_Lumo600Configuration_setParameter_1(configuration, 0x7777, 0, buffer.data()), 0);

  const zent_ParameterGroup* group = configuration_Lumo600Configuration_getParameterGroup_1(configuration, communicationGroup);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(configuration_ParameterGroup_getParamIdForName(group, unknown.handle), none);
  EXPECT_FALSE(configuration_ParameterGroup_isParamKnown_2(group, unknown.handle));
  EXPECT_FALSE(configuration_ParameterGroup_isParamKnown_1(group, none));
  // An unknown parameter has type 0, in contrast to the id lookups, whose answer for nothing found
  // is 0xFFFF.
  EXPECT_EQ(configuration_ParameterGroup_getParamType_1(group, none), 0);
  EXPECT_EQ(configuration_ParameterGroup_getArray(group, none, buffer.data()), 0);
  const uint32_t params = configuration_ParameterGroup_getParamCount(group);
  EXPECT_EQ(configuration_ParameterGroup_getParamId(group, static_cast<uint16_t>(params)), none);
  EXPECT_EQ(buffer, std::vector<uint8_t>(256, 0x5A));
  // A known group with a parameter name it lacks.
  Text groupName;
  configuration_Lumo600Configuration_getGroupNameForId(groupName.handle, configuration, communicationGroup);
  EXPECT_EQ(configuration_Lumo600Configuration_setParameter_2(configuration, groupName.handle, unknown.handle, buffer.data()), 0);
}

// Every parameter of one group by id and by name: the same bytes, as many as its size.
TEST_F(CapiConfiguration, ValuesByIdAndByNameAgree) {
  zent_ParameterGroup* group = configuration_Lumo600Configuration_getWritableParameterGroup_1(configuration, communicationGroup);
  ASSERT_NE(group, nullptr);
  Text groupName;
  configuration_Lumo600Configuration_getGroupNameForId(groupName.handle, configuration, communicationGroup);
  // Looking the group up by name must give the very same handle as by id, not a second one for the
  // same group.
  EXPECT_EQ(configuration_Lumo600Configuration_getWritableParameterGroup_2(configuration, groupName.handle), group);
  const uint32_t count = configuration_ParameterGroup_getParamCount(group);
  std::vector<uint16_t> ids(count);
  configuration_ParameterGroup_getParamIds(group, ids.data());
  for (uint16_t id : ids) {
    Text name;
    configuration_ParameterGroup_getParamNameForId(name.handle, group, id);
    EXPECT_EQ(configuration_ParameterGroup_getParamIdForName(group, name.handle), id);
    EXPECT_EQ(configuration_ParameterGroup_getParamType_2(group, name.handle), configuration_ParameterGroup_getParamType_1(group, id));
    // The fill byte marks what was not written. Comparing the two buffers whole therefore checks
    // the value and also that neither call touched the rest.
    std::vector<uint8_t> byId(257, 0xEE), byName(257, 0xEE);
    const uint16_t size = configuration_Lumo600Configuration_getParameter_1(configuration, communicationGroup, id, byId.data());
    EXPECT_GT(size, 0) << name.value();
    EXPECT_EQ(configuration_Lumo600Configuration_getParameter_2(configuration, groupName.handle, name.handle, byName.data()), size);
    EXPECT_EQ(byId, byName);
    // The byte right behind the value must still be the fill byte. With 257 elements this index
    // stays inside the buffer for values of up to 256 bytes.
    EXPECT_EQ(byId[size], 0xEE) << "wrote past the value of " << name.value();
  }
}

// A byte parameter of the communication group: stored, reset, and refused out of range.
TEST_F(CapiConfiguration, SetResetAndTheByteCount) {
  zent_ParameterGroup* group = configuration_Lumo600Configuration_getWritableParameterGroup_1(configuration, communicationGroup);
  // The same group seen as the C++ object: limits and defaults are read from it while the changes
  // go through the C functions.
  const ParameterGroup& g = *zent::capi::objectOf(group);
  uint16_t id = none;
  for (uint16_t i = 0; i < g.getParamCount() && id == none; ++i) {
    const uint16_t candidate = g.getParamId(i);
    // The parameter must not be immanent, since those refuse to change while locked. It needs two
    // different values in its range, and a maximum below 255 so that maximum + 1 still fits in a
    // byte instead of wrapping to 0.
    if (g.getParamType(candidate) == ParameterGroup::UBYTE && g.getUpdateType(candidate) != ParameterGroup::IMMANENT &&
        g.getMaxValue(candidate) > g.getMinValue(candidate) && g.getMaxValue(candidate) < 255) {
      id = candidate;
    }
  }
  ASSERT_NE(id, none);
  const uint8_t standard = static_cast<uint8_t>(g.getDefaultValue(id));
  // Picks the end of the range that differs from the default. With a range of 0 to 10 and a
  // default of 0 this gives 10, with a default of 3 it gives 0. Without a difference the resets
  // below would prove nothing.
  const uint8_t other = static_cast<uint8_t>(standard == g.getMinValue(id) ? g.getMaxValue(id) : g.getMinValue(id));
  uint8_t back = 0;
  // The set and get functions return the number of bytes moved, which is 1 for this type.
  EXPECT_EQ(configuration_Lumo600Configuration_setParameter_1(configuration, communicationGroup, id, &other), 1);
  EXPECT_EQ(configuration_ParameterGroup_getArray(group, id, &back), 1);
  EXPECT_EQ(back, other);
  configuration_ParameterGroup_resetParam_1(group, id);
  configuration_ParameterGroup_getArray(group, id, &back);
  EXPECT_EQ(back, standard);
  EXPECT_EQ(configuration_ParameterGroup_setArray(group, id, &other), 1);
  // Resets the whole group, where the call further up reset one parameter. The value was moved
  // away from its default again just before, so the check sees the effect of this call.
  configuration_ParameterGroup_reset(group);
  configuration_ParameterGroup_getArray(group, id, &back);
  EXPECT_EQ(back, standard);
  // Out of range: the configuration puts the default in its place, so nothing was moved.
  const uint8_t outside = static_cast<uint8_t>(g.getMaxValue(id) + 1);
  // Moves the value off its default first, so that finding the default at the end shows that the
  // call with the outside value put it there, even though that call returned 0.
  EXPECT_EQ(configuration_ParameterGroup_setArray(group, id, &other), 1);
  EXPECT_EQ(configuration_ParameterGroup_setArray(group, id, &outside), 0);
  configuration_ParameterGroup_getArray(group, id, &back);
  EXPECT_EQ(back, standard);
}

TEST_F(CapiConfiguration, ImmanentParametersChangeOnlyWhileUnlocked) {
  const auto [groupId, id] = firstImmanentNumber();
  ASSERT_NE(groupId, none);
  std::vector<uint8_t> value(256);
  // Reads the current value mainly to learn its size, one or two bytes, which the successful write
  // further down must return.
  const uint16_t size = configuration_Lumo600Configuration_getParameter_1(configuration, groupId, id, value.data());
  ASSERT_GT(size, 0);
  const auto& group = *zent::capi::objectOf(configuration)->getParameterGroup(groupId);
  // One end of the range, chosen to differ from the default that a new configuration holds.
  const int32_t target = group.getDefaultValue(id) == group.getMinValue(id) ? group.getMaxValue(id) : group.getMinValue(id);
  value[0] = static_cast<uint8_t>(target);
  // Values are stored low byte first, so the upper half goes into the second byte: a target of
  // 0x0102 becomes 02 01. A parameter of one byte has just the first.
  if (size > 1) value[1] = static_cast<uint8_t>(target >> 8);
  // A new configuration starts locked, so the write is refused without any call to lock it.
  EXPECT_EQ(configuration_Lumo600Configuration_setParameter_1(configuration, groupId, id, value.data()), 0);
  configuration_Lumo600Configuration_unlockImmanentData(configuration);
  EXPECT_EQ(configuration_Lumo600Configuration_setParameter_1(configuration, groupId, id, value.data()), size);
  configuration_Lumo600Configuration_lockImmanentData(configuration);
  // Uses the same bytes that were accepted a moment ago, so the refusal comes from the lock and
  // not from the value.
  EXPECT_EQ(configuration_Lumo600Configuration_setParameter_1(configuration, groupId, id, value.data()), 0);
}

TEST_F(CapiConfiguration, DebugTextListsTheGroupsInHexadecimal) {
  Text text;
  ASSERT_EQ(configuration_Lumo600Configuration_createDebugInfoString(text.handle, configuration), text.handle);
  // The C function must pass on exactly the text that the C++ object makes.
  EXPECT_EQ(text.value(), zent::capi::objectOf(configuration)->createDebugInfoString());
  Text name;
  configuration_Lumo600Configuration_getGroupNameForId(name.handle, configuration, communicationGroup);
  EXPECT_NE(text.value().find(name.value()), std::string::npos);
}

// The two sides of a record are configurations of their own kind: they start without groups
// and the configuration functions take them, while the functions that need a full Lumo600
// configuration refuse them as they refuse null.
TEST(CapiMismatchRecord, SidesAreConfigurationsOwnedByTheRecord) {
  zent_ConfigurationMismatches* mismatches = lumo600_Lumo600_ConfigurationMismatches_new();
  auto& record = *zent::capi::objectOf(mismatches);
  // Both handles point into the record. They are not deleted on their own but end with the record
  // at the close of the test, and must not be used after that.
  zent_Lumo600Configuration* unknownToSensor = lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(mismatches);
  zent_Lumo600Configuration* unknownToPc = lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(mismatches);
  EXPECT_EQ(zent::capi::objectOf(unknownToSensor), &record.getUnknownToSensor());
  EXPECT_EQ(zent::capi::objectOf(unknownToPc), &record.getUnknownToPc());
  EXPECT_NE(unknownToSensor, unknownToPc);
  for (zent_Lumo600Configuration* side : {unknownToSensor, unknownToPc}) {
    EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(side), 0u);
    EXPECT_EQ(configuration_Lumo600Configuration_getGroupId(side, 0), none);
    // Starts with a text in it, so that the empty result shows the function replaced it.
    Text text("x");
    EXPECT_EQ(configuration_Lumo600Configuration_createDebugInfoString(text.handle, side), text.handle);
    EXPECT_EQ(text.value(), "");
    EXPECT_EQ(lumo600_SensorInfoProvider_assignLumo600Configuration(side), nullptr);
    // The sensor pointer is made up and points to no object. It is not null, so the error has to
    // come from refusing the configuration, and that must happen before the sensor is used.
    EXPECT_EQ(lumo600_Lumo600_readConfiguration(reinterpret_cast<zent_Lumo600*>(0x1000), side), SENSOR_ERROR);
    EXPECT_EQ(lumo600_Lumo600_writeConfiguration_Mismatch(reinterpret_cast<zent_Lumo600*>(0x1000), side, mismatches), SENSOR_ERROR);
  }

  // What the record gains is seen through the handle, by id and by name.
  auto* group = record.getUnknownToPc().addGroup(0x7000, "Extra");
  // The group gets one parameter of one byte with range 0 to 255 and default 0x44. Nothing sets it
  // afterwards, so 0x44 is what the read by name must return.
  group->registerParameter(1, "x", ParameterGroup::UBYTE, 1, ParameterGroup::UPDATE_TYPE_2, 0, 255, 0x44);
  // Comes after the last parameter is registered and before the first value is read.
  group->prepareForUse();
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(unknownToPc), 1u);
  Text name("Extra"), parameter("x");
  uint8_t value = 0;
  EXPECT_EQ(configuration_Lumo600Configuration_getParameter_2(unknownToPc, name.handle, parameter.handle, &value), 1);
  EXPECT_EQ(value, 0x44);
  EXPECT_EQ(configuration_Lumo600Configuration_getGroupCount(unknownToSensor), 0u);
  lumo600_Lumo600_ConfigurationMismatches_delete(mismatches);
}

TEST(CapiInterceptorAdapters, NullCallbackIsRefusedAndACallbackSeesTheConfiguration) {
  // A try block instead of EXPECT_THROW, because the code and the text of the exception are
  // checked too. ADD_FAILURE reports the case in which nothing is thrown.
  try {
    lumo600_ConfigurationInterceptorCallbackAdapter_new(nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_STREQ(e.what(), "Callback must not be NULL");
  }
  EXPECT_THROW(lumo600_LegacyConfigurationInterceptorCallbackAdapter_new(1, 2, 3, '+', 4, 5, 6, 7, 8, nullptr, nullptr),
               zent::exceptions::Exception);

  struct Seen {
    int calls = 0;
    uint8_t index = 0, count = 0;
    zent_Lumo600Configuration* configuration = nullptr;
  } seen;
  // The lambda captures nothing, so it converts to the plain function pointer that the C interface
  // takes. What it sees goes to the caller through the context pointer.
  const auto record = [](void* context, uint8_t index, uint8_t count, zent_Lumo600Configuration* c) {
    auto& s = *static_cast<Seen*>(context);
    ++s.calls;
    s.index = index;
    s.count = count;
    s.configuration = c;
  };
  zent_Lumo600Configuration* reviewed = configuration_Lumo600Configuration_new();
  for (zent_ConfigurationInterceptor* adapter :
       {lumo600_ConfigurationInterceptorCallbackAdapter_new(record, &seen),
        lumo600_LegacyConfigurationInterceptorCallbackAdapter_new(1, 2, 3, '+', 4, 5, 6, 7, 8, record, &seen)}) {
    // Clears the record, so that the second adapter has to make its own call to reach a count of
    // 1.
    seen = {};
    zent::capi::objectOf(adapter)->reviewConfiguration(2, 3, *zent::capi::objectOf(zent::capi::fullConfiguration(reviewed)));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.index, 2);
    EXPECT_EQ(seen.count, 3);
    // The callback must receive the handle the test made, not one to a copy.
    EXPECT_EQ(seen.configuration, reviewed);
    lumo600_ConfigurationInterceptorCallbackAdapter_delete(adapter);
  }
  // The configuration stays the test's own: the adapters just passed it on, and it outlives both
  // of them.
  configuration_Lumo600Configuration_delete(reviewed);
}

} // namespace
