/*
 * Checks the cycle table, whose fixed set of 1440 element slots is filled in order, and the sensor
 * and element lists that give those elements names and colours. An element refers to its sensor by
 * address; the distance from the table's first sensor address selects an entry in the first sensor
 * list, and the element address selects the item within it. Elements may also be linked to sensor
 * objects, which then supply and receive their properties. Copying and address adaptation between
 * tables have to keep these addresses, links and slots consistent.
 */
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"

#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoClLib.h"

namespace {

using namespace pendlor::analyzer;

TTavoDeviceHeader SenHeader() {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassSensor;
  return h;
}

// Type and view index default to 0, so tests that only need addresses can write {16, 0}.
struct ElemValues {
  uint8_t sAddr;
  uint8_t tavoElemAddr;
  uint8_t sType = 0;
  int32_t viewIdx = 0;
};

// Appends the elements behind those already in the table. A failed ASSERT leaves only this helper,
// not the calling test.
void Fill(TTavoCycleTab& tab, std::initializer_list<ElemValues> elems) {
  for (const auto& e : elems) {
    TTavoCycleTabElem elem;
    elem.SetSAddr(e.sAddr);
    elem.SetTavoElemAddr(e.tavoElemAddr);
    elem.SetSType(e.sType);
    elem.SetViewIdx(e.viewIdx);
    ASSERT_TRUE(tab.AssignNewTavoCycleTabElem(elem));
  }
}

// Two sensor entries of the element-combination list and a table whose first sensor list
// names them: "S1" with elements 00 (E1, A) and 01 (F1), "S2" with element 00 (R1).
struct NamedTable {
  NamedTable() {
    s1.SName = u"S1";
    s1.AddElemToTavoSenElemList(u"00", Elem(u"E1", u'A'));
    s1.AddElemToTavoSenElemList(u"01", Elem(u"F1", u' '));
    // An item with an empty key and no element is allowed in a list and must not disturb lookups
    // of the others.
    s1.AddElemToTavoSenElemList(u"", nullptr);
    s2.SName = u"S2";
    s2.AddElemToTavoSenElemList(u"00", Elem(u"R1", u'I'));
    auto names = std::make_shared<TTavoSenNameList>();
    // The name list keeps a plain pointer to s1, so the fixture has to outlive any table that
    // shares the list.
    names->Add(u"S1", &s1);
    names->Add(u"S2", &s2);
    tab.Sensors.Add(u"S1 S2", names);
    // Sensor addresses are 32 apart: with first address 16, address 16 gives position 0 and 48
    // gives (48 - 16) / 32 = 1.
    tab.SetFirstTavoSenAddr(16);
  }
  static std::unique_ptr<TTavoSenElem> Elem(std::u16string name, char16_t assig) {
    auto e = std::make_unique<TTavoSenElem>();
    e->fName = std::move(name);
    e->fAssig = assig;
    return e;
  }
  // Declared before the table, so they are destroyed after the table that refers to them.
  TTavoSenCycleTabList s1, s2;
  TTavoCycleTab tab;
};

TEST(CycleTabElemTest, LinkedSensorPropertiesReadFromTheSensorAndWriteBoth) {
  TTavoCycleTabElem elem;
  EXPECT_EQ(elem.SAddr(), 255);
  EXPECT_EQ(elem.TavoElemAddr(), 255);
  TTavoSen sen(SenHeader());
  sen.SetAnaSenAddr(40);
  sen.SetSenTypeInfo(0x85);
  sen.SetSenName(u"Lumo");
  elem.SetTavoSen(&sen);
  EXPECT_EQ(elem.SAddr(), 40);
  EXPECT_EQ(elem.SType(), 0x85);
  EXPECT_EQ(elem.SName(), u"Lumo");
  // While linked, reads went to the sensor and never touched the element's own fields, so
  // unlinking brings back 255.
  elem.SetTavoSen(nullptr);
  EXPECT_EQ(elem.SAddr(), 255); // the element's own value stayed
  elem.SetTavoSen(&sen);
  // A write through a linked element reaches both sides, which is why 41 is still there after the
  // link is removed.
  elem.SetSAddr(41);
  elem.SetSName(u"Other");
  EXPECT_EQ(sen.AnaSenAddr(), 41);
  EXPECT_EQ(sen.SenName(), u"Other");
  elem.SetTavoSen(nullptr);
  EXPECT_EQ(elem.SAddr(), 41);
  EXPECT_EQ(elem.SName(), u"Other");
  elem.Reset();
  EXPECT_EQ(elem.SAddr(), 255);
  EXPECT_TRUE(elem.SName().empty());
}

TEST(CycleTabTest, ElementsByIndexAndByViewIndex) {
  TTavoCycleTab tab;
  EXPECT_EQ(tab.GetCycleTabElem(-1), nullptr);
  EXPECT_EQ(tab.GetCycleTabElem(1440), nullptr);
  EXPECT_NE(tab.GetCycleTabElem(0), nullptr);
  EXPECT_NE(tab.GetCycleTabElem(1439), nullptr);
  // The table size, 1440, means not found, since it is one past the last valid index.
  EXPECT_EQ(tab.ElemIdxForViewIdx(0), 1440);
  // View index 5 occurs twice; the search returns the first match, element 1.
  Fill(tab, {{16, 0, 0, 3}, {16, 1, 0, 5}, {48, 0, 0, 5}});
  EXPECT_EQ(tab.ElemIdxForViewIdx(5), 1);
  EXPECT_EQ(tab.ElemIdxForViewIdx(4), 1440);
  // An element put in place belongs to the table.
  auto own = std::make_unique<TTavoCycleTabElem>();
  TTavoCycleTabElem* raw = own.get();
  tab.SetCycleTabElem(2, std::move(own));
  EXPECT_EQ(tab.GetCycleTabElem(2), raw);
  // An index outside the table is ignored, and so is a null element below: slots never become
  // empty, so valid indexes can be used without a null check.
  tab.SetCycleTabElem(1440, std::make_unique<TTavoCycleTabElem>());
  tab.SetCycleTabElem(3, nullptr);
  EXPECT_NE(tab.GetCycleTabElem(3), nullptr);
}

TEST(CycleTabTest, SensorTypesByIndexCountAddressChanges) {
  TTavoCycleTab tab;
  // The addresses form three runs, 16, 48 and 80. Index 1 means the second run, and its type comes
  // from the run's first element, 0x21 rather than 0x22.
  Fill(tab, {{16, 0, 0x11}, {16, 1, 0x12}, {48, 0, 0x21}, {48, 1, 0x22}, {80, 0, 0x31}});
  const std::pair<int, uint8_t> found[] = {{0, 0x11}, {1, 0x21}, {2, 0x31}};
  for (const auto& [idx, type] : found) {
    uint8_t senType = 0;
    EXPECT_TRUE(tab.GetSenTypeByIdx(idx, senType)) << idx;
    EXPECT_EQ(senType, type) << idx;
  }
  uint8_t senType = 0xEE;
  // There is no fourth run, so index 3 fails just as a negative index does.
  EXPECT_FALSE(tab.GetSenTypeByIdx(3, senType));
  EXPECT_FALSE(tab.GetSenTypeByIdx(-1, senType));
}

TEST(CycleTabTest, ElementNamesAssignmentsAndColoursFromTheFirstSensorList) {
  NamedTable t;
  // Address 80 gives position (80 - 16) / 32 = 2, past the two listed sensors, and {16, 7} finds
  // its sensor but no item with key 07. Both fall back to an empty name and grey, while the
  // internal addresses 5 and 10 give black.
  Fill(t.tab, {{16, 0}, {16, 1}, {48, 0}, {5, 0}, {10, 0}, {80, 0}, {16, 7}});
  struct Case {
    int index;
    const char16_t* name;
    char16_t assig;
    uint32_t color;
  };
  const Case cases[] = {
      {0, u"E1", u'A', 0xFF0000}, // sensor position 0
      {1, u"F1", u' ', 0x00FF00},
      {2, u"R1", u'I', 0x0000FF}, // SAddr 48 is position 1
      {3, u"", u' ', 0x000000},   // analyzer-internal
      {4, u"", u' ', 0x000000},   // below the first sensor address, and internal
      {5, u"", u' ', 0x808080},   // a position past the list
      {6, u"", u' ', 0x808080},   // no such element
      {1440, u"", u' ', 0x808080},
      {-1, u"", u' ', 0x808080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.tab.GetElemName(c.index), c.name) << c.index;
    EXPECT_EQ(t.tab.GetElemAssig(c.index), c.assig) << c.index;
    EXPECT_EQ(t.tab.GetElemColor(c.index), c.color) << c.index;
  }
  // Without sensor lists nothing is named.
  t.tab.Sensors.Clear();
  EXPECT_EQ(t.tab.GetElemName(0), u"");
  EXPECT_EQ(t.tab.GetElemColor(0), 0x808080u);
}

TEST(CycleTabTest, EveryColourRow) {
  struct Case {
    const char16_t* name;
    char16_t assig;
    uint32_t color;
  };
  // For E names the assignment decides the colour, and an unknown one such as X gives grey. F1
  // must match in full, since F12 gets the colour of the other F names, whereas T3x still counts
  // as T3. Letter case matters, so e1 is grey.
  const Case cases[] = {
      {u"E1", u'A', 0xFF0000}, {u"E2", u'I', 0xFF00FF}, {u"E", u'M', 0x008080}, {u"E1", u'X', 0x808080},
      {u"F1", u' ', 0x00FF00}, {u"F12", u' ', 0x008000}, {u"F2", u'A', 0x008000}, {u"R", u' ', 0x0000FF},
      {u"T1", u' ', 0xFFFF00}, {u"T2", u' ', 0x800000}, {u"T3x", u' ', 0x808000}, {u"T4", u' ', 0x800080},
      {u"T5", u' ', 0x808080}, {u"T", u' ', 0x808080},  {u"", u'A', 0x808080},   {u"e1", u'A', 0x808080},
  };
  for (const auto& c : cases) EXPECT_EQ(TavoElemColor(c.name, c.assig), c.color) << std::string(c.name, c.name + 2);
}

TEST(CycleTabTest, PickListIsRelativeToTheFirstSensor) {
  TTavoCycleTab tab;
  tab.SetFirstTavoSenAddr(16);
  // The pick list holds offsets, 16 - 16 = 0 and 48 - 16 = 32. The top bit of the type marks a
  // mirrored sensor: set in 0x90, clear in 0x10.
  Fill(tab, {{16, 3, 0x10}, {48, 4, 0x90}});
  TPickList pick{};
  tab.GetPicklist(pick);
  EXPECT_EQ(pick[0].SenAddr, 0);
  EXPECT_EQ(pick[0].ElemAddr, 3);
  EXPECT_FALSE(pick[0].Mirrored);
  EXPECT_EQ(pick[1].SenAddr, 32);
  EXPECT_TRUE(pick[1].Mirrored);
}

TEST(CycleTabTest, AdaptAnaSenAddrs) {
  TTavoCycleTab tab, other;
  tab.SetFirstTavoSenAddr(16);
  tab.AdaptAnaSenAddrs(&other); // an empty table stays as it is
  EXPECT_EQ(tab.FirstTavoSenAddr(), 16);
  // Moving the first address from 16 to 0 subtracts 16 from each address, so 48 becomes 32 and 255
  // becomes 239. Address 10 would fall below zero and becomes 255 instead.
  Fill(tab, {{16, 0}, {10, 0}, {48, 0}, {255, 0}});
  tab.AdaptAnaSenAddrs(nullptr);
  EXPECT_EQ(tab.FirstTavoSenAddr(), 16);
  tab.AdaptAnaSenAddrs(&other);
  EXPECT_EQ(tab.FirstTavoSenAddr(), 0);
  EXPECT_EQ(tab.GetCycleTabElem(0)->SAddr(), 0);
  EXPECT_EQ(tab.GetCycleTabElem(1)->SAddr(), 255);
  EXPECT_EQ(tab.GetCycleTabElem(2)->SAddr(), 32);
  EXPECT_EQ(tab.GetCycleTabElem(3)->SAddr(), 239);
  // Upwards the sum keeps its low byte.
  other.SetFirstTavoSenAddr(32);
  // The first address now goes from 0 to 32, and 239 + 32 = 271 wraps to 15.
  tab.AdaptAnaSenAddrs(&other);
  EXPECT_EQ(tab.GetCycleTabElem(3)->SAddr(), (239 + 32) & 0xFF);
}

TEST(CycleTabTest, AFullTableRefusesANewElement) {
  TTavoCycleTab tab;
  TTavoCycleTabElem elem;
  elem.SetViewIdx(1);
  for (int i = 0; i < TavoCycleTabElemCnt; ++i) ASSERT_TRUE(tab.AssignNewTavoCycleTabElem(elem));
  // A different view index makes it visible if the refused element had overwritten the last slot.
  elem.SetViewIdx(2);
  EXPECT_FALSE(tab.AssignNewTavoCycleTabElem(elem));
  EXPECT_EQ(tab.ElemCount(), 1440);
  EXPECT_EQ(tab.GetCycleTabElem(1439)->ViewIdx(), 1);
  // A count above the capacity must not get through, because ElemCount limits the indexes that
  // callers walk.
  tab.SetElemCount(2000);
  EXPECT_EQ(tab.ElemCount(), 1440);
}

TEST(CycleTabTest, ResetAndCopyIntoKeepTheElements) {
  NamedTable t;
  Fill(t.tab, {{16, 0, 0x10, 1}});
  TTavoCycleTab dst;
  std::vector<TTavoCycleTabElem*> before;
  // Callers may hold element pointers, so copying and resetting have to change the elements in
  // place rather than replace them.
  for (int i = 0; i < TavoCycleTabElemCnt; ++i) before.push_back(dst.GetCycleTabElem(i));
  ASSERT_TRUE(t.tab.CopyInto(&dst, false));
  dst.Reset();
  for (int i = 0; i < TavoCycleTabElemCnt; ++i) ASSERT_EQ(dst.GetCycleTabElem(i), before[static_cast<size_t>(i)]);
  EXPECT_EQ(dst.ElemCount(), 0);
  EXPECT_EQ(dst.GetCycleTabElem(0)->SAddr(), 255);
  // Reset leaves the sensor lists.
  EXPECT_EQ(dst.Sensors.Count(), 1);
}

TEST(CycleTabTest, CopyIntoWithoutANewCombination) {
  NamedTable t;
  TTavoSen sen(SenHeader());
  sen.SetAnaSenAddr(16);
  t.tab.Desc = u"desc";
  // The short name is cut to seven characters in the copy, giving ABCDEFG.
  t.tab.ShortName = "ABCDEFGHIJ";
  t.tab.SetCycleTabListNo(4);
  t.tab.SetSenCount(1);
  t.tab.UsedSensorsIdx = 0;
  Fill(t.tab, {{16, 0, 0x10, 1}, {16, 1, 0x10, 2}});
  // The table only borrows the sensor. The copy below takes over the same pointer, so both tables
  // then refer to one object.
  t.tab.GetCycleTabElem(0)->SetTavoSen(&sen);
  TTavoCycleTab dst;
  EXPECT_FALSE(t.tab.CopyInto(nullptr, false));
  ASSERT_TRUE(t.tab.CopyInto(&dst, false));
  EXPECT_EQ(dst.CycleTabListNo(), 4);
  EXPECT_EQ(dst.Desc, u"desc");
  EXPECT_EQ(dst.ShortName, "ABCDEFG");
  EXPECT_EQ(dst.ElemCount(), 2);
  EXPECT_EQ(dst.FirstTavoSenAddr(), 16);
  EXPECT_EQ(dst.GetCycleTabElem(0)->TavoSen(), &sen);
  EXPECT_EQ(dst.GetCycleTabElem(1)->ViewIdx(), 2);
  EXPECT_EQ(dst.GetCycleTabElem(1)->SType(), 0x10);
  // The sensor lists are taken over, so the copy names its elements.
  EXPECT_EQ(dst.Sensors.GetListOfSensorListsStr(), u"S1 S2");
  EXPECT_EQ(dst.GetElemName(1), u"F1");
}

// A combination from the list (offsets from 0) taken into an analyzer's table whose elements
// are linked to its sensor objects: the sensors receive the combination's types and names.
TEST(CycleTabTest, CopyIntoWithANewCombination) {
  TTavoCycleTab comb;
  // These addresses are offsets from 0. The destination starts at 16, so they become 16, 48 and
  // 80, which match senA, senB and no sensor object.
  Fill(comb, {{0, 0, 0x12, 1}, {0, 1, 0x12, 2}, {32, 0, 0x34, 3}, {64, 0, 0x56, 4}});
  comb.GetCycleTabElem(0)->SetSName(u"S1");
  comb.GetCycleTabElem(1)->SetSName(u"S1");
  comb.GetCycleTabElem(2)->SetSName(u"S2");
  comb.GetCycleTabElem(3)->SetSName(u"S3");
  comb.Desc = u"combination";

  // Declared before the table that links to them, so the links stay valid for as long as the table
  // exists.
  TTavoSen senA(SenHeader()), senB(SenHeader());
  senA.SetAnaSenAddr(16);
  senB.SetAnaSenAddr(48);
  TTavoCycleTab delivered;
  delivered.SetFirstTavoSenAddr(16);
  // Only the slots matter here: once linked, the first three elements read their addresses from
  // the sensors, and the fourth gets its own below.
  Fill(delivered, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  delivered.GetCycleTabElem(0)->SetTavoSen(&senA);
  delivered.GetCycleTabElem(1)->SetTavoSen(&senA);
  delivered.GetCycleTabElem(2)->SetTavoSen(&senB);
  delivered.GetCycleTabElem(3)->SetSAddr(80); // no sensor object

  ASSERT_TRUE(comb.CopyInto(&delivered, true));
  EXPECT_EQ(comb.FirstTavoSenAddr(), 16); // the source follows the destination
  EXPECT_EQ(delivered.FirstTavoSenAddr(), 16);
  EXPECT_EQ(delivered.Desc, u"combination");
  // Both elements at address 16 write to the same sensor, so a combination has to give them the
  // same type and name.
  EXPECT_EQ(senA.SenTypeInfo(), 0x12);
  EXPECT_EQ(senA.SenName(), u"S1");
  EXPECT_EQ(senB.SenTypeInfo(), 0x34);
  EXPECT_EQ(senB.SenName(), u"S2");
  const TTavoCycleTabElem& third = *delivered.GetCycleTabElem(2);
  // The destination keeps its own link even though the source element has none; only type, name
  // and view index come from the combination.
  EXPECT_EQ(third.TavoSen(), &senB);
  EXPECT_EQ(third.ViewIdx(), 3);
  EXPECT_EQ(third.SAddr(), 48);
  // Where no sensor sits at the address, the element takes the combination's values.
  const TTavoCycleTabElem& fourth = *delivered.GetCycleTabElem(3);
  EXPECT_EQ(fourth.TavoSen(), nullptr);
  EXPECT_EQ(fourth.SAddr(), 80);
  EXPECT_EQ(fourth.SType(), 0x56);
  EXPECT_EQ(fourth.SName(), u"S3");
  EXPECT_EQ(fourth.ViewIdx(), 4);
}

TEST(SensorListsTest, NamesAndTheirText) {
  TTavoSenListCycleTab lists;
  EXPECT_EQ(lists.GetListOfSensorListsStr(), u"");
  auto ab = std::make_shared<TTavoSenNameList>();
  ab->Add(u"A");
  ab->Add(u"B");
  auto c = std::make_shared<TTavoSenNameList>();
  c->Add(u"C");
  lists.Add(u"A B", ab);
  lists.Add(u"C", c);
  // The text joins the keys given to Add, not the names inside the lists.
  EXPECT_EQ(lists.GetListOfSensorListsStr(), u"A B; C");
  EXPECT_EQ(lists.GetSensorName(0, 1), u"B");
  EXPECT_EQ(lists.GetSensorName(1, 0), u"C");
  EXPECT_EQ(lists.GetSensorName(1, 1), u"");
  EXPECT_EQ(lists.GetSensorName(2, 0), u"");
  EXPECT_EQ(lists.GetSensorName(-1, 0), u"");
  // An entry may have no name list at all; looking into it gives an empty name, like an index out
  // of range.
  lists.Add(u"", nullptr);
  EXPECT_EQ(lists.GetSensorName(2, 0), u"");
}

TEST(ElementListsTest, KeysAreTwoUpperCaseHexDigits) {
  TTavoSenCycleTabList sen;
  sen.AddElemToTavoSenElemList(u"0A", NamedTable::Elem(u"E1", u'A'));
  sen.AddElemToTavoSenElemList(u"", nullptr);
  // Lookup is by number: 10 is turned into the key 0A. The setters below instead take the item's
  // position, so position 0 is the item with key 0A.
  ASSERT_NE(sen.GetSenElem(10), nullptr);
  EXPECT_EQ(sen.GetSenElem(10)->fName, u"E1");
  EXPECT_EQ(sen.GetSenElem(0x0B), nullptr);
  sen.SetTavoSenElemName(u"E9", 0);
  sen.SetTavoSenElemInOutAssign(u'I', 0);
  sen.SetTavoSenElemName(u"none", 1); // an item without an element
  // A position past the end is ignored, as is an item that has no element.
  sen.SetTavoSenElemName(u"none", 5);
  EXPECT_EQ(sen.GetSenElem(10)->fName, u"E9");
  EXPECT_EQ(sen.GetSenElem(10)->fAssig, u'I');
  sen.ClearTavoSenElemList();
  EXPECT_EQ(sen.GetSenElem(10), nullptr);

  TTavoAnaListCycleTabList anas;
  auto ana = std::make_unique<TTavoAnaCycleTabList>();
  auto channel = std::make_unique<TTavoAnaElem>();
  channel->fName = u"Door";
  ana->AddElemToTavoAnaElemList(u"1F", std::move(channel));
  // The mask is set by position and checked before the move below, which leaves ana empty.
  ana->SetTavoAnaElemBMask(0x80, 0);
  EXPECT_EQ(ana->TavoAnaElemList().Objects(0)->fBMask, 0x80);
  anas.Add(u"02", std::move(ana));
  // Both numbers are looked up as hexadecimal keys, 2 as 02 and 0x1F as 1F; if either is missing,
  // the name is empty.
  EXPECT_EQ(anas.GetAnalyzerChannelName(2, 0x1F), u"Door");
  EXPECT_EQ(anas.GetAnalyzerChannelName(2, 0x1E), u"");
  EXPECT_EQ(anas.GetAnalyzerChannelName(3, 0x1F), u"");
}

// The list's operations are the realising class's; the base keeps the entries.
class ListOfTwo : public TTavoCycleTabListPrototype {
public:
  // The overrides return fixed results, so the test exercises only the storage and lookup of the
  // base class.
  bool ReadCycleTabListFromFile(const std::u16string&, bool) override { return true; }
  bool DetermineElemComb(TTavoCycleTab*) override { return false; }
  bool DetermineElemCombSType(TTavoCycleTab*) override { return false; }
  std::u16string GetElemCombDesc(int) override { return {}; }
};

TEST(CycleTabListPrototypeTest, SensorsByExactNameAndOwnedCombinations) {
  static_assert(std::is_abstract_v<TTavoCycleTabListPrototype>);
  ListOfTwo list;
  auto entry = std::make_unique<TTavoSenCycleTabList>();
  // Taken before the move, because the list owns the entry afterwards and the lookup must return
  // this same object.
  TTavoSenCycleTabList* raw = entry.get();
  list.TavoSenListCycleTabList().Add(u"Lumo.180", std::move(entry));
  EXPECT_EQ(list.GetSensorByName(u"Lumo.180"), raw);
  EXPECT_EQ(list.GetSensorByName(u"lumo.180"), nullptr);
  // The argument is the combination's own number, independent of its position: number 2 sits at
  // index 1.
  list.Add(std::make_unique<TTavoCycleTabOfList>(1));
  list.Add(std::make_unique<TTavoCycleTabOfList>(2));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1)->CycleTabListNo(), 2);
  EXPECT_EQ(list.Items(2), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

} // namespace
