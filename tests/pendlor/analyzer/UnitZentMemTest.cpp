/*
 * Checks InsertMemArea and DeleteMemArea, which keep the areas of a TB47MemAreaSet without gaps in
 * the slots 1 to B47MemAreaCnt. Insertion accepts positions from 1 to the count plus 1 and moves
 * later areas up; deletion accepts 1 to the count and moves them down. A refused call returns
 * false.
 */
#include "pendlor/analyzer/UnitZentMem.h"

#include <gtest/gtest.h>

namespace {

using namespace pendlor::analyzer;

TB47MemArea Area(uint32_t sta, uint32_t end, TZentPhysMemTypes type = ipmtROM) { return {sta, end, type}; }

TB47MemAreaSet SetOf(std::initializer_list<TB47MemArea> areas) {
  TB47MemAreaSet set;
  // Position count + 1 appends. EXPECT is used because ASSERT needs a function that returns void.
  for (const auto& a : areas) EXPECT_TRUE(InsertMemArea(a, set.B47MemAreaCnt + 1, set));
  return set;
}

TEST(MemAreaSetTest, InsertMovesTheLaterAreasUp) {
  TB47MemAreaSet set = SetOf({Area(0, 1), Area(10, 11)});
  ASSERT_TRUE(InsertMemArea(Area(5, 6), 2, set));
  EXPECT_EQ(set.B47MemAreaCnt, 3);
  EXPECT_EQ(set.B47MemAreas[1], Area(0, 1));
  EXPECT_EQ(set.B47MemAreas[2], Area(5, 6));
  EXPECT_EQ(set.B47MemAreas[3], Area(10, 11));
  ASSERT_TRUE(InsertMemArea(Area(20, 21), 1, set));
  EXPECT_EQ(set.B47MemAreas[1], Area(20, 21));
  EXPECT_EQ(set.B47MemAreas[4], Area(10, 11));
}

TEST(MemAreaSetTest, InsertRefusesPositionsOutsideAndAFullSet) {
  TB47MemAreaSet set = SetOf({Area(0, 1)});
  EXPECT_FALSE(InsertMemArea(Area(5, 6), 0, set));
  EXPECT_FALSE(InsertMemArea(Area(5, 6), 3, set));
  EXPECT_EQ(set.B47MemAreaCnt, 1);
  TB47MemAreaSet full;
  for (int i = 0; i < B47MemAreaCntMax; ++i) ASSERT_TRUE(InsertMemArea(Area(2 * i, 2 * i), i + 1, full));
  // Position 1 would be valid; only the 255 areas already there make the call fail.
  EXPECT_FALSE(InsertMemArea(Area(1000, 1000), 1, full));
  EXPECT_EQ(full.B47MemAreaCnt, 255);
}

TEST(MemAreaSetTest, DeleteMovesDownAndEmptiesTheLastSlot) {
  TB47MemAreaSet set = SetOf({Area(0, 1), Area(5, 6), Area(10, 11)});
  EXPECT_FALSE(DeleteMemArea(0, set));
  EXPECT_FALSE(DeleteMemArea(4, set));
  ASSERT_TRUE(DeleteMemArea(1, set));
  EXPECT_EQ(set.B47MemAreaCnt, 2);
  EXPECT_EQ(set.B47MemAreas[1], Area(5, 6));
  EXPECT_EQ(set.B47MemAreas[2], Area(10, 11));
  EXPECT_EQ(set.B47MemAreas[3], TB47MemArea{});
}

} // namespace
