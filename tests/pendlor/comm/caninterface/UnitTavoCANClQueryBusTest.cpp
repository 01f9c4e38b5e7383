// The device query and the device-list check through the program's CAN interface and
// dispatcher, against the simulated analyzer (4 FAs, 8 sensors) and bus sensors on a private
// virtual bus.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "tests/pendlor/comm/caninterface/QuerySettings.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tools/analyzersim/CanTavoSim.h"

namespace {

using namespace pendlor::comm;
namespace sim = zent::analyzersim::can;
using Clock = std::chrono::steady_clock;

// Set before main runs, so that a Qt application made later finds it; the last argument 0 leaves a
// platform already chosen in the environment alone.
const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

// The sensors' elements and streamed signal types of a fixture.
struct SensorKind {
  std::vector<uint8_t> elements{1, 2, 3};
  std::vector<uint8_t> signalTypes{11};
};

sim::SensorSetup sensorOf(uint32_t addr, const SensorKind& kind) {
  sim::SensorSetup s;
  s.address = addr;
  s.elements = kind.elements;
  s.signalTypes = kind.signalTypes;
  return s;
}

// Both sensors belong to the same FA, at places 1 and 2 and at consecutive addresses: 0x12340
// gives 0x12340 and 0x12341.
sim::FASetup faWithTwo(uint8_t addr, uint32_t firstSensor, const SensorKind& kind) {
  sim::SensorSetup a = sensorOf(firstSensor, kind), b = sensorOf(firstSensor + 1, kind);
  a.faAddress = b.faAddress = addr;
  a.noInFA = 1;
  b.noInFA = 2;
  return sim::FASetup{addr, 500, {a, b}};
}

// Takes the place of an FA's window and records what the FA hands it, for the test to look at
// afterwards. Count status and count result share one counter, so a finished count shows as 2.
struct Win : pendlor::analyzer::TFormTavoFAWinPrototype {
  void ProcessNextSignValues(uint32_t cycleCnt, std::string& signValues) override {
    cycles.push_back(cycleCnt);
    strings.push_back(signValues);
  }
  void ProcessMessage(int32_t type, std::u16string& text) override {
    if (type == pendlor::analyzer::TavoMsgDoorStatus) ++doors;
    if (type == pendlor::analyzer::TavoMsgSenTemperature) temperatures.push_back(text);
    if (type == pendlor::analyzer::TavoMsgCountDataStatus || type == pendlor::analyzer::TavoMsgCountResult) ++counts;
  }
  std::vector<uint32_t> cycles;
  std::vector<std::string> strings;
  std::vector<std::u16string> temperatures;
  int counts = 0, doors = 0;
};

class QueryOnBus : public ::testing::Test {
protected:
  // The two bus sensors have the addresses of FA 1's sensors, 0x12340 and 0x12341, so each has a
  // virtual twin behind the analyzer. The tests rely on this for the partner links and for turning
  // the streamed frames into cycles of FA 1.
  explicit QueryOnBus(SensorKind kind = {})
      : analyzer{0x100, {faWithTwo(1, 0x12340, kind), faWithTwo(2, 0x12350, kind), faWithTwo(3, 0x12360, kind),
                         faWithTwo(4, 0x12370, kind)}},
        onBus1{sensorOf(0x12340, kind)}, onBus2{sensorOf(0x12341, kind)} {}

  // The settings must be in place before a test starts a query, and the simulated devices join the
  // peer before it starts.
  void SetUp() override {
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
    UseCanQuerySettings();
    InitializeUnitTavoCANCl();
    ASSERT_NE(CanTavoDispatcher(), nullptr);
    peer.add(&analyzer);
    peer.add(&onBus1);
    peer.add(&onBus2);
    peer.start();
  }
  // The bus falls silent first, then the device objects are freed while their dispatcher still
  // exists, and only then do the unit and the settings go. The FA table is cleared last so that no
  // pointer to a freed FA reaches the next test.
  void TearDown() override {
    peer.stop();
    if (CanTavoDispatcher()) CanTavoDispatcher()->FreeCanTavoDevObjects();
    CloseCanInterface();
    FinalizeUnitTavoCANCl();
    pendlor::foundation::ProgramClosing = false;
    DropCanQuerySettings();
    pendlor::analyzer::GlobalTavoFAList.fill(nullptr);
  }

  PrivateBus bus{"query"};
  pendlor::foundation::TRideOutcome rideOutcome;
  TCanInterface canInterface{rideOutcome}; // the program's while it lives
  sim::Analyzer analyzer;
  sim::Sensor onBus1;
  sim::Sensor onBus2;
  // Declared after the bus and the devices: the bus name must exist when the peer is built, and
  // the peer, destroyed before them, does not outlive the devices added to it by address.
  sim::BusPeer peer{bus.getName(), 500000};

  // Query and check; FA 1 with a window then.
  TTavoFACan* queryAndCheck(Win& win) {
    // The check works on the devices that the query has found, so the order is fixed. Errors do
    // not end the test here, because a function that returns a value cannot use the ASSERT macros;
    // a missing FA 1 comes back as null.
    TCanTavoDispatcher& dispatcher = *CanTavoDispatcher();
    uint16_t count = 0;
    bool error = false;
    std::u16string text;
    dispatcher.CanTavoDeviceQuery(count, error, text);
    EXPECT_FALSE(error) << std::string(text.begin(), text.end());
    dispatcher.CheckCanTavoDeviceList(error, text);
    EXPECT_FALSE(error) << std::string(text.begin(), text.end());
    auto* fa1 = dynamic_cast<TTavoFACan*>(pendlor::analyzer::GlobalTavoFAList[1]);
    if (!fa1) return nullptr;
    // The FA lives until TearDown, but the window is a local of the calling test. The caller must
    // therefore set the FA's window to null again before it returns.
    fa1->SetFAWin(&win);
    fa1->InitCanSignValues();
    return fa1;
  }

  // Gives up after 20 seconds without reporting it, so the caller has to test the condition again
  // afterwards.
  template <class Done> static void waitFor(Done done) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < until) pendlor::foundation::DelayWithMessages(10);
  }
};

// Sensors whose first element is the status element, streaming 8-bit frames.
class StatusOnBus : public QueryOnBus {
protected:
  StatusOnBus() : QueryOnBus(SensorKind{{128, 2, 3}, {9}}) {}
};

// The same status element in 16-bit type-11 frames: always a temperature, never a door.
class Status11OnBus : public QueryOnBus {
protected:
  Status11OnBus() : QueryOnBus(SensorKind{{128, 2, 3}, {11}}) {}
};

// Sensors that stream type-11 frames and answer signal-cycle requests with type-10 frames.
class RequestsOnBus : public QueryOnBus {
protected:
  RequestsOnBus() : QueryOnBus(SensorKind{{1, 2, 3}, {11}}) {}
};

TEST_F(QueryOnBus, QueryAndCheckGiveRowsKeysAndCycleTables) {
  TCanTavoDispatcher& dispatcher = *CanTavoDispatcher();
  uint16_t count = 0;
  bool error = false;
  std::u16string text;
  const auto start = Clock::now();
  dispatcher.CanTavoDeviceQuery(count, error, text);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("device query: %.3f s\n", seconds);
  ASSERT_FALSE(error) << std::string(text.begin(), text.end());
  // The analyzer, its 4 FAs and 8 sensors, and the two sensors on the bus.
  ASSERT_EQ(count, 15);
  const TCanTavoDevList& list = CanTavoReceiver->CanTavoDevList();
  int fas = 0, virtuals = 0, phys = 0;
  for (int r = 0; r < count; ++r) {
    // The key length tells the kind of row: 14 characters for an FA, 23 for a virtual sensor, 11
    // for one on the bus.
    const size_t keyLen = list.Cell(9, r).size();
    if (dynamic_cast<TTavoFACan*>(list.Object(r))) {
      ++fas;
      EXPECT_EQ(keyLen, 14u);
    } else if (auto* sen = dynamic_cast<TTavoSenCan*>(list.Object(r))) {
      (sen->IsVirtualTavoSenB47() ? virtuals : phys)++;
      EXPECT_EQ(keyLen, sen->IsVirtualTavoSenB47() ? 23u : 11u);
      EXPECT_FALSE(list.Cell(1, r).empty());
      if (!sen->IsVirtualTavoSenB47()) { EXPECT_EQ(list.Cell(2, r), u"21_00042"); }
      if (!sen->IsVirtualTavoSenB47()) { EXPECT_NE(sen->TavoSenB47PartnerLink(), nullptr); }
    }
    EXPECT_EQ(list.Cell(6, r), u"yes") << r;
  }
  EXPECT_EQ(fas, 4);
  EXPECT_EQ(virtuals, 8);
  EXPECT_EQ(phys, 2);
  EXPECT_TRUE(CanTavoReceiver->UseListenMode());
  EXPECT_TRUE(CanTavoReceiver->UTPoCTSupportedByAna());

  dispatcher.CheckCanTavoDeviceList(error, text);
  ASSERT_FALSE(error) << std::string(text.begin(), text.end());
  for (int r = 0; r < count; ++r)
    if (auto* fa = dynamic_cast<TTavoFACan*>(list.Object(r))) {
      // Two sensors of three elements each give 6 places in the cycle table.
      EXPECT_EQ(fa->FACycleTab()->ElemCount(), 6) << r;
      EXPECT_EQ(fa->FACycleTab()->SenCount(), 2) << r;
      EXPECT_EQ(pendlor::analyzer::GlobalTavoFAList[fa->AnaFANo()], fa);
    }

  // Run mode: both bus sensors of FA 1 stream their cycles of 16-bit frames, the analyzer counts.
  auto* fa1 = dynamic_cast<TTavoFACan*>(pendlor::analyzer::GlobalTavoFAList[1]);
  ASSERT_NE(fa1, nullptr);
  Win win;
  fa1->SetFAWin(&win);
  fa1->InitCanSignValues();
  // The first function answers true for each address, so the streamed frames themselves count as
  // values. The second passes a value on to its FA, which builds the cycles and hands them to the
  // window.
  CanTavoReceiver->AssignMethods([](uint32_t) { return true; },
                                 [](TTavoFACan* fa, uint8_t cycleNo, int32_t e, int32_t v) {
                                   fa->ProcessCanTavoSignals(cycleNo, e, v);
                                 },
                                 nullptr, nullptr, nullptr);
  onBus1.setSignalValues({1, 2, 3});
  onBus2.setSignalValues({4, 5, 6});
  peer.inject(sim::Frame{127, 0, 0x100, {0, 1, 0, 0x12, 0, 0x07}});
  const auto until = Clock::now() + std::chrono::seconds(20);
  // Six 16-bit values, low byte first, the sensor at place 1 before the one at place 2: 1 becomes
  // 01 00. The length 12 is given because the text holds zero bytes and would otherwise end after
  // its first byte.
  const std::string expected("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 12);
  // Searches all received cycles, as those put together before both sensors had their new values
  // may differ.
  const auto seen = [&] { return std::find(win.strings.begin(), win.strings.end(), expected) != win.strings.end(); };
  while ((!seen() || win.counts < 2) && Clock::now() < until) pendlor::foundation::DelayWithMessages(10);
  EXPECT_TRUE(seen()) << "cycles assembled from both sensors' values: " << win.strings.size();
  EXPECT_EQ(win.counts, 2) << "count status and result";
  // The analyzer's door message for FA 1 over two UTP-over-CT frames.
  for (const sim::Frame& f : sim::splitUtpOverCt(0x100, 'D', 0x10, std::string("\x01\x01\x01\x00\x00\x00\x00", 7)))
    peer.inject(f);
  const auto doorUntil = Clock::now() + std::chrono::seconds(20);
  while (win.doors == 0 && Clock::now() < doorUntil) pendlor::foundation::DelayWithMessages(10);
  EXPECT_EQ(win.doors, 1);
  fa1->SetFAWin(nullptr);
}

// Runs FA 1 in listen mode with sensor 0's status at 31 degrees, door open, until a temperature
// and (when doors are expected) a door status reached the window.
void runStatus(TTavoFACan* fa1, sim::Sensor& sensor, const Win& win, bool doors) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the callers still
  // check fa1 before they use it.
  ASSERT_NE(fa1, nullptr);
  ASSERT_TRUE(fa1->IsCanSenStatusElem(1));
  CanTavoReceiver->SetSenDoorStateUpdByFAStatusMsg(true);
  fa1->SetToEvalSignFrames(true);
  CanTavoReceiver->AssignMethods([](uint32_t) { return true; },
                                 [](TTavoFACan* fa, uint8_t cycleNo, int32_t e, int32_t v) {
                                   fa->ProcessCanTavoSignals(cycleNo, e, v);
                                 },
                                 nullptr, nullptr, nullptr);
  sensor.setStatus(31, true);
  sensor.setSignalValues({0, 7, 8});
  // 31 degrees is 1F in hexadecimal, and the 00 before it is the sensor's number.
  const auto hot = [&] { return std::find(win.temperatures.begin(), win.temperatures.end(), u"00 1F") != win.temperatures.end(); };
  const auto until = Clock::now() + std::chrono::seconds(20);
  // More than four temperatures are awaited even if the wanted one comes at once. Where no doors
  // are expected this gives a door message time to arrive, so that the check for zero doors means
  // something.
  while (!((win.doors > 0 || !doors) && hot() && win.temperatures.size() > 4) && Clock::now() < until)
    pendlor::foundation::DelayWithMessages(10);
  EXPECT_TRUE(hot()) << "sensor 0 at 31 degrees from its status element: " << win.temperatures.size();
  if (doors)
    EXPECT_GT(win.doors, 0) << "door bits of the status element";
  else
    EXPECT_EQ(win.doors, 0) << "a type-11 status is a temperature";
}

TEST_F(StatusOnBus, EightBitStatusGivesDoorsAndTemperaturesInTheWindow) {
  Win win;
  TTavoFACan* fa1 = queryAndCheck(win);
  runStatus(fa1, onBus1, win, true);
  if (fa1) fa1->SetFAWin(nullptr);
}

TEST_F(Status11OnBus, Type11StatusGivesTemperaturesOnly) {
  Win win;
  TTavoFACan* fa1 = queryAndCheck(win);
  runStatus(fa1, onBus1, win, false);
  if (fa1) fa1->SetFAWin(nullptr);
}

TEST_F(RequestsOnBus, SignalCycleRequestsAreAnsweredWithType10Cycles) {
  Win win;
  TTavoFACan* fa1 = queryAndCheck(win);
  ASSERT_NE(fa1, nullptr);
  TCanTavoDispatcher& dispatcher = *CanTavoDispatcher();
  for (auto& entry : fa1->FAPhysSenTab())
    if (entry.TavoSenCan) entry.TavoSenCan->SetSekoSignalRequested(1);
  // Not in listen mode: the streamed type-11 frames only ask for cycles, the type-10 answers count.
  CanTavoReceiver->AssignMethods(
      [](uint32_t) { return false; },
      [](TTavoFACan* fa, uint8_t cycleNo, int32_t e, int32_t v) { fa->ProcessCanTavoSignals(cycleNo, e, v); },
      nullptr,
      [&dispatcher, fa1](const TCanTavoFrame& frame) {
        // Finds the FA's sensor that sent the frame by its bus address; a frame from another
        // device causes no request. Table entries without a sensor object are skipped.
        for (auto& entry : fa1->FAPhysSenTab())
          if (entry.TavoSenCan && entry.TavoSenCan->DevHeader().DevAddr == frame.DevAddr())
            dispatcher.EventuallyRequestSignCyclesFromTavoCanSen(frame, entry.TavoSenCan);
      },
      nullptr);
  onBus1.setSignalValues({1, 2, 3});
  onBus2.setSignalValues({4, 5, 6});
  const std::string expected("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 12);
  const auto seen = [&] { return std::find(win.strings.begin(), win.strings.end(), expected) != win.strings.end(); };
  waitFor(seen);
  // Only a lower bound is checked, since the sensors keep streaming and the number of requests
  // depends on timing.
  EXPECT_GT(onBus1.requestCount(74), 0u);
  EXPECT_GT(onBus2.requestCount(74), 0u) << "the request goes to all sensors";
  EXPECT_TRUE(SignCyclesRequestSent);
  EXPECT_TRUE(seen()) << "cycles from the type-10 answers: " << win.strings.size();
  fa1->SetFAWin(nullptr);
}

TEST_F(QueryOnBus, CheckTakesTheElementCombinationOfTheListFile) {
  // Two sensors of three elements at the FA's first two sensor places, under the name the
  // sensors report.
  pendlor::analyzer::TavoCycleTabList->ReadCycleTabListFromText(
      "[Heading]\r\nVersion=1\r\n[sensor.LUMO4]\r\nSInfoByte=30\r\n"
      "[sensor.LUMO4.xx.180]\r\nSInfoByte=FB\r\nAddrs=01,02,03\r\nNames=E1,E2,E3\r\n"
      "[elemcomb.Door LUMO4]\r\nShortName=d\r\nDescriptn=Door pair\r\nElemCount=6\r\n"
      "Sekos=00;00;00;20;20;20;\r\nGrAss=06;05;04;03;02;01;\r\nElems=01;02;03;01;02;03;\r\n"
      "Sensors=LUMO4.xx.180 LUMO4.xx.180\r\n",
      true, u"x.tuc");
  // Only the elemcomb section counts as an entry, not the two sensor sections. The list is filled
  // before the query because the check compares the found sensors with it.
  ASSERT_EQ(pendlor::analyzer::TavoCycleTabList->Count(), 1);
  Win win;
  TTavoFACan* fa1 = queryAndCheck(win);
  ASSERT_NE(fa1, nullptr);
  fa1->SetFAWin(nullptr);
  const pendlor::analyzer::TTavoCycleTab* tab = fa1->FACycleTab();
  EXPECT_EQ(tab->CycleTabListNo(), 1);
  EXPECT_EQ(tab->Desc, u"Door pair");
  // GrAss gives the display places 06 down to 01 in element order, so element 0 is shown at 6 and
  // element 5 at 1.
  EXPECT_EQ(tab->GetCycleTabElem(0)->ViewIdx(), 6) << "the list's display order";
  EXPECT_EQ(tab->GetCycleTabElem(5)->ViewIdx(), 1);
  EXPECT_NE(fa1->FACycleTabDesc().find(u"Door pair"), std::u16string::npos);
}

} // namespace

// Two analyzers on one bus would share FA numbers, doors and counts: the query names both and
// ends with an error, keeping no device.
TEST_F(QueryOnBus, ASecondAnalyzerEndsTheQuery) {
  // FA numbers 1 and 2 repeat those of the first analyzer, while the analyzer and sensor addresses
  // differ.
  sim::Analyzer second{0x200, {faWithTwo(1, 0x22340, {}), faWithTwo(2, 0x22350, {})}};
  peer.stop();
  peer.add(&second);
  peer.start();
  TCanTavoDispatcher& dispatcher = *CanTavoDispatcher();
  uint16_t count = 0;
  bool error = false;
  std::u16string text;
  dispatcher.CanTavoDeviceQuery(count, error, text);
  // The peer holds the address of second, which is a local. It has to stop here, as the stop in
  // TearDown runs only after second is gone.
  peer.stop();
  EXPECT_TRUE(error);
  EXPECT_EQ(text, u"More than one TAVO analyzer answered on " + CanTavoReceiver->Port() + u": at addresses " +
                      CanAddrToStr(0x100) + u" and " + CanAddrToStr(0x200) + u".");
  // Nothing is kept although both analyzers answered: no rows and no current analyzer.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CanTavoReceiver->TavoAnaCan(), nullptr);
}
