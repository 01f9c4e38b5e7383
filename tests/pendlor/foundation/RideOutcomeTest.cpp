#include "pendlor/foundation/RideOutcome.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// A ride's outcome: failures noted from any thread with the first text kept, the first error box
// answered unattended, both forgotten when its owner starts the next ride.

namespace {

using namespace pendlor::foundation;

TEST(RideOutcomeTest, KeepsTheFirstTextsCountsEveryNoteFromAnyThreadAndClears) {
  TRideOutcome outcome;
  EXPECT_FALSE(outcome.Failed());
  EXPECT_EQ(outcome.FirstFailure(), u"");
  outcome.NoteFailure(u"first");
  outcome.NoteUnattendedError(u"first box");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&outcome] {
      for (int i = 0; i < 250; ++i) {
        outcome.NoteFailure(u"later");
        outcome.NoteUnattendedError(u"later box");
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(outcome.Failed());
  EXPECT_EQ(outcome.FirstFailure(), u"first");
  EXPECT_EQ(outcome.FailureCount(), 1001u);
  EXPECT_EQ(outcome.FirstUnattendedError(), u"first box");
  outcome.Clear();
  EXPECT_FALSE(outcome.Failed());
  EXPECT_EQ(outcome.FailureCount(), 0u);
  EXPECT_EQ(outcome.FirstUnattendedError(), u"");
  outcome.NoteFailure(u"next ride");
  EXPECT_EQ(outcome.FirstFailure(), u"next ride");
}

} // namespace
