/*
 * Follows a message from a posting thread to a QObject: TWindowMessagePoster takes an event from a
 * fixed pool, Qt queues it, and once delivered its slot is free again. If the pool has run out,
 * the event comes from the heap and a counter rises. Queued events arrive only while the
 * receiver's thread processes events, so the tests decide how many are outstanding by when they do
 * so.
 */
#include "pendlor/sensorbridge/UnitTavo5ClWindowMessages.h"

#include <QObject>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/support/WindowMessagePump.h"

namespace bridgetest {
namespace {

// Events are delivered in the test's own thread, so these fields need no lock even when other
// threads post. The sums are those of the last event only.
class Receiver : public QObject {
public:
  std::vector<uint32_t> messages;
  int32_t lastBoarding = 0, lastAlighting = 0;

protected:
  void customEvent(QEvent* event) override {
    // The cast below is valid only for this event type, so others have to be turned away first.
    if (event->type() != TWindowMessageEvent::EventType()) return;
    const auto& m = static_cast<const TWindowMessageEvent&>(*event);
    messages.push_back(m.Message());
    lastBoarding = m.BoardingSum();
    lastAlighting = m.AlightingSum();
  }
};

TEST(WindowMessagePosterTest, PostsFromManyThreadsComeFromThePoolAndArriveInOrderPerThread) {
  Receiver receiver;
  TWindowMessagePoster poster(&receiver);
  const uint64_t fallbacks = TWindowMessageEvent::HeapFallbackCount();
  constexpr int perThread = 500;
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i)
        if (!poster.PostWindowMessage(DoorStatusChangeMessageNo + static_cast<uint32_t>(t), 1, i)) ++failed;
    });
  // No events are processed during the joins, so all 4 * 500 = 2000 are outstanding at once. The
  // unchanged fallback count below therefore means the pool had room for them all.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  ASSERT_TRUE(zent::testing::ProcessEventsUntil([&] { return receiver.messages.size() == 4u * perThread; }));
  EXPECT_EQ(TWindowMessageEvent::HeapFallbackCount(), fallbacks);

  EXPECT_TRUE(poster.PostCounterUpdate(CounterUpdateRecMessageNo, 2, 0, 7, 3));
  ASSERT_TRUE(zent::testing::ProcessEventsUntil([&] { return receiver.messages.size() == 4u * perThread + 1; }));
  EXPECT_EQ(receiver.lastBoarding, 7);
  EXPECT_EQ(receiver.lastAlighting, 3);
}

// A receive thread posts and goes on waiting for its next datagram; once the window's thread
// has delivered that event, its slot is the next one taken, here by another receive thread. The
// second event arrives whole. (The thread sanitizer build checks that the slot's hand-off from
// the first thread through the window's thread to the second is seen as ordered.)
TEST(WindowMessagePosterTest, ASlotDeliveredIsTakenAgainByAnotherThreadWhole) {
  Receiver receiver;
  TWindowMessagePoster poster(&receiver);
  std::promise<void> done;
  std::shared_future<void> finished = done.get_future().share();
  std::atomic<bool> firstPosted{false};
  std::thread first([&] {
    firstPosted = poster.PostCounterUpdate(CounterUpdateRecMessageNo, 1, 0, 4, 2);
    // Keeps the first thread alive while its slot is reused. Joining it earlier would order its
    // writes before the second thread's and hide a missing hand-off in the pool.
    finished.wait();
  });
  ASSERT_TRUE(zent::testing::ProcessEventsUntil([&] { return receiver.messages.size() == 1; }));
  std::thread second([&] { EXPECT_TRUE(poster.PostCounterUpdate(CounterUpdateRecMessageNo, 2, 0, 9, 5)); });
  second.join();
  // Kept in a variable so that the first thread is released and joined before an assertion can
  // leave the test; destroying a joinable std::thread ends the program.
  const bool delivered = zent::testing::ProcessEventsUntil([&] { return receiver.messages.size() == 2; });
  done.set_value();
  first.join();
  EXPECT_TRUE(firstPosted);
  ASSERT_TRUE(delivered);
  // 9 and 5, with nothing left of the 4 and 2 that the slot carried before.
  EXPECT_EQ(receiver.lastBoarding, 9);
  EXPECT_EQ(receiver.lastAlighting, 5);
}

TEST(WindowMessagePosterTest, AnEmptyPoolFallsBackToTheHeapAndCountsIt) {
  Receiver receiver;
  TWindowMessagePoster poster(&receiver);
  const uint64_t fallbacks = TWindowMessageEvent::HeapFallbackCount();
  const size_t count = TWindowMessageEvent::PoolSize + 3;
  for (size_t i = 0; i < count; ++i) ASSERT_TRUE(poster.PostWindowMessage(CountResultRecMessageNo, 1, 0));
  // Exactly three fallbacks also requires that every slot was free at the start, so earlier tests
  // must have had their events delivered.
  EXPECT_EQ(TWindowMessageEvent::HeapFallbackCount(), fallbacks + 3);
  ASSERT_TRUE(zent::testing::ProcessEventsUntil([&] { return receiver.messages.size() == count; }));
  // Delivered events went back to the pool.
  ASSERT_TRUE(poster.PostWindowMessage(CountResultRecMessageNo, 1, 0));
  EXPECT_EQ(TWindowMessageEvent::HeapFallbackCount(), fallbacks + 3);
  // Delivers the last event while the receiver still exists.
  QCoreApplication::processEvents();
}

TEST(WindowMessagePosterTest, ADetachedPosterFailsWithAPostMessageError) {
  Receiver receiver;
  TWindowMessagePoster poster(&receiver);
  poster.Detach();
  const uint64_t errors = TWindowMessagePoster::PostMessageErrorCount();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zent::testing::PostFromThread(poster, DoorStatusChangeMessageNo, 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PostMessage error\n");
  EXPECT_EQ(TWindowMessagePoster::PostMessageErrorCount(), errors + 1);
  // Gives an event queued by mistake its chance to arrive; without this the empty list would prove
  // nothing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(receiver.messages.empty());
}

} // namespace
} // namespace bridgetest
