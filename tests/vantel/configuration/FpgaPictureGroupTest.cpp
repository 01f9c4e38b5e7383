/*
 * Checks how FpgaPictureGroup keeps its float parameters and what a getter returns after a write
 * the group does not take. Each test builds its own registered group.
 */
#include "vantel/configuration/FpgaPictureGroup.h"

#include <gtest/gtest.h>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

TEST(FpgaPictureGroupTest, FloatsAreSinglePrecision) {
  testing::RegisteredGroup<FpgaPictureGroup> registered;
  FpgaPictureGroup& group = registered.group;
  EXPECT_EQ(group.getKi(), 0.6f);
  EXPECT_EQ(group.getDefaultValue("ki"), ParameterGroup::f2sl(0.6f));
  EXPECT_EQ(group.getW(), 1800.0f);
  EXPECT_EQ(group.getTemperatureCoefficientR2(), 2.4f);
  // Both calls return 4, yet 20.5 leaves 0.2 in place while 19.75 is stored, so the return value
  // does not show whether a write took effect.
  EXPECT_EQ(group.setKs(20.5f), 4);
  EXPECT_EQ(group.getKs(), 0.2f);
  EXPECT_EQ(group.setKs(19.75f), 4);
  EXPECT_EQ(group.getKs(), 19.75f);
  group.setMaxSatPix(0.5f);
  EXPECT_EQ(group.getMaxSatPix(), 2.0f);
}

TEST(FpgaPictureGroupTest, OffsetIsImmanentAndRangesHold) {
  testing::RegisteredGroup<FpgaPictureGroup> registered;
  FpgaPictureGroup& group = registered.group;
  // Before the unlock a write of 10 leaves 180 in place; after unlockImmanentData() the same call
  // stores it, so the order matters.
  EXPECT_EQ(group.setOffset(10), 2);
  EXPECT_EQ(group.getOffset(), 180);
  registered.configuration.unlockImmanentData();
  group.setOffset(10);
  EXPECT_EQ(group.getOffset(), 10);
  group.setPicturePeriod(3);
  EXPECT_EQ(group.getPicturePeriod(), 5);
  group.setIntegrationTime(0);
  EXPECT_EQ(group.getIntegrationTime(), 128);
  EXPECT_EQ(group.getFrequency(), FpgaPictureGroup::Frequency(1));
  group.setUploadFrequency(FpgaPictureGroup::Frequency(4));
  EXPECT_EQ(group.getUploadFrequency(), FpgaPictureGroup::Frequency(4));
  EXPECT_EQ(group.getFrequency(), FpgaPictureGroup::Frequency(1));
}

} // namespace
} // namespace zent::configuration
