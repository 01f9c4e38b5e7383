/*
 * Checks the sensor (TTavoSenB47), function area (TTavoFAB47) and analyzer (TTavoB47) classes
 * without hardware, by wiring them together in memory and reading back what each call left behind.
 * A sensor holds numbered assignments to function areas, and values set on a real sensor travel
 * from there to its virtual partner and into the physical sensor table of each assigned area. The
 * later tests work on the cycle table, whose element order decides how a string of signal values
 * is split among the sensors. List numbers, assignment numbers and element positions start at 1,
 * while table entries and the sensor indexes handed out start at 0, so many expectations differ by
 * one.
 */
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::analyzer;
using pendlor::foundation::dsClosed;
using pendlor::foundation::dsOpen;
using pendlor::foundation::dsUndefined;

// The port name matters to the lookup in the global table at the end, which matches on it together
// with the address.
TTavoDeviceHeader Header(uint8_t devClass) {
  TTavoDeviceHeader h;
  h.DevClass = devClass;
  h.DevCom = u"COM2";
  return h;
}

// The CAN variant of the function area: its sensors send status words.
class CanFA : public TTavoFAB47 {
public:
  explicit CanFA(bool usingCan = true) : TTavoFAB47(Header(TavoDevClassFA)) { fUsingCanSensors = usingCan; }
};

// Owns the sensors on the heap, so the raw pointers given to lists and cycle table elements stay
// valid when the vector grows.
struct Sensors {
  explicit Sensors(int n) {
    for (int i = 0; i < n; ++i) items.push_back(std::make_unique<TTavoSenB47>(Header(TavoDevClassSensor)));
  }
  TTavoSenB47& operator[](int i) { return *items[static_cast<size_t>(i)]; }
  std::vector<std::unique_ptr<TTavoSenB47>> items;
};

// Puts the sensors into the FA's list, 1.. in order.
void Attach(TTavoFAB47& fa, Sensors& sensors) {
  for (size_t i = 0; i < sensors.items.size(); ++i) fa.SenList().Set(static_cast<int>(i + 1), sensors.items[i].get());
  // The count has to match the list: GetFAPhysSenData treats entries past it as absent.
  fa.SetFASenCount(static_cast<uint8_t>(sensors.items.size()));
}

// Elements given as (sensor index, element address).
void SetElems(TTavoFAB47& fa, Sensors& sensors, std::initializer_list<std::pair<int, uint8_t>> elems) {
  // The element count is set before the elements are fetched and filled. A negative sensor index
  // gives an element without a sensor.
  TTavoCycleTab* tab = fa.FACycleTab();
  tab->SetElemCount(static_cast<uint16_t>(elems.size()));
  int i = 0;
  for (const auto& [sen, addr] : elems) {
    TTavoCycleTabElem* e = tab->GetCycleTabElem(i++);
    e->SetTavoSen(sen >= 0 ? &sensors[sen] : nullptr);
    e->SetTavoElemAddr(addr);
  }
}

TEST(TavoSenB47Test, CreateAndElementCount) {
  TTavoSenB47 sen(Header(TavoDevClassSensor));
  EXPECT_FALSE(sen.IsVirtualTavoSenB47());
  EXPECT_EQ(sen.TavoSenB47PartnerLink(), nullptr);
  EXPECT_EQ(sen.SenElemCount(), 0);
  // 255 is the answer for an index without an element, and also the fill value of unused address
  // slots.
  EXPECT_EQ(sen.GetSenElemAddr(0), 255);
  EXPECT_EQ(sen.TavoSenCycleTab().ElemAddrs[44], 0xFF);
  sen.SetSenElemCount(45);
  EXPECT_EQ(sen.SenElemCount(), 45);
  // 45 elements is the most a sensor takes. One more is not clamped to 45 but drops the count to
  // 0.
  sen.SetSenElemCount(46);
  EXPECT_EQ(sen.SenElemCount(), 0);
  TTavoSenCycleTab tab;
  tab.ElemCount = 2;
  tab.ElemAddrs[1] = 0x30;
  sen.SetTavoSenCycleTab(tab);
  EXPECT_EQ(sen.GetSenElemAddr(1), 0x30);
  // The index is checked against ElemCount: with 2 elements, index 1 is the last one that gives an
  // address.
  EXPECT_EQ(sen.GetSenElemAddr(2), 255);
  EXPECT_EQ(sen.GetSenElemAddr(-1), 255);

  sen.SetSenAnaFANo(3, 7);
  sen.SetSenAnaFANo(4, 8); // ignored
  sen.SetSenNoInFA(3, 2);
  sen.SetSenFAAddr(3, 0x44);
  EXPECT_EQ(sen.GetSenAnaFANo(3), 7);
  EXPECT_EQ(sen.GetSenAnaFANo(4), 0);
  EXPECT_EQ(sen.GetSenNoInFA(3), 2);
  // Assignment 3 is stored at array index 2.
  EXPECT_EQ(sen.TavoSenFAAssignments()[2].SenFAAddr, 0x44);
  // Preset to 9 to show that the call overwrites the output even when it finds no function area.
  uint8_t listNo = 9;
  EXPECT_EQ(sen.GetFAAndFASenListNo(0, listNo), nullptr);
  EXPECT_EQ(listNo, 0);
  TTavoFA plainFA(Header(TavoDevClassFA));
  sen.SetSenFA(3, &plainFA);
  EXPECT_EQ(sen.GetFAAndFASenListNo(3, listNo), nullptr); // not a B47 FA
  // The list number is still delivered although the area is rejected for its type.
  EXPECT_EQ(listNo, 2);
}

TEST(TavoSenB47Test, PartnerLinkIsSetOnce) {
  Sensors s(3);
  s[1].SetIsVirtualTavoSenB47(true);
  s[0].SetPartnerLink(&s[1]);
  EXPECT_EQ(s[0].TavoSenB47PartnerLink(), &s[1]);
  EXPECT_EQ(s[1].TavoSenB47PartnerLink(), &s[0]);
  // The sensor already has a partner, so the call changes neither side.
  s[0].SetPartnerLink(&s[2]);
  EXPECT_EQ(s[0].TavoSenB47PartnerLink(), &s[1]);
  EXPECT_EQ(s[2].TavoSenB47PartnerLink(), nullptr);
  s[2].SetPartnerLink(nullptr); // a null link sets nothing
  s[2].SetPartnerLink(&s[1]);
  // Each side is guarded on its own: the free sensor takes the link, while the virtual one keeps
  // its earlier partner. The result is a one-sided link.
  EXPECT_EQ(s[2].TavoSenB47PartnerLink(), &s[1]);
  EXPECT_EQ(s[1].TavoSenB47PartnerLink(), &s[0]);
}

// A real sensor in FA R at list number 2, its virtual copy in FA V at list number 1.
class ForwardingTest : public ::testing::Test {
protected:
  // Both sensors use assignment 1 but different list numbers, so a value written to the wrong
  // entry shows up. List number 2 means entry 1 of faR, list number 1 means entry 0 of faV.
  ForwardingTest() {
    virt.SetIsVirtualTavoSenB47(true);
    real.SetPartnerLink(&virt);
    real.SetSenFA(1, &faR);
    real.SetSenNoInFA(1, 2);
    virt.SetSenFA(1, &faV);
    virt.SetSenNoInFA(1, 1);
  }
  TTavoSenB47 real{Header(TavoDevClassSensor)}, virt{Header(TavoDevClassSensor)};
  TTavoFAB47 faR{Header(TavoDevClassFA)}, faV{Header(TavoDevClassFA)};
};

TEST_F(ForwardingTest, RealToVirtualToBothFALists) {
  // Names are cut on storing: the firmware name to 8 characters, which drops the x, and the
  // product name to 16, which ends just after the blank behind "a".
  real.SetTavoSenFirmwName("C8To.M12x");
  real.SetTavoSenShortProdName("LUMO4.08 with a long tail");
  for (TTavoSenB47* sen : {&real, &virt}) {
    EXPECT_EQ(sen->TavoSenFirmwName(), "C8To.M12");
    EXPECT_EQ(sen->TavoSenShortProdName(), "LUMO4.08 with a ");
  }
  EXPECT_EQ(faR.FAPhysSenDataEntry(1)->TavoSenFirmwName, "C8To.M12");
  EXPECT_EQ(faR.FAPhysSenDataEntry(1)->TavoSenShortProdName, "LUMO4.08 with a ");
  EXPECT_EQ(faR.FAPhysSenDataEntry(0)->TavoSenFirmwName, "");
  EXPECT_EQ(faV.FAPhysSenDataEntry(0)->TavoSenFirmwName, "C8To.M12");

  // The device number goes straight into the partner's header; the FA list keeps 8 characters.
  real.SetTavoSenDevNoStr("1234567890AB");
  // Two widths apply to one number: the header keeps 10 of the 12 characters, the sensor's own
  // string 8.
  EXPECT_EQ(real.DevHeader().DevNoStr, "1234567890");
  EXPECT_EQ(virt.DevHeader().DevNoStr, "1234567890");
  EXPECT_EQ(real.TavoSenDevNoStr(), "12345678");
  EXPECT_EQ(faR.FAPhysSenDataEntry(1)->TavoSenDevNoStr, "12345678");
}

TEST_F(ForwardingTest, VirtualToNothing) {
  real.SetTavoSenFirmwName("first");
  // Forwarding runs one way. The virtual sensor updates the entry in its own area, and the real
  // sensor, its header and its area keep their values.
  virt.SetTavoSenFirmwName("second");
  virt.SetTavoSenDevNoStr("99");
  EXPECT_EQ(real.TavoSenFirmwName(), "first");
  EXPECT_EQ(faR.FAPhysSenDataEntry(1)->TavoSenFirmwName, "first");
  EXPECT_EQ(faV.FAPhysSenDataEntry(0)->TavoSenFirmwName, "second");
  EXPECT_EQ(real.DevHeader().DevNoStr, "");
  EXPECT_EQ(faV.FAPhysSenDataEntry(0)->TavoSenDevNoStr, "99");
}

TEST_F(ForwardingTest, ListNumberZeroOrAboveTheListUpdatesNoEntry) {
  // Less one, these would be entries -1 and 32, just outside the table of 32.
  for (uint8_t no : {uint8_t{0}, uint8_t{33}}) {
    real.SetSenNoInFA(1, no);
    real.SetTavoSenFirmwName("x");
    real.SetTavoSenDevNoStr("7");
    for (int n = 0; n < TTavoFAB47::FAPhysSenDataCnt; ++n) {
      EXPECT_EQ(faR.FAPhysSenDataEntry(n)->TavoSenFirmwName, "") << n;
      EXPECT_EQ(faR.FAPhysSenDataEntry(n)->TavoSenDevNoStr, "") << n;
    }
  }
  // The partner is still served, because its own list number is valid.
  EXPECT_EQ(faV.FAPhysSenDataEntry(0)->TavoSenFirmwName, "x");
}

TEST(TavoSenB47Test, TemperatureByProduct) {
  struct Case {
    const char* product;
    uint8_t raw;
    int8_t temp;
  };
  // The product name selects the conversion, so raw 50 gives 2 for LUMO4.08 but 30 for LUMO4.10.
  // Names starting with C read the byte as signed: 0xF6 is 246 - 256 = -10. Names that match no
  // rule give 0.
  const Case cases[] = {{"LUMO4.08", 50, 2}, {"LUMO4.08", 64, 30}, {"LUMO4.10", 50, 30}, {"LUMO4", 0, -50},
                        {"C8", 0xF6, -10},   {"C", 0x20, 32},      {"8KoTo", 0xF6, 0}, {"", 50, 0}};
  for (const auto& c : cases) {
    TTavoSenB47 sen(Header(TavoDevClassSensor));
    sen.SetTavoSenShortProdName(c.product);
    sen.SetSenTempVal(c.raw);
    EXPECT_EQ(sen.SenTemp(), c.temp) << c.product << " " << int{c.raw};
  }
}

TEST(TavoFAB47Test, SensorsTemperaturesAndDoorStatus) {
  CanFA fa;
  Sensors s(2);
  Attach(fa, s);
  s[0].SetTavoSenShortProdName("C8");
  EXPECT_EQ(fa.GetFASenB47(2), &s[1]);
  EXPECT_EQ(fa.GetFASenB47(3), nullptr);
  EXPECT_EQ(fa.GetFASenB47(0), nullptr);

  int8_t temp = 5;
  // The index here is 0-based, unlike GetFASenB47. The result tells whether the raw value changed;
  // the temperature is delivered either way.
  EXPECT_TRUE(fa.SenTempUpdated(0, 0xF6, temp));
  EXPECT_EQ(temp, -10);
  temp = 5;
  EXPECT_FALSE(fa.SenTempUpdated(0, 0xF6, temp)); // the same raw value still converts
  EXPECT_EQ(temp, -10);
  // Index 2 is past the two sensors: nothing is updated and the temperature is set to 0.
  EXPECT_FALSE(fa.SenTempUpdated(2, 1, temp));
  EXPECT_EQ(temp, 0);
  fa.SenList().Set(2, nullptr);
  EXPECT_FALSE(fa.SenTempUpdated(1, 1, temp));

  EXPECT_TRUE(fa.DoorStatusUpdated(dsOpen));
  EXPECT_FALSE(fa.DoorStatusUpdated(dsOpen));
  EXPECT_TRUE(fa.DoorStatusUpdated(dsClosed));
  // Resets the door status and the raw temperatures, and has to cope with the empty list number 2
  // left above.
  fa.StartTavoInstMode();
  EXPECT_EQ(fa.DoorStatus(), dsUndefined);
  EXPECT_EQ(s[0].SenTempVal(), 0);

  fa.FAPhysSenDataEntry(1)->TavoSenSuitable = true;
  fa.FAPhysSenDataEntry(1)->TavoSenFirmwName = "C8To.7";
  EXPECT_TRUE(fa.GetFAPhysSenData(1).TavoSenSuitable);
  EXPECT_EQ(fa.GetFAPhysSenData(1).TavoSenFirmwName, "C8To.7");
  fa.SetFASenCount(1);
  EXPECT_FALSE(fa.GetFAPhysSenData(1).TavoSenSuitable); // beyond the FA's sensors
  EXPECT_EQ(fa.GetFAPhysSenData(-1).TavoSenFirmwName, "");
  // The direct entry access is bounded by the table size, not by the sensor count.
  EXPECT_EQ(fa.FAPhysSenDataEntry(32), nullptr);
}

// The overrides of the subclasses take the virtual slots.
TEST(TavoFAB47Test, StartOfInstallationModeGoesThroughTheSlots) {
  class CountingFA : public TTavoFAB47 {
  public:
    CountingFA() : TTavoFAB47(Header(TavoDevClassFA)) {}
    // Replaces the base version without calling it, so the door status seen below must be reset
    // elsewhere in the start.
    void InitSenTemps() override { ++calls; }
    int calls = 0;
  } fa;
  fa.DoorStatusUpdated(dsOpen);
  fa.StartTavoInstMode();
  EXPECT_EQ(fa.calls, 1);
  EXPECT_EQ(fa.DoorStatus(), dsUndefined);
}

TEST(TavoFAB47Test, CanSensorStatusWordsFromTheSignalValues) {
  CanFA fa;
  Sensors s(2);
  Attach(fa, s);
  // A value of sensor 1, the status of sensor 1, a value of sensor 2, the status of sensor 2.
  SetElems(fa, s, {{0, 0x10}, {0, 128}, {1, 0x20}, {1, 128}});
  // Positions count from 1, so 0 and 5 lie outside the four elements. Address 128 marks a status
  // element.
  EXPECT_FALSE(fa.IsCanSenStatusElem(1));
  EXPECT_TRUE(fa.IsCanSenStatusElem(2));
  EXPECT_FALSE(fa.IsCanSenStatusElem(5));
  EXPECT_FALSE(fa.IsCanSenStatusElem(0));

  // Each element uses two characters, low byte first. The pair 01 02 belongs to a value and is
  // skipped, 34 12 becomes 0x1234 for sensor index 0, 05 06 is skipped, and CD AB becomes 0xABCD
  // for index 1. The position is kept between calls until the next InitSignValueStrEval.
  fa.InitSignValueStrEval(std::string("\x01\x02\x34\x12\x05\x06\xCD\xAB", 8));
  uint8_t idx = 9;
  uint16_t status = 9;
  EXPECT_TRUE(fa.ExtractNextCanSenStatusFromSignValueStr(idx, status));
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(status, 0x1234);
  EXPECT_TRUE(fa.ExtractNextCanSenStatusFromSignValueStr(idx, status));
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(status, 0xABCD);
  // The string is used up: the call returns false and clears the status.
  EXPECT_FALSE(fa.ExtractNextCanSenStatusFromSignValueStr(idx, status));
  EXPECT_EQ(status, 0);

  // A status element whose second character is missing.
  fa.InitSignValueStrEval(std::string("\x01\x02\x34", 3));
  EXPECT_FALSE(fa.ExtractNextCanSenStatusFromSignValueStr(idx, status));
  EXPECT_EQ(status, 0);
  // An empty string, and an element of a sensor outside the FA's list.
  fa.InitSignValueStrEval("");
  EXPECT_FALSE(fa.ExtractNextCanSenStatusFromSignValueStr(idx, status));
  // The element has the status address, but its sensor was never attached to this area.
  Sensors stranger(1);
  SetElems(fa, stranger, {{0, 128}});
  fa.InitSignValueStrEval("\x01\x02");
  EXPECT_FALSE(fa.ExtractNextCanSenStatusFromSignValueStr(idx, status));

  // Without CAN sensors there is no status element: the walk ends with false.
  CanFA plain(false);
  Attach(plain, s);
  SetElems(plain, s, {{0, 128}, {1, 0x20}});
  plain.InitSignValueStrEval("\x01\x02\x03\x04");
  EXPECT_FALSE(plain.ExtractNextCanSenStatusFromSignValueStr(idx, status));
  // A false result does not mean index 0: here it is that of the last element's sensor.
  EXPECT_EQ(idx, 1);
}

TEST(TavoFAB47Test, FillFACycleTabFromTheAnalyzerTable) {
  TTavoFAB47 fa(Header(TavoDevClassFA));
  // Points into the area's own table, so it shows whether the fill below touches element 1.
  TTavoCycleTabElem* kept = fa.FACycleTab()->GetCycleTabElem(1);
  kept->SetViewIdx(77);
  kept->SetTavoElemAddr(5);
  TB47SenTypeInfos types{};
  types[1] = 0x21;
  TB47SenCycleTabNames names{};
  names[1] = u"8KoTo";
  TB47SimpCycleTab tab;
  ClearB47SimpCycleTab(tab);
  // Element address first, then sensor address. Sensor address 32 leads to index 1 of the type and
  // name arrays. The view index is the table position plus one.
  tab[0] = {48, 32};
  tab[2] = {16, 32};
  fa.FillFACycleTab(types, names, 3, tab);
  const TTavoCycleTabElem* e = fa.FACycleTab()->GetCycleTabElem(0);
  EXPECT_EQ(e->ViewIdx(), 1);
  EXPECT_EQ(e->TavoElemAddr(), 48);
  EXPECT_EQ(e->SAddr(), 32);
  EXPECT_EQ(e->SType(), 0x21);
  EXPECT_EQ(e->SName(), u"8KoTo");
  EXPECT_EQ(fa.FACycleTab()->GetCycleTabElem(2)->ViewIdx(), 3);
  EXPECT_EQ(kept->ViewIdx(), 77); // 0xFF: no sensor, unchanged
  EXPECT_EQ(kept->TavoElemAddr(), 5);
  EXPECT_EQ(fa.FACycleTab()->GetCycleTabElem(3)->ViewIdx(), 0); // beyond the FA's count
}

TEST(TavoFAB47Test, ExtractSenCycleTabCopiesOneSensorsElements) {
  TTavoFAB47 fa(Header(TavoDevClassFA));
  Sensors s(2);
  s[1].SetAnaSenAddr(32);
  Attach(fa, s);
  SetElems(fa, s, {{0, 0x10}, {1, 0x20}, {0, 0x30}, {1, 0x40}});
  fa.FACycleTab()->Sensors.Add(u"A B");
  TTavoCycleTab target;
  // A stale count, so that leftovers from an earlier use would be noticed.
  target.SetElemCount(9);
  fa.ExtractSenCycleTab(&s[1], &target);
  // The elements of the chosen sensor close up and keep their order: positions 1 and 3 become 0
  // and 1.
  EXPECT_EQ(target.ElemCount(), 2);
  EXPECT_EQ(target.GetCycleTabElem(0)->TavoElemAddr(), 0x20);
  EXPECT_EQ(target.GetCycleTabElem(1)->TavoElemAddr(), 0x40);
  EXPECT_EQ(target.SenCount(), 1);
  EXPECT_EQ(target.FirstTavoSenAddr(), 32);
  // Stops the test here on a mismatch, since the next line reads entry 0.
  ASSERT_EQ(target.Sensors.Count(), 1);
  EXPECT_EQ(target.Sensors.Strings(0), u"A B");
  fa.ExtractSenCycleTab(nullptr, &target);
  EXPECT_EQ(target.ElemCount(), 0);
  fa.ExtractSenCycleTab(&s[0], nullptr); // nothing to fill

  // Through the analyzer: the sensor and the FA of its first assignment.
  TTavoDeviceHeader h = Header(TavoDevClassAnalyzer);
  TTavoB47 ana(h);
  ana.SetAnaSenCount(2);
  ana.SetAnaFACount(1);
  ana.SenList().Set(2, &s[1]);
  ana.SetTavoFAB47(1, &fa);
  // Assignment 1 names area number 1, which is how the analyzer gets from sensor number 2 to fa.
  s[1].SetSenAnaFANo(1, 1);
  target.SetElemCount(9);
  ana.ExtractSenCycleTab(uint8_t{2}, &target);
  EXPECT_EQ(target.ElemCount(), 2);
  ana.ExtractSenCycleTab(uint8_t{1}, &target); // no sensor object: reset only
  EXPECT_EQ(target.ElemCount(), 0);
  EXPECT_EQ(ana.GetTavoFAB47(1), &fa);
  EXPECT_EQ(ana.GetTavoSenB47(2), &s[1]);
}

TEST(TavoFAB47Test, FindTavoFAB47InTheGlobalTable) {
  ClearGlobalFAList();
  TTavoFA plain(Header(TavoDevClassFA));
  plain.SetFAAddr(5);
  TTavoFAB47 b47(Header(TavoDevClassFA));
  b47.SetFAAddr(6);
  // The table is global and holds plain pointers to these local objects, so it is cleared again
  // before they go out of scope. The EXPECT checks do not leave the function early, so that call
  // is reached.
  GlobalTavoFAList[0] = &plain;
  GlobalTavoFAList[1] = &b47;
  // Asking for the base class also matches the derived B47 area; the narrowing to B47 happens
  // after the match.
  const auto anyFA = TTavoFAClass::Of<TTavoFA>();
  EXPECT_EQ(FindTavoFAB47(anyFA, u"COM2", 6), &b47);
  EXPECT_EQ(FindTavoFAB47(anyFA, u"COM2", 5), nullptr); // found, but no B47 FA
  EXPECT_EQ(FindTavoFAB47(anyFA, u"COM3", 6), nullptr);
  ClearGlobalFAList();
}

} // namespace
