#include "vantel/signalfiles/QueuedChunkOutput.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"
#include "tests/vantel/signalfiles/GatedChunkOutput.h"

using zent::legacy::QueuedChunkOutput;
using zent::testing::GatedChunkOutput;

namespace {

std::vector<unsigned char> block(size_t size, unsigned char value) { return std::vector<unsigned char>(size, value); }

} // namespace

TEST(QueuedChunkOutputTest, BytesArriveInOrderAndReadingBackWaitsForThem) {
  GatedChunkOutput::State disk;
  QueuedChunkOutput queue(std::make_unique<GatedChunkOutput>(disk), 1000);
  for (unsigned char i = 0; i < 50; ++i) ASSERT_TRUE(queue.append(block(10, i).data(), 10));
  EXPECT_EQ(queue.size(), 500u);
  unsigned char back[10] = {};
  ASSERT_TRUE(queue.readAt(490, back, 10));
  EXPECT_EQ(back[9], 49);
  ASSERT_TRUE(queue.writeAt(0, block(2, 0xAA).data(), 2));
  EXPECT_TRUE(queue.close());
  ASSERT_EQ(disk.bytes.size(), 500u);
  EXPECT_EQ(disk.bytes[0], 0xAA);
  EXPECT_EQ(disk.bytes[2], 0);
  for (size_t i = 10; i < 500; ++i) ASSERT_EQ(disk.bytes[i], i / 10) << i;
}

TEST(QueuedChunkOutputTest, AStalledDiskFillsTheQueueDropsAreCountedAndTheCloseReportsThem) {
  GatedChunkOutput::State disk;
  disk.setOpen(false);
  QueuedChunkOutput queue(std::make_unique<GatedChunkOutput>(disk), 100);
  ASSERT_TRUE(queue.admit(60));
  ASSERT_TRUE(queue.append(block(60, 1).data(), 60));
  disk.awaitBlockedAppend();
  // The writer holds the first batch at the gate; the queue counts it until it is written.
  ASSERT_TRUE(queue.admit(40));
  ASSERT_TRUE(queue.append(block(40, 2).data(), 40));
  EXPECT_EQ(queue.getQueuedBytes(), 100u);
  // The gate stays shut until the test opens it below: an admit that waited would never return.
  EXPECT_FALSE(queue.admit(1));
  EXPECT_FALSE(queue.admit(30));
  EXPECT_EQ(queue.getDroppedCount(), 2u);

  // A caller that may wait gets its room once the disk moves again: only the first batch's
  // write makes room for it.
  std::atomic<pid_t> waiter{0};
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    waiter = zent::testing::currentThreadId();
    queue.waitForRoom(50);
    returned = true;
    EXPECT_GE(disk.written(), 60u) << "the caller waits for room";
    EXPECT_TRUE(queue.append(block(50, 3).data(), 50));
  });
  ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(waiter, [&] { return returned.load(); }));
  EXPECT_EQ(queue.size(), 100u) << "the caller waits for room";
  disk.setOpen(true);
  caller.join();
  EXPECT_FALSE(queue.close());
  ASSERT_EQ(disk.bytes.size(), 150u);
  EXPECT_EQ(disk.bytes[149], 3);
  // A datum larger than the whole queue still goes into an empty one.
  QueuedChunkOutput small(std::make_unique<GatedChunkOutput>(disk), 10);
  EXPECT_TRUE(small.admit(11));
  EXPECT_TRUE(small.close());
}

TEST(QueuedChunkOutputTest, AFailedWriteFailsLaterAppendsAndTheCloseAndReleasesWaiters) {
  GatedChunkOutput::State disk;
  disk.failAppends = true;
  QueuedChunkOutput queue(std::make_unique<GatedChunkOutput>(disk), 10);
  ASSERT_TRUE(queue.append(block(10, 1).data(), 10));
  queue.drain();
  EXPECT_FALSE(queue.append(block(1, 1).data(), 1));
  queue.waitForRoom(1000);
  EXPECT_FALSE(queue.writeAt(0, block(1, 1).data(), 1));
  EXPECT_FALSE(queue.close());
  EXPECT_FALSE(queue.close()) << "a second close repeats the result";
}
