#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Lock.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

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
  Event attempting;
  std::thread other([&] {
    attempting.signal();
    Lock lock(mutex);
    gotIt = true;
  });
  ASSERT_TRUE(attempting.waitFor(20000));
  mutex.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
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
