/*
 * Pins down a counting semaphore that is built with a starting count and a maximum. Posts raise
 * the count, and a pend takes one or fails once its milliseconds run out.
 */
#include "vantel/runtime/Semaphore.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"

using namespace std::chrono;
using zent::synchronization::Semaphore;

TEST(SemaphoreTest, CountStopsAtMaximum) {
  Semaphore semaphore(0, 2);
  // The count stands at 2 after the second post and the third adds nothing, so exactly two pends
  // succeed.
  for (int i = 0; i < 3; ++i) semaphore.post();
  EXPECT_TRUE(semaphore.pend(0));
  EXPECT_TRUE(semaphore.pend(0));
  EXPECT_FALSE(semaphore.pend(0));
  EXPECT_FALSE(semaphore.pend(-1));
}

TEST(SemaphoreTest, PendTimesOutOrTakesAPostFromAnotherThread) {
  Semaphore semaphore(0, 1);
  auto start = steady_clock::now();
  EXPECT_FALSE(semaphore.pend(100));
  EXPECT_GE(steady_clock::now() - start, milliseconds(95));

  // Once the test's thread waits.
  const std::atomic<pid_t> waiting{zent::testing::currentThreadId()};
  std::thread poster([&] {
    (void)zent::testing::eventuallyAsleepOrReturned(waiting, [] { return false; });
    semaphore.post();
  });
  EXPECT_TRUE(semaphore.pend(3600000));
  poster.join();
}
