/*
 * Drives a board directly, with no bus or second node: frames go in through deliver and come out
 * through readAc. The fixture opens the board and sets its bit timing before each test. The tests
 * then follow what happens between the two calls, where frames are filtered, queued, counted as
 * lost or turned into error events.
 */
#include "platform/softing/SoftingBoard.h"

#include <gtest/gtest.h>

namespace {

using zent::platform::softing::BusFrame;
using zent::platform::softing::SoftingBoard;
using zent::platform::softing::VirtualCanNode;

VirtualCanNode::Received extendedFrame(uint32_t identifier) {
  VirtualCanNode::Received received;
  received.frame.identifier = identifier;
  received.frame.extended = true;
  received.frame.dataLength = 1;
  return received;
}

class SoftingBoardTest : public ::testing::Test {
protected:
  void SetUp() override {
    SoftingBoardRecord record{0xFFFF, 0, 0, 0, 0};
    ASSERT_EQ(board.initializeBoard(&record), 0);
    ASSERT_EQ(board.initializeChip(1, 4, 1, 11, 4, 1), 0);
  }
  SoftingBoard board;
};

TEST_F(SoftingBoardTest, FullFifoCountsLostFramesUntilTheCounterIsReset) {
  // Identifiers count up from 0, so the ones read back show which frames were kept. Three frames
  // more than fit must give a lost count of 3.
  for (uint32_t i = 0; i < SoftingBoard::fifoCapacity + 3; ++i) board.deliver(extendedFrame(i));
  EXPECT_EQ(board.receiveFifoLevel(), int(SoftingBoard::fifoCapacity));

  SoftingReadRecord record{};
  ASSERT_EQ(board.readAc(&record), SOFTING_EVENT_EXT_DATA);
  EXPECT_EQ(record.identifier, 0u) << "the oldest frames are kept";
  EXPECT_EQ(record.lostMessages, 3u);
  EXPECT_NE(record.fifoOverrun, 0u);
  // This word gives the level after the read, hence one less than the capacity.
  EXPECT_EQ(record.statusWords[3], SoftingBoard::fifoCapacity - 1);

  ASSERT_EQ(board.readAc(&record), SOFTING_EVENT_EXT_DATA);
  EXPECT_EQ(record.lostMessages, 3u) << "the count stays until reset";
  EXPECT_EQ(record.fifoOverrun, 0u) << "an overrun is reported once";

  ASSERT_EQ(board.resetLostMessageCounter(), 0);
  ASSERT_EQ(board.readAc(&record), SOFTING_EVENT_EXT_DATA);
  EXPECT_EQ(record.lostMessages, 0u);
  // The third read gives the third frame: resetting the counter leaves the queue alone.
  EXPECT_EQ(record.identifier, 2u);
}

TEST_F(SoftingBoardTest, AcceptanceFilterAndErrorFrameDetection) {
  VirtualCanNode::Received wrongRate = extendedFrame(1);
  wrongRate.bitRateError = true;
  board.deliver(wrongRate);
  EXPECT_EQ(board.receiveFifoLevel(), 0) << "errors are not reported before detection is enabled";
  ASSERT_EQ(board.enableErrorFrameDetection(), 0);
  board.deliver(wrongRate);
  SoftingReadRecord record{};
  ASSERT_EQ(board.readAc(&record), SOFTING_EVENT_ERROR_FRAME);
  EXPECT_EQ(record.busError, 1u);

  // A frame passes if its identifier under the mask equals the code. 0x1D880005 & 0x1FC00000 is
  // 0x1D800000 and passes; 0x1DC00005 gives 0x1DC00000 and is dropped.
  ASSERT_EQ(board.setAcceptance(1, 0, 0, 0x1D800000, 0x1FC00000), 0);
  board.deliver(extendedFrame(0x1D880005));
  board.deliver(extendedFrame(0x1DC00005));
  ASSERT_EQ(board.readAc(&record), SOFTING_EVENT_EXT_DATA);
  EXPECT_EQ(record.identifier, 0x1D880005u);
  EXPECT_EQ(board.readAc(&record), SOFTING_EVENT_NONE);
}

} // namespace
