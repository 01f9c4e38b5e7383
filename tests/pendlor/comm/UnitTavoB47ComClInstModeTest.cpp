/*
 * Tests the Inst mode of a B47 analyzer, in which it streams signal cycles to the windows of its
 * function areas (FAs). The fixture opens the port once to query a simulated analyzer, builds the
 * device tree from the answer, hangs a recording window on each FA and closes the port again.
 * Tests then start the mode for one FA or for the whole analyzer, run the Qt event loop until data
 * has reached the windows, and compare the requests sent. The hand-over tests leave the stream out
 * and pass made-up cycles and messages straight to the functions that split them among the FAs.
 * Global settings changed in the set-up are restored in the tear-down, which also ends a mode
 * still running.
 */
#include <QCoreApplication>

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace {

using namespace pendlor::comm;
using namespace pendlor::analyzer;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::B47State;
using zent::analyzersim::SensorKind;
using zent::platform::serial::PseudoTerminal;

// An FA window that keeps what it is given.
struct RecordingFAWin : TFormTavoFAWinPrototype {
  // In the streams, cycleCnt is the number of cycles the text covers, not a running number: 1 for
  // a plain cycle, 3 when two skipped ones are filled in before it.
  void ProcessNextSignValues(uint32_t cycleCnt, std::string& signValues) override { cycles.emplace_back(cycleCnt, signValues); }
  void ProcessMessage(int32_t msgType, std::u16string& msg) override { messages.emplace_back(msgType, msg); }
  // Looks for the exact type and text at any position, so it proves that a message came but not
  // when or in what order.
  bool Got(int32_t type, const std::u16string& text) const {
    for (const auto& [t, m] : messages)
      if (t == type && m == text) return true;
    return false;
  }
  bool GotType(int32_t type) const {
    for (const auto& [t, m] : messages)
      if (t == type) return true;
    return false;
  }
  std::vector<std::pair<uint32_t, std::string>> cycles;
  std::vector<std::pair<int32_t, std::u16string>> messages;
};

// Runs the Qt event loop between two checks, because nothing else does so while a test waits; with
// a sleep alone, queued events would stay undelivered. A condition that already holds returns at
// once without handling events. After ms milliseconds the result is false, so callers must check
// it.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// FA 1 with three LUMO4 sensors (12 elements), FA 2 with one (4 elements).
B47Fixture TwoFAs(B47Kind kind) {
  B47Fixture fixture = B47Fixture::standard(kind, 2, SensorKind::Lumo4);
  // The tests build on these sizes: at two bytes an element a cycle of FA 1 has 24 bytes and one
  // of FA 2 has 8.
  fixture.functionAreas[0].sensors = {{SensorKind::Lumo4, 1}, {SensorKind::Lumo4, 2}, {SensorKind::Lumo4, 3}};
  fixture.functionAreas[1].sensors = {{SensorKind::Lumo4, 4}};
  // Class C sensors scan at 8 ms.
  for (auto& fa : fixture.functionAreas) fa.cycleTimeUs = kind == B47Kind::C ? 8000 : 20000;
  return fixture;
}

// The analyzer found on the port by the device-information query, its device tree, and a
// recording window on each FA; the analyzer streams on the master side of the pty.
class InstModeOnPty : public ::testing::Test {
protected:
  explicit InstModeOnPty(B47Kind kind = B47Kind::S) : analyzer(pty, TwoFAs(kind)) {}

  void SetUp() override {
    savedScale = ComFixedWaitScale;
    ComFixedWaitScale = 0.05;
    savedTimer = B47InstModeTimerIntvMs;
    // Most tests tick the watch by calling InstModeTimerTimer themselves, so they decide when a
    // renewal goes out. The test of the timer itself sets 1000 before its start.
    B47InstModeTimerIntvMs = 0;
    if (!pendlor::foundation::TavoIni) pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    auto& ini = *pendlor::foundation::TavoIni;
    ini.PresetUTPBaudRate = 38400;
    ini.ComChrTimeFactor = 1.0f;
    ini.ForceDefUTPBaudrate = false;
    ini.UseBluetoothComTunnel = false;
    TavoCycleTabList = b47fixture::SmallList();
    // State the tests come back to: runlevel 5 is what a stop must set again, and 150 and 7 are an
    // older count result of FA 1 that a new one must not be added to.
    analyzer.withLock([&] {
      analyzer.state().runlevel = 5;
      analyzer.state().cycleIntervalUs = 5000;
      analyzer.state().counts[1] = {150, 7};
    });
    analyzer.start();
    port.AssignReceiverMethods();
    int32_t errorNo = 0;
    ASSERT_TRUE(port.ComOpen(B47UTPComParamSet(), errorNo));
    TTavoB47ComPort::TB47DeviceInfo info;
    // The answer carries the sensor data, configuration and runlevel from which the device tree is
    // built next, so this must succeed first.
    ASSERT_TRUE(port.B47GetDeviceInfo(1, false, false, false, 0, 0, nullptr, nullptr, info));
    uint32_t deviceCount = 0;
    ASSERT_TRUE(BuildB47ComDeviceTree(1, 0, 0, errorNo, deviceCount, tree, &port, info.TavoSenPhysDataList,
                                      info.B47FlashESectValidFlags, info.B47FlashESectCnt, info.B47Config, info.Runlevel,
                                      info.OperationFlags));
    ASSERT_EQ(tree.FAs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // The link goes both ways: the FA needs its window to pass data on, and the window its FA.
      tree.FAs[i]->SetFAWin(&wins[i]);
      wins[i].SetTavoFA(tree.FAs[i].get());
    }
    ASSERT_EQ(tree.FAs[0]->FACycleTab()->ElemCount(), 12);
    // Closed again because ComStartInstMode is expected to open the port itself.
    port.ComClose(errorNo);
    // Taken last, so that Requests() leaves out the device query made above.
    seenBefore = analyzer.requestCount();
  }
  void TearDown() override {
    uint8_t runlevel = 0;
    int32_t errorNo = 0;
    // Also reached after a test that failed with the mode still running. The result is ignored,
    // since many tests have closed the port already. It comes before analyzer.stop() so that the
    // simulator can still answer.
    port.ComStopInstModeAndClosePort(runlevel, errorNo);
    analyzer.stop();
    // The list is global while the FAs belong to this fixture's tree, so no entry may outlast it.
    for (auto& entry : GlobalTavoFAList) entry = nullptr;
    TavoCycleTabList.reset();
    ComFixedWaitScale = savedScale;
    B47InstModeTimerIntvMs = savedTimer;
  }

  // The requests since the set-up, as letter + payload.
  std::vector<std::string> Requests() const {
    // The letter comes first and the payload follows byte for byte, zeros included. Expected texts
    // with a zero byte therefore need an explicit length, as in std::string("Z\0", 2).
    std::vector<std::string> out;
    const auto all = analyzer.requests();
    for (size_t i = seenBefore; i < all.size(); ++i) out.push_back(all[i].frame.letter + all[i].frame.payload);
    return out;
  }
  size_t CountOf(char letter) const {
    size_t n = 0;
    for (const auto& r : Requests()) n += r[0] == letter;
    return n;
  }
  // FAs are numbered from 1 as in the requests, the tree's vector from 0.
  TTavoFACom& FA(int n) { return *tree.FAs[static_cast<size_t>(n - 1)]; }
  TTavoAnaCom& Ana() { return *tree.Ana; }
  B47State::Stream Stream() {
    B47State::Stream s;
    analyzer.withLock([&] { s = analyzer.state().stream; });
    return s;
  }

  double savedScale = 1.0;
  int32_t savedTimer = 1000;
  zent::testing::RecordingBoxes boxes;
  // Declared ahead of the analyzer and the port because both are built from it, and members are
  // initialised in this order.
  PseudoTerminal pty;
  B47Analyzer analyzer;
  TTavoB47ComPort port{zent::platform::fromUtf8(pty.slavePath())};
  TB47ComDeviceTree tree;
  RecordingFAWin wins[2];
  size_t seenBefore = 0;
};

// ---- Rates and cycle times ----

TEST(B47InstModeRates, TheRequiredRateCountsWholeBytesAndTheNextStandardRate) {
  struct Case {
    uint8_t elems;
    uint16_t cycleTime;
    int32_t add;
    int32_t rate;
  };
  // Twelve elements need a higher rate as the cycle gets shorter: 19200 at 20 ms, 57600 at 8 ms,
  // 115200 at 5 ms. The smallest load still gives 4800. The result is 0 when no rate can be given:
  // for a cycle time of 0, and for 162 elements every millisecond.
  for (const Case& c : {Case{12, 20000, 130, 19200}, Case{12, 8000, 130, 57600}, Case{12, 5000, 130, 115200},
                        Case{89, 20000, 130, 115200}, Case{1, 65535, 0, 4800}, Case{12, 0, 130, 0}, Case{162, 1000, 204, 0}})
    EXPECT_EQ(RequiredInstBaudRate(c.elems, c.cycleTime, c.add), c.rate) << int(c.elems) << " " << c.cycleTime;
}

TEST(B47InstModeRates, TheCycleTimeForARateTruncatesAndRoundsUpForClassC) {
  struct Case {
    uint8_t elems;
    int32_t maxRate;
    bool classC;
    uint16_t faCycleTime;
    uint16_t cycleTime;
  };
  // The time comes from whole cycles a second: 27 of them give 1000000 / 27 = 37037 with the
  // fraction cut off. For class C the result goes up to a multiple of the FA's own cycle time, so
  // with 6000 the same 37037 becomes 7 * 6000 = 42000.
  for (const Case& c : {Case{12, 19200, false, 4000, 20000}, Case{8, 9600, false, 6000, 37037}, Case{8, 9600, true, 6000, 42000},
                        // no cycle a second, and fewer than 16
                        Case{12, 2400, false, 0, 0}, Case{12, 7267, false, 0, 0}, Case{12, 7267, true, 4000, 0}})
    EXPECT_EQ(InstCycleTimeForBaudRate(c.elems, c.maxRate, c.classC, c.faCycleTime, 204), c.cycleTime)
        << int(c.elems) << " " << c.maxRate << " " << c.classC;
}

// ---- Starting and stopping against the simulated analyzer ----

TEST_F(InstModeOnPty, TheRequiredRateIsSwitchedToOrRefusedBeforeTheAnalyzerIsTouched) {
  struct Case {
    uint16_t cycleTime;
    int32_t maxRate;
    bool force;
    int32_t bluetoothPreset; // 0: no Bluetooth tunnel
    bool started;
    // The rate reported back, which is filled in for a refused start too.
    int32_t rate;
    uint32_t switched;
  };
  // Twelve elements at 20 ms need 19200. A maximum of 9600 refuses that, and one of 19200 makes
  // the analyzer switch. When forced, the preset 38400 stands and the maximum is ignored, but it
  // doesn't reach the 57600 needed at 8 ms. The tunnel cases work the same way: a preset of 57600
  // is enough even with a maximum of 0, while 9600 is too slow even with 115200 allowed.
  for (const Case& c : {Case{20000, 9600, false, 0, false, 19200, 0}, Case{20000, 19200, false, 0, true, 19200, 19200},
                        Case{20000, 9600, true, 0, true, 38400, 0}, Case{8000, 115200, true, 0, false, 57600, 0},
                        // Behind a Bluetooth tunnel the preset rate stands, and nothing is switched.
                        Case{20000, 0, false, 57600, true, 57600, 0}, Case{20000, 115200, false, 9600, false, 19200, 0}}) {
    auto& ini = *pendlor::foundation::TavoIni;
    ini.ForceDefUTPBaudrate = c.force;
    ini.UseBluetoothComTunnel = c.bluetoothPreset != 0;
    ini.PresetUTPBaudRate = c.bluetoothPreset != 0 ? c.bluetoothPreset : 38400;
    // Moved up for each case, so that Requests() shows what this start sent and not the traffic of
    // the one before.
    seenBefore = analyzer.requestCount();
    // Cleared because the 19200 of an earlier case would otherwise look like a switch in this one.
    analyzer.withLock([&] { analyzer.state().switchedBaud = 0; });
    int32_t rate = -1, errorNo = -1;
    uint8_t runlevel = 0;
    EXPECT_EQ(port.ComStartInstMode(&FA(1), c.cycleTime, c.maxRate, false, rate, runlevel, errorNo), c.started) << c.maxRate;
    EXPECT_EQ(rate, c.rate);
    uint32_t switched = 0;
    analyzer.withLock([&] { switched = analyzer.state().switchedBaud; });
    EXPECT_EQ(switched, c.switched);
    if (!c.started) {
      // Refused before anything went to the analyzer; the port is open with the start-up set.
      EXPECT_EQ(errorNo, ErrB47InstBaudRate);
      EXPECT_TRUE(Requests().empty());
      EXPECT_TRUE(port.Connected());
      EXPECT_EQ(port.CustomBaudRate(), 38400);
      // The port must not stay marked as occupied after a refusal.
      EXPECT_FALSE(port.COMOccupiedByOtherTask());
      continue;
    }
    EXPECT_EQ(errorNo, 0);
    EXPECT_EQ(runlevel, 5);
    // Without a switch the port keeps 38400, even in the tunnel case that reports 57600.
    EXPECT_EQ(port.CustomBaudRate(), c.switched != 0 ? c.rate : 38400);
    EXPECT_TRUE(port.COMOccupiedByOtherTask());
    ASSERT_TRUE(WaitFor([&] { return !wins[0].cycles.empty(); }));
    EXPECT_TRUE(port.ComStopInstModeAndClosePort(runlevel, errorNo));
    EXPECT_EQ(runlevel, 5);
    // A rate switched to for the stream is undone by the stop.
    EXPECT_EQ(port.CustomBaudRate(), 38400);
    EXPECT_FALSE(port.Connected());
  }
}

TEST_F(InstModeOnPty, OneFAGetsRunlevel4AndItsCycleTableAndAStreamOf250CyclesThatTheWatchRenews) {
  // Decides the letter of the start request: 'D' here, 'S' in the tests without it.
  FA(1).SetFAConsiderDoorSignal(true);
  // Must be set before the start, which takes the timer's interval from it.
  B47InstModeTimerIntvMs = 1000;
  int32_t rate = 0, errorNo = -1;
  uint8_t runlevel = 0;
  ASSERT_TRUE(port.ComStartInstMode(&FA(1), 0, 38400, true, rate, runlevel, errorNo)) << std::hex << errorNo;
  // The watch ticks every second.
  EXPECT_TRUE(port.TimerCOMRecTimeOut().isActive());
  EXPECT_EQ(port.TimerCOMRecTimeOut().interval(), 1000);
  ASSERT_TRUE(WaitFor([&] { return Stream().running; }));
  // Counts reset, runlevel 4, the FA's table, then 'D' (door-signal control) for 250 cycles.
  const auto sent = Requests();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::string("U\x04")), sent.end());
  EXPECT_EQ(CountOf('Z'), 1u);
  // The bytes after the letters are the FA number and the number of cycles: 0xFA is 250.
  EXPECT_EQ(sent.back(), std::string("YD\x01\xFA", 4));
  size_t tables = 0;
  analyzer.withLock([&] { tables = analyzer.state().cycleTables.count(1); });
  EXPECT_EQ(tables, 1u);
  EXPECT_EQ(Stream().elements, 12);
  EXPECT_LE(Stream().remaining, 250u);
  // The simulator counts down from 250 while it streams, so the exact value depends on timing; up
  // to 49 cycles may have gone by.
  EXPECT_GT(Stream().remaining, 200u);
  EXPECT_TRUE(port.InstModeActive());
  EXPECT_TRUE(port.InstModeIsDoorSignCtrl());

  ASSERT_TRUE(WaitFor([&] { return wins[0].cycles.size() >= 3; }));
  EXPECT_EQ(wins[0].cycles[0].first, 1u);
  EXPECT_EQ(wins[0].cycles[0].second.size(), 24u);
  EXPECT_TRUE(wins[1].cycles.empty());
  const size_t before = Requests().size();
  // A tick by hand, without waiting for the timer. The renewal must equal the start request byte
  // for byte.
  port.InstModeTimerTimer();
  ASSERT_TRUE(WaitFor([&] { return Requests().size() > before; }));
  EXPECT_EQ(Requests()[before], sent.back());

  // The stop: 'Y' 'E', the table reset, runlevel 5 back.
  EXPECT_TRUE(port.ComStopInstModeAndClosePort(runlevel, errorNo));
  const auto after = Requests();
  // Searched for instead of taken at a fixed index, because the one-second timer may have added
  // renewals in the meantime.
  auto stop = std::find(after.begin(), after.end(), std::string("YE\x01"));
  ASSERT_NE(stop, after.end());
  // Makes sure that two more requests follow the stop before the iterator is moved on to them.
  ASSERT_GE(after.end() - stop, 3);
  EXPECT_EQ(*(stop + 1), std::string("Z\0", 2));
  EXPECT_EQ(*(stop + 2), "U\x05");
  EXPECT_EQ(runlevel, 5);
  EXPECT_FALSE(Stream().running);
  EXPECT_FALSE(port.COMOccupiedByOtherTask());
  EXPECT_EQ(port.InvolvedTavoAnaCom(), nullptr);
}

TEST_F(InstModeOnPty, TheWatchRenewsOneFAsStreamAndCarriesStatusAndCountsRequests) {
  analyzer.withLock([&] { analyzer.state().doorChanges = {{2, 2, 100, 100}}; });
  int32_t rate = 0, errorNo = -1;
  uint8_t runlevel = 0;
  ASSERT_TRUE(port.ComStartInstMode(&FA(2), 0, 38400, false, rate, runlevel, errorNo));
  ASSERT_TRUE(WaitFor([&] { return !wins[1].cycles.empty(); }));
  const size_t before = Requests().size();
  // Neither call sends anything by itself. The next tick carries both, after the renewal: first
  // the status request 'S', then 'D' and 'C' for FA 2.
  port.SetInstModeEMCStatusRequest(0xE0);
  port.SetInstModeCountsRequest(2);
  port.InstModeTimerTimer();
  ASSERT_TRUE(WaitFor([&] { return Requests().size() >= before + 4; }));
  const auto sent = Requests();
  EXPECT_EQ(sent[before], std::string("YS\x02\xFA", 4));
  EXPECT_EQ(sent[before + 1][0], 'S');
  EXPECT_EQ(sent[before + 2], "D\x02");
  // The counts are asked for after the count-data state, and the window gets the answers as types
  // 2 and 3.
  EXPECT_EQ(sent[before + 3], "C\x02");
  // The answers reach FA 2's window: door and count-data state, then the counts.
  ASSERT_TRUE(WaitFor([&] { return wins[1].GotType(2) && wins[1].GotType(3); }));
  // The door opened at the second cycle.
  EXPECT_TRUE(WaitFor([&] { return wins[1].Got(1, u"\x02"); }));
  EXPECT_TRUE(wins[0].messages.empty());
}

TEST_F(InstModeOnPty, AStartForAllFAsSendsNoRunlevelNorTableAndTheWatchNoContinueRequest) {
  int32_t rate = 0, errorNo = -1;
  uint8_t runlevel = 0;
  // Passing the analyzer instead of an FA starts the stream for all FAs, which the requests
  // address as 0xFF.
  ASSERT_TRUE(port.ComStartInstMode(&Ana(), 0, 38400, false, rate, runlevel, errorNo)) << std::hex << errorNo;
  ASSERT_TRUE(WaitFor([&] { return Stream().running; }));
  EXPECT_EQ(rate, 38400);
  const auto sent = Requests();
  EXPECT_EQ(CountOf('Z'), 0u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("U\x04")), 0);
  // An endless stream: no cycle count in the start.
  EXPECT_EQ(sent.back(), "YS\xFF");
  // For an endless stream 0 means no limit, not that the stream has run out.
  EXPECT_EQ(Stream().remaining, 0u);
  // The 12 elements of FA 1 and the 4 of FA 2 travel in one cycle.
  EXPECT_EQ(Stream().elements, 16);

  // Each FA's window gets its own elements of every cycle.
  ASSERT_TRUE(WaitFor([&] { return wins[0].cycles.size() >= 2 && wins[1].cycles.size() >= 2; }));
  EXPECT_EQ(wins[0].cycles[0].second.size(), 24u);
  EXPECT_EQ(wins[1].cycles[0].second.size(), 8u);
  // Values are the cycle number plus the element: FA 2's first element is element 12.
  EXPECT_EQ(static_cast<uint8_t>(wins[1].cycles[0].second[0]), 1 + 12);
  const size_t before = Requests().size();
  port.InstModeTimerTimer();
  // An endless stream needs no renewal, so with no status or counts request pending the tick stays
  // silent.
  EXPECT_EQ(Requests().size(), before);

  EXPECT_TRUE(port.ComStopInstModeAndClosePort(runlevel, errorNo));
  const auto after = Requests();
  EXPECT_EQ(after[before], "YE\xFF");
  // No table to reset; the runlevel kept is set again.
  EXPECT_EQ(after.at(before + 1), "U\x05");
  // Exactly two requests: the stop and the runlevel, with nothing between or after them.
  EXPECT_EQ(after.size(), before + 2);
}

TEST_F(InstModeOnPty, GapsDoorChangesAndCountsReachTheWindowsOfAStreamOfAllFAs) {
  analyzer.withLock([&] {
    auto& st = analyzer.state();
    st.skippedCycles = {4, 5};
    // The door of FA 1 opens at cycle 3 and closes at cycle 7; the closing carries the counts 150
    // and 7.
    st.doorChanges = {{3, 1, 100, 100}, {7, 1, 0, 0, 150, 7}};
  });
  int32_t rate = 0, errorNo = -1;
  uint8_t runlevel = 0;
  ASSERT_TRUE(port.ComStartInstMode(&Ana(), 0, 38400, false, rate, runlevel, errorNo));
  ASSERT_TRUE(WaitFor([&] { return wins[0].cycles.size() >= 5; }));
  // Cycles 1, 2, 3, then 6 after the two skipped ones: a gap of 3 with two zero cycles first.
  EXPECT_EQ(wins[0].cycles[3].first, 3u);
  // 72 bytes: 48 zeros for cycles 4 and 5, then the 24 bytes of cycle 6. The windows thus get a
  // text whose length still fits the cycle count.
  EXPECT_EQ(wins[0].cycles[3].second.size(), 3 * 24u);
  EXPECT_EQ(wins[0].cycles[3].second.substr(0, 48), std::string(48, '\0'));
  EXPECT_EQ(wins[1].cycles[3].first, 3u);
  // Door open, then closed, each FA its own character.
  ASSERT_TRUE(WaitFor([&] { return wins[0].Got(1, u"\x01"); }));
  // The opening comes before the closing waited for above, so it must have arrived by now and
  // needs no wait of its own.
  EXPECT_TRUE(wins[0].Got(1, u"\x02"));
  EXPECT_TRUE(wins[1].GotType(1));

  // After the door closed: count-data state and counts of FA 1 (150 boarding passes whole).
  port.SetInstModeCountsRequest(1);
  port.InstModeTimerTimer();
  ASSERT_TRUE(WaitFor([&] { return wins[0].GotType(3); }));
  EXPECT_TRUE(wins[0].Got(2, u"\x02"));
  for (const auto& [type, text] : wins[0].messages)
    if (type == 3) {
      ASSERT_EQ(text.size(), 7u);
      // 150 is above 127, so this would fail if the byte were widened as a signed char.
      EXPECT_EQ(text[3], 150);
      EXPECT_EQ(text[5], 7);
    }
  EXPECT_FALSE(wins[1].GotType(3));
}

// The FA's real signal window as the main window makes it: door changes and the count result
// come back as window messages.
struct RecordingTarget : pendlor::sensorbridge::IWindowMessageTarget {
  // Keeps the message number and lParam and drops the middle parameter. The lock covers both the
  // posting and the search in Posted(), so the two may run on different threads.
  bool PostWindowMessage(uint32_t message, uintptr_t, intptr_t lParam) override {
    std::lock_guard<std::mutex> guard(mutex);
    posts.emplace_back(message, lParam);
    return true;
  }
  bool Posted(uint32_t message, intptr_t lParam) {
    std::lock_guard<std::mutex> guard(mutex);
    return std::find(posts.begin(), posts.end(), std::make_pair(message, lParam)) != posts.end();
  }
  std::mutex mutex;
  std::vector<std::pair<uint32_t, intptr_t>> posts;
};

TEST_F(InstModeOnPty, TheSignalWindowOfAStreamOfAllFAsFollowsTheDoorAndTakesTheCounts) {
  // The closing at cycle 8 brings counts of its own, 4 and 2, which differ from the 150 and 7 of
  // the set-up so that the two can be told apart.
  analyzer.withLock([&] { analyzer.state().doorChanges = {{3, 1, 100, 100, 0, 0}, {8, 1, 0, 0, 4, 2}}; });
  RecordingTarget target;
  pendlor::foundation::TRideOutcome outcome;
  // The window reports to the target with the two message numbers given here: 0x8103 for the door,
  // with 1 for open and 0 for closed, and 0x8104 once the counts are in.
  auto win = TFormTavoFAWinRingBuffer::Create(&FA(1), outcome, nullptr, false, &target, 0x8103, 0x8104, 1000000, false);
  ASSERT_TRUE(win);
  // Takes the place of the recording window, so wins[0] gets nothing in this test.
  FA(1).SetFAWin(win.get());
  win->EnableProcessing();
  int32_t rate = 0, errorNo = -1;
  uint8_t runlevel = 0;
  ASSERT_TRUE(port.ComStartInstMode(&Ana(), 0, 38400, false, rate, runlevel, errorNo));
  EXPECT_TRUE(WaitFor([&] { return target.Posted(0x8103, 1) && target.Posted(0x8103, 0); }));
  // The main window asks for the counts of the closed door.
  port.SetInstModeCountsRequest(1);
  port.InstModeTimerTimer();
  EXPECT_TRUE(WaitFor([&] { return target.Posted(0x8104, 0); }));
  // The closing's counts, not added to the analyzer's earlier result of 150 and 7.
  EXPECT_EQ(win->InCount(), 4);
  EXPECT_EQ(win->OutCount(), 2);
  // The counts belong to the door closing at cycle 8, so at least that many cycles must have
  // passed through.
  EXPECT_GE(win->CycleNoRingBuffer(), 8u);
  EXPECT_TRUE(port.ComStopInstModeAndClosePort(runlevel, errorNo));
  // win ends with this test while the FA lives on into TearDown, so the FA must get back a window
  // that still exists.
  FA(1).SetFAWin(&wins[0]);
}

TEST_F(InstModeOnPty, EightyNineElementsAreRefusedAfterTheSwitchAndTheStartIsUndone) {
  // At 20 ms, 89 elements need 115200, a rate that exists and is allowed here. The refusal
  // therefore comes from the number of elements and not from the rate.
  FA(1).FACycleTab()->SetElemCount(89);
  int32_t rate = 0, errorNo = 0;
  uint8_t runlevel = 0;
  EXPECT_FALSE(port.ComStartInstMode(&FA(1), 20000, 115200, false, rate, runlevel, errorNo));
  EXPECT_EQ(errorNo, ErrB47TooManyInstModeElems);
  EXPECT_EQ(rate, 115200);
  const auto sent = Requests();
  // The one 'Y' is the stop found below, so the stream itself was never started.
  EXPECT_EQ(CountOf('Y'), 1u);
  ASSERT_GE(sent.size(), 4u);
  // Switched to 115200, then: stop, table reset, runlevel back, back to the configured rate.
  EXPECT_EQ(sent[sent.size() - 4], "YE\x01");
  EXPECT_EQ(sent[sent.size() - 3], std::string("Z\0", 2));
  EXPECT_EQ(sent[sent.size() - 2], "U\x05");
  // The rate follows the letter low byte first: 00 96 00 00 is 0x9600, which is 38400. What comes
  // after these five bytes is not compared.
  EXPECT_EQ(sent.back().substr(0, 5), std::string("B\x00\x96\x00\x00", 5));
  EXPECT_EQ(port.CustomBaudRate(), 38400);
  EXPECT_FALSE(port.COMOccupiedByOtherTask());
  EXPECT_FALSE(port.InstModeActive());
}

TEST_F(InstModeOnPty, AStopWithTheModeInactiveSendsNothing) {
  uint8_t runlevel = 7;
  int32_t errorNo = -1;
  // With the port closed the stop fails; with it open and the mode inactive, the same call below
  // succeeds without sending.
  EXPECT_FALSE(port.ComStopInstMode(runlevel, errorNo));
  EXPECT_EQ(errorNo, ErrB47PortNotOpen);
  ASSERT_TRUE(port.ComOpen(B47UTPComParamSet(), errorNo));
  EXPECT_TRUE(port.ComStopInstMode(runlevel, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_TRUE(port.B47CancelInstMode(runlevel, errorNo));
  // Lets queued events run first, so that a request sent late would still be noticed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Requests().empty());
}

TEST_F(InstModeOnPty, AHaltedStreamAndAFailedSendAreReportedToTheWindows) {
  for (bool doorCtrl : {false, true}) {
    FA(1).SetFAConsiderDoorSignal(doorCtrl);
    wins[0].messages.clear();
    wins[0].cycles.clear();
    // Set back because the previous round left the stream halted.
    analyzer.withLock([&] { analyzer.state().streamHalted = false; });
    int32_t rate = 0, errorNo = -1;
    uint8_t runlevel = 0;
    ASSERT_TRUE(port.ComStartInstMode(&FA(1), 0, 38400, false, rate, runlevel, errorNo));
    ASSERT_TRUE(WaitFor([&] { return !wins[0].cycles.empty(); }));
    // Halted only after a first cycle has arrived, so the watch must notice a stream that has
    // stopped, not one that never began.
    analyzer.withLock([&] { analyzer.state().streamHalted = true; });
    // A tick with values since the last one resets the watch; a later one sees none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!wins[0].GotType(B47InstModeStoppedCode) && std::chrono::steady_clock::now() < deadline) {
      // The pause and the event loop let cycles already on their way arrive before the tick, which
      // would otherwise count them as new values one tick later.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      QCoreApplication::processEvents();
      port.InstModeTimerTimer();
    }
    // The second character tells the streams apart: 0 under door-signal control and 1 without it.
    EXPECT_TRUE(wins[0].Got(B47InstModeStoppedCode, doorCtrl ? u"00" : u"01")) << doorCtrl;
    EXPECT_FALSE(wins[1].GotType(B47InstModeStoppedCode));
    EXPECT_TRUE(port.ComStopInstModeAndClosePort(runlevel, errorNo));
  }

  int32_t rate = 0, errorNo = -1;
  uint8_t runlevel = 0;
  analyzer.withLock([&] { analyzer.state().streamHalted = false; });
  ASSERT_TRUE(port.ComStartInstMode(&FA(1), 0, 38400, false, rate, runlevel, errorNo));
  // The window still holds cycles from the loop above, so the wait must look for growth; checking
  // for a non-empty list would prove nothing.
  const size_t seen = wins[0].cycles.size();
  ASSERT_TRUE(WaitFor([&] { return wins[0].cycles.size() > seen; }));
  // Closes the port under the running mode, so the renewal of the next tick cannot be sent.
  port.Close();
  port.InstModeTimerTimer();
  EXPECT_TRUE(wins[0].Got(B47InstModeSendFailedCode, u"9400"));
}

// ---- The hand-over to the windows, without a port ----

class InstModeHandOver : public InstModeOnPty {};

TEST_F(InstModeHandOver, ACycleOfAllFAsIsSplitByTheCycleSequence) {
  // Interleaved: positions 1..6 belong to FAs 1, 2, 1, 2, 9 (none), 1.
  Ana().SetB47FACycleSequence(std::string("\x01\x02\x01\x02\x09\x01", 6));
  Ana().SetB47CycleTabElemCnt(6);
  const std::string values = "a1b2c3d4e5f6";
  B47InstModeSignValuesToFAWins(Ana(), port.Port(), 0xFF, 2, values);
  ASSERT_EQ(wins[0].cycles.size(), 1u);
  // Two bytes belong to each position, so FA 1 gets positions 1, 3 and 6. Position 5 names an FA
  // that doesn't exist, and its "e5" is dropped. The 2 is handed on unchanged.
  EXPECT_EQ(wins[0].cycles[0], std::make_pair(2u, std::string("a1c3f6")));
  EXPECT_EQ(wins[1].cycles[0].second, "b2d4");
  // A shorter text gives only its whole positions; fewer positions than the text only theirs.
  B47InstModeSignValuesToFAWins(Ana(), port.Port(), 0xFF, 1, "a1b2c");
  // Five bytes hold two whole positions; the single "c" left over goes to no window.
  EXPECT_EQ(wins[0].cycles[1].second, "a1");
  Ana().SetB47CycleTabElemCnt(2);
  B47InstModeSignValuesToFAWins(Ana(), port.Port(), 0xFF, 1, values);
  EXPECT_EQ(wins[1].cycles[2].second, "b2");
  // A single FA's cycle goes whole to that FA.
  B47InstModeSignValuesToFAWins(Ana(), port.Port(), 2, 1, values);
  EXPECT_EQ(wins[1].cycles[3].second, values);
  // The three cycles for all FAs; the last call, addressed to FA 2, added none here.
  EXPECT_EQ(wins[0].cycles.size(), 3u);
}

TEST_F(InstModeHandOver, ReceiveCodesOfAllFAsAreSplitWhileCharactersRemain) {
  struct Case {
    int32_t code;
    std::string msg;
    std::vector<std::u16string> fa1, fa2;
  };
  // Codes 1 and 2 take one character for each FA and code 3 takes seven, for as long as the text
  // lasts: from "ABCDEFGHI" FA 2 gets the remaining "HI", and from a single character it gets no
  // message at all. With code 272 the text is not passed on: each FA gets an empty message, or
  // none if the text was empty.
  const std::vector<Case> cases = {
      {1, "\x02\x01", {u"\x02"}, {u"\x01"}},
      {2, "\x02", {u"\x02"}, {}},
      {3, "ABCDEFGHIJKLMN", {u"ABCDEFG"}, {u"HIJKLMN"}},
      {3, "ABCDEFGHI", {u"ABCDEFG"}, {u"HI"}},
      {272, "xyz", {u""}, {u""}},
      {272, "", {}, {}},
  };
  for (const Case& c : cases) {
    wins[0].messages.clear();
    wins[1].messages.clear();
    B47InstModeErrMsgToFAWins(Ana(), port.Port(), 0xFF, c.code, c.msg);
    const auto texts = [&](const RecordingFAWin& w) {
      std::vector<std::u16string> t;
      for (const auto& [type, text] : w.messages) {
        EXPECT_EQ(type, c.code);
        t.push_back(text);
      }
      return t;
    };
    EXPECT_EQ(texts(wins[0]), c.fa1) << c.code << " " << c.msg;
    EXPECT_EQ(texts(wins[1]), c.fa2) << c.code << " " << c.msg;
  }
  // Another address gets the whole text, byte for byte; 0 goes to every window.
  wins[0].messages.clear();
  B47InstModeErrMsgToFAWins(Ana(), port.Port(), 1, 3, "\x96\x80xyz");
  ASSERT_EQ(wins[0].messages.size(), 1u);
  // Bytes from 0x80 up must become the same code units; widened as signed they would turn into
  // 0xFF96 and 0xFF80.
  EXPECT_EQ(wins[0].messages[0].second, u"\x96\x80xyz");
  B47InstModeErrMsgToFAWins(Ana(), port.Port(), 0, 4097, "00001000");
  EXPECT_TRUE(wins[0].Got(4097, u"00001000"));
  EXPECT_TRUE(wins[1].Got(4097, u"00001000"));
}

TEST_F(InstModeHandOver, TheCycleTableOfOneFAAndTheCycleTimeOfAllFAs) {
  const std::string table = FA(2).FACycleTabStr();
  ASSERT_EQ(table.size(), 255u);
  const TTavoCycleTab& tab = *FA(2).FACycleTab();
  ASSERT_EQ(tab.ElemCount(), 4);
  for (int i = 0; i < 4; ++i) {
    // Each element takes two bytes, first its address with the bits of 0x0C set and then the
    // address of its sensor.
    EXPECT_EQ(static_cast<uint8_t>(table[2 * i]), tab.GetCycleTabElem(i)->TavoElemAddr() | 0x0C);
    EXPECT_EQ(static_cast<uint8_t>(table[2 * i + 1]), tab.GetCycleTabElem(i)->SAddr());
  }
  // Four elements fill the first 8 of the 255 bytes, and the other 247 are 0xFF.
  EXPECT_EQ(table.substr(8), std::string(247, '\xFF'));
  EXPECT_EQ(Ana().GetB47CycleTimeUTPInstMode(), 20000);
}

class InstModeCanSensors : public InstModeOnPty {
protected:
  InstModeCanSensors() : InstModeOnPty(B47Kind::C) {}
};

TEST_F(InstModeCanSensors, StatusWordsOfCanSensorsGiveTemperatureEvents) {
  ASSERT_TRUE(Ana().UsingCanSensors());
  ASSERT_TRUE(FA(2).UsingCanSensors());
  // Every element of the FA is its sensor's, the first one too.
  for (int i = 0; i < FA(2).ElemCount(); ++i) EXPECT_EQ(FA(2).GetFASenListNo(FA(2).GetFACycleTabElem(i)->TavoSen()), 1) << i;
  // Turns the second element into a status word, which lies in bytes 2 and 3 of a cycle.
  FA(2).FACycleTab()->GetCycleTabElem(1)->SetTavoElemAddr(TTavoFAB47::CanSenStatusElemAddr);
  struct Case {
    uint16_t word;
    const char16_t* event;
  };
  // Among these words an event comes when bit 7 or bit 8 is set; bit 11 alone, as in 0x081A, gives
  // none. The event's last two digits are the low seven bits: 0x9A without bit 7 is 1A.
  for (const Case& c : {Case{0x091A, u"00 1A"}, Case{0x081A, nullptr}, Case{0x009A, u"00 1A"}, Case{0x001A, nullptr},
                        Case{0x0B9A, u"00 1A"}}) {
    wins[1].messages.clear();
    std::string values(8, '\0');
    // The word goes in low byte first, as signal values do.
    values[2] = static_cast<char>(c.word & 0xFF);
    values[3] = static_cast<char>(c.word >> 8);
    B47InstModeSignValuesToFAWins(Ana(), port.Port(), 2, 1, values);
    if (c.event) EXPECT_TRUE(wins[1].Got(4, c.event)) << std::hex << c.word;
    else EXPECT_FALSE(wins[1].GotType(4)) << std::hex << c.word;
    // The status word stays in the cycle: the window gets all eight bytes, with or without an
    // event.
    EXPECT_EQ(wins[1].cycles.back().second, values);
  }
  // A class C analyzer streams all FAs at 24 ms where its sensors scan at 8 ms.
  EXPECT_EQ(Ana().GetB47CycleTimeUTPInstMode(), 24000);
}

} // namespace
