/*
 * Exercises a bounded queue of untyped pointers, first from one thread and then from several. put
 * and get take a timeout in milliseconds and report by their result whether an item was moved; a
 * timeout of zero gives up at once. The box stores the pointers and does not own what they point
 * to, so the tests can use local variables as items.
 */
#include "vantel/runtime/MailBox.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"

using namespace std::chrono;
using zent::utilities::MailBox;

TEST(MailBoxTest, BoundedFifoWrapsAround) {
  MailBox box(2);
  int a = 1, b = 2, c = 3, d = 4;
  EXPECT_TRUE(box.put(&a, 0));
  EXPECT_TRUE(box.put(&b, 0));
  EXPECT_FALSE(box.put(&c, 0));
  EXPECT_EQ(box.getFillLevel(), 2);
  void* item = nullptr;
  EXPECT_TRUE(box.get(item, 0));
  EXPECT_EQ(item, &a);
  // Room for c exists only because a was taken out. With two places, c and then d have to reuse
  // the freed ones while the order stays a, b, c, d.
  EXPECT_TRUE(box.put(&c, 0));
  EXPECT_TRUE(box.get(item, 0));
  EXPECT_EQ(item, &b);
  EXPECT_TRUE(box.put(&d, 0));
  EXPECT_TRUE(box.get(item, 0));
  EXPECT_EQ(item, &c);
  EXPECT_TRUE(box.get(item, 0));
  EXPECT_EQ(item, &d);
  EXPECT_EQ(box.getCapacity(), 2);
}

TEST(MailBoxTest, GetTimesOutLeavingItemOrTakesAPutFromAnotherThread) {
  MailBox box(4);
  int marker = 0, value = 9;
  void* item = &marker;
  auto start = steady_clock::now();
  EXPECT_FALSE(box.get(item, 100));
  // Five milliseconds below the requested 100 leave room for timer rounding.
  EXPECT_GE(steady_clock::now() - start, milliseconds(95));
  EXPECT_EQ(item, &marker);

  // Once the test's thread waits.
  const std::atomic<pid_t> waiting{zent::testing::currentThreadId()};
  // Puts the value only once the main thread sleeps in get or the helper gives up; the condition
  // that stays false leaves sleep as the event to wait for.
  std::thread producer([&] {
    (void)zent::testing::eventuallyAsleepOrReturned(waiting, [] { return false; });
    box.put(&value, 0);
  });
  EXPECT_TRUE(box.get(item, 10000));
  EXPECT_EQ(item, &value);
  producer.join();
}

TEST(MailBoxTest, ClearDropsPointersAndNullIsAValue) {
  MailBox box(5);
  int objects[3] = {1, 2, 3};
  for (int& o : objects) box.put(&o, 0);
  box.clear();
  EXPECT_EQ(box.getFillLevel(), 0);
  // Clearing forgets the pointers without freeing anything; these objects live on the stack.
  EXPECT_EQ(objects[2], 3);

  int marker = 0;
  void* item = &marker;
  EXPECT_TRUE(box.put(nullptr, 0));
  EXPECT_TRUE(box.get(item, 0));
  // A stored null is told from an empty box by the result of get, not by the pointer.
  EXPECT_EQ(item, nullptr);
}

TEST(MailBoxTest, ZeroCapacityRefusesEverything) {
  MailBox box(0);
  int value = 0;
  void* item = nullptr;
  EXPECT_FALSE(box.put(&value, 0));
  EXPECT_FALSE(box.get(item, 0));
}

TEST(MailBoxTest, ManyProducersAndConsumersLoseNothing) {
  MailBox box(8);
  constexpr int perProducer = 2000;
  std::atomic<long> sum{0};
  std::vector<std::thread> threads;
  static int values[2 * perProducer];
  for (int i = 0; i < 2 * perProducer; ++i) values[i] = i + 1;
  for (int p = 0; p < 2; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < perProducer; ++i) {
        // Tries again after each timeout, so a full box delays a value but does not drop it.
        // Producer p uses its own range starting at p * 2000.
        while (!box.put(&values[p * perProducer + i], 100)) {
        }
      }
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&] {
      for (int i = 0; i < perProducer; ++i) {
        void* item = nullptr;
        while (!box.get(item, 100)) {
        }
        sum += *static_cast<int*>(item);
      }
    });
  }
  // The fill level is read while the queue moves: a snapshot, never out of range.
  // Relaxed, so that the watcher's loop orders nothing with the queue's threads.
  std::atomic<bool> done{false};
  std::atomic<bool> levelOutOfRange{false};
  std::thread watcher([&] {
    while (!done.load(std::memory_order_relaxed)) {
      const int level = box.getFillLevel();
      if (level < 0 || level > 8) levelOutOfRange.store(true, std::memory_order_relaxed);
    }
  });
  // The consumers expect exactly as many items as the producers put, so these joins end; only then
  // is the watcher told to stop.
  for (auto& t : threads) t.join();
  done.store(true, std::memory_order_relaxed);
  watcher.join();
  const long n = 2 * perProducer;
  // The values are 1 to 4000, so the sum must be 4000 * 4001 / 2 = 8002000.
  EXPECT_EQ(sum, n * (n + 1) / 2);
  EXPECT_FALSE(levelOutOfRange);
  EXPECT_EQ(box.getFillLevel(), 0);
}
