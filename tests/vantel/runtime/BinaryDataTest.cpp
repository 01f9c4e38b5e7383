/*
 * Checks that a byte buffer owns its storage when copied, and that its stream form of a length
 * followed by the bytes reads back, even when the input is cut short.
 */
#include "vantel/runtime/BinaryData.h"

#include <sstream>

#include <gtest/gtest.h>

using zent::utilities::BinaryData;

TEST(BinaryDataTest, CopiesAreDeepAndIndependent) {
  const uint8_t bytes[] = {1, 2, 3};
  BinaryData original(3, bytes);
  BinaryData copy(original);
  BinaryData assigned;
  assigned = original;
  EXPECT_NE(copy.getData(), original.getData());
  EXPECT_NE(assigned.getData(), original.getData());
  ASSERT_EQ(assigned.getDataLen(), 3);
  EXPECT_EQ(assigned.getData()[2], 3);
  assigned = assigned;
  EXPECT_EQ(assigned.getData()[0], 1);
  assigned = BinaryData();
  EXPECT_EQ(assigned.getDataLen(), 0);
  EXPECT_EQ(assigned.getData(), nullptr);
}

TEST(BinaryDataTest, StreamFormIsLengthThenBytes) {
  const uint8_t bytes[] = {0xAA, 0xBB};
  std::ostringstream out;
  out << BinaryData(2, bytes) << BinaryData();
  // The length takes two bytes, low byte first; the explicit 6 keeps the zero bytes in the
  // expected string.
  EXPECT_EQ(out.str(), std::string("\x02\x00\xAA\xBB\x00\x00", 6));

  std::istringstream in(out.str());
  BinaryData first(in), second(in);
  ASSERT_EQ(first.getDataLen(), 2);
  EXPECT_EQ(first.getData()[1], 0xBB);
  EXPECT_EQ(second.getDataLen(), 0);
  EXPECT_TRUE(in.good());
}

TEST(BinaryDataTest, ShortReadFailsTheStreamAndKeepsWhatWasThere) {
  // The prefix announces 5 bytes but only 2 follow, so the length drops to 2.
  std::istringstream in(std::string("\x05\x00\x01\x02", 4));
  BinaryData data(in);
  EXPECT_TRUE(in.fail());
  ASSERT_EQ(data.getDataLen(), 2);
  EXPECT_EQ(data.getData()[1], 2);
}
