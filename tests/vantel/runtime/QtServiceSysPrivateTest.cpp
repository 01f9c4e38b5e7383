/*
 * Runs the control handler inside the test process, with a recording service in place of a real
 * one. The fixture runs the application loop on its own thread while tests call the static handler
 * from theirs, then compare the noted calls with the state in the shared status. Held calls freeze
 * a service function midway, so that pending states and the order of overlapping controls can be
 * seen. The last tests take the event loop and the platform message filter on their own.
 */
#include "vantel/runtime/QtServiceSysPrivate.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"
#include "tests/vantel/runtime/RecordingService.h"
#include "vantel/runtime/CoreZentApplication.h"
#include "vantel/runtime/Lock.h"

using namespace std::chrono_literals;
using zent::service::CoreZentApplication;
using zent::service::CustomEvent;
using zent::service::QtServiceControllerHandler;
using zent::service::QtServiceSysPrivate;

namespace {

// A service with its system part and a running application loop, all in this process. The
// states are those the handler writes into the status.
class ControlHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(zent::service::loadServiceApi());
    sys.controllerHandler = &receiver;
    CoreZentApplication::inst = &app;
    // The loop starts last, once the receiver and the application instance are in place.
    loop = std::thread([this] { app.exec(); });
  }
  void TearDown() override {
    // join() would wait forever without the exit. An exit that comes before the thread has reached
    // exec() still counts, so a very short test ends too.
    app.exit(0);
    loop.join();
    CoreZentApplication::inst = nullptr;
  }

  uint32_t state() {
    // The handler writes the status from other threads, so it is read and set only under its lock.
    zent::synchronization::Lock guard(sys.lock);
    return sys.status.dwCurrentState;
  }
  void setState(uint32_t value) {
    zent::synchronization::Lock guard(sys.lock);
    sys.status.dwCurrentState = value;
  }

  RecordingService service;
  QtServiceSysPrivate sys;
  // Keeps a pointer to sys, so it is declared after it and destroyed before it.
  QtServiceControllerHandler receiver{&sys};
  CoreZentApplication app;
  std::thread loop;
};

// A call that holds until the test lets it go on.
class HeldCall {
public:
  // Serves one call only: a promise can be set once, so a second call through the hook would
  // throw.
  std::function<void()> hook() {
    return [this] {
      entered.set_value();
      released.wait();
    };
  }
  bool waitEntered() { return entered.get_future().wait_for(5s) == std::future_status::ready; }
  void release() { releasing.set_value(); }

private:
  std::promise<void> entered, releasing;
  // Taken from releasing, which must therefore be declared first.
  std::shared_future<void> released = releasing.get_future().share();
};

} // namespace

TEST_F(ControlHandlerTest, EachControlCallsItsFunctionAndReportsItsStates) {
  // Controls 128 to 255 become commands less 128, so 255 gives command 127 and leaves state 7 as
  // it was. 127 and 257 lie just outside the handled values and call nothing. Control 1 ends in 3,
  // still stop-pending, while 5 calls the same function and leaves the state alone.
  struct Row {
    ADV_DWORD control;
    uint32_t before;
    std::vector<std::string> calls;
    uint32_t after;
  } rows[] = {
      {1, 4, {"stop"}, 3},           {5, 4, {"stop"}, 4},         {2, 4, {"pause"}, 7},
      {3, 7, {"resume"}, 4},         {256, 1, {"start"}, 4},      {128, 4, {"command 0"}, 4},
      {255, 7, {"command 127"}, 7},  {4, 4, {}, 4},               {127, 4, {}, 4},
      {257, 4, {}, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    setState(row.before);
    service.clear();
    QtServiceSysPrivate::handler(row.control);
    EXPECT_EQ(service.calls(), row.calls) << "ran before the handler returned";
    EXPECT_EQ(state(), row.after);
  }
}

TEST_F(ControlHandlerTest, AControlThatComesDuringAnotherWaitsForIt) {
  HeldCall start, pause;
  service.onStart = start.hook();
  service.onPause = pause.hook();
  // Needs its own thread, because the handler does not return until the held start does.
  auto starting = std::async(std::launch::async, [] { QtServiceSysPrivate::handler(256); });
  ASSERT_TRUE(start.waitEntered());
  std::atomic<pid_t> pauser{0};
  auto pausing = std::async(std::launch::async, [&pauser] {
    pauser = zent::testing::currentThreadId();
    QtServiceSysPrivate::handler(2);
  });
  // Wait until the pausing thread is really blocked or has returned. Otherwise the check below
  // could pass merely because the thread had not reached the handler yet.
  ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(
      pauser, [&] { return pausing.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(pausing.wait_for(0ms), std::future_status::timeout) << "the pause waits for the start";
  EXPECT_EQ(state(), 2u) << "still starting";
  start.release();
  ASSERT_TRUE(pause.waitEntered());
  EXPECT_EQ(pausing.wait_for(0ms), std::future_status::timeout) << "woken by the start's event";
  EXPECT_EQ(state(), 6u);
  pause.release();
  pausing.get();
  starting.get();
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"start", "pause"}));
  EXPECT_EQ(state(), 7u);
}

TEST_F(ControlHandlerTest, ASecondControlWaitsForItsOwnHandler) {
  // This start is complete before the pause begins, so a signal left over from it must not be
  // taken as the pause's answer.
  QtServiceSysPrivate::handler(256);
  HeldCall pause;
  service.onPause = pause.hook();
  auto pausing = std::async(std::launch::async, [] { QtServiceSysPrivate::handler(2); });
  ASSERT_TRUE(pause.waitEntered());
  EXPECT_EQ(pausing.wait_for(0ms), std::future_status::timeout) << "pause answered before pause() returned";
  EXPECT_EQ(state(), 6u);
  pause.release();
  pausing.get();
  EXPECT_EQ(state(), 7u);
}

TEST(ApplicationLoopTest, HandlesPostedEventsInOrderUntilExit) {
  RecordingService service;
  QtServiceSysPrivate sys;
  QtServiceControllerHandler receiver{&sys};
  CoreZentApplication app;
  // An event code is the control plus 1024: 1152 is control 128 (command 0), 1026 is 2 (pause) and
  // 1280 is 256 (start). Events posted before exec() wait in the queue.
  for (uint32_t code : {1152u, 1026u, 1280u}) EXPECT_TRUE(app.postEvent(receiver, CustomEvent{code}));
  // The exit comes from inside an event, so exec() finishes that event and returns, leaving 1153
  // unhandled.
  service.onStart = [&] { app.exit(5); };
  EXPECT_TRUE(app.postEvent(receiver, CustomEvent{1153})) << "queued behind the exit";
  EXPECT_EQ(app.exec(), 5);
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"command 0", "pause", "start"}));
  EXPECT_FALSE(app.postEvent(receiver, CustomEvent{1025})) << "nobody would handle it";

  CoreZentApplication early;
  early.exit(3);
  EXPECT_EQ(early.exec(), 3) << "an exit before exec ends it at once";
}

namespace {

int nextCalls = 0;
bool nextAnswer = false;
bool nextFilter(void*, int32_t* result) {
  ++nextCalls;
  // The value 9 marks an answer from this filter, as against 1 for a log-off and 0 for a result
  // nobody touched.
  if (result != nullptr) *result = 9;
  return nextAnswer;
}

} // namespace

TEST(EventFilterTest, ALogOffNeverReachesTheApplication) {
  constexpr uint32_t endSession = 22, otherMessage = 16;
  // Only the top bit is set, which makes the value negative as a signed number.
  constexpr int32_t logOff = INT32_MIN;
  struct Row {
    uint32_t message;
    int32_t lParam;
    bool withNext;
    bool nextAnswer;
    bool consumed;
    int32_t result;
  } rows[] = {
      {endSession, logOff, false, false, true, 1},  {endSession, logOff, true, false, true, 1},
      {endSession, 0, true, true, true, 9},         {endSession, 0, true, false, false, 9},
      {endSession, 0, false, false, false, 0},      {otherMessage, logOff, true, true, true, 9},
      {otherMessage, logOff, false, false, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.message << " " << row.lParam << " " << row.withNext);
    QtServiceSysPrivate::nextFilter = row.withNext ? nextFilter : nullptr;
    nextAnswer = row.nextAnswer;
    nextCalls = 0;
    zent::service::PlatformMessage message{nullptr, row.message, 0, row.lParam};
    int32_t result = 0;
    EXPECT_EQ(zent::service::myEventFilter(&message, &result), row.consumed);
    EXPECT_EQ(result, row.result);
    // An installed next filter is called even for a log-off, but there its answer and its 9 are
    // overridden by true and 1.
    EXPECT_EQ(nextCalls, row.withNext ? 1 : 0);
  }
  // The pointer is static and would outlive this test. The last call also shows that a log-off is
  // consumed when the caller wants no result.
  QtServiceSysPrivate::nextFilter = nullptr;
  zent::service::PlatformMessage logOffMessage{nullptr, endSession, 0, logOff};
  EXPECT_TRUE(zent::service::myEventFilter(&logOffMessage, nullptr));
}
