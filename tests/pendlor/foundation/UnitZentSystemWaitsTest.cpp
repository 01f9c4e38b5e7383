#include "pendlor/foundation/UnitZentSystemWaits.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include <time.h>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentSystem.h"

namespace {

using namespace pendlor::foundation;

// The monotonic clock in milliseconds, as a tick source built on it reads it.
uint32_t realTicks() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000);
}

class WaitTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "waits";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void TearDown() override {
    SetTickSource({});
    QCoreApplication::processEvents();
  }
  static void post(std::function<void()> f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
  }
};

TEST_F(WaitTest, FlagSetByAQueuedEventEndsTheWait) {
  bool flag = false;
  post([&] { flag = true; });
  bool timedOut = true;
  WaitForFlag(flag, 20000, timedOut);
  EXPECT_TRUE(flag);
  EXPECT_FALSE(timedOut);

  // Posted from another thread once the wait has begun: the wait reads the clock as it begins.
  std::promise<void> begun;
  bool told = false;
  SetTickSource([&] {
    if (!std::exchange(told, true)) begun.set_value();
    return realTicks();
  });
  std::atomic<bool> remote{false};
  std::thread poster([&] {
    begun.get_future().wait();
    post([&] { remote = true; });
  });
  WaitForFlag(remote, 20000, timedOut);
  poster.join();
  EXPECT_TRUE(remote);
  EXPECT_FALSE(timedOut);
}

TEST_F(WaitTest, TimeOutZeroReturnsAtOnceWithoutEvents) {
  bool flag = false;
  post([&] { flag = true; });
  bool timedOut = true;
  EXPECT_EQ(WaitForFlag(flag, 0, timedOut), 0u);
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(flag) << "no events were processed";
  DelayWithMessages(0);
  EXPECT_FALSE(flag);
}

TEST_F(WaitTest, TimesOutAfterTheTimeAndDelaysRunEvents) {
  bool never = false;
  bool timedOut = false;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t elapsed = WaitForFlag(never, 60, timedOut);
  EXPECT_TRUE(timedOut);
  EXPECT_GT(elapsed, 60u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  const auto delayStart = std::chrono::steady_clock::now();
  DelayWithMessages(80);
  EXPECT_GE(std::chrono::steady_clock::now() - delayStart, std::chrono::milliseconds(80));
  // A machine that holds the process for the whole delay leaves one tick, not eight.
  EXPECT_GE(ticks, 1) << "timers run during the delay";
}

TEST_F(WaitTest, FlagSetInTheLastPassCounts) {
  // The handler that sets the flag also moves the clock past the end of the wait. It is queued
  // when the wait reads its start, so that it runs in a pass of the wait and not in the events
  // handled before the wait begins.
  uint32_t now = 1000;
  bool queued = false;
  bool flag = false;
  SetTickSource([&] {
    if (!std::exchange(queued, true)) {
      QTimer::singleShot(0, [&] {
        flag = true;
        now += 500;
      });
    }
    return now;
  });
  bool timedOut = true;
  const uint32_t elapsed = WaitForFlag(flag, 100, timedOut);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(elapsed, 500u);
}

TEST_F(WaitTest, WaitAcrossTheTickWrap) {
  // The injected counter runs with the real clock from the wait's start, 40 ms short of the wrap.
  std::optional<uint32_t> first;
  SetTickSource([&first] {
    if (!first) first = realTicks();
    return 0xFFFFFFFFu - 40 + (realTicks() - *first);
  });
  bool never = false;
  bool timedOut = false;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t elapsed = WaitForFlag(never, 100, timedOut);
  EXPECT_TRUE(timedOut);
  EXPECT_GT(elapsed, 100u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_LT(GetTickCount(), 0x10000u) << "the counter has wrapped";
}

TEST_F(WaitTest, NestedWaits) {
  bool inner = false, outer = false, innerTimedOut = true;
  std::vector<int> order;
  post([&] {
    order.push_back(1);
    QTimer::singleShot(10, [&] { inner = true; });
    WaitForFlag(inner, 5000, innerTimedOut);
    order.push_back(2);
    post([&] { outer = true; });
  });
  bool timedOut = true;
  WaitForFlag(outer, 5000, timedOut);
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(innerTimedOut);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

} // namespace
