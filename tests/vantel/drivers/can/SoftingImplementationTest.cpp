/*
 * Drives the Softing adapter classes through the adapter library onto a virtual CAN bus, where
 * VirtualCanNode acts as the other participant. Received frames and error conditions come back on
 * the implementation's own threads, pass through the CanDriver's raw listeners and are collected
 * in Heard, which tests wait on. An adapter must be started before a peer sends, or there is
 * nobody to receive the frame. Library variants with built-in misbehaviour cover loading, start
 * and lost-message handling, and the last two tests run the complete driver through stops and
 * restarts.
 */
#include "vantel/drivers/can/SoftingImplementation.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/softing/VirtualCanNode.h"
#include "tests/platform/softing/PrivateBus.h"
#include "vantel/drivers/can/SoftingCanPciImplementation.h"
#include "vantel/drivers/can/SoftingCanUsbImplementation.h"
#include "vantel/runtime/Exception.h"
#include "vantel/utp/UtpCaptureMessages.h"

namespace {

using zent::drivers::can::CanDriver;
using zent::drivers::can::CanFrame;
using zent::drivers::can::SoftingCanPciImplementation;
using zent::drivers::can::SoftingCanUsbImplementation;
using zent::drivers::can::SoftingImplementation;
using zent::exceptions::Exception;
using zent::platform::softing::BusFrame;
using zent::platform::softing::VirtualCanNode;

// Each variant has its own folder but the same file name, so the folder selects the behaviour.
std::string variant(const char* folder) { return std::string(SOFTING_VARIANTS) + "/" + folder + "/libcanusb.so"; }

// What the driver is handed by the implementation's threads.
struct Heard {
  // Guards both lists, since the callbacks run on other threads than the test.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<CanFrame> frames;
  std::vector<SoftingImplementation::SoftingCanErrorCondition> conditions;

  // Registers this object's address with the driver, so the object must stay in place for as long
  // as frames can arrive.
  void listenTo(CanDriver& driver) {
    driver.setRawCanDebugListener(
        [](void* self, const CanFrame& frame) {
          auto* heard = static_cast<Heard*>(self);
          std::lock_guard<std::mutex> guard(heard->mutex);
          heard->frames.push_back(frame);
          heard->changed.notify_all();
        },
        this);
    driver.setRawCanErrorListener(
        [](void* self, const CanDriver::CanErrorCondition& condition) {
          auto* heard = static_cast<Heard*>(self);
          std::lock_guard<std::mutex> guard(heard->mutex);
          // The cast to a reference throws if the condition is of another type, so a wrong type
          // cannot pass unnoticed.
          heard->conditions.push_back(dynamic_cast<const SoftingImplementation::SoftingCanErrorCondition&>(condition));
          heard->changed.notify_all();
        },
        this);
  }
  // Waits for a total, not for new arrivals, and returns at once if that many are already there.
  // The result is false after 20 seconds, so a lost frame fails the test instead of hanging it.
  bool waitForFrames(size_t count) {
    std::unique_lock<std::mutex> guard(mutex);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] { return frames.size() >= count; });
  }
};

// Fills all eight data bytes with 0x10 to 0x17 whatever the length, so the length has to be
// checked separately.
BusFrame busFrame(uint32_t identifier, bool extended, bool remote, uint8_t length) {
  BusFrame frame;
  frame.identifier = identifier;
  frame.extended = extended;
  frame.remote = remote;
  frame.dataLength = length;
  for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(0x10 + i);
  return frame;
}

void expectFailure(const std::function<void()>& action, const std::string& text) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected: " << text;
  } catch (const Exception& e) {
    EXPECT_EQ(e.getMessage(), text);
    EXPECT_EQ(e.getCode(), 0);
  }
}

class SoftingImplementationTest : public ::testing::Test {
protected:
  PrivateBus bus;
  CanDriver driver;
  Heard heard;
  void SetUp() override { heard.listenTo(driver); }
};

TEST_F(SoftingImplementationTest, TimingTableHoldsTheSupportedSpeeds) {
  const auto& table = SoftingImplementation::timingParams;
  ASSERT_EQ(table.size(), 7u);
  for (const auto& [speed, t] : table) {
    // The product is constant because the bit rate is a fixed clock divided by prescaler and bit
    // length. For 125 it is 125 * 4 * (1 + 11 + 4) = 8000, and for 1000 it is 1000 * 1 * (1 + 5 +
    // 2) = 8000.
    EXPECT_EQ(speed * t.prescaler * (1 + t.segment1 + t.segment2), 8000) << speed;
  }
  const auto& at125 = table.at(125);
  EXPECT_EQ((std::vector<int>{at125.prescaler, at125.jumpWidth, at125.segment1, at125.segment2, at125.sampling}),
            (std::vector<int>{4, 1, 11, 4, 1}));
  const auto& at1000 = table.at(1000);
  EXPECT_EQ((std::vector<int>{at1000.prescaler, at1000.jumpWidth, at1000.segment1, at1000.segment2, at1000.sampling}),
            (std::vector<int>{1, 1, 5, 2, 0}));
  SoftingImplementation::PrefilledTimingParametersMap own;
  // The map already has an entry for 125, so these values are dropped and the prescaler stays 4.
  own.registerParams(125, {1, 1, 1, 1, 1});
  EXPECT_EQ(own.at(125).prescaler, 4) << "an entry is never overwritten";
}

TEST_F(SoftingImplementationTest, EverySupportedSpeedRunsTheBusAtThatRate) {
  for (const auto& [speed, timing] : SoftingImplementation::timingParams) {
    SCOPED_TRACE(speed);
    SoftingCanUsbImplementation usb(driver);
    ASSERT_TRUE(usb.startup(speed));
    // The table is in kbit/s and the node takes bit/s, hence the factor 1000.
    VirtualCanNode peer(bus.getName(), static_cast<uint32_t>(speed) * 1000);
    // The list keeps growing over the speeds, so the wait needs the count reached so far plus one.
    const size_t before = heard.frames.size();
    peer.send(busFrame(0x1DC00001, true, false, 2));
    ASSERT_TRUE(heard.waitForFrames(before + 1));
    // A peer at another rate would still produce a frame, but an error frame, so the arrival alone
    // proves nothing.
    EXPECT_EQ(heard.frames.back().frameKind, CanFrame::DATA_FRAME) << "no bit-rate error";
    usb.shutdown();
  }
}

TEST_F(SoftingImplementationTest, UnsupportedSpeedFailsBeforeTheBoard) {
  SoftingCanUsbImplementation usb(driver);
  expectFailure([&] { usb.startup(20); }, "The requested CAN bus speed is not supported");
  // Uses the same object again: the refused speed must not leave anything open that blocks a valid
  // start.
  EXPECT_TRUE(usb.startup(125)) << "the board was left closed";
}

TEST_F(SoftingImplementationTest, EventCodesBecomeFrameKinds) {
  SoftingCanPciImplementation pci(driver);
  ASSERT_TRUE(pci.startup(125));
  VirtualCanNode peer(bus.getName(), 125000);
  peer.send(busFrame(0x1DC01A2B, true, false, 8));  // 9: extended data
  peer.send(busFrame(0x123, false, false, 3));      // 1: standard data
  peer.send(busFrame(0x1DC01A2B, true, true, 4));   // 12: extended remote
  peer.send(busFrame(0x7FF, false, true, 0));       // 2: standard remote
  // Joins the same bus at 500 kbit/s while the adapter runs at 125, which turns its frame into a
  // bus error.
  VirtualCanNode fast(bus.getName(), 500000);
  fast.send(busFrame(0x1, true, false, 1));  // another bit rate: 15, an error frame
  ASSERT_TRUE(heard.waitForFrames(5));
  struct Expected {
    uint32_t kind;
    bool extended;
    uint8_t length;
  };
  const Expected expected[] = {{CanFrame::DATA_FRAME, true, 8},
                               {CanFrame::DATA_FRAME, false, 3},
                               {CanFrame::REMOTE_FRAME, true, 4},
                               {CanFrame::REMOTE_FRAME, false, 0},
                               {CanFrame::ERROR_FRAME, false, 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard.frames[i].frameKind, expected[i].kind);
    EXPECT_EQ(heard.frames[i].extended, expected[i].extended);
    EXPECT_EQ(heard.frames[i].dataLength, expected[i].length);
  }
  EXPECT_EQ(heard.frames[0].identifier, 0x1DC01A2Bu);
  EXPECT_EQ(0, std::memcmp(heard.frames[0].data, busFrame(0, true, false, 8).data, 8));
  EXPECT_EQ(heard.frames[4].data[0], 0) << "an error frame carries no data";
  std::lock_guard<std::mutex> guard(heard.mutex);
  // The wait above counts frames alone, so this relies on the condition being forwarded no later
  // than the error frame.
  ASSERT_EQ(heard.conditions.size(), 1u) << "the bus error is also an error condition";
  EXPECT_TRUE(heard.conditions[0].firstErrorFlag);
  EXPECT_EQ(heard.conditions[0].lostMessageCount, 0u);
}

TEST_F(SoftingImplementationTest, SendsDataAndRemoteFramesAndRefusesWhatCannotBeSent) {
  SoftingCanUsbImplementation usb(driver);
  // The adapter is deliberately not started yet. The two invalid frames must fail with their own
  // texts, while the valid one further down gets the library's general failure.
  CanFrame error;
  error.frameKind = CanFrame::ERROR_FRAME;
  CanFrame tooLong;
  tooLong.dataLength = 9;
  // Both are refused before the library is asked: on a board not yet up it would fail otherwise.
  expectFailure([&] { usb.sendFrame(error); }, "Cannot send CAN error frames");
  expectFailure([&] { usb.sendFrame(tooLong); }, "Invalid CAN data length");
  CanFrame data;
  data.extended = true;
  data.identifier = 0x1DA80000;
  data.dataLength = 7;
  expectFailure([&] { usb.sendFrame(data); }, "Operation failed on Softing CAN interface API call");

  ASSERT_TRUE(usb.startup(125));
  VirtualCanNode peer(bus.getName(), 125000);
  // Copies identifier and format from the data frame, so the peer can tell the two apart by the
  // remote flag and the length.
  CanFrame remote = data;
  remote.frameKind = CanFrame::REMOTE_FRAME;
  remote.dataLength = 2;
  usb.sendFrame(data);
  usb.sendFrame(remote);
  auto first = peer.receive(20000);
  auto second = peer.receive(20000);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->frame.identifier, 0x1DA80000u);
  EXPECT_TRUE(first->frame.extended);
  EXPECT_FALSE(first->frame.remote);
  EXPECT_EQ(first->frame.dataLength, 7);
  EXPECT_TRUE(second->frame.remote);
  EXPECT_EQ(second->frame.dataLength, 2);
}

TEST_F(SoftingImplementationTest, ShutdownIsSafeTwiceAndBeforeStartup) {
  {
    // Covers the destructor of an adapter that was loaded but never started.
    SoftingCanUsbImplementation never(driver);
  }
  SoftingCanUsbImplementation usb(driver);
  ASSERT_TRUE(usb.startup(125));
  usb.shutdown();
  // The second call finds the board already closed and must do nothing, without an exception.
  usb.shutdown();
}

TEST_F(SoftingImplementationTest, LoadFailuresKeepTheLoadersText) {
  // Loading happens in the constructor, so a temporary object is enough. A missing file is
  // reported by its name, a missing function by its symbol.
  expectFailure([&] { SoftingImplementation(driver, "nosuchadapter.dll"); }, "Error loading nosuchadapter.dll");
  expectFailure([&] { SoftingImplementation(driver, variant("without-trigger2")); },
                "Symbol _CANPC_set_trigger2@4 does not exist in library");
}

TEST_F(SoftingImplementationTest, BoardThatFailsItsFirstBringUpStartsOnTheSecond) {
  SoftingImplementation flaky(driver, variant("flaky-start"));
  // The second attempt opens the board again, which works only if the first one closed it.
  EXPECT_TRUE(flaky.startup(125));
  VirtualCanNode peer(bus.getName(), 125000);
  peer.send(busFrame(0x1DC00001, true, false, 2));
  EXPECT_TRUE(heard.waitForFrames(1));
}

TEST_F(SoftingImplementationTest, LostMessageCountRaisesOneConditionUntilItChanges) {
  SoftingImplementation stuck(driver, variant("stuck-lost-count"));
  ASSERT_TRUE(stuck.startup(125));
  VirtualCanNode peer(bus.getName(), 125000);
  // The library reports the same lost count with these frames. A condition is raised when the
  // count changes, so three frames lead to one condition with count 3.
  for (int i = 0; i < 3; ++i) peer.send(busFrame(0x1DC00001, true, false, 2));
  ASSERT_TRUE(heard.waitForFrames(3)) << "the frames still come";
  std::lock_guard<std::mutex> guard(heard.mutex);
  // As with bus errors, the condition has to be there by the time the frames have been counted.
  ASSERT_EQ(heard.conditions.size(), 1u);
  EXPECT_EQ(heard.conditions[0].lostMessageCount, 3u);
  EXPECT_FALSE(heard.conditions[0].firstErrorFlag);
  EXPECT_FALSE(heard.conditions[0].secondErrorFlag);
}

// The driver over the adapter library, as the registry starts it.
TEST_F(SoftingImplementationTest, DriverStopIsBoundedWhileACallbackHoldsTheForwardThread) {
  struct Gate {
    // Numbers the callback's calls, because setting a promise twice throws: the first call sets
    // entered, the second heardAgain, and later ones do nothing.
    std::atomic<int> calls{0};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    std::promise<void> heardAgain;
  } gate;
  CanDriver held;
  // Limits how long a stop waits for the forwarding thread, which the callback is about to block.
  held.setStopTimeout(1000);
  held.setRawCanDebugListener(
      [](void* g, const CanFrame&) {
        auto* gate = static_cast<Gate*>(g);
        const int call = gate->calls++;
        if (call == 0) {
          gate->entered.set_value();
          // Keeps the forwarding thread inside the callback until the test lets it go, with a
          // limit so that it ends even if the test fails early.
          gate->released.wait_for(std::chrono::seconds(10));
        } else if (call == 1) {
          gate->heardAgain.set_value();
        }
      },
      &gate);
  held.startupDriver();
  VirtualCanNode peer(bus.getName(), 125000);
  peer.send(busFrame(0x1DC00001, true, false, 2));
  // Makes sure the callback is really being held before the stop begins.
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // The stop runs on another thread so that the test can time it.
  auto stopped = std::async(std::launch::async, [&] { held.shutdownDriver(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop waits for the callback";
  // The callback is released after the stop has been timed, and get then passes on any exception
  // the stop threw.
  gate.release.set_value();
  stopped.get();
  EXPECT_FALSE(held.isActive());

  // A fresh start while the old forwarding thread ends and frees what it was let go with.
  held.startupDriver();
  peer.send(busFrame(0x1DC00001, true, false, 2));
  // A second callback shows that the new start has a working forwarding thread of its own,
  // whatever became of the old one.
  EXPECT_EQ(gate.heardAgain.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  held.shutdownDriver();
}

TEST_F(SoftingImplementationTest, SendsDuringARestartGoOutOrAreDroppedAndAStoppedDriverDrops) {
  CanDriver restarted;
  // Neither a driver that never ran nor a stopped one has a bus: the message is dropped.
  EXPECT_NO_THROW(restarted.sendBroadcastMessage(0, new zent::utp::UtpBroadcastRequestMessage(1, 252)));
  restarted.startupDriver();
  restarted.shutdownDriver();
  EXPECT_NO_THROW(restarted.sendBroadcastMessage(0, new zent::utp::UtpBroadcastRequestMessage(1, 252)));

  restarted.startupDriver();
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  // Sends without pause while the main thread restarts the driver. Exceptions are counted here
  // because one that left the thread function would end the process.
  std::thread sender([&] {
    while (!done) {
      try {
        restarted.sendBroadcastMessage(0, new zent::utp::UtpBroadcastRequestMessage(1, 252));
      } catch (const Exception&) {
        ++failures;
      }
    }
  });
  for (int i = 0; i < 5; ++i) {
    restarted.shutdownDriver();
    restarted.startupDriver();
  }
  // The flag has to be set before join, since the sender loops until it sees it.
  done = true;
  sender.join();
  // Sends that fell between a stop and the next start must have been dropped quietly, not reported
  // as failures.
  EXPECT_EQ(failures, 0);
  restarted.shutdownDriver();
}

} // namespace
