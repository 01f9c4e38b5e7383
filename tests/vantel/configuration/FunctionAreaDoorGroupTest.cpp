/*
 * Runs through the sixteen assignments of FunctionAreaDoorGroup and checks that a setter changes
 * exactly the one parameter its index selects, then checks the ends of the door count's range.
 */
#include "vantel/configuration/FunctionAreaDoorGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using Names = std::vector<std::string>;

TEST(FunctionAreaDoorGroupTest, AssignmentsByIndex) {
  testing::RegisteredGroup<FunctionAreaDoorGroup> registered;
  FunctionAreaDoorGroup& group = registered.group;
  for (unsigned char assignment = 0; assignment < 16; ++assignment) {
    // The index counts from 0 but the parameter names count from 1, so index 15 reaches
    // assignment16faindex.
    const std::string n = std::to_string(assignment + 1);
    EXPECT_EQ(group.getAssignmentFaIndex(assignment), 1);
    EXPECT_EQ(group.getAssignmentDoorIndex(assignment), 1);
    EXPECT_EQ(testing::changedParameters(group, [&] { group.setAssignmentFaIndex(assignment, 3); }),
              Names{"assignment" + n + "faindex"});
    EXPECT_EQ(testing::changedParameters(group, [&] { group.setAssignmentDoorIndex(assignment, 4); }),
              Names{"assignment" + n + "doorindex"});
  }
  EXPECT_EQ(group.getParamId("assignment16doorindex"), 0x1001);
  EXPECT_EQ(group.getAssignmentDoorIndex(15), 4);
  group.setFaDoorCount(16);
  EXPECT_EQ(group.getFaDoorCount(), 16);
  // A count of 0 reads back as 1, not as the 16 stored before it.
  group.setFaDoorCount(0);
  EXPECT_EQ(group.getFaDoorCount(), 1);
}

} // namespace
} // namespace zent::configuration
