/*
 * Checks how CountingGroup turns indexes into parameter ids, and what happens to indexes and
 * values out of range. changedParameters runs a setter and yields the names of the parameters it
 * altered, which shows that an index reaches its own parameter and no neighbour. An index that
 * leads to a missing id or to another type is refused with 0, whereas a value outside its limits
 * is replaced by the default and still reported as written.
 */
#include "vantel/configuration/CountingGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using Names = std::vector<std::string>;
using testing::changedParameters;

class CountingGroupTest : public ::testing::Test {
protected:
  testing::RegisteredGroup<CountingGroup> registered;
  CountingGroup& group = registered.group;
};

TEST_F(CountingGroupTest, IndexedAccessorsComputeTheirIds) {
  EXPECT_EQ(group.getCategoryParam(0, 0), 1200);
  EXPECT_EQ(group.getYCountCurtain(1), 100);
  EXPECT_EQ(group.getCategoryId(1), 1);
  EXPECT_EQ(group.getThrottlingCategoryMaxDoorClearance(2), 2000);
  EXPECT_EQ(changedParameters(group, [&] { group.setCategoryParam(14, 3, 77); }), Names{"category15param4"});
  // Categories are 0x10 apart from 0x0510, with their params from offset 2: 0x0510 + 14 * 0x10 + 2
  // + 3 = 0x05F5.
  EXPECT_EQ(group.getParamId("category15param4"), 0x05F5);
  EXPECT_EQ(group.getCategoryParam(14, 3), 77);
  EXPECT_EQ(changedParameters(group, [&] { group.setThrottlingCategoryDirection(4, 2); }),
            Names{"throttlingcategory5direction"});
  // Throttling categories are also 0x10 apart, with the direction at offset 3: 0x0A10 + 4 * 0x10 +
  // 3 = 0x0A53.
  EXPECT_EQ(group.getParamId("throttlingcategory5direction"), 0x0A53);
  // -600 is the lowest value the first curtain takes; the second one stops at -400.
  EXPECT_EQ(changedParameters(group, [&] { group.setYCountCurtain(0, -600); }), Names{"ycountcurtain1"});

  for (unsigned char category = 0; category < 15; ++category) {
    const std::string k = std::to_string(category + 1);
    // 200, 9 and 4321 differ from the defaults of all fifteen categories. A value equal to the
    // current one would not show up as a change.
    EXPECT_EQ(changedParameters(group, [&] { group.setCategoryId(category, 200); }), Names{"category" + k + "id"});
    EXPECT_EQ(changedParameters(group, [&] { group.setCategoryType(category, CountingGroup::CategoryType(9)); }),
              Names{"category" + k + "type"});
    EXPECT_EQ(group.getCategoryType(category), CountingGroup::CategoryType(9));
    EXPECT_EQ(changedParameters(group, [&] { group.setCategoryParam(category, 1, 4321); }),
              Names{"category" + k + "param2"});
  }
  for (unsigned char index = 0; index < 5; ++index) {
    const std::string k = std::to_string(index + 1);
    EXPECT_EQ(changedParameters(group, [&] { group.setThrottlingCategoryType(index, CountingGroup::CategoryType(7)); }),
              Names{"throttlingcategory" + k + "type"});
    // 150 and 9999 lie inside the limits and differ from each default, so every write is visible.
    EXPECT_EQ(changedParameters(group, [&] { group.setThrottlingCategoryMaxDoorClearance(index, 150); }),
              Names{"throttlingcategory" + k + "maxdoorclearance"});
    EXPECT_EQ(changedParameters(group, [&] { group.setThrottlingCategorySubSummationTime(index, 9999); }),
              Names{"throttlingcategory" + k + "subsummationtime"});
  }
}

TEST_F(CountingGroupTest, AnIndexPastTheFamilyIsRefused) {
  // Category 16 and throttling category 6 name ids that the group does not hold; a fifth
  // category param lands on the next category's id, a parameter of another type.
  EXPECT_EQ(group.getCategoryId(15), 0);
  EXPECT_EQ(group.setCategoryId(15, 1), 0);
  EXPECT_EQ(group.setThrottlingCategoryDirection(5, 1), 0);
  // 0x0102 + 2 is 0x0104, "minobjectheight", a ushort that the signed access cannot write.
  EXPECT_EQ(group.setYCountCurtain(2, 0), 0);
  // 0x0512 + 14 is 0x0520, "category2id", a ubyte, so the ushort write changes nothing.
  EXPECT_EQ(changedParameters(group, [&] { group.setCategoryParam(0, 14, 1); }), Names{});
}

TEST_F(CountingGroupTest, ValuesOutsideTheLimitsFallBackToTheDefault) {
  // xposition is signed with the range 0 to 2000.
  EXPECT_EQ(group.setXPosition(2000), 2);
  EXPECT_EQ(group.getXPosition(), 2000);
  // Returns the size 2 although the default 0 is stored in place of -1.
  EXPECT_EQ(group.setXPosition(-1), 2);
  EXPECT_EQ(group.getXPosition(), 0);
  EXPECT_EQ(group.setCountingDataPushInterval(999), 4);
  EXPECT_EQ(group.getCountingDataPushInterval(), 5000u);
  EXPECT_EQ(group.setThrottlingCategoryMaxDoorClearance(0, 99), 2);
  EXPECT_EQ(group.getThrottlingCategoryMaxDoorClearance(0), 700);
  EXPECT_EQ(group.setSabotageParameter(65535), 8);
  EXPECT_EQ(group.getSabotageParameter(), 65535u);
  EXPECT_EQ(group.setBikePriorClass(-128), 1);
  EXPECT_EQ(group.getBikePriorClass(), -128);
}

TEST_F(CountingGroupTest, EnumerationsTravelAsTheirNumbers) {
  EXPECT_EQ(group.getCounting(), CountingGroup::Counting::On);
  // The return value 2 shows that the enumeration is stored as a ushort.
  EXPECT_EQ(group.setCounting(CountingGroup::Counting::Off), 2);
  EXPECT_EQ(group.getUshortValue("counting"), 0);
  EXPECT_EQ(group.getCountingDataPushOption(), CountingGroup::PushOptionType(3));
  EXPECT_EQ(group.getClassifierMode(), CountingGroup::ClassifierMode(1));
  EXPECT_EQ(group.getMountingHeight(), 2050);
}

} // namespace
} // namespace zent::configuration
