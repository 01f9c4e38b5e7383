/*
 * Checks how the logger group maps a category index to its numbered parameters, where the values
 * lie in the value block, and which values are refused. The tests wrap setters in
 * changedParameters, so they see not only that the right parameter changed but also that no other
 * did. Valid category indices run from 0 to 49.
 */
#include "vantel/configuration/LoggerGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using Names = std::vector<std::string>;
using testing::changedParameters;

class LoggerGroupTest : public ::testing::Test {
protected:
  testing::RegisteredGroup<LoggerGroup> registered;
  LoggerGroup& group = registered.group;
};

TEST_F(LoggerGroupTest, CategoriesByIndexAreNumberedInHexadecimal) {
  const signed char name[32] = {'d', 'o', 'o', 'r'};
  // The index counts from 0 and the name from 1, in hexadecimal: index 10 is the eleventh
  // category, hence the suffix b. Its id equals 0x0100 + 2 * 10 = 0x0114.
  EXPECT_EQ(changedParameters(group, [&] { EXPECT_EQ(group.setCategoryName(10, name), 32); }),
            Names{"loggcatnameb"});
  EXPECT_EQ(group.getParamId("loggcatnameb"), 0x0114);
  signed char read[32] = {1};
  EXPECT_EQ(group.getCategoryName(10, read), 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read)), "door");

  // Index 49 is category 50, which is 32 in hexadecimal; its level has the id 0x0101 + 2 * 49 =
  // 0x0163.
  EXPECT_EQ(changedParameters(group, [&] { group.setLevel(49, 500); }), Names{"loggcatlevel32"});
  EXPECT_EQ(group.getParamId("loggcatlevel32"), 0x0163);
  EXPECT_EQ(group.getLevel(49), 500);
  for (unsigned char category = 0; category < 49; ++category) EXPECT_EQ(group.getLevel(category), 400);
}

TEST_F(LoggerGroupTest, AnIndexOf50OrMoreTouchesNothing) {
  // With every real category at 600, the 400 read for an invalid index cannot be a neighbour's
  // value.
  for (unsigned char category = 0; category < 50; ++category) group.setLevel(category, 600);
  EXPECT_EQ(group.getLevel(50), 400);
  EXPECT_EQ(group.getLevel(255), 400);
  const signed char name[32] = {'x'};
  EXPECT_EQ(changedParameters(group,
                              [&] {
                                EXPECT_EQ(group.setLevel(50, 100), 0);
                                EXPECT_EQ(group.setCategoryName(50, name), 0);
                              }),
            Names{});
  signed char read[32];
  read[0] = 'y';
  read[1] = 'z';
  // A refused read returns 0 and empties the text by clearing its first byte; the z shows that the
  // rest is left alone.
  EXPECT_EQ(group.getCategoryName(50, read), 0);
  EXPECT_EQ(read[0], 0);
  EXPECT_EQ(read[1], 'z');
}

TEST_F(LoggerGroupTest, RegistrationOrderPlacesTheValues) {
  // The thresholds come before the category count in the value block, then all names, then
  // all levels.
  auto offset = [&](const char* name) { return group._getParameterDefinition(group.getParamId(name))->offset; };
  EXPECT_EQ(offset("consolethreshold"), 0u);
  EXPECT_EQ(offset("flashthreshold"), 2u);
  EXPECT_EQ(offset("loggcategorycount"), 4u);
  // Two thresholds of two bytes and a one-byte count take up 5 bytes. Fifty names of 32 bytes
  // follow, up to 1605, and the last of the two-byte levels starts at 1605 + 98 = 1703.
  EXPECT_EQ(offset("loggcatname1"), 5u);
  EXPECT_EQ(offset("loggcatname32"), 5u + 49 * 32);
  EXPECT_EQ(offset("loggcatlevel1"), 5u + 50 * 32);
  EXPECT_EQ(offset("loggcatlevel32"), 5u + 50 * 32 + 49 * 2);
}

TEST_F(LoggerGroupTest, ScalarsAndLimits) {
  EXPECT_EQ(group.getConsoleThreshold(), 400);
  EXPECT_EQ(group.getFlashThreshold(), 400);
  EXPECT_EQ(group.getCategoryCount(), 0);
  // 801 is over the limit, so the threshold keeps its 400.
  group.setConsoleThreshold(801);
  EXPECT_EQ(group.getConsoleThreshold(), 400);
  // The count is not tied to the 50 categories that exist; 128 is accepted.
  group.setCategoryCount(128);
  EXPECT_EQ(group.getCategoryCount(), 128);
  group.setLevel(0, 801);
  EXPECT_EQ(group.getLevel(0), 400);
}

} // namespace
} // namespace zent::configuration
