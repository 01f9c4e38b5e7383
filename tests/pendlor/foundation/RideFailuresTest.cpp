/*
 * A single test takes the failure record through several rides. The record is shared by the whole
 * program, so the test resets it before its first check and again at its end.
 */
#include "pendlor/foundation/RideFailures.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// The ride's failures: noted from any thread, the first text kept, forgotten when a ride starts.

namespace {

using namespace pendlor::foundation;

TEST(RideFailuresTest, KeepsTheFirstTextCountsEveryNoteFromAnyThreadAndResets) {
  ResetRideFailures();
  EXPECT_FALSE(RideFailed());
  EXPECT_EQ(FirstRideFailure(), u"");
  NoteRideFailure(u"first");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 250; ++i) NoteRideFailure(u"later");
    });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(RideFailed());
  EXPECT_EQ(FirstRideFailure(), u"first");
  // The first note and 4 threads with 250 each; a lost update would make it fewer.
  EXPECT_EQ(RideFailureCount(), 1001u);
  ResetRideFailures();
  EXPECT_FALSE(RideFailed());
  EXPECT_EQ(RideFailureCount(), 0u);
  NoteRideFailure(u"next ride");
  EXPECT_EQ(FirstRideFailure(), u"next ride");
  ResetRideFailures();
}

} // namespace
