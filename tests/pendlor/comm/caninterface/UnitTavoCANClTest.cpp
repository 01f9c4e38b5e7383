#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/foundation/RideOutcome.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "platform/process/Utf16.h"
#include "platform/softing/VirtualCanNode.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RealTimeWherePermitted.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::comm;
using pendlor::foundation::TStringList;
using zent::platform::softing::BusFrame;
using zent::platform::softing::VirtualCanNode;
using Clock = std::chrono::steady_clock;

// The bound of a wait for a frame on the bus.
constexpr int generousMs = 20000;

// A full receive ring is checked a million times with a yield of the processor in between. On a
// loaded machine each yield hands the core to another process for its time slice, so the checks
// run at a real-time priority where that is permitted: there a yield returns at once.
using PromptYields = zent::testing::RealTimeWherePermitted;

// The application of the tests runs without a screen.
const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

// The variants share one file name and differ by folder, so the folder alone selects the
// behaviour.
std::string variantPath(const char* folder) { return std::string(SOFTING_VARIANTS) + "/" + folder + "/libcanusb.so"; }

// Runs the GUI thread's events until done holds; false after a bound that a loaded machine stays
// inside.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + limit;
  // The condition is checked before the deadline, so one that already holds succeeds without
  // running any event. The short sleep leaves the core to the interface's threads between checks.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

BusFrame extendedFrame(uint32_t identifier, uint8_t length = 8) {
  BusFrame frame;
  frame.identifier = identifier;
  frame.extended = true;
  frame.dataLength = length;
  // Each data byte follows from the identifier, so a receiver can check the content without a
  // copy: 0x1234 gives 0x34, 0x35, 0x36 and so on, wrapping at 0xFF. The length must stay within
  // the frame's data array.
  for (uint8_t i = 0; i < length; ++i) frame.data[i] = static_cast<uint8_t>(identifier + i);
  return frame;
}

// On the bus the three numbers become one identifier, msgType << 22 | recClass << 19 | devAddr;
// type 0, class 7, address 0 gives 0x380000. All eight bytes are filled with 0xC0 to 0xC7, and
// length decides how many count.
TCanTavoFrame tavoFrame(uint32_t msgType, uint32_t recClass, uint32_t devAddr, uint8_t length = 0) {
  TCanTavoFrame frame;
  frame.SetMsgType(msgType);
  frame.SetRecClass(recClass);
  frame.SetDevAddr(devAddr);
  TCANData data{};
  for (uint8_t i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(0xC0 + i);
  EXPECT_TRUE(frame.SetData(length, data));
  return frame;
}

// The counted calls of the scripted stand-in, from a handle of the test's own that keeps it
// loaded while the test runs.
class ScriptedAdapter {
public:
  explicit ScriptedAdapter(const char* folder) : path(variantPath(folder)) {
    // Opening the same path again yields the copy already loaded, so this handle sees the calls
    // the interface makes. Because it outlasts CloseCanInterface, the counts run on from setup to
    // setup and tests compare differences.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) callCount = reinterpret_cast<int32_t (*)(const char*)>(dlsym(handle, "ZentSoftingTestCallCount"));
  }
  ~ScriptedAdapter() {
    if (handle != nullptr) dlclose(handle);
  }
  // False when either the library or its counting function was not found. It must be asserted
  // before calls(), which uses the pointer unchecked.
  bool loaded() const { return callCount != nullptr; }
  int32_t calls(const char* name) const { return callCount(name); }
  std::u16string name() const { return zent::platform::fromUtf8(path); }

private:
  std::string path;
  void* handle = nullptr;
  int32_t (*callCount)(const char*) = nullptr;
};

// What a dispatcher took off the dispatch ring, and on which thread.
struct Dispatched {
  std::vector<TCANFrame> frames;
  bool offGuiThread = false;
  int calls = 0;

  // The returned procedure points at this object, so it must not be called after the object ends.
  // One call drains the whole ring, which is why there can be fewer calls than frames.
  TCANDispProc proc() {
    return [this] {
      ++calls;
      if (std::this_thread::get_id() != guiThread) offGuiThread = true;
      TCANBuffer* ring = CanDispatchRing();
      // The ring is null when the interface has been closed, and then there is nothing to take.
      while (ring != nullptr && !ring->IsEmpty()) {
        TCANFrame frame;
        ring->GetBuffer(frame);
        frames.push_back(frame);
      }
    };
  }
  // Taken at construction, so the object has to be created on the GUI thread for offGuiThread to
  // mean anything.
  std::thread::id guiThread = std::this_thread::get_id();
};

class CanInterfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeUnitTavoCANCl();
    CANDLLName = u"CANUSB.DLL";
  }
  void TearDown() override {
    // The interface goes down before the unit's state and the settings are taken away. Closing is
    // also fine for a test that has closed it already.
    CloseCanInterface();
    FinalizeUnitTavoCANCl();
    // Tests install hooks that refer to their own local variables, so none may stay for the next
    // test.
    SetCanProcessMessagesProc({});
    SetCanStopRequested(false);
    pendlor::foundation::ProgramClosing = false;
    pendlor::foundation::TavoIni.reset();
    pendlor::foundation::ApplDataDDir.clear();
    CANDLLName = u"CANUSB.DLL";
    unsetenv("ZENT_SOFTING_FAILING_ENTRY");
    unsetenv("ZENT_SOFTING_REFUSED_SENDS");
  }

  // Settings with the given CAN bit rate, kept in the test's folder.
  void useBitRate(int32_t kbits) {
    // The data folder points into the temporary folder before the settings object is created.
    pendlor::foundation::ApplDataDDir = zent::platform::fromUtf8(folder.path.string()) + u"/";
    pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
    pendlor::foundation::TavoIni->TavoIniFileWriteProc = nullptr;
    pendlor::foundation::TavoIni->CANBaudRate = kbits;
  }

  // An interface whose threads have ended at once, so that the test alone reads and sends.
  void setUpWithoutThreads(const std::u16string& library = u"CANUSB.DLL") {
    CANDLLName = library;
    // Set before the setup, so the threads find the request as soon as they start. The interface
    // and its rings stay up without them. The flag remains set, and a caller that wants running
    // threads later has to clear it.
    SetCanStopRequested(true);
    ASSERT_EQ(SetupCanInterface(nullptr, false, {}), CanSetupOk);
    ASSERT_TRUE(pumpUntil([] { return !CanThreadsRunning(); }));
  }

  // The next nonzero read, polled for a few seconds.
  int32_t readNext() {
    int32_t result = 0;
    // The predicate stores the code it reads, so the code that ended the polling is the one
    // returned. A result of 0 means that nothing came before pumpUntil's limit.
    pumpUntil([&] { return (result = ReadCanFrameIntoRing()) != 0; });
    return result;
  }

  PrivateBus bus{"pendlor"};
  // Declared ahead of the interface, which is built with it and destroyed before it.
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome}; // the program's while it lives
  zent::testing::TempFolder folder{"zent-can-interface-"};
};

TEST_F(CanInterfaceTest, SetupLogsEveryStepAndASecondSetupDoesNothing) {
  // The message loop runs after the board and chip resets, the second channel, the event,
  // the threads' start and at the end.
  int loopRuns = 0;
  SetCanProcessMessagesProc([&] { ++loopRuns; });
  TStringList log;
  ASSERT_EQ(SetupCanInterface(&log, true, {}), CanSetupOk);
  EXPECT_EQ(loopRuns, 6);
  EXPECT_EQ(log.Items(), (std::vector<std::u16string>{
                             u"Setup Softing CANusb:", u"Initialization ok:  DPRAM-Size=65536", u"Board reset ok:",
                             u"Chip reset ok:", u"CAN-initialize-chip  Ok.", u"CAN-initialize-chip2  Ok.",
                             u"CAN-set-mode  Ok.", u"CAN-set-mode2  Ok.", u"CAN-set-output-control  Ok.",
                             u"CAN-set-output-control2  Ok.", u"CAN-set-acceptance  Ok.", u"CAN-set-acceptance2  Ok.",
                             u"CAN-set-interrupt-event  Ok.", u"CAN-enable-fifo  Ok.",
                             u"CAN-enable-error-frame-detection  Ok.", u"CAN-start-chip  Ok.",
                             u"Softing CANusb:  Ok / Active."}));
  EXPECT_TRUE(CanInterfaceActive());
  EXPECT_TRUE(CanThreadsRunning());

  // The second call brings its own list and dispatcher to show that neither is used while the
  // interface is up.
  Dispatched other;
  TStringList again;
  EXPECT_EQ(SetupCanInterface(&again, true, other.proc()), CanSetupOk);
  EXPECT_TRUE(again.Empty());
  EXPECT_FALSE(CanDispatcherProcAssigned()); // the first setup's (none) stays

  CloseCanInterface();
  EXPECT_FALSE(CanInterfaceActive());
  EXPECT_FALSE(CanThreadsRunning());
  EXPECT_EQ(CanReceiveRing(), nullptr);
  EXPECT_EQ(CanSendRing(), nullptr);
  // A second close finds nothing to do and must leave the state as it is.
  CloseCanInterface();
  EXPECT_FALSE(CanInterfaceActive());
  // And up again after the close.
  EXPECT_EQ(SetupCanInterface(nullptr, true, {}), CanSetupOk);
}

TEST_F(CanInterfaceTest, AMissingEntryPointGivesItsCode) {
  zent::testing::RecordingBoxes boxes;
  // This library can be loaded but lacks an entry point, which gives a different code from a
  // library that cannot be found. The log says "Softing CAN" for a full path and "Softing CANusb"
  // for the plain name CANUSB.DLL.
  CANDLLName = zent::platform::fromUtf8(std::string(SOFTING_LIBRARIES) + "/libcanchd.so");
  TStringList log;
  EXPECT_EQ(SetupCanInterface(&log, true, {}), CanSetupFunctionMissing);
  EXPECT_EQ(log.Items(), (std::vector<std::u16string>{u"Setup Softing CAN:", u"DLL function missing",
                                                      u"Softing CAN:  Error / Not active."}));
  EXPECT_FALSE(CanInterfaceActive());
  EXPECT_TRUE(boxes.shown.empty()); // the caller's own list: no box
}

// Each step of the bring-up failing in turn, with its code and its line after those of the
// steps before it.
TEST_F(CanInterfaceTest, EveryStepFailsWithItsCode) {
  ScriptedAdapter adapter("failing-entry");
  ASSERT_TRUE(adapter.loaded());
  // The rows must stand in the order of the bring-up, because each one expects the success lines
  // of all rows above it. The last row's success line is empty since no later row uses it.
  const struct {
    const char* entry;
    int32_t code;
    std::u16string okLine, failureLine;
  } steps[] = {
      {"INIPC_initialize_board", CanSetupInitializeBoard, u"Initialization ok:  DPRAM-Size=65536",
       u"Initialization result:  0000000"},
      {"CANPC_reset_board", CanSetupResetBoard, u"Board reset ok:", u"Board reset result:  0000000"},
      {"CANPC_reset_chip", CanSetupResetChip, u"Chip reset ok:", u"Chip reset result:  0000000"},
      {"CANPC_initialize_chip", CanSetupInitializeChip, u"CAN-initialize-chip  Ok.", u"ini-chip-err-ret:  0000000"},
      {"CANPC_initialize_chip2", CanSetupInitializeChip2, u"CAN-initialize-chip2  Ok.", u"ini-chip-err-ret:  0000000"},
      {"CANPC_set_mode", CanSetupSetMode, u"CAN-set-mode  Ok.", u"set-mode-err-ret:  0000000"},
      {"CANPC_set_mode2", CanSetupSetMode2, u"CAN-set-mode2  Ok.", u"set-mode2-err-ret:  0000000"},
      {"CANPC_set_output_control", CanSetupSetOutputControl, u"CAN-set-output-control  Ok.",
       u"set-output-control-err-ret:  0000000"},
      {"CANPC_set_output_control2", CanSetupSetOutputControl2, u"CAN-set-output-control2  Ok.",
       u"set-output-control2-err-ret:  0000000"},
      {"CANPC_set_acceptance", CanSetupSetAcceptance, u"CAN-set-acceptance  Ok.", u"set-acceptance-err-ret:  0000000"},
      {"CANPC_set_acceptance2", CanSetupSetAcceptance2, u"CAN-set-acceptance2  Ok.",
       u"set-acceptance2-err-ret:  0000000"},
      {"CANPC_set_interrupt_event", CanSetupSetInterruptEvent, u"CAN-set-interrupt-event  Ok.",
       u"set-interrupt-event-err-ret:  0000000"},
      {"CANPC_enable_fifo", CanSetupEnableFifo, u"CAN-enable-fifo  Ok.", u"enable-fifo-err-ret:  0000000"},
      {"CANPC_enable_error_frame_detection", CanSetupEnableErrorFrameDetection,
       u"CAN-enable-error-frame-detection  Ok.", u"enable-error-frame-detection-err-ret:  0000000"},
      {"CANPC_start_chip", CanSetupStartChip, u"", u"set-start-chip-err-ret:  0000000"},
  };
  CANDLLName = adapter.name();
  std::vector<std::u16string> okLines;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry);
    // The named entry returns 5, which the log shows as eight hex digits: the seven zeros in the
    // table and the 5 added below.
    setenv("ZENT_SOFTING_FAILING_ENTRY", (std::string(step.entry) + "=5").c_str(), 1);
    const int32_t closesBefore = adapter.calls("INIPC_close_board");
    TStringList log;
    EXPECT_EQ(SetupCanInterface(&log, true, {}), step.code);
    // The failing setup closes the board itself, before the test calls CloseCanInterface. The
    // count is a difference because it runs on over all rows.
    EXPECT_EQ(adapter.calls("INIPC_close_board") - closesBefore, 1);
    std::vector<std::u16string> expected{u"Setup Softing CAN:"};
    expected.insert(expected.end(), okLines.begin(), okLines.end());
    // The line of the board reset shows the code twice, the second time in brackets.
    expected.push_back(step.failureLine + (step.code == CanSetupResetBoard ? u"5(5)" : u"5"));
    expected.push_back(u"Softing CAN:  Error / Not active.");
    EXPECT_EQ(log.Items(), expected);
    EXPECT_FALSE(CanInterfaceActive());
    // Only a failure of the very first step leaves no receive ring. After a later failure the ring
    // remains until the close.
    EXPECT_EQ(CanReceiveRing() != nullptr, step.code != CanSetupInitializeBoard);
    EXPECT_FALSE(CanThreadsRunning());
    // Binding serves as a probe here: it succeeds while the library is loaded and fails once the
    // close has released it.
    EXPECT_TRUE(BindCanDllFunctions()); // the library stays loaded until the close
    CloseCanInterface();
    EXPECT_EQ(CanReceiveRing(), nullptr);
    EXPECT_FALSE(BindCanDllFunctions());
    // Added after the checks, so a row expects only earlier successes. For CANPC_reset_chip, the
    // third row, the log has five lines: the heading, two successes, the failure and the closing
    // line.
    okLines.push_back(step.okLine);
  }

  // A negative code in its 32 bits.
  setenv("ZENT_SOFTING_FAILING_ENTRY", "INIPC_initialize_board=-3", 1);
  TStringList log;
  EXPECT_EQ(SetupCanInterface(&log, true, {}), CanSetupInitializeBoard);
  // Asserted, not merely expected, because the next line indexes into the list.
  ASSERT_EQ(log.Count(), 3);
  EXPECT_EQ(log[1], u"Initialization result:  FFFFFFFD");
}

TEST_F(CanInterfaceTest, ASetupAfterAFailureReplacesWhatTheFailureLeft) {
  ScriptedAdapter adapter("failing-entry");
  ASSERT_TRUE(adapter.loaded());
  CANDLLName = adapter.name();
  setenv("ZENT_SOFTING_FAILING_ENTRY", "CANPC_set_mode=5", 1);
  // No close follows this failure, so the ring and the library are still there when the next setup
  // starts.
  EXPECT_EQ(SetupCanInterface(nullptr, false, {}), CanSetupSetMode);
  ASSERT_NE(CanReceiveRing(), nullptr);
  EXPECT_EQ(adapter.calls("INIPC_close_board"), 1);
  EXPECT_FALSE(CanThreadsRunning());

  unsetenv("ZENT_SOFTING_FAILING_ENTRY");
  Dispatched dispatched;
  ASSERT_EQ(SetupCanInterface(nullptr, false, dispatched.proc()), CanSetupOk);
  // The left-overs were closed first: the board once more, then opened anew.
  EXPECT_EQ(adapter.calls("INIPC_close_board"), 2);
  EXPECT_EQ(adapter.calls("INIPC_initialize_board"), 2);
  VirtualCanNode peer(bus.getName(), 500000);
  peer.send(extendedFrame(0x1234));
  ASSERT_TRUE(pumpUntil([&] { return dispatched.frames.size() == 1; }));
  EXPECT_EQ(dispatched.frames[0].Identifier, 0x1234u);
}

TEST_F(CanInterfaceTest, TheBitRateTableSetsTheChipTiming) {
  const struct {
    int32_t kbits;
    uint32_t busRate;
  } cases[] = {{125, 125000}, {250, 250000}, {500, 500000}, {1000, 1000000}, {800, 500000}, {0, 500000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kbits);
    useBitRate(c.kbits);
    // The peer listens at the rate the chip should have. With another timing it would receive the
    // frame as a bit rate error.
    VirtualCanNode peer(bus.getName(), c.busRate);
    setUpWithoutThreads();
    ASSERT_TRUE(QueueCanFrame(tavoFrame(0, 7, 0)));
    EXPECT_EQ(SendNextCanFrame(), 0);
    auto received = peer.receive(generousMs);
    ASSERT_TRUE(received.has_value());
    EXPECT_FALSE(received->bitRateError);
    EXPECT_EQ(received->frame.identifier, 0x380000u);
    CloseCanInterface();
    // Clears what setUpWithoutThreads left set, so that each round starts from the same state.
    SetCanStopRequested(false);
  }
}

TEST_F(CanInterfaceTest, FramesFromAPeerReachTheDispatcherOnTheGuiThread) {
  Dispatched dispatched;
  ASSERT_EQ(SetupCanInterface(nullptr, false, dispatched.proc()), CanSetupOk);
  ASSERT_TRUE(CanDispatcherProcAssigned());
  VirtualCanNode peer(bus.getName(), 500000);
  constexpr uint32_t count = 300;
  // The lengths run through 0 to 8 again and again: frame 8 carries eight bytes and frame 9 none.
  for (uint32_t n = 0; n < count; ++n) peer.send(extendedFrame(0x100000 + n, static_cast<uint8_t>(n % 9)));
  BusFrame standard;
  standard.identifier = 0x123;
  standard.dataLength = 1;
  peer.send(standard);
  // A node at another bit rate is an error frame here.
  {
    // The inner block takes the slow node off the bus as soon as it has sent.
    VirtualCanNode slow(bus.getName(), 250000);
    slow.send(extendedFrame(0x777));
  }
  // 302 frames are due: 300 extended ones, the standard one and the error frame. More than one
  // event run may be needed, as they arrive in batches.
  ASSERT_TRUE(pumpUntil([&] { return dispatched.frames.size() == count + 2; }));
  EXPECT_FALSE(dispatched.offGuiThread);
  for (uint32_t n = 0; n < count; ++n) {
    const TCANFrame& f = dispatched.frames[n];
    ASSERT_EQ(f.Identifier, 0x100000 + n);
    ASSERT_EQ(f.DataLen, n % 9);
    // The read code is stored with the frame and tells its kind: 9 for an extended data frame, 1
    // for a standard one and 15 for an error frame.
    ASSERT_EQ(f.ReadResp, 9);
    if (f.DataLen > 0) {
      ASSERT_EQ(f.Data[0], static_cast<uint8_t>(0x100000 + n));
    }
  }
  EXPECT_EQ(dispatched.frames[count].Identifier, 0x123u);
  EXPECT_EQ(dispatched.frames[count].ReadResp, 1);
  EXPECT_EQ(dispatched.frames[count + 1].ReadResp, 15);
  // Had each frame cost its own call, the count would reach 302.
  EXPECT_LT(dispatched.calls, static_cast<int>(count) + 2); // frames are taken in runs

  // Queued frames go out through the send thread (the peer heard the other node first).
  while (peer.receive(0)) {
  }
  for (uint32_t n = 0; n < 20; ++n) ASSERT_TRUE(QueueCanFrame(tavoFrame(112, 2, 0x10000 + n, 8)));
  for (uint32_t n = 0; n < 20; ++n) {
    auto received = peer.receive(generousMs);
    ASSERT_TRUE(received.has_value());
    // For n = 0 this is 0x1C000000 | 0x100000 | 0x10000 = 0x1C110000. Checking the frames in a row
    // also shows that the send thread keeps their order.
    EXPECT_EQ(received->frame.identifier, (112u << 22) | (2u << 19) | (0x10000 + n));
    EXPECT_TRUE(received->frame.extended);
    EXPECT_EQ(received->frame.dataLength, 8);
    EXPECT_EQ(received->frame.data[7], 0xC7);
  }
}

TEST_F(CanInterfaceTest, ReadCodesAndTheLostCount) {
  BusFrame standard;
  standard.identifier = 0x55;
  standard.dataLength = 2;
  BusFrame remote = extendedFrame(0x66, 0);
  remote.remote = true;
  // result is what the read returns and readResp what it stores in the frame. They differ when the
  // adapter reports losses: the return value then announces the loss, while the frame is still
  // stored with its own code.
  const struct {
    const char* variant; // null: the production stand-in
    BusFrame frame;
    int32_t result, readResp;
  } cases[] = {
      {nullptr, extendedFrame(0x42), 9, 9},
      {nullptr, standard, 1, 1},
      {nullptr, remote, 12, 12},
      {"stuck-lost-count", extendedFrame(0x42), CanReadFramesLost, 9},
      {"codes-8-11", extendedFrame(0x42), 11, 11},
      {"codes-8-11", standard, 8, 8},
      {"codes-8-11-lost", extendedFrame(0x42), CanReadFramesLost, 11},
      {"codes-8-11-lost", standard, CanReadFramesLost, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variant ? c.variant : "production") + " " + std::to_string(c.frame.identifier));
    setUpWithoutThreads(c.variant ? zent::platform::fromUtf8(variantPath(c.variant)) : u"CANUSB.DLL");
    EXPECT_EQ(ReadCanFrameIntoRing(), 0); // nothing pending
    VirtualCanNode peer(bus.getName(), 500000);
    peer.send(c.frame);
    EXPECT_EQ(readNext(), c.result);
    // One frame must be stored whatever the code returned, also when losses are reported.
    ASSERT_EQ(CanReceiveRing()->GetBufferCount(), 1u);
    TCANFrame stored;
    CanReceiveRing()->GetBuffer(stored);
    EXPECT_EQ(stored.Identifier, c.frame.identifier);
    EXPECT_EQ(stored.DataLen, c.frame.dataLength);
    EXPECT_EQ(stored.ReadResp, c.readResp);
    CloseCanInterface();
    SetCanStopRequested(false);
  }
}

TEST_F(CanInterfaceTest, FramesTheAdapterLostAreReportedOncePerRunWithTheirCount) {
  // The adapter lost three frames before the start and its counter stays at 3: one run.
  const uint64_t lostBefore = CanFramesLost();
  Dispatched dispatched;
  CANDLLName = zent::platform::fromUtf8(variantPath("stuck-lost-count"));
  ASSERT_EQ(SetupCanInterface(nullptr, false, dispatched.proc()), CanSetupOk);
  VirtualCanNode peer(bus.getName(), 500000);
  for (uint32_t n = 0; n < 5; ++n) peer.send(extendedFrame(0x100 + n));
  // Waits for the report as well as the frames, since the two need not arrive together.
  ASSERT_TRUE(pumpUntil([&] { return dispatched.frames.size() == 5 && rideOutcome.Failed(); }));
  // The adapter's counter still says 3 for these frames. Only an increase may count as a new loss,
  // so neither the total nor the failures may grow.
  for (uint32_t n = 0; n < 5; ++n) peer.send(extendedFrame(0x200 + n));
  ASSERT_TRUE(pumpUntil([&] { return dispatched.frames.size() == 10; }));
  // With the threads ended, nothing can change the counts while they are compared.
  CloseCanInterface();
  EXPECT_EQ(CanFramesLost() - lostBefore, 3u);
  EXPECT_EQ(rideOutcome.FailureCount(), 1u);
  EXPECT_EQ(rideOutcome.FirstFailure(), u"CAN adapter lost 3 frames");
}

TEST_F(CanInterfaceTest, BoundsOfTheRings) {
  setUpWithoutThreads();
  // A full receive ring leaves the frame in the adapter.
  TCANBuffer& in = *CanReceiveRing();
  // No thread takes frames out, so the ring stays exactly full. The reference is valid only until
  // the interface closes.
  for (uint32_t n = 0; n < CanReceiveRingSize; ++n) in.SetBuffer(TCANFrame{});
  VirtualCanNode peer(bus.getName(), 500000);
  peer.send(extendedFrame(0x99));
  {
    // The raised priority lasts for this one read, the only step here that spins on a full receive
    // ring.
    PromptYields prompt;
    EXPECT_EQ(ReadCanFrameIntoRing(), CanReadRingFull);
  }
  TCANFrame frame;
  // Taking out one frame makes room for the one the adapter kept. The next read delivers it, and
  // the ring is full again.
  in.GetBuffer(frame);
  EXPECT_EQ(readNext(), 9);
  EXPECT_EQ(in.GetBufferCount(), CanReceiveRingSize);

  // A full send ring: one message-loop run per failed check, then false.
  int runs = 0;
  SetCanProcessMessagesProc([&] { ++runs; });
  for (uint32_t n = 0; n < CanSendRingSize; ++n) ASSERT_TRUE(QueueCanFrame(tavoFrame(1, 2, n)));
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(QueueCanFrame(tavoFrame(1, 2, 0)));
  // The ring is checked 100001 times, and the hook runs after each failed check. While there was
  // room it did not run at all.
  EXPECT_EQ(runs, 100001);
  // A close inside the message loop ends the wait at once.
  runs = 0;
  SetCanProcessMessagesProc([&] {
    ++runs;
    // The rings are gone when the hook returns, so the waiting call must notice the close before
    // it looks at the send ring again.
    CloseCanInterface();
  });
  EXPECT_FALSE(QueueCanFrame(tavoFrame(1, 2, 0)));
  EXPECT_EQ(runs, 1);
  // After the close reading and sending have codes of their own, different from the 0 that stands
  // for nothing to do.
  EXPECT_EQ(SendNextCanFrame(), CanSendInactive);
  EXPECT_EQ(ReadCanFrameIntoRing(), CanReadInactive);
  EXPECT_FALSE(QueueCanFrame(tavoFrame(1, 2, 0)));
}

TEST_F(CanInterfaceTest, AtShutdownNothingIsSent) {
  setUpWithoutThreads();
  ASSERT_TRUE(QueueCanFrame(tavoFrame(17, 7, 0, 1)));
  pendlor::foundation::ProgramClosing = true;
  // Returns 0 just as for an empty ring, so the count below is what shows that the frame was held
  // back and not sent.
  EXPECT_EQ(SendNextCanFrame(), 0);
  EXPECT_EQ(CanSendRing()->GetBufferCount(), 1u);
  pendlor::foundation::ProgramClosing = false;
  VirtualCanNode peer(bus.getName(), 500000);
  EXPECT_EQ(SendNextCanFrame(), 0);
  EXPECT_TRUE(CanSendRing()->IsEmpty());
  auto received = peer.receive(generousMs);
  ASSERT_TRUE(received.has_value());
  // 17 << 22 is 0x4400000 and 7 << 19 is 0x380000, together 0x4780000.
  EXPECT_EQ(received->frame.identifier, (17u << 22) | (7u << 19));
  // An empty ring sends nothing: the next frame on the bus is the one queued after it.
  EXPECT_EQ(SendNextCanFrame(), 0);
  ASSERT_TRUE(QueueCanFrame(tavoFrame(18, 7, 0, 1)));
  EXPECT_EQ(SendNextCanFrame(), 0);
  received = peer.receive(generousMs);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->frame.identifier, (18u << 22) | (7u << 19));
}

TEST_F(CanInterfaceTest, ARefusedFrameIsRetriedUpToTheBoundAndThenDropped) {
  ScriptedAdapter adapter("refusing-send");
  ASSERT_TRUE(adapter.loaded());
  VirtualCanNode peer(bus.getName(), 500000);
  // The two counts lie on either side of the limit of 1000001 calls per frame. With 1000000
  // refusals the last call is accepted; with one more, every call for the first frame fails.
  for (const long refused : {1000000L, 1000001L}) {
    SCOPED_TRACE(refused);
    setenv("ZENT_SOFTING_REFUSED_SENDS", std::to_string(refused).c_str(), 1);
    setUpWithoutThreads(adapter.name());
    const int32_t before = adapter.calls("CANPC_send_data");
    ASSERT_TRUE(QueueCanFrame(tavoFrame(0, 7, 0)));
    ASSERT_TRUE(QueueCanFrame(tavoFrame(2, 1, 5)));
    const int32_t first = SendNextCanFrame();
    // The number of calls is the same in both cases; only the outcome of the last one differs.
    EXPECT_EQ(adapter.calls("CANPC_send_data") - before, 1000001);
    // The refusals are used up by now, so the second frame goes out at its first call, whether the
    // first one was sent or dropped.
    EXPECT_EQ(SendNextCanFrame(), 0);
    auto received = peer.receive(generousMs);
    ASSERT_TRUE(received.has_value());
    if (refused == 1000000) {
      // The last call of the run is taken.
      EXPECT_EQ(first, 0);
      EXPECT_EQ(received->frame.identifier, 0x380000u);
      received = peer.receive(generousMs);
      ASSERT_TRUE(received.has_value());
    } else {
      EXPECT_NE(first, 0);
    }
    // 0x800000 | 0x80000 | 5 = 0x880005, the second frame. In the dropped case it is the first
    // thing the peer hears.
    EXPECT_EQ(received->frame.identifier, (2u << 22) | (1u << 19) | 5u);
    CloseCanInterface();
    SetCanStopRequested(false);
  }
}

TEST_F(CanInterfaceTest, CanStopRequestedEndsTheThreadsUnderLoad) {
  Dispatched dispatched;
  ASSERT_EQ(SetupCanInterface(nullptr, false, dispatched.proc()), CanSetupOk);
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    VirtualCanNode peer(bus.getName(), 500000);
    // The bound ends the flood even if the stop flag is never set.
    for (uint32_t n = 0; n < 200000 && !stop; ++n) peer.send(extendedFrame(n));
  });
  ASSERT_TRUE(pumpUntil([&] { return dispatched.frames.size() > 500; }));
  // Gives the send thread a backlog too, so that both directions are busy when the stop is
  // requested.
  for (uint32_t n = 0; n < 500; ++n) ASSERT_TRUE(QueueCanFrame(tavoFrame(1, 2, n)));
  SetCanStopRequested(true);
  // The threads have to end by the flag alone, as nothing has closed the interface yet.
  EXPECT_TRUE(pumpUntil([] { return !CanThreadsRunning(); }));
  stop = true;
  // Joined before the locals end, since the sender uses the stop flag and the bus.
  sender.join();
}

TEST_F(CanInterfaceTest, ACloseInsideTheDispatchersNestedWaitDoesNotDeadlock) {
  bool closed = false, returned = false;
  int calls = 0;
  TCANDispProc dispatcher = [&] {
    // Only the first call waits; later ones must return, or the waits would nest ever deeper.
    if (++calls > 1) return;
    // The close cannot run here directly. It fires from the events that WaitForFlag runs, while
    // this dispatcher call is still on the stack. A close that waited for the dispatcher to return
    // would then hang.
    QTimer::singleShot(0, [&] {
      CloseCanInterface();
      closed = true;
    });
    bool timedOut = false;
    pendlor::foundation::WaitForFlag(closed, generousMs, timedOut);
    EXPECT_FALSE(timedOut);
    // The ring has vanished during the wait, so a dispatcher has to fetch it anew after anything
    // that runs events.
    EXPECT_EQ(CanReceiveRing(), nullptr);
    returned = true;
  };
  ASSERT_EQ(SetupCanInterface(nullptr, false, dispatcher), CanSetupOk);
  VirtualCanNode peer(bus.getName(), 500000);
  peer.send(extendedFrame(1));
  // Waits for returned and not for closed, because the dispatcher still has to come back out of
  // its wait.
  ASSERT_TRUE(pumpUntil([&] { return returned; }));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(CanInterfaceActive());
  EXPECT_FALSE(CanThreadsRunning());
  // A wake-up taken inside the nested wait may run the dispatcher again; its own guard (here
  // the count) lets that call return at once.
  EXPECT_GE(calls, 1);
}

// Run in a process whose search path has no adapter library.
class CanInterfaceWithoutLibrary : public CanInterfaceTest {};

TEST_F(CanInterfaceWithoutLibrary, AMissingLibraryGivesItsCodeAndTheErrorBox) {
  zent::testing::RecordingBoxes boxes;
  int loopRuns = 0;
  SetCanProcessMessagesProc([&] { ++loopRuns; });
  TStringList log;
  // Three calls cover the ways to report: with a list of the caller's own no box appears even
  // though one is asked for, without a list and with false the failure stays silent, and without a
  // list but with true the box is shown.
  EXPECT_EQ(SetupCanInterface(&log, true, {}), CanSetupNoLibrary);
  // Loading fails ahead of every other step, so only the run at the end is left of the six in a
  // full setup.
  EXPECT_EQ(loopRuns, 1);
  EXPECT_EQ(log.Items(), (std::vector<std::u16string>{u"Setup Softing CANusb:",
                                                      u"No DLL handle / File not available (CANUSB.DLL)",
                                                      u"Softing CANusb:  Error / Not active."}));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(SetupCanInterface(nullptr, false, {}), CanSetupNoLibrary);
  EXPECT_TRUE(boxes.shown.empty());

  EXPECT_EQ(SetupCanInterface(nullptr, true, {}), CanSetupNoLibrary);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The box holds the same three lines as the log, each ended by a line break, below a heading of
  // its own.
  EXPECT_EQ(boxes.shown[0], u"CAN Setup Error:\n\r\n\rSetup Softing CANusb:\r\n"
                            u"No DLL handle / File not available (CANUSB.DLL)\r\n"
                            u"Softing CANusb:  Error / Not active.\r\n");
  // Closing after a setup that loaded nothing must be harmless.
  CloseCanInterface();
  EXPECT_FALSE(CanInterfaceActive());
}

} // namespace
