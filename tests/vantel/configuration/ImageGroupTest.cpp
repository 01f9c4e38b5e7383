/*
 * Checks how a packed 80-byte obstacle bitmap becomes a map with one byte per cell. The fixture's
 * unpack writes a bitmap into a registered group and lists the cells that come out set, so each
 * expectation is a list of cell numbers. Detection must be enabled first, or the map stays empty.
 */
#include "vantel/configuration/ImageGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"

namespace zent::configuration {
namespace {

constexpr int cells = ImageGroup::obstacleRows * ImageGroup::obstacleColumns;

// Returns the indices of the set cells in ascending order, and fails the test for a cell holding
// anything but 0 or 1.
std::vector<int> setCells(const unsigned char* map) {
  std::vector<int> set;
  for (int cell = 0; cell < cells; ++cell) {
    if (map[cell] > 1) ADD_FAILURE() << "cell " << cell << " holds " << int(map[cell]);
    if (map[cell]) set.push_back(cell);
  }
  return set;
}

class ImageGroupTest : public ::testing::Test {
protected:
  // Bytes not listed are zero and the whole bitmap is replaced, so nothing carries over between
  // calls.
  std::vector<int> unpack(std::vector<std::pair<int, unsigned char>> bytes) {
    unsigned char packed[80] = {};
    for (auto [index, value] : bytes) packed[index] = value;
    group.setObstacleBitmap(packed);
    return setCells(group.getUncompressedObstacleBitmap());
  }

  testing::RegisteredGroup<ImageGroup> registered;
  ImageGroup& group = registered.group;
};

TEST_F(ImageGroupTest, TheMapUnpacksMostSignificantBitFirst) {
  group.setObstacleDetectionEnable(true);
  EXPECT_EQ(unpack({{0, 0x80}}), std::vector<int>{0});
  EXPECT_EQ(unpack({{3, 0x80}}), std::vector<int>{24});
  // A row has 25 cells in four bytes; the low seven bits of the fourth are padding and set
  // nothing.
  EXPECT_EQ(unpack({{3, 0x7F}}), std::vector<int>{});
  // Byte 79 is 4 * 19 + 3, so its top bit is row 19, column 24: 19 * 25 + 24 = 499, the last cell.
  EXPECT_EQ(unpack({{79, 0x80}}), std::vector<int>{499});
  // Byte 4r + c/8, bit 7 - c%8: row 1 starts at byte 4, and 0x01 of byte 5 is cell 15.
  EXPECT_EQ(unpack({{4, 0x80}, {5, 0x01}, {6, 0x40}}), (std::vector<int>{25, 25 + 15, 25 + 17}));
  std::vector<int> all(cells);
  for (int cell = 0; cell < cells; ++cell) all[cell] = cell;
  std::vector<std::pair<int, unsigned char>> full;
  for (int index = 0; index < 80; ++index) full.push_back({index, 0xFF});
  EXPECT_EQ(unpack(full), all);
}

TEST_F(ImageGroupTest, DetectionOffGivesAnEmptyMap) {
  unsigned char packed[80];
  std::fill(std::begin(packed), std::end(packed), 0xFF);
  group.setObstacleBitmap(packed);
  EXPECT_EQ(setCells(group.getUncompressedObstacleBitmap()), std::vector<int>{});
}

TEST_F(ImageGroupTest, ARegisteredCopyUnpacksTheSameMap) {
  group.setObstacleDetectionEnable(true);
  unpack({{0, 0x80}});
  InMemoryConfiguration other;
  // The copy is registered in a second configuration and must build the map from its own data.
  auto* copy = new ImageGroup(group);
  other.registerGroup(copy);
  EXPECT_TRUE(*copy == group);
  EXPECT_EQ(setCells(copy->getUncompressedObstacleBitmap()), std::vector<int>{0});
}

} // namespace
} // namespace zent::configuration
