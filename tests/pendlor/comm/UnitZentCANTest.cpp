/*
 * Checks the CAN frame helpers on plain values: clearing, muzzle data, runs of consecutive bytes,
 * the number of answer frames and the accepted bit rates. The fill tests start from a frame of
 * nines, so a byte that a helper leaves unwritten shows up when the whole frame is compared.
 */
#include "pendlor/comm/UnitZentCAN.h"

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;

const TCANData dirty = {9, 9, 9, 9, 9, 9, 9, 9};

TEST(CanDataRoutines, ClearAndMuzzleOverwriteEveryByte) {
  uint8_t len = 7;
  TCANData data = dirty;
  ClearCanMsgData(len, data);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(data, TCANData{});

  for (bool enable : {true, false}) {
    len = 7;
    data = dirty;
    BuildMuzzleCanData(enable, len, data);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(data, (TCANData{static_cast<uint8_t>(enable ? 1 : 0), 0, 0, 0, 0, 0, 0, 0}));
  }
}

TEST(CanDataRoutines, ConsecutiveDataFillsCountBytesAndClearsTheRest) {
  TCANData data = dirty;
  FillConsecutiveCanData(0x10, 3, data);
  EXPECT_EQ(data, (TCANData{0x10, 0x11, 0x12, 0, 0, 0, 0, 0}));
  BuildEEPReadCanData(248, data);
  EXPECT_EQ(data, (TCANData{248, 249, 250, 251, 252, 253, 254, 255}));
  // A count beyond the frame fills the frame and no more.
  FillConsecutiveCanData(1, 200, data);
  EXPECT_EQ(data, (TCANData{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CanDataRoutines, AnswerFramesAndBitRates) {
  const struct {
    uint8_t bytes, frames;
  } cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {14, 2}, {15, 3}, {255, 37}};
  // An answer frame carries seven bytes, and a part-filled frame counts as one: 8 bytes need 2
  // frames, and 255 need 37 because 36 frames hold only 252.
  for (const auto& c : cases) EXPECT_EQ(CanFramesForBytes(c.bytes), c.frames) << int(c.bytes);
  for (int32_t rate : {125, 250, 500, 1000}) EXPECT_TRUE(IsValidCanBitRate(rate));
  for (int32_t rate : {0, 100, 800, 1001, -500}) EXPECT_FALSE(IsValidCanBitRate(rate));
  EXPECT_EQ(CANDLLName, u"CANUSB.DLL");
}

} // namespace
