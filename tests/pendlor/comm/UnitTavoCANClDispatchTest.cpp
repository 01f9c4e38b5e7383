/*
 * Runs the dispatcher against simulated devices with no real bus and no clock. A frame the
 * dispatcher or receiver sends goes through Bus to the devices at once, and their answers wait in
 * the receive ring until a message-loop pass or a test calls DispatchCanFrames. Bus, the receiver
 * and the dispatcher point at one another, and the fixture joins them before each test. The tests
 * then compare what came out: frames sent, windows' messages, signal callbacks, log lines and rows
 * of the device list. The table of function areas, the cycle marks and the stop flags are
 * process-wide, so the fixture resets them around each test.
 */
#include "pendlor/comm/UnitTavoCANClDispatch.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
using pendlor::analyzer::GlobalTavoFAList;
using pendlor::analyzer::TTavoDeviceHeader;
namespace sim = zent::analyzersim::can;

// The payload must fit into TCANData, since the copy checks no bound. The array starts zeroed and
// the length goes to SetData separately, so a frame of two bytes keeps zeros behind them that do
// not count as data.
TCanTavoFrame frameOf(uint8_t type, uint32_t addr, std::vector<uint8_t> bytes, uint8_t cls = 0) {
  TCanTavoFrame frame;
  frame.SetMsgType(type);
  frame.SetRecClass(cls);
  frame.SetDevAddr(addr);
  TCANData data{};
  std::copy(bytes.begin(), bytes.end(), data.begin());
  EXPECT_TRUE(frame.SetData(static_cast<uint8_t>(bytes.size()), data));
  return frame;
}

TCanTavoFrame toTavo(const sim::Frame& f) { return frameOf(f.type, f.addr, f.data, f.cls); }

// Only the first len bytes are taken over, so the vector's size is the payload length and tests
// can compare whole vectors.
sim::Frame toSim(const TCanTavoFrame& frame) {
  uint8_t len = 0;
  TCANData data{};
  EXPECT_TRUE(frame.GetData(len, data));
  return sim::Frame{static_cast<uint8_t>(frame.MsgType()), static_cast<uint8_t>(frame.RecClass()), frame.DevAddr(),
                    std::vector<uint8_t>(data.begin(), data.begin() + len)};
}

// The receive ring, the send ring handing every frame to the simulated devices (their answers
// enter the receive ring), pauses and message-loop passes that run the dispatcher, and a
// collection timer that elapses after a number of passes.
class Bus : public ICanTavoReceiverHost, public ICanTavoDispatchHost {
public:
  bool QueueFrame(const TCanTavoFrame& frame) override {
    sent.push_back(toSim(frame));
    // Answers are only queued here, never dispatched. The sender therefore gets control back
    // before any answer is handled, as with a real ring.
    for (sim::Device* device : devices)
      for (const sim::Frame& answer : device->handle(sent.back())) ring.push_back(toTavo(answer));
    return true;
  }
  bool InterfaceActive() override { return true; }
  bool SetupInterface(std::function<void()>) override { return true; }
  bool DispatcherAssigned() override { return true; }
  // The interval is ignored and time is counted in passes instead. Switching the timer on or off
  // starts the count again at 0.
  void SetTimer(bool on, uint32_t) override {
    timerOn = on;
    passes = 0;
  }
  // The order matters: the ring is emptied first, then the expected count is noted, then the timer
  // may elapse. The count is noted only while the open collection takes device responses of type
  // 64, so a later collection for other frames does not overwrite the figure that the query tests
  // check.
  void ProcessMessages() override {
    if (dispatcher) dispatcher->DispatchCanFrames();
    if (receiver->CollectingCanFrames() && receiver->CollectionAccepts(deviceResponse))
      deviceExpected = receiver->ExpectedCanFrameCnt();
    // A timer that is off does not count passes, because the test of timerOn comes first. With
    // timerPasses at 50 the 50th pass after SetTimer reports the timer as elapsed, and so does
    // each later pass until SetTimer is called again.
    if (timerOn && ++passes >= timerPasses) receiver->CanTavoMsgReceiveTimerTimer();
  }
  void Delay(uint32_t) override { ProcessMessages(); }

  bool TakeReceivedFrame(TCanTavoFrame& frame) override {
    if (ring.empty()) return false;
    frame = ring.front();
    ring.pop_front();
    return true;
  }
  uint8_t ReceiveRingStatus() override { return ringStatus; }
  void ClearReceiveRing() override { ring.clear(); }
  // The hook runs before the message-loop pass, so a test sees the ring as the dispatcher left it
  // when it began to pause. The pass that follows calls DispatchCanFrames again from inside a
  // running dispatch.
  void Pause(uint32_t ms) override {
    pauses.push_back(ms);
    if (onPause) onPause();
    ProcessMessages();
  }
  bool StopRequested() override { return false; }
  void Beep() override { ++beeps; }
  void AddLogLine(std::u16string_view line) override { log.emplace_back(line); }

  size_t sentOfType(uint8_t type) const {
    return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [type](const sim::Frame& f) { return f.type == type; }));
  }
  bool logged(std::u16string_view text) const {
    return std::any_of(log.begin(), log.end(), [&](const std::u16string& l) { return l.find(text) != l.npos; });
  }

  // Used only as a probe for CollectionAccepts, to tell the device query's collection from others.
  // It is never sent.
  const TCanTavoFrame deviceResponse = frameOf(64, 0x12345, {1, 0});
  uint32_t deviceExpected = 0;
  TCanTavoReceiver* receiver = nullptr;
  TCanTavoDispatcher* dispatcher = nullptr;
  std::vector<sim::Device*> devices;
  std::vector<sim::Frame> sent;
  std::deque<TCanTavoFrame> ring;
  std::vector<uint32_t> pauses;
  std::vector<std::u16string> log;
  std::function<void()> onPause;
  uint8_t ringStatus = 0;
  bool timerOn = false;
  int passes = 0, timerPasses = 50, beeps = 0;
};

// Keeps copies of the messages in order of arrival, so they can be checked after the dispatch has
// ended.
struct RecordingWin : pendlor::analyzer::TFormTavoFAWinPrototype {
  void ProcessMessage(int32_t msgType, std::u16string& msg) override { messages.emplace_back(msgType, msg); }
  void ProcessNextSignValues(uint32_t cycleCnt, std::string& signValues) override {
    cycles.push_back(cycleCnt);
    strings.push_back(signValues);
  }
  size_t count(int32_t type) const {
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [type](const auto& m) { return m.first == type; }));
  }
  std::vector<std::pair<int32_t, std::u16string>> messages;
  std::vector<uint32_t> cycles;
  std::vector<std::string> strings;
};

struct Dispatch : ::testing::Test {
  void SetUp() override {
    // Table and marks outlive a test. A pointer left in the table would lead the dispatcher to a
    // function area already destroyed.
    GlobalTavoFAList.fill(nullptr);
    TCanTavoDispatcher::ResetSignCycleRequestMarks();
    bus.receiver = &receiver;
    bus.dispatcher = &dispatcher;
    // The first callback reads listen at the moment of the call, so a test can change the mode
    // between two dispatches. The last two only count how often the dispatcher asks for signal
    // cycles or stops asking.
    receiver.AssignMethods([this](uint32_t) { return listen; },
                           [this](TTavoFACan* fa, uint8_t, int32_t e, int32_t v) { signals.push_back({fa, e, v}); },
                           nullptr, [this](const TCanTavoFrame&) { ++requests; }, [this] { ++stops; });
  }
  void TearDown() override {
    // A flag left true would keep DispatchCanFrames from taking frames in the tests that follow.
    pendlor::foundation::ProgramClosing = false;
    pendlor::foundation::ProcessCancelRequested = false;
    dispatcher.FreeCanTavoDevObjects();
    fas.clear();
    GlobalTavoFAList.fill(nullptr);
  }

  // A function area on CAN with a window, in the global table at index faNo.
  TTavoFACan& addFA(uint8_t faNo, uint8_t faAddr, uint16_t elemCount) {
    // Area and window live on the heap, so the returned reference and the raw pointers in the
    // table and in the area stay valid when the vectors grow. A second call with the same faNo
    // replaces the table entry, while the earlier area lives on in fas until TearDown.
    TTavoDeviceHeader header;
    header.DevCom = u"CAN1";
    auto fa = std::make_unique<TTavoFACan>(header);
    fa->SetAnaFANo(faNo);
    fa->SetFAAddr(faAddr);
    fa->SetAnaB47Can(&ana);
    fa->FACycleTab()->SetElemCount(elemCount);
    fa->FACycleTab()->SetSenCount(1);
    auto win = std::make_unique<RecordingWin>();
    fa->SetFAWin(win.get());
    GlobalTavoFAList[faNo] = fa.get();
    wins.push_back(std::move(win));
    fas.push_back(std::move(fa));
    return *fas.back();
  }
  // The simulated analyzer's sensors are of a type the list knows.
  // A query that must succeed; the device count.
  uint16_t query() {
    uint16_t count = 0;
    dispatcher.CanTavoDeviceQuery(count, error, text);
    EXPECT_FALSE(error) << std::string(text.begin(), text.end());
    return count;
  }
  // The list is global and stays until it is reset, so a test that loads it has to reset it at its
  // end.
  static void loadSensorList() {
    pendlor::analyzer::TavoCycleTabList = std::make_unique<pendlor::analyzer::TTavoCycleTabList>();
    pendlor::analyzer::TavoCycleTabList->ReadCycleTabListFromText(
        "[Heading]\r\nVersion=1\r\n[sensor.LUMO4]\r\nSInfoByte=30\r\n", true, u"x.tuc");
  }
  // The cast is unchecked and holds only for areas from addFA, which gives each one a
  // RecordingWin.
  RecordingWin& winOf(TTavoFACan& fa) { return *static_cast<RecordingWin*>(fa.FAWin()); }
  // Sensor at index 0 of the FA, its elements starting at first.
  TTavoSenCan& addSensor(TTavoFACan& fa, uint32_t addr, uint32_t first) {
    TTavoDeviceHeader header;
    header.DevAddr = addr;
    sens.push_back(std::make_unique<TTavoSenCan>(header, false));
    fa.FAPhysSenTab()[0].TavoSenCan = sens.back().get();
    fa.SetFAWinCANSen(0, first, sens.back().get());
    return *sens.back();
  }
  // elemNo counts from 1 and the table from 0, so element 13 is entry 12. An element is made only
  // where none exists, so one already set keeps its other data.
  void markStatusElem(TTavoFACan& fa, int elemNo) {
    auto* tab = fa.FACycleTab();
    if (!tab->GetCycleTabElem(elemNo - 1)) tab->SetCycleTabElem(elemNo - 1, std::make_unique<pendlor::analyzer::TTavoCycleTabElem>());
    tab->GetCycleTabElem(elemNo - 1)->SetTavoElemAddr(128);
  }

  struct Signal {
    TTavoFACan* fa;
    int32_t e, v;
  };
  // The order of these members is needed: the receiver takes the address of bus, and the
  // dispatcher refers to both. Destruction runs backwards, so the areas in fas go before the
  // analyzer and the windows they point to.
  Bus bus;
  TCanTavoReceiver receiver{&bus, 600};
  TCanTavoDispatcher dispatcher{receiver, bus};
  std::vector<std::unique_ptr<RecordingWin>> wins;
  // The analyzer of the FAs that addFA makes, at 0x100.
  TTavoAnaCan ana{[] {
    TTavoDeviceHeader header;
    header.DevAddr = 0x100;
    header.DevClass = 2;
    return header;
  }()};
  std::vector<std::unique_ptr<TTavoFACan>> fas;
  std::vector<std::unique_ptr<TTavoSenCan>> sens;
  std::vector<Signal> signals;
  bool listen = true, error = false;
  std::u16string text;
  int requests = 0, stops = 0;
};

TEST_F(Dispatch, DeviceKeysStopAtTheFirstNegativePart) {
  // A part of -1 ends the key, so the 7 in the first case is never written. Zero is a real part:
  // the third case writes 00 for b and goes on with 0x45678 as 04 56 78. A negative first part
  // leaves no key at all, only the word undefined.
  const struct {
    int32_t m, a, b, s;
    std::u16string key;
  } cases[] = {{0, 0x5A3C7, -1, 7, u"00 05 A3 C7"},
               {0, 0x12345, 3, -1, u"00 01 23 45 03"},
               {0, 0x12345, 0, 0x45678, u"00 01 23 45 00 04 56 78"},
               {0, 0, 1, -1, u"00 00 00 00 01"},
               {-1, 5, 5, 5, u"undefined"}};
  for (const auto& c : cases) EXPECT_EQ(BuildCanDevKey(c.m, c.a, c.b, c.s), c.key);
  EXPECT_EQ(BcdByteToByte(0x12), 12);
  EXPECT_EQ(BcdByteToByte(0x07), 7);
}

// The order of types is 64, 82, 65, 67, 66, and a type without a rank, such as 99, is removed from
// the collection. Frames of type 64 are also ordered by address, so 0x21 comes before 0x40. Types
// 67 and 66 are not: addresses 9 and 3 stay as they arrived, which a change to the sort has to
// preserve.
TEST_F(Dispatch, SortRanksTypesDropsOthersAndKeepsArrivalOfCAndB) {
  const struct {
    std::vector<std::pair<uint8_t, uint32_t>> in, out;
  } cases[] = {
      {{{66, 1}, {67, 2}, {64, 3}, {82, 4}, {65, 5}}, {{64, 3}, {82, 4}, {65, 5}, {67, 2}, {66, 1}}},
      {{{64, 0x40}, {64, 0x21}}, {{64, 0x21}, {64, 0x40}}},
      {{{99, 1}, {64, 2}, {99, 3}}, {{64, 2}}},
      {{{67, 9}, {67, 3}, {66, 8}, {66, 2}}, {{67, 9}, {67, 3}, {66, 8}, {66, 2}}},
  };
  for (const auto& c : cases) {
    receiver.ClearCollectedCanFrames();
    for (auto [type, addr] : c.in) receiver.AddCollectedCanFrame(std::make_unique<TCanTavoFrame>(frameOf(type, addr, {1})));
    dispatcher.SortCollectedCanFrames();
    ASSERT_EQ(receiver.CollectedCanFrameCount(), static_cast<int>(c.out.size()));
    for (size_t i = 0; i < c.out.size(); ++i) {
      TCanTavoFrame f;
      ASSERT_TRUE(receiver.CollectedCanFrame(static_cast<int>(i), f));
      EXPECT_EQ(f.MsgType(), c.out[i].first) << i;
      EXPECT_EQ(f.DevAddr(), c.out[i].second) << i;
    }
  }
}

TEST_F(Dispatch, CollectionCountsAnswersRequestsIniDataAndGrowsTheExpectedCount) {
  // An expected count of 0 means unknown and grows with the answers: the sensor's response adds 5
  // and the analyzer's adds 16. Type 9 is not in the set of types, and the frame of type 82 goes
  // to class 1 while only class 0 is collected, so three of the five frames count. Each response
  // also triggers one request for ini data, followed by a pause of 20.
  receiver.StartCanFrameCollection(MakeCTSet({64, 65, 66, 67, 82}), MakeCTSet({0}), 0);
  bus.ring = {frameOf(64, 0x12345, {1, 0}), frameOf(64, 0x100, {2, 0}), frameOf(65, 0x100, {2, 3}),
              frameOf(9, 0x12345, {1, 0, 0, 0, 0, 0}), frameOf(82, 0x12345, {1}, 1)};
  dispatcher.DispatchCanFrames();
  EXPECT_EQ(receiver.ReceivedCanFrameCnt(), 3u) << "the signal frame and the frame to class 1 are dropped";
  EXPECT_EQ(receiver.ExpectedCanFrameCnt(), 5u + 16u);
  EXPECT_EQ(receiver.CollectedCanFrameCount(), 3);
  EXPECT_EQ(bus.sentOfType(CanMsgTypeSenIniRequest), 1u);
  EXPECT_EQ(bus.sentOfType(CanMsgTypeAnaIniRequest), 1u);
  EXPECT_EQ(receiver.B47DevAddr(), 0x100u);
  EXPECT_EQ(bus.pauses, (std::vector<uint32_t>{20, 20}));
  EXPECT_FALSE(receiver.CanFrameDispatching());
}

// The outer dispatch takes the first frame, requests ini data and pauses with one frame left. The
// inner call must return at once, or it would take the second frame in the middle of handling the
// first. The ring therefore holds 1 frame at the first pause and 0 at the second.
TEST_F(Dispatch, DispatchQueuedDuringAPauseDoesNotNest) {
  receiver.StartCanFrameCollection(MakeCTSet({64, 65, 66, 67, 82}), MakeCTSet({0}), 0);
  bus.ring = {frameOf(64, 0x12345, {1, 0}), frameOf(64, 0x12346, {1, 0})};
  std::vector<size_t> ringDuringPause;
  bus.onPause = [&] {
    dispatcher.DispatchCanFrames();
    ringDuringPause.push_back(bus.ring.size());
  };
  dispatcher.DispatchCanFrames();
  EXPECT_EQ(ringDuringPause, (std::vector<size_t>{1, 0})) << "the inner dispatch took nothing";
  EXPECT_EQ(receiver.CollectedCanFrameCount(), 2);
}

TEST_F(Dispatch, DispatchStopsOnCancelAndClosing) {
  for (auto* flag : {&pendlor::foundation::ProcessCancelRequested, &pendlor::foundation::ProgramClosing}) {
    bus.ring = {frameOf(127, 0, {0, 1, 0, 1, 0, 1})};
    *flag = true;
    // The frame stays in the ring instead of being thrown away, and either flag alone is enough to
    // stop.
    dispatcher.DispatchCanFrames();
    EXPECT_EQ(bus.ring.size(), 1u);
    *flag = false;
  }
}

TEST_F(Dispatch, RunModeCountsOfTheAnalyzerReachOnlyTheFAOfTheirNumber) {
  TTavoFACan& fa1 = addFA(1, 1, 0);
  // Byte 1 is the number of the function area, and bytes 3 and 5 are the two counts in BCD, so
  // 0x12 reads as 12 and not 18. The frames from 0x12345 and 0x101 carry 33 and 44, which would
  // show up in the window if the sender were not compared with the area's analyzer at 0x100.
  TTavoFACan& fa2 = addFA(2, 2, 0);
  // Another device's count result for FA 2, and one from the FAs' analyzer.
  bus.ring = {frameOf(64, 0x12345, {1, 0}), frameOf(127, 0x12345, {0, 2, 0, 0x33, 0, 0x44}),
              frameOf(127, 0x101, {0, 2, 0, 0x33, 0, 0x44}), frameOf(127, 0x100, {0, 2, 0, 0x12, 0, 0x07})};
  dispatcher.DispatchCanFrames();
  EXPECT_TRUE(winOf(fa1).messages.empty());
  ASSERT_EQ(winOf(fa2).messages.size(), 2u);
  EXPECT_EQ(winOf(fa2).messages[0].first, pendlor::analyzer::TavoMsgCountDataStatus);
  EXPECT_EQ(winOf(fa2).messages[1].first, pendlor::analyzer::TavoMsgCountResult);
  const std::u16string& result = winOf(fa2).messages[1].second;
  ASSERT_GE(result.size(), 6u);
  EXPECT_EQ(result[3], 12) << "boarding from BCD";
  EXPECT_EQ(result[5], 7) << "alighting from BCD";
  EXPECT_EQ(requests, 0) << "every FA listens";
  // With listen mode off a count frame leads to a request for signal cycles, even though no area
  // has the number 9. There is one request for the frame, not one for each of the two areas.
  listen = false;
  bus.ring = {frameOf(127, 0, {0, 9, 0, 0, 0, 0})};
  dispatcher.DispatchCanFrames();
  EXPECT_EQ(requests, 1);
}

TEST_F(Dispatch, ACountResultShorterThanItsLayoutIsDroppedAndLogged) {
  TTavoFACan& fa1 = addFA(1, 1, 0);
  TTavoFACan& fa2 = addFA(2, 2, 0);
  // A count result needs six bytes, since the second count is in byte 5. Five bytes would already
  // hold the first count, but the frame is dropped whole, so no window gets half a result.
  for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{0, 2, 0, 0x12, 0}, std::vector<uint8_t>{0, 2}, std::vector<uint8_t>{}}) {
    SCOPED_TRACE(data.size());
    bus.log.clear();
    bus.ring = {frameOf(127, 0, data)};
    dispatcher.DispatchCanFrames();
    EXPECT_TRUE(winOf(fa1).messages.empty());
    EXPECT_TRUE(winOf(fa2).messages.empty()) << "no 0/0 result";
    ASSERT_EQ(bus.log.size(), 1u) << "once, however many FAs";
    // Searching backwards from position 0 can only match at the start of the line, so this checks
    // the prefix and leaves the rest of the line open.
    EXPECT_EQ(bus.log[0].rfind(u"Count result of " + pendlor::foundation::IntToStr(static_cast<int64_t>(data.size())) + u" bytes ignored: ", 0), 0u);
  }
}

TEST_F(Dispatch, WithoutWindowsTheRequestsStop) {
  bus.ring = {frameOf(127, 0, {0, 1, 0, 0, 0, 0})};
  dispatcher.DispatchCanFrames();
  EXPECT_EQ(stops, 1);
}

TEST_F(Dispatch, SignalFramesGiveElementsTemperaturesAndDoors) {
  // Byte 0, called b in the names, counts from 1 and picks the group of elements. Types 10 and 11
  // carry three values of two bytes, high byte first, from byte 2: with the sensor starting at 10,
  // b = 2 begins at 10 + 3 = 13. Type 9 of length 8 carries six single bytes, so b = 3 begins at
  // 10 + 12 = 22. At length 6 its values start at byte 1 instead, giving elements 10 to 14. With b
  // = 8 the first element would be 31, above the count of 30.
  const struct {
    std::string name;
    uint8_t type;
    std::vector<uint8_t> data;
    bool listen, doorsByStatus;
    std::vector<std::pair<int32_t, int32_t>> values; // element, value
    size_t temps, doors;
  } cases[] = {
      {"type 11, b = 2", 11, {2, 7, 0x1A, 0x05, 0x00, 0x00, 0x01, 0x02}, true, true, {{13, 5}, {14, 0}, {15, 0x0102}}, 1, 0},
      {"type 10, bit 8 gives the low byte", 10, {2, 7, 0x01, 0x22, 0, 0, 0, 0}, false, true, {{13, 0x122}, {14, 0}, {15, 0}}, 1, 0},
      {"type 10, a door from the status", 10, {2, 7, 0x00, 0x20, 0, 0}, false, true, {{13, 0x20}, {14, 0}}, 0, 1},
      {"type 10 in listen mode", 10, {2, 7, 0x00, 0x20, 0, 0}, true, true, {}, 0, 0},
      {"a half value is ignored", 11, {1, 7, 0x00, 0x01, 0x02}, true, true, {{10, 1}}, 0, 0},
      {"type 9 of length 6", 9, {1, 7, 1, 2, 3, 4}, true, true, {{10, 7}, {11, 1}, {12, 2}, {13, 3}, {14, 4}}, 0, 1},
      {"type 9 of length 8, b = 3", 9, {3, 7, 1, 2, 3, 4, 5, 6}, true, false, {{22, 1}, {23, 2}, {24, 3}, {25, 4}, {26, 5}, {27, 6}}, 0, 0},
      {"type 9, bit 7 a temperature", 9, {2, 7, 1, 0x85, 3, 4, 5, 6}, true, true, {{16, 1}, {17, 0x85}, {18, 3}, {19, 4}, {20, 5}, {21, 6}}, 0, 0},
      {"elements beyond the count", 11, {8, 7, 1, 1, 1, 1, 1, 1}, true, true, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own area and window, so the message counts start at 0. The vector signals
    // is shared by the cases and has to be cleared.
    TTavoFACan& fa = addFA(1, 1, 30);
    fa.SetToEvalSignFrames(true);
    addSensor(fa, 0x12345, 10);
    markStatusElem(fa, 13);
    receiver.SetSenDoorStateUpdByFAStatusMsg(c.doorsByStatus);
    listen = c.listen;
    signals.clear();
    dispatcher.ProcessRunModeFrame(frameOf(c.type, 0x12345, c.data));
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Signal& s : signals) got.emplace_back(s.e, s.v);
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(winOf(fa).count(pendlor::analyzer::TavoMsgSenTemperature), c.temps);
    EXPECT_EQ(winOf(fa).count(pendlor::analyzer::TavoMsgDoorStatus), c.doors);
    GlobalTavoFAList.fill(nullptr);
  }
}

TEST_F(Dispatch, FrameOfAnUnknownSensorChangesNothing) {
  TTavoFACan& fa = addFA(1, 1, 30);
  addSensor(fa, 0x12345, 10);
  fa.FACycleTab()->SetSenCount(0);
  // Bytes 2 and 3 make the value 1 for element 10, which gives one signal. The same data from an
  // address that no sensor has must add none.
  dispatcher.ProcessRunModeFrame(frameOf(11, 0x12345, {1, 0, 0, 1}));
  EXPECT_EQ(signals.size(), 1u) << "entry 0 is looked at even with a sensor count of 0";
  dispatcher.ProcessRunModeFrame(frameOf(11, 0x54321, {1, 0, 0, 1}));
  EXPECT_EQ(signals.size(), 1u);
}

TEST_F(Dispatch, TwoFrameDoorMessageIsReassembledOnceForEveryFA) {
  receiver.SetB47DevAddr(0x100);
  TTavoFACan& fa1 = addFA(1, 1, 0);
  TTavoFACan& fa2 = addFA(2, 2, 0);
  // The length 7 is given because the payload contains zero bytes, at which a plain literal would
  // end. Seven bytes do not fit into one frame, so the message is split, and its first byte, 2,
  // directs it to the second area. The analyzer address set above is needed, as frames from
  // another sender are not reassembled.
  for (const sim::Frame& f : sim::splitUtpOverCt(0x100, 'D', 0x10, std::string("\x02\x01\x01\x00\x00\x00\x00", 7)))
    bus.ring.push_back(toTavo(f));
  ASSERT_EQ(bus.ring.size(), 2u);
  dispatcher.DispatchCanFrames();
  EXPECT_TRUE(winOf(fa1).messages.empty());
  EXPECT_EQ(winOf(fa2).count(pendlor::analyzer::TavoMsgDoorStatus), 1u);
  EXPECT_TRUE(receiver.TavoMsgDataSet().PayLoad.Str().empty()) << "cleared after the loop";
  EXPECT_EQ(bus.beeps, 0);
  for (const sim::Frame& f : sim::splitUtpOverCt(0x100, 'X', 0x10, "ab")) bus.ring.push_back(toTavo(f));
  dispatcher.DispatchCanFrames();
  EXPECT_EQ(bus.beeps, 2) << "one beep per FA window";
}

TEST_F(Dispatch, SignalCycleRequestsHonourTheRingAndRenewEveryEighthFirstFrame) {
  // At a ring status of 70 the request is skipped, yet the call reports success and sets the mark.
  // At 65 it is sent. A caller cannot tell from the result whether a frame went out.
  bus.ringStatus = 70;
  EXPECT_TRUE(dispatcher.SignCyclesRequestToSensSended());
  EXPECT_TRUE(bus.sent.empty());
  EXPECT_TRUE(SignCyclesRequestSent);
  bus.ringStatus = 65;
  EXPECT_TRUE(dispatcher.SignCyclesRequestToSenSended(0x12345));
  ASSERT_EQ(bus.sent.size(), 1u);
  EXPECT_EQ(bus.sent[0].type, CanMsgTypeSignRequest);
  EXPECT_EQ(bus.sent[0].cls, CanRecClassSensor);
  bus.sent.clear();
  TTavoSenCan sen(TTavoDeviceHeader{}, false);
  sen.SetSekoSignalRequested(1);
  // Only a frame with 1 in byte 0 advances the count, so a cycle of two frames counts once.
  // Requests then fall on cycles 1, 9 and 17. If the second frame counted too, they would come
  // every fourth cycle.
  std::vector<int> renewedAt;
  for (int n = 1; n <= 20; ++n) {
    const size_t before = bus.sent.size();
    dispatcher.EventuallyRequestSignCyclesFromTavoCanSen(frameOf(10, 0, {1, 0}), &sen);
    dispatcher.EventuallyRequestSignCyclesFromTavoCanSen(frameOf(10, 0, {2, 0}), &sen);
    if (bus.sent.size() > before) renewedAt.push_back(n);
  }
  EXPECT_EQ(renewedAt, (std::vector<int>{1, 9, 17}));
  EXPECT_EQ(bus.sent[0].cls, CanRecClassAllSensors);
  TCanTavoDispatcher::ResetSignCycleRequestMarks();
  EXPECT_FALSE(SignCyclesRequestSent);
}

// ---- The device query against the simulated devices ----

TEST_F(Dispatch, QueryOfOneLooseSensorEndsWithItsIniFramesAndTheCheckMakesFA1) {
  sim::Sensor sensor(sim::SensorSetup{});
  bus.devices.push_back(&sensor);
  const uint16_t count = query();
  EXPECT_EQ(bus.deviceExpected, 5u);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(receiver.CanTavoDevList().Cell(9, 0), u"00 01 23 45");
  EXPECT_EQ(receiver.CanTavoDevList().Cell(6, 0), u"yes");
  EXPECT_FALSE(receiver.UseListenMode());
  EXPECT_EQ(bus.pauses.size(), 3u) << "two muzzles and one ini request";
  EXPECT_EQ(bus.sent.back().type, CanMsgTypeMuzzle);
  // The check adds a function area for a sensor that belongs to none, so the list grows from one
  // row to two. The sensor's key is rewritten below that area: 00 01 23 45 becomes 00 00 00 00 00
  // 01 23 45.
  dispatcher.CheckCanTavoDeviceList(error, text);
  EXPECT_FALSE(error);
  ASSERT_EQ(receiver.CanTavoDevCount(), 2);
  auto* fa = dynamic_cast<TTavoFACan*>(receiver.CanTavoDevList().Object(1));
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa->AnaFANo(), 1);
  EXPECT_EQ(GlobalTavoFAList[1], fa);
  EXPECT_EQ(receiver.CanTavoDevList().Cell(9, 1), u"00 00 00 00 01");
  EXPECT_EQ(receiver.CanTavoDevList().Cell(9, 0), u"00 00 00 00 00 01 23 45");
  EXPECT_EQ(fa->FACycleTime(), 8000);
  EXPECT_EQ(fa->FACycleTab()->ElemCount(), 3);
  EXPECT_EQ(fa->FAPhysSenTab()[0].TavoSenCan, receiver.CanTavoDevList().Object(0));
  EXPECT_EQ(fa->FAAnaData().B47ProdName, "CAN1");
  // The row must let go of the area before it is deleted, or TearDown would find a dangling
  // pointer in the list. The deletion also shows that an area removes itself from the global
  // table.
  receiver.CanTavoDevList().SetObject(1, nullptr);
  delete fa;
  EXPECT_EQ(GlobalTavoFAList[1], nullptr);
}

TEST_F(Dispatch, QueryOfAnAnalyzerExpectsItsIniFramesAndLinksVirtualSensors) {
  sim::Analyzer ana(0x100, {sim::FASetup{1, 500, {sim::SensorSetup{0x12345}}},
                            sim::FASetup{2, 500, {sim::SensorSetup{0x12346}, sim::SensorSetup{0x12347}}}});
  // Only 0x12345 is on the bus as a device of its own. The analyzer names three sensors, so there
  // are three virtual ones, of which one finds a partner.
  sim::Sensor bus1(sim::SensorSetup{0x12345});
  bus.devices = {&ana, &bus1};
  loadSensorList();
  query();
  EXPECT_EQ(bus.deviceExpected, 5u + 16u);
  EXPECT_TRUE(receiver.UseListenMode());
  ASSERT_NE(receiver.TavoAnaCan(), nullptr);
  int virtuals = 0, linked = 0;

  for (int r = 0; r < receiver.CanTavoDevCount(); ++r)
    if (auto* sen = dynamic_cast<TTavoSenCan*>(receiver.CanTavoDevList().Object(r)); sen && sen->IsVirtualTavoSenB47()) {
      ++virtuals;
      EXPECT_EQ(receiver.CanTavoDevList().Cell(7, r), u"v");
      // Eight bytes in hex with a blank between them: 16 digits and 7 blanks make 23.
      EXPECT_EQ(receiver.CanTavoDevList().Cell(9, r).size(), 23u);
      if (sen->TavoSenB47PartnerLink()) ++linked;
    }
  EXPECT_EQ(virtuals, 3);
  EXPECT_EQ(linked, 1) << "virtual sensors without a bus sensor keep no partner";
  pendlor::analyzer::TavoCycleTabList.reset();
}

TEST_F(Dispatch, DeviceAnsweringTwiceStopsTheProcessing) {
  sim::Sensor sensor(sim::SensorSetup{});
  sim::Faults twice;
  twice.answerTwice = true;
  sensor.setFaults(twice);
  bus.devices.push_back(&sensor);
  uint16_t count = 0;
  // The second response carries an address that already has a row. The first row is kept, so the
  // count stays at 1.
  dispatcher.CanTavoDeviceQuery(count, error, text);
  EXPECT_EQ(text, u"Device address 01 23 45 already registered in TAVO device list.");
  EXPECT_EQ(count, 1) << "the query runs on what was found";
}

TEST_F(Dispatch, MoreThan31FAFramesRaiseToTheCallerAndLeaveNoFA) {
  sim::Analyzer ana(0x100, {sim::FASetup{}, sim::FASetup{2, 500, {sim::SensorSetup{0x12346}}}});
  sim::Faults extra;
  // These come on top of the two areas set up above, which takes the number past 31.
  extra.extraFAFrames = 31;
  ana.setFaults(extra);
  bus.devices = {&ana};
  uint16_t count = 0;
  EXPECT_THROW(dispatcher.CanTavoDeviceQuery(count, error, text), pendlor::analyzer::ERangeError);
  // The exception must leave nothing half built: no rows, no analyzer pointer, no table entry. The
  // dispatching flag has to be down as well, since a later DispatchCanFrames would otherwise take
  // itself for a nested call and do nothing.
  EXPECT_EQ(receiver.CanTavoDevCount(), 0);
  EXPECT_EQ(receiver.TavoAnaCan(), nullptr);
  EXPECT_TRUE(std::all_of(GlobalTavoFAList.begin(), GlobalTavoFAList.end(), [](auto* fa) { return fa == nullptr; }));
  EXPECT_EQ(bus.sent.back().type, CanMsgTypeMuzzle) << "the muzzle is lifted all the same";
  EXPECT_FALSE(receiver.CanFrameDispatching());
}

TEST_F(Dispatch, CheckCutsAFunctionAreaAt256Elements) {
  // Eight sensors that name FA 1 in all three slots, eleven elements each: 264 elements.
  sim::FASetup fa1{1, 500, {}};
  // Twenty-three full slots make 253 elements, so the limit of 256 falls inside the last slot and
  // not between two slots.
  for (uint8_t n = 1; n <= 8; ++n) {
    sim::SensorSetup setup{0x12340u + n};
    setup.elements.assign(11, 1);
    setup.noInFA = n;
    setup.moreSlots = {{1, n}, {1, n}};
    fa1.sensors.push_back(setup);
  }
  sim::Analyzer ana(0x100, {fa1});
  bus.devices = {&ana};
  loadSensorList();
  query();
  dispatcher.CheckCanTavoDeviceList(error, text);
  // The row is searched by type, because its position depends on how many rows the analyzer and
  // its sensors take up.
  int faRow = -1;
  for (int r = 0; r < receiver.CanTavoDevCount(); ++r)
    if (dynamic_cast<TTavoFACan*>(receiver.CanTavoDevList().Object(r))) faRow = r;
  ASSERT_GE(faRow, 0);
  auto* fa = dynamic_cast<TTavoFACan*>(receiver.CanTavoDevList().Object(faRow));
  EXPECT_EQ(fa->FACycleTab()->ElemCount(), 256);
  EXPECT_TRUE(bus.logged(u"Function area 1: elements beyond 256 ignored"));
  EXPECT_NE(receiver.CanTavoDevList().Cell(1, faRow).find(u"beyond 256"), std::u16string::npos);
  pendlor::analyzer::TavoCycleTabList.reset();
}

} // namespace
