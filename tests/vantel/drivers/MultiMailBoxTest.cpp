/*
 * Fills and drains a mailbox that holds two messages per level, using the addresses of stack
 * messages so that identity shows which one came back.
 */
#include "vantel/drivers/MultiMailBox.h"

#include <memory>

#include <gtest/gtest.h>

using zent::drivers::MultiMailBox;

TEST(MultiMailBoxTest, OneBoundedQueuePerLevelAndNothingOutsideZeroToTwo) {
  MultiMailBox box(2);
  Utp20Message a(1, 2, 'x', 1, 'a', 0, nullptr), b(1, 2, 'x', 1, 'b', 0, nullptr), c(1, 2, 'x', 1, 'c', 0, nullptr);
  EXPECT_TRUE(box.putMessage(0, &a));
  EXPECT_TRUE(box.putMessage(2, &b));
  EXPECT_TRUE(box.putMessage(2, &c));
  // Level 2 already holds b and c, so a third message is refused although level 0 still has room.
  EXPECT_FALSE(box.putMessage(2, &a));
  for (int level : {-1, 3, 1000}) {
    EXPECT_FALSE(box.putMessage(level, &a)) << level;
    EXPECT_EQ(box.getMessage(level, 0), nullptr) << level;
  }
  EXPECT_EQ(box.getMessage(1, 0), nullptr);
  EXPECT_EQ(box.getMessage(2, 0), &b);
  EXPECT_EQ(box.getMessage(2, 0), &c);
  EXPECT_EQ(box.getMessage(0, 0), &a);
  EXPECT_EQ(box.getMessage(0, 20), nullptr);
}
