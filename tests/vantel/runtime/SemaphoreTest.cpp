#include "vantel/runtime/Semaphore.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono;
using zent::synchronization::Semaphore;

TEST(SemaphoreTest, CountStopsAtMaximum) {
  Semaphore semaphore(0, 2);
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

  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(20));
    semaphore.post();
  });
  EXPECT_TRUE(semaphore.pend(3600000));
  poster.join();
}
