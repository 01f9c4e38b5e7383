/*
 * Checks the device classes, the function area with its two cycle tables, and the table
 * GlobalTavoFAList through which device data reaches windows. The finders and dispatchers search
 * that table by class, port name and address, then hand the data to the window of the FA they
 * found. The table is shared by the whole process and holds plain pointers, so an FA has to leave
 * it when destroyed. The list tests own their FAs in a fixture and empty the table before and
 * after each test.
 */
#include "pendlor/analyzer/UnitTavoClLib.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::analyzer;
using pendlor::foundation::THCCountValues;

TTavoDeviceHeader Header(uint8_t devClass, std::u16string com = u"COM1", uint32_t addr = 0) {
  TTavoDeviceHeader h;
  h.DevClass = devClass;
  h.DevCom = std::move(com);
  h.DevAddr = addr;
  // A text that no device class uses, so the tests can show that the constructor replaces it with
  // the text for the class.
  h.DevDesc = "from the header";
  return h;
}

// A window that records what reaches it.
class RecordingWin : public TFormTavoFAWinPrototype {
public:
  // The values arrive by reference and are copied, so a later change by the sender does not alter
  // what was recorded.
  void ProcessNextSignValues(uint32_t cycleCnt, std::string& signValues) override {
    cycles.push_back(cycleCnt);
    values.push_back(signValues);
  }
  void ProcessMessage(int32_t msgType, std::u16string& msg) override {
    types.push_back(msgType);
    msgs.push_back(msg);
  }
  std::vector<uint32_t> cycles;
  std::vector<std::string> values;
  // Filled together with msgs: the same index in both belongs to one call.
  std::vector<int32_t> types;
  std::vector<std::u16string> msgs;
};

// This class and TTavoFACan are siblings, and TTavoFAComSub derives from this one. That lets the
// tests tell apart a match on the class itself, on a subclass and on a foreign branch.
class TTavoFACom : public TTavoFA {
public:
  using TTavoFA::TTavoFA;
};
class TTavoFACan : public TTavoFA {
public:
  using TTavoFA::TTavoFA;
};
class TTavoFAComSub : public TTavoFACom {
public:
  using TTavoFACom::TTavoFACom;
};

// Every test starts and ends with an empty table.
class GlobalFAListTest : public ::testing::Test {
protected:
  void SetUp() override { ClearGlobalFAList(); }
  // Runs before the members of the fixture are destroyed, so the table is already empty when the
  // FAs in fas go.
  void TearDown() override { ClearGlobalFAList(); }

  // Creates an FA of class T, enters it at idx and keeps ownership in fas; the returned pointer is
  // valid until the test ends. The index has to be a free one from 0 to 31.
  template <typename T>
  T* Enter(uint32_t idx, std::u16string com, uint8_t faAddr, RecordingWin* win) {
    auto fa = std::make_unique<T>(Header(TavoDevClassFA, std::move(com), faAddr));
    fa->SetFAAddr(faAddr);
    fa->SetFAWin(win);
    // The FA must know its index as well as stand in the table, because its destructor uses the
    // index to find the entry to clear.
    fa->SetGlobalTavoFAListIdx(idx);
    GlobalTavoFAList[idx] = fa.get();
    // Taken before the move, after which fa is empty.
    T* raw = fa.get();
    fas.push_back(std::move(fa));
    return raw;
  }

  std::vector<std::unique_ptr<TTavoFA>> fas;
};

TEST(TavoDeviceTest, CreateDescribesTheDeviceClass) {
  const std::pair<uint8_t, const char*> cases[] = {
      {1, "Sensor"}, {2, "Analyzer"}, {3, "Function Area"}, {7, "Unknown Device"}, {0, "Unknown Device"}};
  for (const auto& [devClass, text] : cases) {
    TTavoDevice device(Header(devClass));
    // The braces turn the class into an int; a uint8_t would be printed as a character.
    EXPECT_EQ(device.DevDesc(), text) << int{devClass};
    EXPECT_EQ(device.DevHeader().DevCom, u"COM1");
  }
}

TEST(TavoDeviceTest, HeaderFields) {
  TTavoDeviceHeader h = Header(1, u"/dev/ttyUSB0", 0x3F2A1);
  TTavoSen sen(h);
  // Padded with zeros to six hex digits: 0x3F2A1 becomes 03F2A1.
  EXPECT_EQ(sen.DevAToHex(), u"03F2A1");
  EXPECT_TRUE(sen.Initialize());
  EXPECT_FALSE(sen.DevValid());
  // Longer texts are cut, not refused: the number keeps 10 of 14 characters, the description below
  // 255 of 300.
  sen.SetTavoDevNoStr("12345678901234");
  EXPECT_EQ(sen.DevHeader().DevNoStr, "1234567890");
  sen.SetTavoDevDesc(std::string(300, 'x'));
  EXPECT_EQ(sen.DevDesc().size(), 255u);
  // The whole device path is kept.
  EXPECT_EQ(sen.DevHeader().DevCom, u"/dev/ttyUSB0");
  EXPECT_EQ(sen.AnaSenAddr(), 0);
  EXPECT_TRUE(sen.SenName().empty());
  // The mirror flag is bit 7 of the type info: set in 0x90, clear in 0x10.
  sen.SetSenTypeInfo(0x90);
  EXPECT_TRUE(sen.GetMirrorFlag());
  sen.SetSenTypeInfo(0x10);
  EXPECT_FALSE(sen.GetMirrorFlag());
}

// FA and sensor numbers start at 1 and run up to the count, so with four FAs 4 is valid while 0
// and 5 are not.
TEST(TavoDeviceTest, AnalyzerNumberChecks) {
  TTavoAna ana(Header(2));
  ana.SetAnaFACount(4);
  ana.SetAnaSenCount(2);
  EXPECT_FALSE(ana.FANoValid(0));
  EXPECT_TRUE(ana.FANoValid(4));
  EXPECT_FALSE(ana.FANoValid(5));
  EXPECT_TRUE(ana.SenNoValid(2));
  EXPECT_FALSE(ana.SenNoValid(3));
  EXPECT_FALSE(ana.FASenCountValid(0));
  // The lists take numbers 1..32 only.
  TTavoSen sen(Header(1));
  ana.SenList().Set(32, &sen);
  // Setting a number outside the range is ignored without an error, and reading it gives null.
  ana.SenList().Set(33, &sen);
  EXPECT_EQ(ana.SenList().Get(32), &sen);
  EXPECT_EQ(ana.SenList().Get(33), nullptr);
  EXPECT_EQ(ana.SenList().Get(0), nullptr);
}

TEST(TavoFATest, ANewFA) {
  TTavoFA fa(Header(3));
  EXPECT_EQ(fa.DevDesc(), "Function Area");
  EXPECT_EQ(fa.FADataByteCnt(), 2);
  // 0 is also a real index of the global table, so it does not show that an FA is registered.
  EXPECT_EQ(fa.GlobalTavoFAListIdx(), 0u);
  EXPECT_EQ(fa.FAWin(), nullptr);
  EXPECT_EQ(fa.FAGraph(), nullptr);
  ASSERT_NE(fa.FACycleTab(), nullptr);
  ASSERT_NE(fa.FAOrgCycleTab(), nullptr);
  // Two separate tables, so a change to the current one leaves the other as it was until
  // UpdateFAOrgCycleTab is called.
  EXPECT_NE(fa.FACycleTab(), fa.FAOrgCycleTab());
  EXPECT_EQ(fa.FACycleTab()->ElemCount(), 0);
  EXPECT_TRUE(fa.Initialize());
}

TEST(TavoFATest, CountsFollowTheCurrentCycleTable) {
  TTavoFA fa(Header(3));
  fa.SetFASenCount(2);
  fa.FACycleTab()->SetElemCount(5);
  fa.FACycleTab()->Desc = u"two sensors";
  fa.SetElemCount(9); // kept apart: the table's count is read
  EXPECT_EQ(fa.FASenCount(), 2);
  EXPECT_EQ(fa.ElemCount(), 5);
  EXPECT_EQ(fa.FACycleTabDesc(), u"two sensors");
  EXPECT_NE(fa.GetFACycleTabElem(4), nullptr);
  EXPECT_EQ(fa.GetFACycleTabElem(5), nullptr);
  fa.FACycleTab()->GetCycleTabElem(1)->SetViewIdx(7);
  // Copies count and elements from the current table into the other one; the view index 7 set just
  // before has to arrive there.
  fa.UpdateFAOrgCycleTab();
  EXPECT_EQ(fa.FAOrgCycleTab()->ElemCount(), 5);
  EXPECT_EQ(fa.FAOrgCycleTab()->GetCycleTabElem(1)->ViewIdx(), 7);
  // The getters have to cope with a missing table: counts become 0, the description empty and the
  // element null.
  fa.SetFACycleTab(nullptr);
  EXPECT_EQ(fa.FASenCount(), 0);
  EXPECT_EQ(fa.ElemCount(), 0);
  EXPECT_EQ(fa.FACycleTabDesc(), u"");
  EXPECT_EQ(fa.GetFACycleTabElem(0), nullptr);
}

// Positions start at 1, and 0 means not found. With a sensor count of 2, s3 in place 3 is outside
// the search although the list holds it.
TEST(TavoFATest, SensorPositionsAmongTheFirstFASenCount) {
  TTavoFA fa(Header(3));
  TTavoSen s1(Header(1)), s2(Header(1)), s3(Header(1));
  fa.SenList().Set(1, &s1);
  fa.SenList().Set(2, &s2);
  fa.SenList().Set(3, &s3);
  fa.SetFASenCount(2);
  EXPECT_EQ(fa.GetFASenListNo(nullptr), 0);
  EXPECT_EQ(fa.GetFASenListNo(&s2), 2);
  EXPECT_EQ(fa.GetFASenListNo(&s3), 0);
}

TEST(TavoFATest, DeviceMessagesReachTheWindow) {
  TTavoFA fa(Header(3));
  fa.ProcessDoorStatus(pendlor::foundation::dsOpen); // no window: nothing happens
  RecordingWin win;
  fa.SetFAWin(&win);
  fa.ProcessDoorStatus(pendlor::foundation::dsOpen);
  fa.ProcessFACountStatus(pendlor::foundation::cdsNewCountResAvail);
  THCCountValues counts;
  counts.HeightClassLower = 1;
  counts.HeightClassUpper = 9;
  counts.Boarding = 0x0102;
  counts.Alighting = 0x0304;
  fa.ProcessFACountResult(0x11, counts);
  fa.ProcessSenTemp(3, 0xA5);
  // One message per call, in calling order: door status, count status, count result, sensor
  // temperature.
  EXPECT_EQ(win.types, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(win.msgs[0], std::u16string(1, u'\x02'));
  EXPECT_EQ(win.msgs[1], std::u16string(1, u'\x02'));
  // Each byte travels as one character: 0x11, the two height classes, then boarding and alighting
  // with the low byte first, so 0x0102 becomes 02 01.
  EXPECT_EQ(win.msgs[2], (std::u16string{0x11, 1, 9, 0x02, 0x01, 0x04, 0x03}));
  // Unlike the count result this is readable text: sensor number and value as two hex digits each.
  EXPECT_EQ(win.msgs[3], u"03 A5");
}

TEST_F(GlobalFAListTest, FreeIndexesFromTheTop) {
  // Starts at a number no search can return, so the 31 must have been written by the call.
  uint32_t idx = 99;
  ASSERT_TRUE(FindFreeGlobalFAListIdx(idx));
  EXPECT_EQ(idx, 31u);
  Enter<TTavoFACom>(31, u"COM1", 1, nullptr);
  Enter<TTavoFACom>(30, u"COM1", 2, nullptr);
  ASSERT_TRUE(FindFreeGlobalFAListIdx(idx));
  EXPECT_EQ(idx, 29u);
  // Fills the rest, 0 to 29, after which no entry is free and the search returns false.
  for (uint32_t i = 0; i < 30; ++i) Enter<TTavoFACom>(i, u"COM1", 3, nullptr);
  EXPECT_FALSE(FindFreeGlobalFAListIdx(idx));
}

// The inner blocks end the life of each FA before its entry is checked. In the second half an FA
// carries index 6 while another one stands there; its destruction must leave that entry alone.
TEST_F(GlobalFAListTest, DestroyClearsOnlyItsOwnEntry) {
  {
    TTavoFACom fa(Header(3));
    fa.SetGlobalTavoFAListIdx(5);
    GlobalTavoFAList[5] = &fa;
  }
  EXPECT_EQ(GlobalTavoFAList[5], nullptr);
  TTavoFACom other(Header(3));
  GlobalTavoFAList[6] = &other;
  {
    TTavoFACom fa(Header(3));
    fa.SetGlobalTavoFAListIdx(6);
  }
  EXPECT_EQ(GlobalTavoFAList[6], &other);
}

// Class, port and address must all fit. The base class TTavoFA finds the CAN entry too, while a
// class that is not assigned finds nothing.
TEST_F(GlobalFAListTest, FindByClassPortAndAddress) {
  TTavoFA* com1 = Enter<TTavoFAComSub>(3, u"COM1", 1, nullptr);
  TTavoFA* can1 = Enter<TTavoFACan>(2, u"CAN1", 1, nullptr);
  EXPECT_EQ(FindGlobalFA(TTavoFAClass::Of<TTavoFACom>(), u"COM1", 1), com1); // a subclass matches
  EXPECT_EQ(FindGlobalFA(TTavoFAClass::Of<TTavoFA>(), u"CAN1", 1), can1);
  EXPECT_EQ(FindGlobalFA(TTavoFAClass::Of<TTavoFACan>(), u"COM1", 1), nullptr);
  EXPECT_EQ(FindGlobalFA(TTavoFAClass::Of<TTavoFAComSub>(), u"COM1", 2), nullptr);
  // COM10 starts with COM1, so comparing only the beginning of the name would find the wrong port.
  EXPECT_EQ(FindGlobalFA(TTavoFAClass::Of<TTavoFACom>(), u"COM10", 1), nullptr);
  EXPECT_EQ(FindGlobalFA(TTavoFAClass(), u"COM1", 1), nullptr);
  // The port name is compared whole, as Linux names ports by device path.
  Enter<TTavoFACom>(4, u"/dev/ttyUSB0", 7, nullptr);
  EXPECT_NE(FindGlobalFA(TTavoFAClass::Of<TTavoFACom>(), u"/dev/ttyUSB0", 7), nullptr);
  EXPECT_EQ(FindGlobalFA(TTavoFAClass::Of<TTavoFACom>(), u"/dev/ttyUSB", 7), nullptr);
}

// Three FAs share class, port and address. The first has no window and is passed over, the second
// takes the values, and the third gets nothing.
TEST_F(GlobalFAListTest, SignValuesGoToTheFirstMatchWithAWindow) {
  RecordingWin second, third;
  Enter<TTavoFACom>(0, u"COM1", 1, nullptr);
  Enter<TTavoFACom>(1, u"COM1", 1, &second);
  Enter<TTavoFACom>(2, u"COM1", 1, &third);
  std::string values = "\x01\x02";
  DispatchSignValuesToFAWin(TTavoFAClass::Of<TTavoFACom>(), u"COM1", 1, values, 77);
  EXPECT_EQ(second.cycles, std::vector<uint32_t>{77});
  EXPECT_EQ(second.values, std::vector<std::string>{"\x01\x02"});
  EXPECT_TRUE(third.cycles.empty());
}

// Address 0 reaches the three FAs of the asked class on COM1, both with address 2 among them; the
// other port and the CAN class stay without a message.
TEST_F(GlobalFAListTest, MessagesToEveryFAOfThePortForAddressZero) {
  RecordingWin a1, a2, a2b, com2, can1;
  Enter<TTavoFACom>(0, u"COM1", 1, &a1);
  Enter<TTavoFACom>(1, u"COM1", 2, &a2);
  Enter<TTavoFACom>(2, u"COM1", 2, &a2b);
  Enter<TTavoFACom>(3, u"COM2", 1, &com2);
  Enter<TTavoFACan>(4, u"CAN1", 1, &can1);
  std::u16string msg = u"1";
  DispatchMessageToFAWins(TTavoFAClass::Of<TTavoFACom>(), u"COM1", 0, TavoMsgSetting, msg);
  EXPECT_EQ(a1.types, std::vector<int32_t>{TavoMsgSetting});
  EXPECT_EQ(a2.types.size(), 1u);
  EXPECT_EQ(a2b.types.size(), 1u);
  EXPECT_TRUE(com2.types.empty());
  EXPECT_TRUE(can1.types.empty());
  // A non-zero address ends with the first delivery.
  DispatchMessageToFAWins(TTavoFAClass::Of<TTavoFACom>(), u"COM1", 2, TavoMsgDoorStatus, msg);
  // Two in total: one from address 0 and one of its own. The second FA with address 2 stays at
  // one.
  EXPECT_EQ(a2.types.size(), 2u);
  EXPECT_EQ(a2b.types.size(), 1u);
  EXPECT_EQ(a1.types.size(), 1u);
}

TEST_F(GlobalFAListTest, ClassesByMedium) {
  TavoFAClassByMedium[TavoMediumCom] = TTavoFAClass::Of<TTavoFACom>();
  TTavoFACan can(Header(3));
  TTavoFACom com(Header(3));
  EXPECT_TRUE(TavoFAClassByMedium[TavoMediumCom].Matches(&com));
  EXPECT_FALSE(TavoFAClassByMedium[TavoMediumCom].Matches(&can));
  EXPECT_FALSE(TavoFAClassByMedium[TavoMediumCan].Assigned());
  // The class table is global as well, so it is emptied here for the tests that follow. The checks
  // above are EXPECT, which lets this line run even after one fails.
  TavoFAClassByMedium = {};
}

} // namespace
