#include <csignal>
#include <cstdio>
#include <future>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/termination/TerminationRequests.h"

// The operating system's requests to end: the first is handed over, a later one ends the program
// by its own signal after the last words, and the default action comes back with the object.

namespace {

using zent::platform::TerminationRequests;

class TerminationRequestsTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TerminationRequestsTest, FirstRequestOfEachSignalIsHandedOverOnAnotherThread) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    std::promise<std::pair<int, std::thread::id>> got;
    {
      TerminationRequests requests([&got](int s) { got.set_value({s, std::this_thread::get_id()}); },
                                   [](int) { std::abort(); });
      ASSERT_TRUE(requests.installed());
      ASSERT_EQ(::raise(signalNumber), 0);
      auto future = got.get_future();
      ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      const auto [s, thread] = future.get();
      EXPECT_EQ(s, signalNumber);
      EXPECT_NE(thread, std::this_thread::get_id());
    }
  }
}

TEST_F(TerminationRequestsTest, LaterRequestEndsTheProgramByItsSignalAfterTheLastWords) {
  EXPECT_EXIT(
      {
        std::promise<void> first;
        TerminationRequests requests([&first](int) { first.set_value(); },
                                     [](int s) { std::fprintf(stderr, "last words for %s\n", TerminationRequests::signalName(s).c_str()); });
        ::raise(SIGTERM);
        first.get_future().wait();
        ::raise(SIGINT);
        // The program's other threads go on until the end comes.
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGINT), "last words for SIGINT");
}

TEST_F(TerminationRequestsTest, OneObjectAtATimeAndTheDefaultActionComesBackWithIt) {
  EXPECT_EXIT(
      {
        {
          TerminationRequests requests([](int) {}, [](int) {});
          TerminationRequests second([](int) {}, [](int) {});
          if (!requests.installed() || second.installed()) std::_Exit(3);
        }
        ::raise(SIGHUP);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EQ(TerminationRequests::signalName(SIGHUP), "SIGHUP");
  EXPECT_EQ(TerminationRequests::signalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

} // namespace
