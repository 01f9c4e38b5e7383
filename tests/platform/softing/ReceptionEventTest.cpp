/*
 * Checks an event that stays set until a wait takes it, signalled through the object or through
 * its bare handle, and that does nothing once closed.
 */
#include "platform/softing/ReceptionEvent.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using zent::platform::softing::ReceptionEvent;

TEST(ReceptionEventTest, ResetsItselfWhenAWaitTakesIt) {
  ReceptionEvent event;
  ASSERT_TRUE(event.isValid());
  EXPECT_FALSE(event.waitFor(0));
  event.set();
  event.set();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_FALSE(event.waitFor(0)) << "two signals before a wait make one";
}

TEST(ReceptionEventTest, IsSignalledByHandleFromAnotherThread) {
  ReceptionEvent event;
  // The thread gets the handle alone, not the object. A signal that comes before the wait is kept,
  // so either order passes.
  std::thread signaller([handle = event.handle()] { ReceptionEvent::signal(handle); });
  EXPECT_TRUE(event.waitFor(20000));
  signaller.join();
}

TEST(ReceptionEventTest, ClosedEventIsInertAndClosesOnce) {
  ReceptionEvent event;
  event.close();
  event.close();
  EXPECT_FALSE(event.isValid());
  EXPECT_EQ(event.handle(), ReceptionEvent::noHandle);
  event.set();
  EXPECT_FALSE(event.waitFor(0));
  ReceptionEvent::signal(ReceptionEvent::noHandle);
}

} // namespace
