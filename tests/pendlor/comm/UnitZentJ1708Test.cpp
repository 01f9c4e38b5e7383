/*
 * Checks that the appended byte brings the sum of a frame's bytes to 0 modulo 256, with Sum as the
 * independent count.
 */
#include "pendlor/comm/UnitZentJ1708.h"

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;

uint8_t Sum(const std::string& bytes) {
  uint8_t sum = 0;
  for (unsigned char b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

TEST(UnitZentJ1708Test, TheCheckByteMakesTheSumZero) {
  for (const std::string& frame : {std::string(), std::string("\x01", 1), std::string("\xAA\xFE\xC5I", 4), std::string(20, '\xFF')}) {
    const std::string checked = AppendJ1708CheckByte(frame);
    EXPECT_EQ(checked.size(), frame.size() + 1);
    EXPECT_EQ(Sum(checked), 0);
  }
  EXPECT_EQ(AppendJ1708CheckByte(std::string("\x00", 1)), std::string("\x00\x00", 2));
  const std::string cut = AppendJ1708CheckByte(std::string(30, '\x01'));
  EXPECT_EQ(cut.size(), J1708FrameMaxLen);
  // Of the 30 bytes 20 are kept, so their sum is 20 and the check byte is 236.
  EXPECT_EQ(static_cast<uint8_t>(cut.back()), 256 - 20);
}

} // namespace
