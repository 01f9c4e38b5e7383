/*
 * Drives the ring-buffer signal window without a real window and checks the signal files it
 * writes. Cycles enter as little-endian strings through ProcessNextSignValues or, for CAN, element
 * by element through the function area; door states and count results enter through messages.
 * Posts to the owner land in a recording target. The file tests open a file, through the door
 * event or directly, feed cycles, let the window or an explicit call close it, then read it back
 * with ReadSignalFile. RingWindow holds the function area, target and temporary folder that the
 * tests share; CanWindow adds a CAN rig on top.
 */
#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"
#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixReader.h"
#include "tests/pendlor/analyzer/FAWindowFixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace pendlor::analyzer;
using zent::platform::korvix::ReadSignalFile;

// Accepts each post and keeps it in order, so a test can compare the whole sequence at once,
// including posts that should not have happened.
struct RecordingTarget : pendlor::sensorbridge::IWindowMessageTarget {
  bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posts.emplace_back(message, wParam, lParam);
    return true;
  }
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> posts;
};

using fawinfixture::Cycle;
using fawinfixture::FillTable;
using fawinfixture::MakeComFA;
using pendlor::comm::TTavoFACan;

// The COM function area has 4 elements at a cycle time of 1000, so the default period of 150000
// gives a ring of 150000 / 1000 = 150 cycles.
class RingWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name make the folder unique, so test processes running side by side do
    // not delete each other's files in TearDown.
    fDir = fs::temp_directory_path() / ("ringwin-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(fDir);
    fFA = MakeComFA();
  }
  void TearDown() override { fs::remove_all(fDir); }
  std::unique_ptr<TFormTavoFAWinRingBuffer> Make(bool toWriteList, uint32_t period = 150000, bool divide = false) {
    auto win = TFormTavoFAWinRingBuffer::Create(fFA.get(), fOutcome, nullptr, toWriteList, &fTarget, 0x8103, 0x8104, period,
                                                divide);
    // Create alone does not start processing; a test that calls Create directly has to enable it,
    // or open its file with the call that does both.
    win->EnableProcessing();
    return win;
  }
  // The range is half open: 1 to 201 feeds the 200 cycles 1..200. All four elements of a cycle
  // carry the same value, so values[0] is enough to recognize a cycle in the file.
  void Feed(TFormTavoFAWinRingBuffer& win, uint16_t from, uint16_t to) {
    for (uint16_t v = from; v < to; ++v) {
      std::string s = Cycle(v);
      win.ProcessNextSignValues(1, s);
    }
  }
  // Message kind 1 carries the door status in one character: 1 is closed, 2 is open.
  void Door(TFormTavoFAWinRingBuffer& win, char16_t status) {
    std::u16string m(1, status);
    win.ProcessMessage(1, m);
  }
  std::string File(const char* name) const { return (fDir / name).string(); }

  fs::path fDir;
  std::unique_ptr<TTavoFAB47> fFA;
  RecordingTarget fTarget;
  pendlor::foundation::TRideOutcome fOutcome;
};

TEST_F(RingWindow, NoFAMakesNoWindowAndTheRingFollowsThePeriod) {
  EXPECT_EQ(TFormTavoFAWinRingBuffer::Create(nullptr, fOutcome, nullptr, true, nullptr, 0, 0, 1, false), nullptr);
  EXPECT_EQ(Make(true)->TavoSignalRingBuffer()->Capacity(), 150);
  // A period of 0 makes no ring at all, while a cycle time of 0 still makes one, with capacity 0;
  // callers must handle both.
  EXPECT_EQ(Make(true, 0)->TavoSignalRingBuffer(), nullptr);
  fFA->SetFACycleTime(0);
  EXPECT_EQ(Make(true)->TavoSignalRingBuffer()->Capacity(), 0);
}

TEST_F(RingWindow, MessagesPostOnChangesAndAnnouncedResultsOnly) {
  auto win = Make(true);
  Door(*win, 1);
  Door(*win, 1); // a repeat is dropped
  Door(*win, 2);
  // Counts are stored low byte first: characters 3 and 4 give 5 in, characters 5 and 6 give 2 + 1
  // * 256 = 258 out.
  std::u16string result = {1, 0, 0, 5, 0, 2, 1};
  win->ProcessMessage(3, result); // not announced
  std::u16string status2 = {2};
  win->ProcessMessage(2, status2);
  win->ProcessMessage(3, result);
  win->ProcessMessage(3, result); // one announcement, one post
  using Post = std::tuple<uint32_t, uintptr_t, intptr_t>;
  // The first parameter, 3, is the function area number from MakeComFA. For door posts the second
  // is 0 for closed and 1 for open.
  EXPECT_EQ(fTarget.posts, (std::vector<Post>{{0x8103, 3, 0}, {0x8103, 3, 1}, {0x8104, 3, 0}}));
  EXPECT_EQ(win->InCount(), 5);
  EXPECT_EQ(win->OutCount(), 258);
  std::u16string temp = u"0041";
  win->ProcessMessage(4, temp); // a COM FA has no temperature lists
  EXPECT_EQ(win->GetSenTempList(0), nullptr);

  // 0x7FFF and 0xC000 lie just outside the application message range 0x8000..0xBFFF. The calls
  // still report success, but nothing is posted, so the count stays at 3.
  auto outside = TFormTavoFAWinRingBuffer::Create(fFA.get(), fOutcome, nullptr, true, &fTarget, 0x7FFF, 0xC000, 0, false);
  EXPECT_TRUE(outside->PostDoorStatusChangeMessage());
  EXPECT_TRUE(outside->PostCountResultRecMessage());
  EXPECT_EQ(fTarget.posts.size(), 3u);
}

TEST_F(RingWindow, DoorOpeningWritesPreDataAndDoorChangesAtOnce) {
  fFA->FACycleTab()->Sensors.Add(u"LUMO", nullptr);
  fFA->SetFAAnaData({"B47", "1234", 0x41, "fw"});
  auto win = Make(false, 150000);
  Door(*win, 1);
  // Values 1..200 pass through 150 places, which leaves 51..200 as pre-data.
  Feed(*win, 1, 201); // 200 cycles, the ring keeps 150
  Door(*win, 2);
  ASSERT_TRUE(win->DoorOpenEvent(File("a.uff"), "Pendlor", "1", "bus"));
  Feed(*win, 1000, 1002);  // door open
  Door(*win, 1);
  win->DoorCloseEvent();
  // The last of these 150 cycles completes the post period and the window closes the file by
  // itself; one cycle fewer would leave it open.
  Feed(*win, 2000, 2150); // post-data: the ring's capacity
  EXPECT_FALSE(win->SignalFileOpen());
  auto file = ReadSignalFile(File("a.uff"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->cycles.size(), 150u + 2 + 150);
  EXPECT_EQ(file->cycles[0].values[0], 51);
  EXPECT_EQ(file->cycles[149].values[0], 200);
  EXPECT_EQ(file->cycles[150].values[0], 1000);
  ASSERT_GE(file->doorChanges.size(), 3u);
  EXPECT_EQ(file->doorChanges[0].cycleNo, 1u);
  EXPECT_EQ(file->doorChanges[0].time, 0);
  // The door opened after the 150 pre-data cycles, so the change belongs to cycle 151 at time 150
  // * 1000 = 150000. Two open cycles later the closing falls on 150 + 2 + 1 = 153.
  EXPECT_EQ(file->doorChanges[1].cycleNo, 151u);
  EXPECT_EQ(file->doorChanges[1].time, 150000);
  EXPECT_EQ(file->doorChanges[1].state1, 100);
  EXPECT_EQ(file->doorChanges[2].cycleNo, 153u);
  EXPECT_EQ(file->debugBlocks.size(), 16u);
  ASSERT_EQ(file->metadata.size(), 41919u);
  EXPECT_EQ(file->metadata[KORVIX_MD_ELEMENT_COUNT], 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(&file->metadata[KORVIX_MD_SENSOR_NAMES]), "LUMO");
  EXPECT_STREQ(reinterpret_cast<const char*>(&file->metadata[0]), "B47");
  EXPECT_EQ(file->metadata[200], 0x41);
}

TEST_F(RingWindow, HalvingAppliesToPreAndPostDataAndStoppedEndsThePostPeriod) {
  auto win = Make(true, 3000, true); // a ring of 3
  Door(*win, 1);
  // Four cycles 10..13 go into a ring of 3, which keeps 11, 12 and 13.
  Feed(*win, 10, 14);
  Door(*win, 2);
  ASSERT_TRUE(win->DoorOpenEvent(File("b.uff"), "Pendlor", "1", "bus"));
  Feed(*win, 100, 101);
  Door(*win, 1);
  Feed(*win, 200, 201);
  win->SetStopped(true);
  // After SetStopped the next cycle ends the post period: the file is closed and the value 300 is
  // not written.
  Feed(*win, 300, 301);
  EXPECT_FALSE(win->SignalFileOpen());
  auto file = ReadSignalFile(File("b.uff"));
  ASSERT_TRUE(file);
  std::vector<uint16_t> firsts;
  for (const auto& c : file->cycles) firsts.push_back(c.values[0]);
  // Pre-data is halved with integer division, 11, 12, 13 to 5, 6, 6. The cycle with the door open
  // stays 100, and the post-data 200 becomes 100.
  EXPECT_EQ(firsts, (std::vector<uint16_t>{5, 6, 6, 100, 100}));
  // The door list at the close: closed before the file (cycle 1), open at 4, closed at 5.
  ASSERT_EQ(file->doorChanges.size(), 3u);
  EXPECT_EQ(file->doorChanges[0].cycleNo, 1u);
  EXPECT_EQ(file->doorChanges[1].cycleNo, 4u);
  EXPECT_EQ(file->doorChanges[2].cycleNo, 5u);
}

TEST_F(RingWindow, ContinuousRecordingWritesEveryCycleUntilStopped) {
  auto win = Make(true);
  // Without the door signal there is no pre- or post-data: the file is opened at once and cycles
  // go straight into it.
  win->SetFAConsiderDoorSignal(false);
  TUffHandle handle = nullptr;
  ASSERT_TRUE(win->OpenSignalFileAndEnableProcessing(File("c.uff"), "Pendlor", "1", "bus", handle));
  EXPECT_NE(handle, nullptr);
  Feed(*win, 1, 6);
  win->SetStopped(true);
  // Unlike in the post period, the cycle that arrives after the stop is still written, which makes
  // six. Its time is 5 * 1000 = 5000, since the first cycle has time 0.
  Feed(*win, 6, 7);
  auto file = ReadSignalFile(File("c.uff"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->cycles.size(), 6u);
  EXPECT_EQ(file->cycles[5].time, 5000);
}

TEST_F(RingWindow, ShortStringsReadZerosAndRingsNeverPassTheCycleWidth) {
  auto win = Make(true);
  // The bytes are 7, 0, 7, 0, 7. The third value lacks its high byte and must read as 0, not as 7,
  // and the cycle still counts.
  std::string s = Cycle(7).substr(0, 5); // two values and an odd byte
  win->ProcessNextSignValues(1, s);
  EXPECT_EQ(win->Values()[0], 7);
  EXPECT_EQ(win->Values()[1], 7);
  EXPECT_EQ(win->Values()[2], 0);
  EXPECT_EQ(win->CycleNoRingBuffer(), 1u);
}

TEST_F(RingWindow, ThreeHundredElementsKeepTheFirst256AndOpenNoFile) {
  fFA = MakeComFA(300);
  auto win = Make(true);
  ASSERT_EQ(win->TavoSignalRingBuffer()->ElementCount(), 256);
  std::string s = Cycle(9, 300);
  // Each element takes two bytes, low byte first, so this changes element index 299 from 9 to 1.
  s[2 * 299] = 1; // the last element, beyond the cycle's width
  std::string two = s + s;
  win->ProcessNextSignValues(2, two);
  EXPECT_EQ(win->Values()[255], 9);
  EXPECT_EQ(win->TavoSignalRingBuffer()->EntryCount(), 2);
  // No version-5 header describes 300 elements: the file is refused.
  Door(*win, 2);
  EXPECT_FALSE(win->DoorOpenEvent(File("d.uff"), "Pendlor", "1", "bus"));
  EXPECT_FALSE(fs::exists(File("d.uff")));
}

TEST_F(RingWindow, MetadataTakesTheFAEntrySensorsAndElementTypesFromAValidConfiguration) {
  TTavoDeviceHeader ah;
  ah.DevClass = TavoDevClassAnalyzer;
  TTavoB47 ana(ah);
  auto& u = ana.B47ConfigRef().Unversioned;
  // Everything is zero except the fields set below, so a nonzero metadata byte can be traced to
  // one of them.
  std::memset(&ana.B47ConfigRef(), 0, sizeof(TB47Config));
  fFA->SetFAAddr(0x21);
  // Another address in entry 0 makes the search go on to entry 2. Numbers in the metadata count
  // from 1, so index 2 becomes 3, and sensor index 5 becomes 6.
  u.Function_Area_ROM[0].Address = 0x99;
  u.Function_Area_ROM[2].Address = fFA->FAAddr();
  SetB47DoorSignLogic(u.Function_Area_ROM[2], b47dslPositive);
  SetB47DoorCloseDelay(u.Function_Area_ROM[2], 7);
  u.Sensor_Config_ROM[5].Area[1].FA_No = 3;
  u.Sensor_Config_ROM[5].Area[1].Sensor_No = 1;
  u.Sensor_Config_ROM[5].Address = 0x11223344;
  std::memcpy(u.Sensor_Type_ROM[4].SensorType, "LUMO", 4);
  u.Sensor_Type_ROM[4].Element_Types[0] = 'A';
  ana.SetB47ConfigAvailability(b47csComplete);
  fFA->SetAna(&ana);
  // The name differs from the configured type in case and has a suffix, yet the element types of
  // the LUMO entry are expected.
  fFA->FACycleTab()->Sensors.Add(u"lumo.180", nullptr);
  auto win = Make(true);
  Door(*win, 2);
  ASSERT_TRUE(win->DoorOpenEvent(File("e.uff"), "Pendlor", "1", "bus"));
  ASSERT_TRUE(win->CloseSignalFile());
  // The function area belongs to the fixture and outlives the local analyzer, so the link is cut
  // before the analyzer goes.
  fFA->SetAna(nullptr);
  auto file = ReadSignalFile(File("e.uff"));
  ASSERT_TRUE(file);
  const auto& md = file->metadata;
  EXPECT_EQ(md[3895], 3);
  EXPECT_EQ(md[3896], 1);
  EXPECT_EQ(md[3897], 7);
  EXPECT_EQ(md[3735], 6);
  // Sensor addresses are stored low byte first: 0x11223344 starts with 0x44 and ends with 0x11.
  EXPECT_EQ(md[3767], 0x44);
  EXPECT_EQ(md[3770], 0x11);
  EXPECT_EQ(md[31039], 7); // "A" of a LUMO sensor
  EXPECT_EQ(md[31039 + 4 * 3], 7);
}

struct RefusingTarget : pendlor::sensorbridge::IWindowMessageTarget {
  bool PostWindowMessage(uint32_t, uintptr_t, intptr_t) override { return false; }
};

struct RecordingBoxes : pendlor::foundation::IZentMessageBoxes {
  void ShowInformation(const std::u16string& text) override { shown.push_back(text); }
  std::vector<std::u16string> shown;
};

TEST_F(RingWindow, AFailedPostShowsABoxExceptInAutomaticMode) {
  RefusingTarget refusing;
  RecordingBoxes boxes;
  pendlor::foundation::SetMessageBoxes(&boxes);
  auto win = TFormTavoFAWinRingBuffer::Create(fFA.get(), fOutcome, nullptr, true, &refusing, 0x8103, 0x8104, 0, false);
  EXPECT_FALSE(win->PostDoorStatusChangeMessage());
  EXPECT_EQ(boxes.shown, std::vector<std::u16string>{u"PostMessage error"});
  {
    // While this object lives, a failed post is reported by the return value alone; the count of
    // shown boxes stays at 1.
    pendlor::foundation::TUnattendedBoxes unattended(nullptr);
    EXPECT_FALSE(win->PostCountResultRecMessage());
  }
  // The boxes are a local object behind a program-wide pointer, which must not be left pointing at
  // them after the test.
  pendlor::foundation::SetMessageBoxes(nullptr);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(RingWindow, ACanFAGivesItsNumberAndNoSensorWithoutOne) {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  pendlor::comm::TTavoFACan can(h);
  can.SetAnaFANo(5);
  // The table has elements but no sensor objects behind them, so the sensor number in the metadata
  // is 0, while the function area number 5 is still written.
  FillTable(can, 4);
  auto win = TFormTavoFAWinRingBuffer::Create(&can, fOutcome, nullptr, true, nullptr, 0x8103, 0x8104, 3000, false);
  win->SetFAConsiderDoorSignal(false);
  TUffHandle handle = nullptr;
  ASSERT_TRUE(win->OpenSignalFileAndEnableProcessing(File("f.uff"), "Pendlor", "1", "bus", handle));
  win->DisableProcessing();
  ASSERT_TRUE(win->CloseSignalFile());
  auto file = ReadSignalFile(File("f.uff"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->metadata[3895], 5);
  EXPECT_EQ(file->metadata[3735], 0);
}

// Two CAN sensors of two elements (addresses 10 and 11) behind FA 1 at 4000 us: sensor 1 of the
// C series (its raw byte is degrees), sensor 2 a LUMO4 (converted); the FA reports both.
class CanWindow : public RingWindow {
protected:
  void SetUp() override {
    RingWindow::SetUp();
    // The rig enters its function area at number 1 of this global table; clearing it first removes
    // entries left by other tests.
    GlobalTavoFAList.fill(nullptr);
    fRig = std::make_unique<fawinfixture::CanFARig>(
        std::vector<fawinfixture::CanSensorSpec>{{0x012345, "C4", 2}, {0x0ABCDE, "LUMO4.12", 2}}, 4000);
  }
  void TearDown() override {
    fRig.reset();
    RingWindow::TearDown();
  }
  // PrePostPeriod 12000: a ring of 3 cycles.
  std::unique_ptr<TFormTavoFAWinRingBuffer> MakeCan(TProcessCurrentSignValue callback = nullptr) {
    auto win = TFormTavoFAWinRingBuffer::Create(fRig->fa.get(), fOutcome, std::move(callback), true, &fTarget, 0x8103, 0x8104,
                                                12000, false);
    // Cycles, door states and temperatures are given to the function area, which passes them on,
    // so it has to know the window.
    fRig->fa->SetFAWin(win.get());
    win->EnableProcessing();
    return win;
  }
  std::unique_ptr<fawinfixture::CanFARig> fRig;
};

TEST_F(CanWindow, SensorsGiveTheirNumbersAddressesAndRanksPerSensor) {
  struct Call {
    uint16_t value, elemNo;
    uint8_t faNo, senNoInFA, elemAddr, senNo;
    uint16_t rank;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  auto win = MakeCan([&](uint16_t v, uint16_t e, uint8_t f, uint8_t p, uint8_t a, uint8_t s, uint16_t r) {
    calls.push_back({v, e, f, p, a, s, r});
  });
  EXPECT_TRUE(fRig->fa->ToEvalSignFrames());
  win->SetFAConsiderDoorSignal(false);
  TUffHandle handle = nullptr;
  ASSERT_TRUE(win->OpenSignalFileAndEnableProcessing(File("can.uff"), "Pendlor", "1", "bus", handle));
  fRig->FeedCycle(100);
  // One element alone does not complete a cycle. The next FeedCycle starts again at element 1, and
  // the 7 appears neither in the callback nor in the file.
  fRig->fa->ProcessCanTavoSignals(0, 1, 7); // an incomplete cycle reaches no window
  fRig->FeedCycle(200);
  win->DisableProcessing();
  EXPECT_FALSE(fRig->fa->ToEvalSignFrames());
  ASSERT_TRUE(win->CloseSignalFile());

  ASSERT_EQ(calls.size(), 8u);
  // Two complete cycles of four elements give eight calls; these are the last four. The rank
  // starts again at 1 for the second sensor, while the element number runs on to 4.
  EXPECT_EQ(std::vector<Call>(calls.begin() + 4, calls.end()),
            (std::vector<Call>{{201, 1, 1, 1, 10, 1, 1}, {202, 2, 1, 1, 11, 1, 2}, {203, 3, 1, 2, 10, 2, 1},
                               {204, 4, 1, 2, 11, 2, 2}}));
  auto file = ReadSignalFile(File("can.uff"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->cycles.size(), 2u);
  EXPECT_EQ(file->cycles[0].values, (std::vector<uint16_t>{101, 102, 103, 104}));
  EXPECT_EQ(file->cycles[1].time, 4000);
  const auto& md = file->metadata;
  EXPECT_EQ(md[KORVIX_MD_FA_ADDRESS], 0x21);
  EXPECT_EQ(md[3895], 1);
  EXPECT_EQ(md[3735], 1);
  EXPECT_EQ(md[3736], 2);
  EXPECT_EQ(md[3737], 0);
  // Each sensor takes four bytes, low byte first: 0x012345 is stored as 45 23 01 00.
  EXPECT_EQ(std::vector<uint8_t>(md.begin() + 3767, md.begin() + 3775),
            (std::vector<uint8_t>{0x45, 0x23, 0x01, 0, 0xDE, 0xBC, 0x0A, 0}));
  uint32_t cycleTime = 0;
  std::memcpy(&cycleTime, &md[KORVIX_MD_CYCLE_TIME], 4);
  EXPECT_EQ(cycleTime, 4000u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&md[0]), "TAVO-B47C @ CAN1");
}

TEST_F(CanWindow, TemperatureChangesGoIntoTheFileFromItsStart) {
  using pendlor::foundation::dsClosed;
  using pendlor::foundation::dsOpen;
  auto win = MakeCan();
  TTavoFACan& fa = *fRig->fa;
  ASSERT_NE(win->GetSenTempList(1), nullptr);
  EXPECT_EQ(win->GetSenTempList(2), nullptr);
  fa.ProcessDoorStatus(dsClosed);
  fa.ProcessSenTemp(0, 25);
  // Element 1 of cycle c carries 10 * c + 1, so ring cycle 3 is recognized by 31.
  for (uint16_t c = 1; c <= 5; ++c) fRig->FeedCycle(static_cast<uint16_t>(10 * c));
  fa.ProcessSenTemp(0, 25);    // unchanged: dropped
  fa.ProcessSenTemp(1, 0x38);  // converted by the LUMO4 rule
  fa.ProcessSenTemp(2, 40);    // no sensor at position 3
  fa.ProcessSenTemp(0xFF, 30); // an index beyond 31 means sensor 0
  std::u16string shortMsg = u"1";
  win->ProcessMessage(4, shortMsg);
  fa.ProcessDoorStatus(dsOpen);
  ASSERT_TRUE(win->DoorOpenEvent(File("t.uff"), "Pendlor", "1", "bus")); // pre-data: ring cycles 3..5
  fRig->FeedCycle(60);
  fRig->FeedCycle(70);
  fa.ProcessSenTemp(1, 0x40);
  fa.ProcessDoorStatus(dsClosed);
  // Three post-data cycles fill the ring's length and close the file: 3 before, 2 open and 3 after
  // make 8.
  for (uint16_t c = 8; c <= 10; ++c) fRig->FeedCycle(static_cast<uint16_t>(10 * c));
  EXPECT_FALSE(win->SignalFileOpen());

  auto file = ReadSignalFile(File("t.uff"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->cycles.size(), 8u);
  EXPECT_EQ(file->cycles[0].values[0], 31);
  const auto lumo = [](uint8_t raw) { return static_cast<uint8_t>(Lumo4SenTempLinear(raw)); };
  // The conversion has to change the raw byte, or the check below could not tell a converted value
  // from a raw one.
  ASSERT_NE(lumo(0x38), 0x38);
  using T = std::tuple<uint8_t, uint32_t, int64_t, uint8_t>;
  std::vector<T> temps;
  for (const auto& t : file->temperatures) temps.emplace_back(t.sensorNo, t.cycleNo, t.time, t.value);
  // The file starts at ring cycle 3: the change before it goes to cycle 1.
  EXPECT_EQ(temps, (std::vector<T>{{1, 1, 0, 25}, {1, 4, 12000, 30}, {2, 4, 12000, lumo(0x38)},
                                   {2, 6, 20000, lumo(0x40)}}));
  ASSERT_EQ(file->doorChanges.size(), 3u);
  EXPECT_EQ(file->doorChanges[1].cycleNo, 4u);
  EXPECT_EQ(file->doorChanges[2].cycleNo, 6u);
}

} // namespace
