#include "vantel/runtime/Event.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono;
using zent::synchronization::Event;

TEST(EventTest, ZeroOrNegativeTimeoutNeverBlocks) {
  // Nothing signals the event: a wait that blocked would hold the test until its time-out.
  Event event;
  for (int ms : {0, -5}) EXPECT_FALSE(event.waitFor(ms));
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
}

TEST(EventTest, SignalWakesEveryWaiter) {
  Event event;
  bool results[2] = {false, false};
  // The waits would run for an hour: only the signal ends them. A waiter that begins after the
  // signal finds the event still set.
  std::thread a([&] { results[0] = event.waitFor(3600000); });
  std::thread b([&] { results[1] = event.waitFor(3600000); });
  event.signal();
  a.join();
  b.join();
  EXPECT_TRUE(results[0]);
  EXPECT_TRUE(results[1]);
}
