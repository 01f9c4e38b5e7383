#include "vantel/runtime/Event.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono;
using zent::synchronization::Event;

TEST(EventTest, ZeroOrNegativeTimeoutNeverBlocks) {
  Event event;
  for (int ms : {0, -5}) {
    auto start = steady_clock::now();
    EXPECT_FALSE(event.waitFor(ms));
    EXPECT_LT(steady_clock::now() - start, milliseconds(50));
  }
  event.signal();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_TRUE(event.waitFor(-5));
}

TEST(EventTest, StaysSignalledUntilReset) {
  Event event;
  event.signal();
  event.signal();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_TRUE(event.waitFor(10));
  event.reset();
  EXPECT_FALSE(event.waitFor(0));
}

TEST(EventTest, TimesOutAfterAboutTheGivenTime) {
  Event event;
  auto start = steady_clock::now();
  EXPECT_FALSE(event.waitFor(100));
  auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(95));
  EXPECT_LT(waited, milliseconds(2000));
}

TEST(EventTest, SignalWakesEveryWaiter) {
  Event event;
  bool results[2] = {false, false};
  std::thread a([&] { results[0] = event.waitFor(10000); });
  std::thread b([&] { results[1] = event.waitFor(10000); });
  std::this_thread::sleep_for(milliseconds(20));
  auto start = steady_clock::now();
  event.signal();
  a.join();
  b.join();
  EXPECT_TRUE(results[0]);
  EXPECT_TRUE(results[1]);
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}
