/*
 * Checks that window messages posted from another thread arrive at the main window in order with
 * their parameters, and what becomes of posts around the window's end. A subclass of the window
 * notes each window message event and then passes it on to the normal handling. The test posts
 * through the target that the sensor library object is given, runs the event loop to deliver, then
 * destroys the window while holding on to the poster.
 */
#include "pendlor/windows/UnitFormMain.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/WindowMessagePump.h"

namespace windowstest {
namespace {

using namespace pendlor::sensorbridge;

// The main window with its window messages recorded as they arrive.
class ProbeFormMain : public TFormMain {
public:
  ProbeFormMain() : TFormMain(TRunMode::Attended) {}
  struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Received> received;

protected:
  void customEvent(QEvent* event) override {
    if (event->type() == TWindowMessageEvent::EventType()) {
      const auto& m = static_cast<const TWindowMessageEvent&>(*event);
      received.push_back({m.Message(), m.WParam(), m.LParam()});
    }
    // Recorded first, then handled as usual, so the probe doesn't change what the window does.
    TFormMain::customEvent(event);
  }
};

using FormMainEventsTest = WindowsTest;

TEST_F(FormMainEventsTest, MessagesFromALibraryThreadReachTheWindowUntilItIsGone) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = std::make_unique<ProbeFormMain>();
  IWindowMessageTarget* target = form->Tavo5Sys()->DestinationWindowHandle();
  ASSERT_EQ(target, &form->MessageTarget());
  EXPECT_TRUE(zent::testing::PostFromThread(*target, DoorStatusChangeMessageNo, 3, 1));
  EXPECT_TRUE(zent::testing::PostFromThread(*target, CountResultRecMessageNo, 0x103, 0));
  ASSERT_TRUE(zent::testing::ProcessEventsUntil([&] { return form->received.size() == 2; })) << form->received.size();
  EXPECT_EQ(form->received[0].message, DoorStatusChangeMessageNo);
  EXPECT_EQ(form->received[0].wParam, 3u);
  EXPECT_EQ(form->received[0].lParam, 1);
  EXPECT_EQ(form->received[1].message, CountResultRecMessageNo);

  // A post still queued when the window goes is dropped with it; a post after that fails.
  EXPECT_TRUE(zent::testing::PostFromThread(*target, CounterUpdateRecMessageNo, 1, 0));
  // The shared pointer keeps the poster alive after the window is gone, so the late post has an
  // object to fail on.
  const std::shared_ptr<TWindowMessagePoster> kept = form->SharedMessageTarget();
  form.reset();
  const uint64_t errors = TWindowMessagePoster::PostMessageErrorCount();
  EXPECT_FALSE(zent::testing::PostFromThread(*kept, DoorStatusChangeMessageNo, 1, 1));
  // The count is static, so only the difference counts.
  EXPECT_EQ(TWindowMessagePoster::PostMessageErrorCount(), errors + 1);
  QCoreApplication::processEvents();
}

} // namespace
} // namespace windowstest
