/*
 * Feeds hand-made CAN frames to the analyzer, function-area and sensor classes and checks what
 * they keep, what they refuse and how single signal values become whole cycles. The analyzer's
 * frame comes first, because areas and sensors are measured against its counts; areas then enter
 * the global function-area table, through which sensors find their area numbers. The fixture
 * empties that shared table before and after each test. Small recording classes take the place of
 * the window and of the link, so the calls going out can be checked.
 */
#include "pendlor/comm/UnitTavoCANClDevices.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"

namespace {

using namespace pendlor::comm;
using pendlor::analyzer::ERangeError;
using pendlor::analyzer::GlobalTavoFAList;
using pendlor::analyzer::TTavoDeviceHeader;

TCanTavoFrame iniFrame(uint32_t type, std::vector<uint8_t> bytes) {
  TCanTavoFrame frame;
  frame.SetMsgType(type);
  // The remaining bytes stay zero. The list must not be longer than TCANData, as the copy does not
  // check it.
  TCANData data{};
  std::copy(bytes.begin(), bytes.end(), data.begin());
  EXPECT_TRUE(frame.SetData(static_cast<uint8_t>(bytes.size()), data));
  return frame;
}

struct CanDevices : ::testing::Test {
  void SetUp() override { GlobalTavoFAList.fill(nullptr); }
  void TearDown() override { GlobalTavoFAList.fill(nullptr); }

  // An analyzer that took an 'A' frame with these counts.
  std::unique_ptr<TTavoAnaCan> analyzer(uint8_t faCount, uint8_t senCount) {
    auto ana = std::make_unique<TTavoAnaCan>(TTavoDeviceHeader{});
    // The result is left unchecked on purpose of the helper, since some tests ask for counts that
    // make the analyzer invalid.
    ana->Initialize(iniFrame(CanMsgTypeAnaIni, {faCount, senCount}));
    return ana;
  }
};

TEST_F(CanDevices, AnalyzerCountsAreKeptEvenWhenInvalid) {
  const struct {
    uint8_t fas, sens;
    bool valid;
  } cases[] = {{2, 4, true}, {9, 4, false}, {2, 0, false}, {8, 8, true}};
  // Nine areas or no sensors at all make the analyzer invalid, while eight of each still pass. The
  // counts are readable in either case.
  for (const auto& c : cases) {
    auto ana = analyzer(c.fas, c.sens);
    EXPECT_EQ(ana->DevValid(), c.valid);
    EXPECT_EQ(ana->AnaFACount(), c.fas);
    EXPECT_EQ(ana->AnaSenCount(), c.sens);
    EXPECT_EQ(ana->FACntMax(), c.fas);
    EXPECT_TRUE(ana->UsingCanSensors());
  }
  TTavoAnaCan ana(TTavoDeviceHeader{});
  // The frame is long enough but of the type for function areas, so an analyzer refuses it.
  EXPECT_FALSE(ana.Initialize(iniFrame(CanMsgTypeFAIni, {1, 2})));
  EXPECT_FALSE(ana.Initialize(iniFrame(CanMsgTypeAnaIni, {1}))) << "too short for the counts";
}

TEST_F(CanDevices, FunctionAreaEntersTheTableValidOrNotAndLeavesItWhenDestroyed) {
  auto ana = analyzer(3, 4);
  // The bytes checked here are the area's address first, then its function bits, the sensor count
  // in the fourth and the cycle time in the last two. The second case fails by its address 255,
  // the third by its cycle time of zero.
  const struct {
    std::vector<uint8_t> bytes;
    bool valid;
  } cases[] = {
      {{10, 0x03, 1, 2, 0x01, 0xF4}, true},
      {{255, 0, 1, 2, 0x01, 0xF4}, false},
      {{11, 0, 1, 2, 0, 0}, false},
      {{12, 0, 1, 5, 0x01, 0xF4}, false}, // more sensors than the analyzer has
  };
  std::vector<std::unique_ptr<TTavoFACan>> fas;
  for (size_t i = 0; i < std::size(cases); ++i) {
    fas.push_back(std::make_unique<TTavoFACan>(TTavoDeviceHeader{}));
    TTavoFACan& fa = *fas.back();
    // The result tells only whether the area is valid. Each area takes the next number and the
    // table entry i + 1 either way, so users of the table must ask DevValid.
    EXPECT_EQ(fa.Initialize(iniFrame(CanMsgTypeFAIni, cases[i].bytes), ana.get()), cases[i].valid) << i;
    EXPECT_EQ(fa.AnaFANo(), i + 1);
    EXPECT_EQ(GlobalTavoFAList[i + 1], &fa) << i;
  }
  // 0x01F4 is 500; read low byte first it would be 62465.
  EXPECT_EQ(fas[0]->FACycleTime(), 500) << "high byte first";
  EXPECT_EQ(fas[0]->FAFunctionBits(), 3);
  EXPECT_EQ(ana->GetB47FAAddr(1), 10);
  EXPECT_EQ(fas[0]->FACycleTabDesc(), u"unknown");
  // Destroying an area clears its own entry and leaves its neighbours where they are, so numbers
  // do not move up.
  fas[1].reset();
  EXPECT_EQ(GlobalTavoFAList[2], nullptr);
  EXPECT_NE(GlobalTavoFAList[1], nullptr);
}

TEST_F(CanDevices, FunctionAreaWithoutAnalyzerStaysOutOfTheTable) {
  TTavoFACan fa(TTavoDeviceHeader{});
  // The frame itself is the valid one from the test above, so the missing analyzer is the reason
  // for the refusal.
  EXPECT_FALSE(fa.Initialize(iniFrame(CanMsgTypeFAIni, {10, 0, 1, 2, 0x01, 0xF4}), nullptr));
  for (auto* entry : GlobalTavoFAList) EXPECT_EQ(entry, nullptr);
  EXPECT_FALSE(fa.Initialize(iniFrame(CanMsgTypeFAIni, {10, 0, 1}), nullptr)) << "too short";
}

TEST_F(CanDevices, ThirtySecondFunctionAreaRaisesBeforeItIsStored) {
  auto ana = analyzer(8, 8);
  std::vector<std::unique_ptr<TTavoFACan>> fas;
  // Entries are given out from 1, so these areas take 1 to 31. The analyzer announced only eight,
  // which does not limit how many get in.
  for (int i = 1; i <= 31; ++i) {
    fas.push_back(std::make_unique<TTavoFACan>(TTavoDeviceHeader{}));
    fas.back()->Initialize(iniFrame(CanMsgTypeFAIni, {static_cast<uint8_t>(i), 0, 1, 1, 0, 100}), ana.get());
  }
  TTavoFACan last(TTavoDeviceHeader{});
  // The exception must come before the entry is written; otherwise the table would keep a pointer
  // to last after it is gone.
  EXPECT_THROW(last.Initialize(iniFrame(CanMsgTypeFAIni, {40, 0, 1, 1, 0, 100}), ana.get()), ERangeError);
  for (auto* entry : GlobalTavoFAList) EXPECT_NE(entry, &last);
  // Each destructor takes its own entry out, so the table ends up empty without any other
  // clean-up.
  fas.clear();
  for (auto* entry : GlobalTavoFAList) EXPECT_EQ(entry, nullptr);
}

TEST_F(CanDevices, SensorFrameOneSlots) {
  auto ana = analyzer(2, 4);
  // From the third byte on, the frame holds three pairs, each with an area address first. With
  // both later pairs at 255 their slots stay 0. An address of 0 in the second pair makes the frame
  // invalid. If only the second pair is 255 and the third is used, the second slot keeps the 255
  // and the third gets its 4.
  const struct {
    std::vector<uint8_t> bytes;
    bool valid;
    uint8_t slot2Addr, slot3Addr;
  } cases[] = {
      {{1, 0x05, 3, 1, 255, 255, 255, 255}, true, 0, 0},
      {{1, 0x05, 3, 1, 0, 2, 255, 255}, false, 0, 0},
      {{1, 0x05, 3, 1, 255, 255, 4, 2}, true, 255, 4},
  };
  for (const auto& c : cases) {
    TTavoSenCan sen(TTavoDeviceHeader{}, false);
    EXPECT_EQ(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, c.bytes), ana.get()), c.valid);
    EXPECT_EQ(sen.TavoSenFAAssignments()[0].SenFAAddr, 3);
    EXPECT_EQ(sen.TavoSenFAAssignments()[1].SenFAAddr, c.slot2Addr);
    EXPECT_EQ(sen.TavoSenFAAssignments()[2].SenFAAddr, c.slot3Addr);
    EXPECT_EQ(sen.SenOperationBits(), 1);
  }
  // The count includes the frame that was refused, so it tells how many sensors reported and not
  // how many are valid.
  EXPECT_EQ(ana->InitSenCnt(), 3) << "every first 'C' frame counts";
}

TEST_F(CanDevices, SensorFrameTwoTypeAddressAndCycleTime) {
  auto ana = analyzer(1, 2);
  // For frames of an analyzer, info 0x7B is stored with its top bit set, as 0xFB, and goes with a
  // cycle time of 8000 but not 7000; info 0 takes 7000 and stays 0. For the other type, 0x7A is
  // stored as it came and passes with a time of 0 but not 7000.
  const struct {
    uint32_t type;
    uint8_t info;
    uint16_t cycleTime;
    bool valid;
    uint8_t storedInfo;
  } cases[] = {
      {CanMsgTypeSenIniOfAna, 0x7B, 8000, true, 0xFB},
      {CanMsgTypeSenIniOfAna, 0x7B, 7000, false, 0xFB},
      {CanMsgTypeSenIniOfAna, 0x00, 7000, true, 0x00},
      {CanMsgTypeSenIni, 0x7A, 0, true, 0x7A},
      {CanMsgTypeSenIni, 0x7A, 7000, false, 0x7A},
  };
  for (const auto& c : cases) {
    TTavoSenCan sen(TTavoDeviceHeader{}, false);
    // The time is sent high byte first, so 8000 (0x1F40) goes out as 0x1F and 0x40.
    const auto hi = static_cast<uint8_t>(c.cycleTime >> 8), lo = static_cast<uint8_t>(c.cycleTime & 0xFF);
    EXPECT_EQ(sen.Initialize(iniFrame(c.type, {2, c.info, 0x01, 0x23, 0x45, 1, hi, lo}), ana.get()), c.valid)
        << c.cycleTime;
    EXPECT_EQ(sen.SenTypeInfo(), c.storedInfo);
    // The three address bytes are put together high byte first as well.
    EXPECT_EQ(sen.SenAddr(), 0x012345u);
    EXPECT_EQ(sen.SenCycleTime(), c.cycleTime);
  }
  TTavoSenCan mirrored(TTavoDeviceHeader{}, false);
  // Here the top bit is already set on arrival, and the time is again 8000.
  mirrored.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {2, 0xFB, 0, 0, 0x40, 1, 0x1F, 0x40}), ana.get());
  EXPECT_EQ(mirrored.SenName(), u"LUMO4.xx.180");
}

TEST_F(CanDevices, SensorFramesThreeAndFourAndACompleteSetStartsOver) {
  auto ana = analyzer(1, 2);
  TTavoSenCan sen(TTavoDeviceHeader{}, true);
  EXPECT_TRUE(sen.IsVirtualTavoSenB47());
  // Differs from the next frame only in the second byte: 12 is refused, 7 is accepted.
  EXPECT_FALSE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {3, 12, 1, 2, 3, 4, 5, 6}), ana.get()));
  EXPECT_TRUE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {3, 7, 1, 2, 3, 4, 5, 6}), ana.get()));
  EXPECT_EQ(sen.SekoIntSignalFrameCount, 3);
  // Frame 3 came before frame 1, so the order within a set is free.
  EXPECT_TRUE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {1, 0x85, 1, 1, 255, 255, 255, 255}), ana.get()));
  EXPECT_EQ(sen.B47SenNo(), 1);
  EXPECT_EQ(sen.SenOperationBits(), 0);
  EXPECT_TRUE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {2, 0, 0, 0, 0x40, 1, 0x0F, 0xA0}), ana.get()));
  // Three of the four frames are in; the sensor becomes valid only with the last one.
  EXPECT_FALSE(sen.DevValid());
  EXPECT_TRUE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {4, 7, 8, 9, 10, 11}), ana.get()));
  EXPECT_TRUE(sen.DevValid());
  // Frame 3 filled the elements 0 to 5 with its six values, so the first value of frame 4 lands at
  // index 6.
  EXPECT_EQ(sen.GetSenElemAddr(6), 7);
  EXPECT_TRUE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {5, 0, 0, 0}), ana.get())) << "frame 5 is ignored";
  EXPECT_TRUE(sen.DevValid());
  EXPECT_TRUE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {1, 0x85, 1, 1, 255, 255, 255, 255}), ana.get()));
  EXPECT_FALSE(sen.DevValid()) << "a new frame 1 after a complete set starts over";
  // Starting over drops the marks of the other frames too, so they must all arrive again before
  // the sensor is valid.
  EXPECT_FALSE(sen.IniFrameValid(3));
  EXPECT_FALSE(sen.Initialize(iniFrame(CanMsgTypeSenIniOfAna, {2, 0, 0}), ana.get())) << "too short";
}

struct RecordingWin : pendlor::analyzer::TFormTavoFAWinPrototype {
  void ProcessNextSignValues(uint32_t cycleCnt, std::string& signValues) override {
    cycles.push_back(cycleCnt);
    // The string comes by reference and belongs to the caller, so a copy is kept.
    strings.push_back(signValues);
  }
  std::vector<uint32_t> cycles;
  std::vector<std::string> strings;
};

TEST_F(CanDevices, CycleAssemblyHandsOneLittleEndianStringPerCycle) {
  TTavoFACan fa(TTavoDeviceHeader{});
  fa.FACycleTab()->SetElemCount(3);
  RecordingWin win;
  fa.SetFAWin(&win);
  // Called once the element count is set and before the first signal.
  fa.InitCanSignValues();
  fa.ProcessCanTavoSignals(0, 1, 0x0102);
  fa.ProcessCanTavoSignals(0, 2, 0x0304);
  // A second value for an element replaces the first, so 0x0506 is handed on and 0x0304 is lost.
  fa.ProcessCanTavoSignals(0, 2, 0x0506);
  // Element numbers run from 1 to 256; 0 and 257 are dropped and do not count towards the cycle.
  fa.ProcessCanTavoSignals(0, 0, 7);
  fa.ProcessCanTavoSignals(0, 257, 7);
  EXPECT_TRUE(win.strings.empty());
  fa.ProcessCanTavoSignals(0, 3, 0xFFEE);
  ASSERT_EQ(win.strings.size(), 1u);
  EXPECT_EQ(win.cycles[0], 1u);
  // The length is given because the bytes are binary. 0x0102 becomes 02 01, 0x0506 becomes 06 05
  // and 0xFFEE becomes EE FF.
  EXPECT_EQ(win.strings[0], std::string("\x02\x01\x06\x05\xEE\xFF", 6));
  fa.ProcessCanTavoSignals(0, 3, 1);
  EXPECT_EQ(win.strings.size(), 1u) << "values were reset after the cycle";
}

TEST_F(CanDevices, CycleBeyond256ElementsCompletesWithTheFirst256) {
  TTavoFACan fa(TTavoDeviceHeader{});
  fa.FACycleTab()->SetElemCount(300);
  RecordingWin win;
  fa.SetFAWin(&win);
  fa.InitCanSignValues();
  // The table asks for 300 elements, but the cycle is complete at 256. With two bytes per value
  // that makes the 512 below.
  for (int e = 1; e <= 256; ++e) fa.ProcessCanTavoSignals(0, e, e);
  ASSERT_EQ(win.strings.size(), 1u);
  EXPECT_EQ(win.strings[0].size(), 512u);
}

TEST_F(CanDevices, CycleStartFlagRepeatStartsANewCycle) {
  TTavoFACan fa(TTavoDeviceHeader{});
  fa.FACycleTab()->SetElemCount(3);
  fa.SetToEvalSignFrames(true);
  // The first flag starts a cycle, and a new element number continues it. A number already seen
  // means that the next cycle has begun, so the second 2 starts one, and the 1 after it is new
  // again.
  fa.UpdateCycleStartFlag(1);
  EXPECT_TRUE(fa.CycleJustStarted());
  fa.UpdateCycleStartFlag(2);
  EXPECT_FALSE(fa.CycleJustStarted());
  fa.UpdateCycleStartFlag(2);
  EXPECT_TRUE(fa.CycleJustStarted()) << "only element 2 is left";
  fa.UpdateCycleStartFlag(1);
  EXPECT_FALSE(fa.CycleJustStarted());
  // Numbers outside the range change nothing, not even the state left by the call before.
  fa.UpdateCycleStartFlag(0);
  fa.UpdateCycleStartFlag(300);
  EXPECT_FALSE(fa.CycleJustStarted());
}

struct RecordingLink : ICanTavoInstModeLink {
  bool UseListenMode() const override { return listen; }
  bool SenDoorStateUpdByFAStatusMsg() const override { return byStatus; }
  bool B47DoorQuerySended(uint8_t faAddr) override {
    queried.push_back(faAddr);
    return true;
  }
  bool listen = false, byStatus = false;
  std::vector<uint8_t> queried;
};

TEST_F(CanDevices, InstModeAsksForDoorsOnlyInListenModeWithoutStatusDoors) {
  RecordingLink link;
  // The global points to a local object, so it has to be cleared again before the test ends.
  CanTavoInstModeLink = &link;
  auto ana = analyzer(1, 2);
  TTavoFACan fa(TTavoDeviceHeader{});
  fa.Initialize(iniFrame(CanMsgTypeFAIni, {7, 0, 1, 1, 0, 100}), ana.get());
  const struct {
    bool listen, byStatus, asks;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  // The door query goes out only with listen mode on and doors not coming by status; the other two
  // cases leave the list empty.
  for (const auto& c : cases) {
    link.listen = c.listen;
    link.byStatus = c.byStatus;
    link.queried.clear();
    fa.StartTavoInstMode();
    EXPECT_EQ(link.queried, c.asks ? std::vector<uint8_t>{7} : std::vector<uint8_t>{});
    // Signal evaluation is switched on in each case, whether or not the doors were asked for.
    EXPECT_TRUE(fa.ToEvalSignFrames());
  }
  fa.StopCanTavoInstMode();
  EXPECT_FALSE(fa.ToEvalSignFrames());
  CanTavoInstModeLink = nullptr;
}

TEST_F(CanDevices, AnalyzerDataFallsBackToTheProductFamily) {
  TTavoDeviceHeader header;
  header.DevCom = u"CAN1";
  TTavoAnaCan ana(header);
  // No product name is set yet, so the family name is used, with the connection from the header
  // behind it.
  EXPECT_EQ(ana.AssignFAAnaData().B47ProdName, "TAVO-B47C @ CAN1");
  ana.SetB47ProductName(pendlor::analyzer::TB47ProductName("B47 Extra"));
  ana.SetB47AdaptFirmwName(pendlor::analyzer::TB47FirmwName("FW1"));
  ana.SetB47FirmwParamProgDate("01.02.2026");
  EXPECT_EQ(ana.AssignFAAnaData().B47ProdName, "B47 Extra @ CAN1");
  // The programming date is appended to the firmware name in square brackets.
  EXPECT_EQ(ana.AssignFAAnaData().B47FirmwName, "FW1 [01.02.2026]");
}

TEST_F(CanDevices, SensorLinksFollowTheTableAndTheCanClassIsRegistered) {
  auto ana = analyzer(2, 2);
  TTavoFACan fa1(TTavoDeviceHeader{}), fa2(TTavoDeviceHeader{});
  fa1.Initialize(iniFrame(CanMsgTypeFAIni, {7, 0, 1, 1, 0, 100}), ana.get());
  fa2.Initialize(iniFrame(CanMsgTypeFAIni, {9, 0, 1, 1, 0, 100}), ana.get());
  TTavoSenCan sen(TTavoDeviceHeader{}, false);
  // The three pairs name the areas 9, 7 and 5. Address 9 belongs to the second area and 7 to the
  // first, while no area has 5, so the links below are 2, 1 and 0.
  sen.Initialize(iniFrame(CanMsgTypeSenIni, {1, 0, 9, 1, 7, 2, 5, 1}), nullptr);
  // Needs the areas to be in the table already, since the numbers are looked up there.
  sen.DetermineSenFALinksCan();
  EXPECT_EQ(sen.GetSenAnaFANo(1), 2);
  EXPECT_EQ(sen.GetSenAnaFANo(2), 1);
  EXPECT_EQ(sen.GetSenAnaFANo(3), 0);
  RegisterTavoFACanClass();
  // After registration, the entry for the CAN medium recognizes an object of this class.
  EXPECT_TRUE(pendlor::analyzer::TavoFAClassByMedium[pendlor::analyzer::TavoMediumCan].Matches(&fa1));
}

} // namespace
