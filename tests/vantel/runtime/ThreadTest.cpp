#include "vantel/runtime/Thread.h"

#include <atomic>
#include <chrono>

#include <boost/thread/exceptions.hpp>
#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "vantel/runtime/Event.h"

using namespace std::chrono;
using zent::synchronization::Event;
using zent::threads::Thread;

namespace {

// Loops until terminated, or until released when it ignores the flag.
class Worker : public Thread {
public:
  explicit Worker(bool honourTerminate) : Thread(nullptr, "worker"), honourTerminate(honourTerminate) {}
  std::atomic<int> runs{0};
  std::atomic<int> ends{0};
  std::atomic<bool> sawTerminatedAtStart{false};
  Event release;
  Event started;

protected:
  int execute() override {
    sawTerminatedAtStart = isTerminated();
    ++runs;
    started.signal();
    if (honourTerminate) {
      while (!isTerminated()) sleep(1);
    } else {
      release.waitFor(10000);
    }
    ++ends;
    return 0;
  }

private:
  bool honourTerminate;
};

class SelfWaiter : public Thread {
public:
  SelfWaiter() : Thread(nullptr, nullptr) {}
  std::atomic<bool> threw{false};

protected:
  int execute() override {
    try {
      waitFor(10);
    } catch (const boost::thread_resource_error&) {
      threw = true;
    }
    return 0;
  }
};

} // namespace

TEST(ThreadTest, TerminateEndsACooperativeWorkerAndJoinsOnce) {
  Worker worker(true);
  EXPECT_FALSE(worker.waitFor(0)) << "never started";
  worker.start();
  ASSERT_TRUE(worker.started.waitFor(20000));
  EXPECT_FALSE(worker.waitFor(0));
  worker.terminate();
  EXPECT_TRUE(worker.waitFor(20000));
  // A wait of an hour: it returns only because there is nothing left to wait for.
  EXPECT_FALSE(worker.waitFor(3600000)) << "a joined thread cannot be waited for again";
}

TEST(ThreadTest, TerminateDoesNotStopAWorkerThatIgnoresIt) {
  Worker worker(false);
  worker.start();
  worker.terminate();
  auto start = steady_clock::now();
  EXPECT_FALSE(worker.waitFor(100));
  EXPECT_GE(steady_clock::now() - start, milliseconds(95));
  worker.release.signal();
  EXPECT_TRUE(worker.waitFor(20000));
}

TEST(ThreadTest, RestartAfterTerminateSeesTheFlagAlreadySet) {
  Worker worker(true);
  worker.terminate();
  worker.start();
  EXPECT_TRUE(worker.waitFor(20000));
  EXPECT_TRUE(worker.sawTerminatedAtStart);
  worker.start();
  EXPECT_TRUE(worker.waitFor(20000));
  EXPECT_EQ(worker.runs, 2);
}

TEST(ThreadTest, StartWhileRunningLeavesTheEarlierThreadRunning) {
  Worker worker(false);
  worker.start();
  ASSERT_TRUE(worker.started.waitFor(20000));
  worker.started.reset();
  worker.start();
  ASSERT_TRUE(worker.started.waitFor(20000));
  EXPECT_EQ(worker.runs, 2);
  worker.release.signal();
  EXPECT_TRUE(worker.waitFor(20000));
  // The detached first thread ends by itself once released; the object outlives its body.
  EXPECT_TRUE(zent::testing::eventually([&] { return worker.ends == 2; }));
}

TEST(ThreadTest, WaitingForItselfThrowsAndSleepNegativeReturnsAtOnce) {
  SelfWaiter waiter;
  waiter.start();
  EXPECT_TRUE(waiter.waitFor(20000));
  EXPECT_TRUE(waiter.threw);
  // Taken as a huge unsigned time, the sleep would hold the test until its time-out.
  Thread::sleep(-1);
}
