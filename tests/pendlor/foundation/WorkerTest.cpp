#include "pendlor/foundation/Worker.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/support/HeldGate.h"

// The worker thread of the closer and the writer: every item in order or the newest replacing
// what waits, a stop that drains, a wait that ends only with the turn in progress, and an item
// that throws reported as the ride's failure while the worker goes on.

namespace {

using namespace pendlor::foundation;

// Holds the body inside the turn of one item until opened.
struct Gate : zent::testing::HeldGate {
  int holdAt = -1;
  void PassWith(int item) {
    if (item == holdAt) Hold();
  }
};

// What the body saw: each turn's items.
struct Turns {
  std::mutex mutex;
  std::vector<std::vector<int>> turns;
  std::vector<int> Flat() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> all;
    for (const auto& turn : turns) all.insert(all.end(), turn.begin(), turn.end());
    return all;
  }
};

TEST(WorkerTest, EveryItemInOrderAThrowingItemIsTheRidesFailureAndTheStopDrains) {
  TRideOutcome outcome;
  Gate gate;
  gate.holdAt = 0;
  Turns seen;
  TWorker<int> worker(u"Counting", TWorkerPolicy::EveryItem, outcome, [&](std::vector<int>& items) {
    gate.PassWith(items.front());
    {
      std::lock_guard<std::mutex> lock(seen.mutex);
      seen.turns.push_back(items);
    }
    if (items.front() == 3) throw std::runtime_error("item 3 failed");
    if (items.front() == 5) throw 5;
  });
  worker.Start();
  worker.Submit(0);
  gate.WaitEntered();
  // Everything else waits behind the held item, and is still done one by one.
  for (int item = 1; item <= 9; ++item) worker.Submit(item);
  gate.Open();
  worker.Stop();
  EXPECT_EQ(seen.Flat(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(seen.turns.size(), 10u);
  EXPECT_EQ(worker.ReplacedCount(), 0u);
  EXPECT_EQ(outcome.FirstFailure(), u"Counting thread: item 3 failed");
  EXPECT_EQ(outcome.FailureCount(), 2u) << "the unknown exception is a failure too";
  // Stopped, it starts anew.
  worker.Start();
  worker.Submit(10);
  worker.WaitUntilIdle();
  EXPECT_EQ(seen.Flat().back(), 10);
  worker.Stop();
}

TEST(WorkerTest, TheNewestReplacesWhatWaitsAndTheTurnTakesThemAllInOrder) {
  TRideOutcome outcome;
  Gate gate;
  gate.holdAt = 1;
  Turns seen;
  TWorker<int> worker(u"Newest", TWorkerPolicy::NewestReplaces, outcome, [&](std::vector<int>& items) {
    gate.PassWith(items.back());
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.turns.push_back(items);
  });
  worker.Start();
  worker.Submit(1);
  gate.WaitEntered();
  for (int item : {2, 3, 4}) worker.Submit(item);
  gate.Open();
  worker.WaitUntilIdle();
  ASSERT_EQ(seen.turns.size(), 2u);
  EXPECT_EQ(seen.turns[0], std::vector<int>{1});
  EXPECT_EQ(seen.turns[1], (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(worker.ReplacedCount(), 2u);
  worker.Stop();
}

// A wait that starts while an item is being done returns only when that item's turn has ended,
// though nothing waits behind it; so does the wait for items of one kind.
TEST(WorkerTest, TheWaitsEndOnlyWithTheTurnInProgress) {
  for (const bool byKind : {false, true}) {
    SCOPED_TRACE(byKind ? "WaitUntilNone" : "WaitUntilIdle");
    Gate gate;
    gate.holdAt = 7;
    std::atomic<bool> finished{false};
    TRideOutcome outcome;
    TWorker<int> worker(u"Held", TWorkerPolicy::EveryItem, outcome, [&](std::vector<int>& items) {
      gate.PassWith(items.front());
      finished = true;
    });
    worker.Start();
    worker.Submit(7);
    gate.WaitEntered();
    std::atomic<bool> returned{false}, finishedAtReturn{false};
    std::thread waiter([&] {
      if (byKind) worker.WaitUntilNone([](int item) { return item == 7; });
      else worker.WaitUntilIdle();
      finishedAtReturn = finished.load();
      returned = true;
    });
    // The held turn ends only once the waiter is inside its wait, or has wrongly returned.
    EXPECT_TRUE(zent::testing::eventually([&] { return worker.WaitsBegun() >= 1 || returned; }));
    const bool returnedDuringTheTurn = returned;
    gate.Open();
    waiter.join();
    EXPECT_FALSE(returnedDuringTheTurn);
    EXPECT_TRUE(finishedAtReturn);
    worker.Stop();
  }
}

} // namespace
