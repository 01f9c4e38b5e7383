// Every group registers exactly the parameters of its table, in id order, each at its default.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SensorConfigurationGroups.h"
#include "tests/vantel/configuration/ExpectedGroupTables.h"
#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using testing::RegisteredGroup;

// Compares registered groups with expected tables, first one group type at a time and then as a
// complete configuration. The typed test turns each parameter into a descriptive string and
// matches it by position, so a wrong order fails as surely as a wrong entry. The second test
// checks group ids, names and parameter counts together.
template <typename Group>
class GroupTableTest : public ::testing::Test {};

using AllGroups = ::testing::Types<CommunicationGroup, ComponentGroup, CountingGroup, DoorGroup, FirmwareGroup,
                                   FpgaPictureGroup, FunctionAreaDoorGroup, FunctionAreaGroup, IpServicesGroup,
                                   LoggerGroup, TimestampGroup, ToolInfoGroup, ConfigurationGroup, HallSensorGroup,
                                   ImageGroup, ReservedGroup, SeparationGroup>;
TYPED_TEST_SUITE(GroupTableTest, AllGroups);

TYPED_TEST(GroupTableTest, RegistersItsTableInIdOrderAtTheDefaults) {
  using Expected = expected::Table<TypeParam>;
  RegisteredGroup<TypeParam> registered;
  const ParameterGroup& group = registered.group;
  EXPECT_EQ(group.getGroupId(), Expected::groupId);
  EXPECT_EQ(group.getGroupName(), Expected::groupName);

  std::vector<std::string> actual;
  for (unsigned short index = 0; index < group.getParamCount(); ++index) {
    const unsigned short id = group.getParamId(index);
    actual.push_back(testing::describeParameter(group, id));
    std::vector<unsigned char> value(256);
    // The buffer starts at 256 bytes, which has to hold the longest value, and shrinks to the
    // length returned, so the comparison with the default covers length as well as content.
    value.resize(group.getRawArray(id, value.data()));
    EXPECT_EQ(value, testing::defaultBytes(group, id)) << actual.back();
  }
  // One past the last index must give the invalid id 0xFFFF, not a parameter.
  EXPECT_EQ(group.getParamId(group.getParamCount()), 0xFFFF);
  // This has to stop the test, because the loop below indexes the expected rows by the actual
  // count and could run past their end.
  ASSERT_EQ(actual.size(), std::size(Expected::rows));
  for (size_t row = 0; row < actual.size(); ++row) EXPECT_EQ(actual[row], Expected::rows[row]) << "row " << row;
}

TEST(GroupTablesTest, SeventeenGroupsHold543Parameters) {
  InMemoryConfiguration configuration;
  // Created in their own order; walked by index they come in id order.
  testing::addSensorConfigurationGroups(configuration);

  EXPECT_EQ(configuration.getGroupCount(), 17);
  // The total equals the sum of the per-group counts below, so adding a parameter means changing
  // both, along with that group's expected table.
  EXPECT_EQ(configuration.getTotalParamCount(), 543u);
  // Ids are not all multiples of 0x0100: 0x0880 sits between 0x0800 and 0x0900, which makes
  // seventeen groups up to 0x0F00.
  const std::vector<unsigned short> idsInOrder = {0x0000, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500,
                                                  0x0600, 0x0700, 0x0800, 0x0880, 0x0900, 0x0A00,
                                                  0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00};
  std::vector<unsigned short> ids;
  for (unsigned short index = 0; index < configuration.getGroupCount(); ++index) {
    ids.push_back(configuration.getGroupId(index));
  }
  // Comparing whole vectors checks the order of the walk, not just which ids exist.
  EXPECT_EQ(ids, idsInOrder);
  const std::vector<std::pair<const char*, int>> counts = {
      {"communication", 31}, {"component", 25},  {"counting", 161},       {"door", 32},     {"firmware", 29},
      {"fpgapicture", 30},   {"functionareadoor", 33}, {"functionarea", 17}, {"ipservices", 4}, {"logger", 103},
      {"timestamp", 7},      {"toolinfo", 15},   {"configuration", 1},    {"hallsensor", 4}, {"image", 3},
      {"reserved", 20},      {"separation", 28}};
  for (const auto& [name, count] : counts) {
    // A missing group ends the test here, before the next line dereferences the null pointer.
    ASSERT_NE(configuration.getParameterGroup(name), nullptr) << name;
    EXPECT_EQ(configuration.getParameterGroup(name)->getParamCount(), count) << name;
  }
}

} // namespace
} // namespace zent::configuration
