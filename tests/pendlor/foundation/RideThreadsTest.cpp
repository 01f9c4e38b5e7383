#include "pendlor/foundation/RideThreads.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/Worker.h"
#include "tests/support/HeldGate.h"

// The owner of the ride's threads ends them stage by stage, in the one order, whatever order
// they were started in and whichever finishes its work first; each drains what was handed over
// (or reports what failed) before the next begins, and nothing runs once the stop has returned.

namespace {

using namespace pendlor::foundation;

// What happened, in the order it happened, across the threads.
struct Events {
  std::mutex mutex;
  std::vector<std::string> lines;
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
};

// A worker of one stage, held in the turn of its first item until its gate opens; its end is
// logged once its stop (which drains) has returned.
class BusyWorker {
public:
  BusyWorker(std::string name, Events& events, TRideOutcome& outcome)
      : fName(std::move(name)), fEvents(events),
        fWorker(u"Busy", TWorkerPolicy::EveryItem, outcome, [this](std::vector<int>& items) {
          if (items.front() == 0) fGate.Hold();
          if (items.front() == 2) throw std::runtime_error(fName + " item 2 failed");
          fEvents.Add(fName + " item " + std::to_string(items.front()));
        }) {
    fWorker.Start();
  }
  ~BusyWorker() {
    fWorker.Stop();
    fEvents.Add(fName + " ended");
  }
  void Submit(int item) { fWorker.Submit(item); }
  zent::testing::HeldGate& Gate() { return fGate; }

private:
  std::string fName;
  Events& fEvents;
  zent::testing::HeldGate fGate;
  TWorker<int> fWorker;
};

TEST(RideThreadsTest, AStopWhileEveryWorkerIsBusyEndsThemInTheStagesOrderEachDrainedAndNothingRunsAfter) {
  TRideOutcome outcome;
  Events events;
  TRideThreads owner(outcome);
  // Started in another order than they end in, as the window starts them (the bridge at the
  // window's creation, the writer at the first write, the CAN interface at a query).
  BusyWorker& bridge = owner.Keep(TRideThreadsStage::Bridge, std::make_unique<BusyWorker>("bridge", events, outcome));
  BusyWorker& writer = owner.Keep(TRideThreadsStage::RideFilesWriter, std::make_unique<BusyWorker>("writer", events, outcome));
  BusyWorker& can = owner.Keep(TRideThreadsStage::CanInterface, std::make_unique<BusyWorker>("can", events, outcome));
  // A second of one stage ends before the first one kept there.
  BusyWorker& closer = owner.Keep(TRideThreadsStage::Bridge, std::make_unique<BusyWorker>("closer", events, outcome));
  owner.AtStop(TRideThreadsStage::WindowPosts, u"window posts", [&] { events.Add("posts detached"); });
  const std::vector<BusyWorker*> workers = {&bridge, &writer, &can, &closer};
  for (BusyWorker* worker : workers) {
    for (int item = 0; item < 4; ++item) worker->Submit(item);
    worker->Gate().WaitEntered();
  }
  std::thread stopper([&] { owner.StopAll(); });
  // The last stage's work is let go first: the order of the ends is still the owner's.
  for (auto worker = workers.rbegin(); worker != workers.rend(); ++worker) (*worker)->Gate().Open();
  stopper.join();
  EXPECT_TRUE(owner.Stopped());

  const std::vector<std::string> seen = events.Get();
  std::vector<std::string> ends;
  for (const std::string& line : seen)
    if (line.find("ended") != std::string::npos || line == "posts detached") ends.push_back(line);
  EXPECT_EQ(ends, (std::vector<std::string>{"posts detached", "can ended", "writer ended", "closer ended", "bridge ended"}));
  // Each worker did all that waited before its end; the failed item is the ride's failure.
  for (const std::string name : {"bridge", "writer", "can", "closer"}) {
    const auto position = [&](const std::string& line) {
      for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == line) return static_cast<int>(i);
      return -1;
    };
    const int end = position(name + " ended");
    for (const int item : {0, 1, 3}) {
      const int done = position(name + " item " + std::to_string(item));
      EXPECT_GE(done, 0) << name << " item " << item;
      EXPECT_LT(done, end) << name << " item " << item;
    }
  }
  EXPECT_EQ(outcome.FailureCount(), 4u);
  EXPECT_NE(outcome.FirstFailure().find(u"item 2 failed"), std::u16string::npos);

  // Once stopped, a second stop does nothing and nothing more may start.
  owner.StopAll();
  EXPECT_EQ(events.Get(), seen);
  EXPECT_THROW(owner.Keep(TRideThreadsStage::RideFilesWriter, std::make_unique<BusyWorker>("late", events, outcome)),
               std::logic_error);
  const std::vector<std::string> late = events.Get();
  ASSERT_EQ(late.size(), seen.size() + 1);
  EXPECT_EQ(late.back(), "late ended") << "what came too late is ended at once, never left running";
}

TEST(RideThreadsTest, AStopThatThrowsIsTheRidesFailureAndTheLaterStagesStillEnd) {
  TRideOutcome outcome;
  Events events;
  {
    TRideThreads owner(outcome);
    owner.AtStop(TRideThreadsStage::Bridge, u"bridge", [&] { events.Add("bridge ended"); });
    owner.AtStop(TRideThreadsStage::WindowPosts, u"window posts", [] { throw std::runtime_error("no target"); });
    owner.AtStop(TRideThreadsStage::CanInterface, u"CAN interface", [] { throw 1; });
    // Left to the owner's own end.
  }
  EXPECT_EQ(events.Get(), (std::vector<std::string>{"bridge ended"}));
  EXPECT_EQ(outcome.FirstFailure(), u"window posts: no target");
  EXPECT_EQ(outcome.FailureCount(), 2u);
}

} // namespace
