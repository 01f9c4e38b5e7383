#include "vantel/signalfiles/ArrayList.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using zent::legacy::ArrayList;

// Entries across many segments keep their order and their addresses; removals that cross a
// segment boundary leave the list able to grow again.
TEST(ArrayListTest, GrowsAcrossSegmentsWithoutMovingEntriesAndRemovesInPlace) {
  for (size_t first : {0, 1, 3, 500}) {
    SCOPED_TRACE(first);
    ArrayList<size_t> list(first);
    std::vector<const size_t*> addresses;
    for (size_t i = 0; i < 1200; ++i) {
      ASSERT_EQ(list.addEntry(i * 7), i);
      addresses.push_back(&list[i]);
    }
    size_t expected = 0;
    for (size_t value : list) EXPECT_EQ(value, 7 * expected++);
    EXPECT_EQ(expected, 1200u);
    for (size_t i = 0; i < 1200; ++i) ASSERT_EQ(addresses[i], &list[i]) << i;

    // Down to a few entries, then up again over the same segments.
    for (size_t i = 1199; i >= 3; --i) ASSERT_TRUE(list.remove(i * 7));
    EXPECT_FALSE(list.remove(7 * 4));
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 3; i < 900; ++i) ASSERT_EQ(list.addEntry(i), i);
    EXPECT_EQ(list[2], 14u);
    EXPECT_EQ(list[899], 899u);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.addEntry(9), 0u);
  }
  ArrayList<std::unique_ptr<int>> owners(2);
  for (int i = 0; i < 5; ++i) owners.addEntry(std::make_unique<int>(i));
  ArrayList<std::unique_ptr<int>> moved(std::move(owners));
  EXPECT_EQ(owners.size(), 0u);
  EXPECT_EQ(*moved[4], 4);
  EXPECT_TRUE(moved.remove(moved[0]));
  EXPECT_EQ(*moved[0], 1);
}
