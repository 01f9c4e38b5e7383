/*
 * Checks that an index into FunctionAreaGroup reaches its own two parameters, by listing what each
 * setter call changes.
 */
#include "vantel/configuration/FunctionAreaGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using Names = std::vector<std::string>;

TEST(FunctionAreaGroupTest, AreasByIndex) {
  testing::RegisteredGroup<FunctionAreaGroup> registered;
  FunctionAreaGroup& group = registered.group;
  for (unsigned char area = 0; area < 8; ++area) {
    const std::string n = std::to_string(area + 1);
    EXPECT_EQ(group.getFunctionArea(area), 1);
    EXPECT_EQ(group.getFunction(area), FunctionAreaGroup::FaFunction(0));
    // The value differs from the initial 1, so a change is seen; index 7 writes 47 to
    // functionarea8.
    EXPECT_EQ(testing::changedParameters(group, [&] { group.setFunctionArea(area, 40 + area); }),
              Names{"functionarea" + n});
    EXPECT_EQ(testing::changedParameters(group, [&] { group.setFunction(area, FunctionAreaGroup::FaFunction(7)); }),
              Names{"functionareafunction" + n});
  }
  EXPECT_EQ(group.getUshortValue("functionareafunction1"), 7);
  EXPECT_EQ(group.getFunction(0), FunctionAreaGroup::FaFunction(7));
  // Area 0 holds 40 from the loop, so reading 1 shows that writing 0 does not keep the previous
  // value.
  group.setFunctionArea(0, 0);
  EXPECT_EQ(group.getFunctionArea(0), 1);
}

} // namespace
} // namespace zent::configuration
