#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Lock.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"
#include "vantel/runtime/Event.h"

using zent::synchronization::Event;
using zent::synchronization::Lock;
using zent::synchronization::Mutex;

namespace {
// Constant-initialised: usable from other statics' constructors.
constinit Mutex staticMutex;
} // namespace

TEST(MutexTest, RecursiveOwnerMustReleaseAsOftenAsAcquired) {
  Mutex mutex;
  mutex.acquire();
  mutex.acquire();
  std::atomic<bool> gotIt{false};
  std::atomic<pid_t> waiter{0};
  Event attempting;
  std::thread other([&] {
    waiter = zent::testing::currentThreadId();
    attempting.signal();
    Lock lock(mutex);
    gotIt = true;
  });
  ASSERT_TRUE(attempting.waitFor(20000));
  ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(waiter, [&] { return gotIt.load(); }));
  mutex.release();
  // A release that freed the mutex has woken the waiter, which then takes it; one that kept it
  // leaves the waiter asleep.
  ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(waiter, [&] { return gotIt.load(); }));
  EXPECT_FALSE(gotIt) << "one release of two must keep the mutex";
  mutex.release();
  other.join();
  EXPECT_TRUE(gotIt);
}

TEST(MutexTest, LockIsReentrantAndNullLockDoesNothing) {
  {
    Lock outer(staticMutex);
    Lock inner(&staticMutex);
    Lock none(static_cast<Mutex*>(nullptr));
  }
  // Released twice: another thread gets it at once.
  std::thread other([] { Lock lock(staticMutex); });
  other.join();
}

TEST(MutexTest, GuardsSharedCounterAcrossThreads) {
  Mutex mutex;
  int counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        Lock lock(mutex);
        Lock again(mutex);
        ++counter;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 40000);
}
