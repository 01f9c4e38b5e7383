/*
 * Checks the doors of a DoorGroup by index, and the limits of polarity, clear volume and door
 * count. Door parameters are addressed by computed ids, so the tests confirm both that each index
 * changes just its own door and that an index beyond the doors cannot write to a parameter of
 * another type.
 */
#include "vantel/configuration/DoorGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

using Names = std::vector<std::string>;
using testing::changedParameters;

class DoorGroupTest : public ::testing::Test {
protected:
  testing::RegisteredGroup<DoorGroup> registered;
  DoorGroup& group = registered.group;
};

TEST_F(DoorGroupTest, DoorsByIndex) {
  for (unsigned char door = 0; door < 8; ++door) {
    const std::string n = std::to_string(door + 1);
    EXPECT_EQ(group.getDoorAddress(door), 1);
    EXPECT_EQ(group.getDoorDelay(door), 0);
    EXPECT_EQ(group.getDoorPolarity(door), DoorGroup::DoorPolarity::Minus);
    // The id is 0x0100 * (door + 1), with the delay at offset 1 and the polarity at offset 2. 700
    // + door differs from the default 1, so the change is seen.
    EXPECT_EQ(changedParameters(group, [&] { group.setDoorAddress(door, 700 + door); }), Names{"dooraddr" + n});
    EXPECT_EQ(changedParameters(group, [&] { group.setDoorDelay(door, 9); }), Names{"doordelay" + n});
    EXPECT_EQ(changedParameters(group, [&] { group.setDoorPolarity(door, DoorGroup::DoorPolarity::Plus); }),
              Names{"doorpolarity" + n});
  }
  EXPECT_EQ(group.getParamId("dooraddr8"), 0x0800);
  EXPECT_EQ(group.getDoorAddress(7), 707);
}

TEST_F(DoorGroupTest, DoorIndex15LandsOnTheDoorClearFunction) {
  // 0x0100 * 16 is "doorclearfunction", a ubyte: the ushort access is refused.
  EXPECT_EQ(group.getDoorAddress(15), 0);
  // The inner check wants the refusal reported as 0, the outer one wants no parameter touched.
  EXPECT_EQ(changedParameters(group, [&] { EXPECT_EQ(group.setDoorAddress(15, 1), 0); }), Names{});
}

TEST_F(DoorGroupTest, PolarityAndVolumeRanges) {
  for (unsigned char code : {43, 44, 45}) {
    group.setDoorPolarity(0, DoorGroup::DoorPolarity(code));
    EXPECT_EQ(static_cast<unsigned char>(group.getDoorPolarity(0)), code);
  }
  for (unsigned char code : {42, 46}) {
    // Set to Plus first, so that the return to the default Minus is a visible change and not a
    // leftover.
    group.setDoorPolarity(0, DoorGroup::DoorPolarity::Plus);
    group.setDoorPolarity(0, DoorGroup::DoorPolarity(code));
    // The cast prints the code as a number; an unsigned char would be printed as a character.
    EXPECT_EQ(group.getDoorPolarity(0), DoorGroup::DoorPolarity::Minus) << int(code);
  }
  EXPECT_EQ(group.getDoorClearVolumeWidthLeft(), -200);
  group.setDoorClearVolumeWidthLeft(-3000);
  EXPECT_EQ(group.getDoorClearVolumeWidthLeft(), -3000);
  // The parameter is signed but its minimum is 0, so -1 gives way to the default 1950.
  group.setDoorClearVolumeHeightTop(-1);
  EXPECT_EQ(group.getDoorClearVolumeHeightTop(), 1950);
  group.setDoorCount(0);
  EXPECT_EQ(group.getDoorCount(), 1);
}

} // namespace
} // namespace zent::configuration
