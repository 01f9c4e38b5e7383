// Every named accessor pair writes and reads its own parameter, and no other.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "tests/vantel/configuration/GroupAccessors.h"
#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using testing::RegisteredGroup;

// Checks typed getter and setter pairs on a freshly registered group, once per group type. The
// test body hands each listed pair to one of two check overloads, scalar or array, picked by the
// member function types. Both snapshot the raw values, write a changed value, read it back and
// then compare snapshots, so a setter that reaches a neighbouring parameter fails too.
template <typename Group>
class GroupAccessorsTest : public ::testing::Test {
protected:
  GroupAccessorsTest() { registered.configuration.unlockImmanentData(); }

  // A scalar pair: the setter stores a new value that the getter and the named parameter show.
  template <typename T>
  void check(const char* name, T (Group::*get)() const, unsigned short (Group::*set)(T)) {
    Group& group = registered.group;
    const unsigned short id = group.getParamId(name);
    // 0xFFFF is the id for an unknown name. The assertion returns from this check only, so the
    // remaining pairs still run.
    ASSERT_NE(id, 0xFFFF) << name;
    const auto before = testing::rawValues(group);
    const T value = testing::otherValue(group, id, (group.*get)());
    // The setter returns the byte size of the stored type, which need not be the size of T.
    EXPECT_EQ((group.*set)(value), sizeof(typename detail::StoredAs<T>::type)) << name;
    EXPECT_TRUE((group.*get)() == value) << name;
    expectOnlyChanged(before, id, name);
  }

  // An array pair: strings and byte arrays of exactly the parameter's count.
  template <typename Element, size_t N>
  void check(const char* name, unsigned short (Group::*get)(Element (&)[N]) const,
             unsigned short (Group::*set)(const Element (&)[N])) {
    Group& group = registered.group;
    const unsigned short id = group.getParamId(name);
    ASSERT_NE(id, 0xFFFF) << name;
    EXPECT_EQ(group.getArraySize(id), N) << name;
    const auto before = testing::rawValues(group);
    Element value[N];
    ASSERT_EQ((group.*get)(value), N) << name;
    // XOR with a nonzero constant changes every element whatever it held: 0x00 becomes 0x5A, and
    // 0x41 becomes 0x1B.
    for (size_t i = 0; i < N; ++i) value[i] = static_cast<Element>(value[i] ^ 0x5A);
    // Signed char arrays are strings, so the last element stays a terminator.
    if constexpr (std::is_same_v<Element, signed char>) value[N - 1] = 0;
    EXPECT_EQ((group.*set)(value), N) << name;
    Element read[N];
    EXPECT_EQ((group.*get)(read), N) << name;
    EXPECT_EQ(std::memcmp(read, value, N), 0) << name;
    expectOnlyChanged(before, id, name);
  }

  void expectOnlyChanged(const std::vector<std::vector<unsigned char>>& before, unsigned short id,
                         const char* name) {
    const auto after = testing::rawValues(registered.group);
    for (unsigned short index = 0; index < after.size(); ++index) {
      // Both snapshots are in index order, so the index must be turned into an id before comparing
      // with the written one.
      const unsigned short other = registered.group.getParamId(index);
      if (other == id) EXPECT_NE(after[index], before[index]) << name << " is unchanged";
      else EXPECT_EQ(after[index], before[index]) << name << " changed " << registered.group.getParamName(other);
    }
  }

  RegisteredGroup<Group> registered;
};

using AllGroups = ::testing::Types<CommunicationGroup, ComponentGroup, CountingGroup, DoorGroup, FirmwareGroup,
                                   FpgaPictureGroup, FunctionAreaDoorGroup, FunctionAreaGroup, IpServicesGroup,
                                   LoggerGroup, TimestampGroup, ToolInfoGroup, ConfigurationGroup, HallSensorGroup,
                                   ImageGroup, SeparationGroup>;
TYPED_TEST_SUITE(GroupAccessorsTest, AllGroups);

TYPED_TEST(GroupAccessorsTest, EachPairReachesItsParameterOnly) {
  int pairs = 0;
  expected::Accessors<TypeParam>::forEach([&](const char* name, auto get, auto set) {
    this->check(name, get, set);
    ++pairs;
  });
  // Without this, an empty accessor list would pass with nothing checked.
  EXPECT_GT(pairs, 0);
}

} // namespace
} // namespace zent::configuration
