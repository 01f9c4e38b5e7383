/*
 * Checks what an analyzer object derives from a B47 configuration record. Tests take a fixture
 * record, change a few fields, store it with SetB47Config and run EvaluateB47Config against a
 * small cycle table list. The evaluation fills the counts, limits, names and tables that the
 * accessors then give, so accessor and look-up tests evaluate first. Some functions read the
 * stored record directly instead of the derived tables, and their tests show where the two differ.
 * Sensors and FAs are numbered from 1 in the accessors, while the arrays start at 0.
 */
#include "pendlor/analyzer/UnitTavoB47Cl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"

namespace {

using namespace pendlor::analyzer;
using namespace pendlor::analyzer::b47fixture;
using pendlor::foundation::TStringList;

TTavoDeviceHeader AnaHeader() {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassAnalyzer;
  h.DevCom = u"COM1";
  return h;
}

// Puts the given elements at the front and leaves the rest as ClearB47SimpCycleTab sets it, so a
// comparison with this table also checks the unused tail. The index is not checked: the list must
// not be longer than the table.
TB47SimpCycleTab Tab(std::initializer_list<TB47ElemAccessData> elems) {
  TB47SimpCycleTab tab;
  ClearB47SimpCycleTab(tab);
  size_t i = 0;
  for (const auto& e : elems) tab[i++] = e;
  return tab;
}

class TavoB47Test : public ::testing::Test {
protected:
  // The record has to be stored before the evaluation, which works on the stored one. Clearing the
  // warnings in between means that a test which evaluates twice sees those of the last run.
  void Evaluate(const TB47Config& c) {
    ana.SetB47Config(c);
    warnings.Clear();
    ana.EvaluateB47Config(*list, &warnings);
  }

  // GoogleTest builds a new fixture object for each test, so counts, names and warnings do not
  // carry over from one test to the next.
  std::unique_ptr<TTavoCycleTabList> list = SmallList();
  TTavoB47 ana{AnaHeader()};
  TStringList warnings;
};

TEST_F(TavoB47Test, EvaluationDerivesEveryStep) {
  EXPECT_EQ(ana.B47ConfigAvailability(), b47csNotAvail);
  Evaluate(Fixture());
  // 1, 2: product, hardware and communication
  EXPECT_EQ(ana.B47ProductName(), "TAVO-B47C8-2");
  EXPECT_EQ(ana.B47CPUFreq(), 20000000u);
  EXPECT_EQ(ana.B47FlashEName(), "Flash");
  EXPECT_EQ(ana.B47SRAMSize(), 256);
  EXPECT_EQ(ana.B47SysInterfName(), "TSW2");
  EXPECT_EQ(ana.B47ConfBaudrate(), 1200);
  EXPECT_EQ(ana.B47MaxBaudrate(), 115200);
  EXPECT_EQ(ana.ASC0HalfDuplexByte(), 1);
  EXPECT_EQ(ana.ASC0SendDelay(), 30);
  EXPECT_TRUE(ana.B47Ibis());
  EXPECT_TRUE(ana.B47Ibis8N1());
  EXPECT_FALSE(ana.B47J1708());
  EXPECT_EQ(ana.B47ComProtDesc(), u"IBIS Protocol");
  EXPECT_EQ(ana.B47CanBaudRate(), 125);
  // 3, 4, 5: counts and firmware
  EXPECT_EQ(ana.B47FirmwParamVerNo(), 0x0107);
  EXPECT_EQ(ana.AnaSenCount(), 3);
  EXPECT_EQ(ana.AnaFACount(), 2);
  EXPECT_EQ(ana.B47CycleTabElemCnt(), 6);
  EXPECT_EQ(ana.B47TavoAddr(), 7);
  EXPECT_EQ(ana.TavoCantuVerStr(), pendlor::foundation::Version2ByteToStr({5, 91}));
  EXPECT_EQ(ana.TavoCantuModulePJTName(), "Cantu");
  EXPECT_EQ(ana.B47AdaptFirmwName(), "C8To.M12_S1");
  EXPECT_EQ(ana.B47InherFirmwName(), "");
  EXPECT_EQ(ana.B47FirmwParamName(), "Bus 12");
  EXPECT_EQ(ana.B47FirmwParamSource(), "Setup");
  EXPECT_EQ(ana.B47FirmwParamSectName(), "Parameter secto");
  EXPECT_EQ(ana.B47FirmwParamProgDate(), "Mar 14 2019");
  // Device number and header
  EXPECT_EQ(ana.B47DevNoStr(), "17 0042");
  // The description is put together from the product name and the device number. The number is
  // also written to the header that AnaHeader left without one.
  EXPECT_EQ(ana.DevDesc(), "TAVO-B47C8-2 [17 0042]");
  EXPECT_EQ(ana.DevHeader().DevNoStr, "17 0042");
  // 7, 8: counts and limits
  EXPECT_EQ(ana.B47FASenCnts()[0], 2);
  EXPECT_EQ(ana.B47FASenCnts()[1], 1);
  EXPECT_EQ(ana.B47FAElemCnts()[0], 4);
  EXPECT_EQ(ana.B47FAElemCnts()[1], 2);
  EXPECT_EQ(ana.FACntMax(), 2);
  EXPECT_EQ(ana.SenCntMax(), 3);
  EXPECT_EQ(ana.ElemCntMax(), 6);
  // The FAs' own values
  EXPECT_EQ(ana.B47CycleTimes()[0], 10000);
  EXPECT_TRUE(ana.B47ScalableFASenCntFlags()[0]);
  EXPECT_TRUE(ana.B47HeightClassificationFlags()[0]);
  EXPECT_FALSE(ana.B47HeightClassificationFlags()[1]);
  EXPECT_EQ(ana.B47FAAddrs()[0], 0x11);
  EXPECT_EQ(ana.B47FAAddrs()[1], 0x22);
  EXPECT_EQ(ana.B47DoorSignLogics()[0], b47dslPositive);
  EXPECT_EQ(ana.B47DoorSignLogics()[1], b47dslNegative);
  EXPECT_EQ(ana.B47DoorCloseDelays()[0], 500);
  EXPECT_EQ(ana.B47DoorCloseDelays()[1], 0);
  // 10, 11: sensors
  EXPECT_EQ(ana.GetB47SenAddr(3), 0x103u);
  EXPECT_EQ(ana.B47SenSubTypes()[2], 'A');
  EXPECT_EQ(ana.B47SenUsages(), (TB47SenUsages{true, true, true}));
  EXPECT_EQ(ana.B47SenElemCnts(), (TB47SenElemCnts{2, 2, 2}));
  // 12, 13: names with the exact warnings, then the turned sensor's suffix
  EXPECT_EQ(ana.GetB47SenCycleTabName(1), u"8KoTo");
  // The suffix ".180" is added after the name look-up, so the warning for the same sensor still
  // quotes the name without it.
  EXPECT_EQ(ana.GetB47SenCycleTabName(2), u"LUMO4.xx.180");
  EXPECT_EQ(ana.GetB47SenCycleTabName(3), u"8xxxx");
  ASSERT_EQ(warnings.Count(), 2);
  EXPECT_EQ(warnings[0], u"Name 'Lumo Range Unit2' of sensor #2 not known, using name 'LUMO4.xx'.");
  EXPECT_EQ(warnings[1], u"Name 'Mystery' of sensor #3 not known, using name '8xxxx'.");
  EXPECT_EQ(ana.B47SenTypeInfos(), (TB47SenTypeInfos{0x21, 0xB0, 0x11}));
  // The cycle table: element 3 becomes 48, 20 stays 20
  EXPECT_EQ(ana.B47CycleTab(), Tab({{16, 0}, {32, 0}, {48, 32}, {20, 32}, {0, 64}, {16, 64}}));
  // One character per cycle table element, holding the address of the FA its sensor belongs to:
  // four elements for 0x11, then two for 0x22.
  EXPECT_EQ(ana.B47FACycleSequence(), "\x11\x11\x11\x11\x22\x22");
  // Each FA keeps the elements of its own sensors
  EXPECT_EQ(ana.GetB47FASenUsage(1), (TB47SenUsages{true, true, false}));
  EXPECT_EQ(ana.GetB47FASenUsage(2), (TB47SenUsages{false, false, true}));
  EXPECT_EQ(ana.GetB47FACycleTab(1), Tab({{16, 0}, {32, 0}, {48, 32}, {20, 32}}));
  EXPECT_EQ(ana.GetB47FACycleTab(2), Tab({{0, 64}, {16, 64}}));
  TB47SimpCycleTab zeros;
  // An FA number outside 1 to FACntMax gives a table of zeros, so the expected table needs the
  // explicit fill value 0 instead of the default one.
  ClearB47SimpCycleTab(zeros, 0);
  EXPECT_EQ(ana.GetB47FACycleTab(0), zeros);
  EXPECT_EQ(ana.GetB47FACycleTab(3), zeros);
  EXPECT_EQ(ana.GetB47FASenUsage(3), TB47SenUsages{});
  // The evaluation ends complete, its firmware parameters checked.
  EXPECT_TRUE(ana.B47ConfigValid());
  EXPECT_TRUE(ana.B47FirmwParamsValid());

  std::u16string className;
  EXPECT_EQ(ana.B47Class(className), classB47CSW);
  EXPECT_EQ(className, u"TAVO-B47CSW");
  EXPECT_TRUE(ana.IsB47COrCL());
  EXPECT_TRUE(ana.IsNonModular());
  EXPECT_EQ(ana.MaxB47DoorCloseDelay(), 500);
  EXPECT_EQ(ana.B47CycleTime(), 10000);
  bool heightClasses = true;
  EXPECT_FALSE(ana.B47HeightClassificationFlagsValid(heightClasses)); // FA 2 differs
  EXPECT_TRUE(heightClasses);
  EXPECT_TRUE(ana.FAsWithScalableSenCntUsed());
  // Starts at 0 so that the 'A' below shows that the call wrote the common subtype.
  char subType = 0;
  EXPECT_TRUE(ana.B47SenSubTypesValid(subType));
  EXPECT_EQ(subType, 'A');

  // Without warnings the evaluation goes on the same way.
  ana.EvaluateB47Config(*list, nullptr);
  EXPECT_EQ(ana.GetB47SenCycleTabName(3), u"8xxxx");
}

TEST_F(TavoB47Test, OlderParametersAndAWrittenSecondName) {
  TB47Config c = Fixture();
  // Revision 6 lies just below the fixture's 1.7 and kernel revision 90 just below its 5.91. With
  // the older values the parameter name, its source and the module name come out empty.
  c.Versioned.Struct_Revision = 6;
  c.Unversioned.Kernel1SectorInfo.Revision = 90;
  SetB47FieldText(c.Unversioned.FirmwareName2.name, "Inherited");
  Evaluate(c);
  EXPECT_EQ(ana.B47FirmwParamName(), "");
  EXPECT_EQ(ana.B47FirmwParamSource(), "");
  EXPECT_EQ(ana.TavoCantuModulePJTName(), "");
  EXPECT_EQ(ana.B47InherFirmwName(), "Inherited");
  EXPECT_FALSE(ana.IsNonModular());
}

TEST_F(TavoB47Test, NoOccupiedFAKeepsTheFATables) {
  Evaluate(Fixture());
  // A copy, not a reference, as the second evaluation works on the same analyzer object.
  const TB47SimpCycleTab fa1Tab = ana.B47FACycleTabs()[0];
  TB47Config c = Fixture();
  // The limit counts occupied FAs from FA 1 upwards and ends at the first gap. Without sensors FA
  // 1 is such a gap, so FACntMax is 0 although FA 2 is unchanged.
  c.Unversioned.Function_Area_ROM[0].No_Of_Sensors = 0;
  Evaluate(c);
  EXPECT_EQ(ana.FACntMax(), 0);
  EXPECT_EQ(ana.SenCntMax(), 0);
  EXPECT_EQ(ana.B47FACycleSequence(), "");
  // The values of the FAs above the new limit stay, though the accessors no longer give them.
  EXPECT_EQ(ana.B47FACycleTabs()[0], fa1Tab);
  EXPECT_EQ(ana.B47FAAddrs()[1], 0x22);
  EXPECT_EQ(ana.B47CycleTimes()[0], 10000);
  EXPECT_EQ(ana.B47FASenUsages()[1], (TB47SenUsages{false, false, true}));
  TB47SimpCycleTab zeros;
  ClearB47SimpCycleTab(zeros, 0);
  EXPECT_EQ(ana.GetB47FACycleTab(1), zeros);
  EXPECT_EQ(ana.GetB47FAAddr(2), 0);
  EXPECT_EQ(ana.GetB47FASenUsage(1), TB47SenUsages{});
}

TEST_F(TavoB47Test, AnFAWithoutElementsEndsTheLimit) {
  TB47Config c = Fixture();
  c.Versioned.Function_Areas = 3;
  auto& fa3 = c.Unversioned.Function_Area_ROM[2];
  fa3.Address = 0x33;
  fa3.Cycle_Time = 10000;
  fa3.No_Of_Sensors = 1;
  // Sensor 3 now belongs to FA 3, so the elements per FA are 4, 0 and 2. The run of usable FAs
  // ends before FA 2, and the limits cover FA 1 alone: 2 sensors and 4 elements.
  c.Unversioned.Sensor_Config_ROM[2].Area[0] = {3, 1}; // FA 2 keeps its sensor count, loses its elements
  Evaluate(c);
  EXPECT_EQ(ana.B47FAElemCnts()[1], 0);
  EXPECT_EQ(ana.B47FAElemCnts()[2], 2);
  EXPECT_EQ(ana.FACntMax(), 1);
  EXPECT_EQ(ana.SenCntMax(), 2);
  EXPECT_EQ(ana.ElemCntMax(), 4);
}

TEST_F(TavoB47Test, ASensorInTwoFAsCountsForEachAndTakesTheHigherFA) {
  TB47Config c = Fixture();
  // Sensor 3 has two elements and now two assignments. They add to both FAs, giving 4 + 2 = 6 and
  // 2, and count twice for the sensor, giving 4. In the sequence each element still appears once,
  // with the address of FA 2.
  c.Unversioned.Sensor_Config_ROM[2].Area[0] = {1, 3};
  c.Unversioned.Sensor_Config_ROM[2].Area[1] = {2, 1};
  Evaluate(c);
  EXPECT_EQ(ana.B47FAElemCnts()[0], 6);
  EXPECT_EQ(ana.B47FAElemCnts()[1], 2);
  EXPECT_EQ(ana.B47SenElemCnts()[2], 4);
  EXPECT_EQ(ana.B47FACycleSequence(), "\x11\x11\x11\x11\x22\x22");
}

TEST_F(TavoB47Test, ElementsOfASensorWithoutFAAddressGoToTheEnd) {
  TB47Config c = Fixture();
  c.Unversioned.Function_Area_ROM[1].Address = 0;
  SetCycleItem(c, 0, 1, 3); // the first element is sensor 3's now
  SetCycleItem(c, 5, 1, 1);
  Evaluate(c);
  // Elements without an FA address are marked 0xFF and sorted behind the others. The cycle table
  // leaves them out, and the four remaining elements keep their order from the record.
  EXPECT_EQ(ana.B47FACycleSequence(), "\x11\x11\x11\x11\xFF\xFF");
  EXPECT_EQ(ana.B47CycleTab(), Tab({{32, 0}, {48, 32}, {20, 32}, {16, 0}}));
}

TEST_F(TavoB47Test, ValuesThatDoNotFitAByteRaise) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*change)(TB47Config&);
  };
  const Case cases[] = {
      {"elements", [](TB47Config& c) { c.Versioned.Elements = 300; }},
      {"TAVO address", [](TB47Config& c) { c.Unversioned.Configuration_TAVO_ROM.Address = 256; }},
      {"FA address of a sensor", [](TB47Config& c) { c.Unversioned.Function_Area_ROM[1].Address = 0x122; }},
  };
  for (const auto& k : cases) {
    TB47Config c = Fixture();
    k.change(c);
    ana.SetB47Config(c);
    // Calls the evaluation directly with the record already stored, so the exception can come from
    // nothing but EvaluateB47Config.
    EXPECT_THROW(ana.EvaluateB47Config(*list, &warnings), ERangeError) << k.what;
  }
  TB47Config c = Fixture();
  // 255 is the largest element count that fits a byte, the counterpart to the 300 above.
  c.Versioned.Elements = 255;
  EXPECT_NO_THROW(Evaluate(c));
}

TEST_F(TavoB47Test, AccessorRangesDifferForGetAndSet) {
  Evaluate(Fixture());
  // Setters check against the current count, getters against the limit found by the evaluation.
  // Lowering the count to 2 leaves SenCntMax at 3, so sensor 3 can still be read but no longer
  // written.
  ana.SetAnaSenCount(2);
  ana.SetB47SenTypeInfo(3, 0x55); // above AnaSenCount: ignored
  EXPECT_EQ(ana.GetB47SenTypeInfo(3), 0x11);
  ana.SetB47SenTypeInfo(2, 0x55);
  EXPECT_EQ(ana.GetB47SenTypeInfo(2), 0x55);
  EXPECT_EQ(ana.GetB47SenTypeInfo(4), 0); // above SenCntMax
  EXPECT_EQ(ana.GetB47SenTypeInfo(0), 0);
  ana.SetB47SenCycleTabName(3, u"X");
  EXPECT_EQ(ana.GetB47SenCycleTabName(3), u"8xxxx");
  EXPECT_EQ(ana.GetB47SenCycleTabName(17), u"");
  // The same split for FAs: with a count of 1 and FACntMax still 2, the address of FA 2 is
  // readable and the write is ignored.
  ana.SetAnaFACount(1);
  ana.SetB47FAAddr(2, 0x99);
  EXPECT_EQ(ana.GetB47FAAddr(2), 0x22);
  ana.SetB47FASenCnt(1, 5);
  EXPECT_EQ(ana.GetB47FASenCnt(1), 5);
  ana.SetB47FAApplCode(2, 'Z');
  ana.SetB47FAApplCode(1, 'Y');
  EXPECT_EQ(ana.B47FAApplCodes()[0], 'Y');
  EXPECT_EQ(ana.B47FAApplCodes()[1], 0);
  EXPECT_EQ(ana.GetB47FASenUsage(3), TB47SenUsages{});
  EXPECT_EQ(ana.GetB47SenAddr(4), 0u);
  EXPECT_EQ(ana.GetTavoFAB47(2), nullptr);
  EXPECT_EQ(ana.GetTavoSenB47(0), nullptr);
}

TEST_F(TavoB47Test, LookUpsByAddressAndSensor) {
  Evaluate(Fixture());
  EXPECT_EQ(ana.GetFANoByFAAddr(0x22), 2);
  EXPECT_EQ(ana.GetFANoByFAAddr(0x33), 0);
  // The look-up by sensor number deals sensors out by the FA counts: with 2 and 3 sensors, numbers
  // 1 and 2 fall to FA 1 and 3 to 5 to FA 2. Number 6 also gives the last FA, and 0 gives none.
  ana.SetB47FASenCnt(2, 3);
  ana.SetAnaSenCount(5);
  const std::pair<uint8_t, uint8_t> bySen[] = {{1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 2}, {0, 0}};
  for (const auto& [sen, fa] : bySen) EXPECT_EQ(ana.GetFANoBySenNo(sen), fa) << int{sen};
  ana.SetAnaSenCount(0);
  EXPECT_EQ(ana.GetFANoBySenNo(1), 0);

  // The odd rule: a 0 replaces the minimum, and after it the next address does.
  TB47Config c = Fixture();
  // Three FAs are needed because SetB47FAAddr ignores numbers above the FA count. The minimum then
  // runs 5, 0, 3, and the maximum stays 5.
  c.Versioned.Function_Areas = 3;
  Evaluate(c);
  ana.SetB47FAAddr(1, 5);
  ana.SetB47FAAddr(2, 0);
  ana.SetB47FAAddr(3, 3);
  uint8_t lo = 9, hi = 9;
  ana.GetMinAndMaxFAAddrs(lo, hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 5);
}

TEST_F(TavoB47Test, FACountParametersGoIntoTheRecord) {
  Evaluate(Fixture());
  uint8_t sen = 9;
  uint16_t elem = 9;
  // Gives the sums over the first FAs, here for FA 1 alone. For an unsupported count the outputs
  // are set to 0 instead of keeping the 9.
  EXPECT_TRUE(ana.GetFACntParams(1, sen, elem));
  EXPECT_EQ(sen, 2);
  EXPECT_EQ(elem, 4);
  EXPECT_FALSE(ana.GetFACntParams(3, sen, elem));
  EXPECT_EQ(sen, 0);
  EXPECT_FALSE(ana.IsSupportedFACnt(0));
  EXPECT_FALSE(ana.IsSupportedFACnt(17));
  // Writes the FA count together with the matching sensor and element counts, so the three fields
  // of the record stay consistent.
  ana.SetFACntInB47Config(1);
  EXPECT_EQ(ana.B47Config().Versioned.Function_Areas, 1);
  EXPECT_EQ(ana.B47Config().Versioned.Sensors, 2);
  EXPECT_EQ(ana.B47Config().Versioned.Elements, 4);
  ana.SetFACntInB47Config(3); // not supported: nothing written
  EXPECT_EQ(ana.B47Config().Versioned.Function_Areas, 1);
  // This index starts at 0, unlike the sensor numbers of the accessors: 15 is the last sensor
  // item, and 16 is ignored.
  ana.SetSenAddrInB47Config(15, 0x3FFFF);
  ana.SetSenAddrInB47Config(16, 1);
  EXPECT_EQ(ana.B47Config().Unversioned.Sensor_Config_ROM[15].Address, 0x3FFFFu);
}

TEST_F(TavoB47Test, SensorCycleTablesByElementAddressBase) {
  Evaluate(Fixture());
  TTavoSenCycleTab tab;
  // Base 32 selects sensor 2. Its element addresses are collected in cycle table order, not
  // sorted, and the unused places hold 0xFF.
  ana.ExtractSenCycleTab(uint8_t{32}, tab);
  EXPECT_EQ(tab.ElemCount, 2);
  EXPECT_EQ(tab.ElemAddrs[0], 48);
  EXPECT_EQ(tab.ElemAddrs[1], 20);
  EXPECT_EQ(tab.ElemAddrs[2], 0xFF);

  // Element 1 is looked at even when the table counts none.
  TB47Config c = Fixture();
  c.Versioned.Elements = 0;
  Evaluate(c);
  ana.ExtractSenCycleTab(uint8_t{0}, tab);
  EXPECT_EQ(tab.ElemCount, 1);
  EXPECT_EQ(tab.ElemAddrs[0], 16);

  // More than 45 elements of one sensor do not fit.
  c = Fixture();
  // Gives the first 46 elements to sensor 1. The other sensors and FA 2 are taken out below to
  // match, so that the evaluation passes and only the extraction raises.
  for (int k = 0; k < 46; ++k) SetCycleItem(c, k, static_cast<uint8_t>(k), 1);
  c.Versioned.Elements = 46;
  c.Unversioned.Sensor_Config_ROM[1].Area[0] = {0, 0};
  c.Unversioned.Sensor_Config_ROM[2].Area[0] = {0, 0};
  c.Unversioned.Function_Area_ROM[0].No_Of_Sensors = 1;
  c.Versioned.Function_Areas = 1;
  Evaluate(c);
  EXPECT_THROW(ana.ExtractSenCycleTab(uint8_t{0}, tab), ERangeError);
  c.Versioned.Elements = 45;
  Evaluate(c);
  EXPECT_NO_THROW(ana.ExtractSenCycleTab(uint8_t{0}, tab));
  EXPECT_EQ(tab.ElemCount, 45);
}

TEST_F(TavoB47Test, SensorParametersFromTheAssignments) {
  TB47Config c = Fixture();
  // Sensor 3 gets a second place as number 3 of FA 1. The third assignment names FA 9, which is
  // returned as stored but with address 0.
  c.Unversioned.Sensor_Config_ROM[2].Area[1] = {1, 3};
  c.Unversioned.Sensor_Config_ROM[2].Area[2] = {9, 4}; // beyond the FA count
  Evaluate(c);
  TTavoSenFAAssignments a;
  uint16_t functions = 0, cycle = 0;
  uint8_t doorType = 0;
  TTavoSenCycleTab tab;
  ASSERT_TRUE(ana.DetermineSenParams(3, 64, a, functions, doorType, cycle, tab));
  EXPECT_EQ(a[0].SenAnaFANo, 2);
  EXPECT_EQ(a[0].SenFAAddr, 0x22);
  EXPECT_EQ(a[1].SenNoInFA, 3);
  EXPECT_EQ(a[1].SenFAAddr, 0x11);
  EXPECT_EQ(a[2].SenAnaFANo, 9);
  EXPECT_EQ(a[2].SenNoInFA, 4);
  EXPECT_EQ(a[2].SenFAAddr, 0);
  EXPECT_EQ(functions, 0x0019);
  EXPECT_EQ(doorType, 4); // the last used assignment decides
  EXPECT_EQ(cycle, 10000);
  EXPECT_EQ(tab.ElemCount, 2);
  // Sensor 4 has no parameters. The same variables are passed again to show that a failed call
  // resets what the previous one left in them.
  EXPECT_FALSE(ana.DetermineSenParams(4, 64, a, functions, doorType, cycle, tab));
  EXPECT_EQ(a[0].SenAnaFANo, 0);
  EXPECT_EQ(functions, 0);
  EXPECT_EQ(tab.ElemCount, 0);

  // An FA address beyond a byte, left out of the evaluation by FA 1's missing sensor count.
  c = Fixture();
  c.Unversioned.Function_Area_ROM[0].Address = 0x100;
  c.Unversioned.Function_Area_ROM[0].No_Of_Sensors = 0;
  Evaluate(c);
  EXPECT_THROW(ana.DetermineSenParams(1, 0, a, functions, doorType, cycle, tab), ERangeError);
}

TEST_F(TavoB47Test, SensorInformationLog) {
  Evaluate(Fixture());
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassSensor;
  h.DevNoStr = "12345678";
  TTavoSenB47 sen(h);
  sen.SetTavoSenShortProdName("C8");
  sen.SetTavoSenFirmwName("C8To.M12");
  // The list gets the address of a local object, so it must not take ownership. Sensors 1 and 3
  // stay without an object and still get a line.
  ana.SenList().Set(2, &sen);
  std::vector<std::u16string> lines;
  ana.AddSenInfoToZentLog([&](std::u16string_view l) { lines.emplace_back(l); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], u"Count of TAVO Sensors: 3");
  EXPECT_EQ(lines[1], u"Sensor  1: TAVO Sensor object not assigned");
  EXPECT_EQ(lines[2], u"Sensor  2: C8, 12345678, C8To.M12");
  EXPECT_EQ(lines[3], u"Sensor  3: TAVO Sensor object not assigned");
}

TEST_F(TavoB47Test, InitClearsTheRecord) {
  Evaluate(Fixture());
  ana.InitB47Config();
  EXPECT_EQ(ana.B47ConfigAvailability(), b47csNotAvail);
  EXPECT_FALSE(ana.B47FirmwParamsValid());
  const TB47Config& c = ana.B47Config();
  // Looks at the record as raw bytes, so reserved fields that no accessor gives are checked too.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof c, [](uint8_t b) { return b == 0; }));
}

} // namespace
