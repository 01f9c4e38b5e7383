/*
 * Checks the signal headers that CreateSignalHeader builds from the current cycle table of a
 * function area. A table goes in through MakeFA, the factory turns it into a byte array for the
 * asked version, and the tests compare those bytes, the getters and the error number from
 * Fehler(). Given a null FA, the factory returns a header without table data, on which the setters
 * can be tried one at a time. The last factory argument decides whether a failed build raises
 * ESignalHeaderError or only leaves its number in Fehler().
 */
#include "pendlor/analyzer/UnitTavoClLibSignalHeader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"

namespace {

using namespace pendlor::analyzer;

// Kept as a plain aggregate so that a table can be written as {sensor address, element address,
// type}; the order of the fields is the order in those braces.
struct ElemSpec {
  uint8_t sAddr;
  uint8_t tavoElemAddr;
  uint8_t sType;
};

// An FA whose current table has these elements; the sensor count is the number of addresses.
std::unique_ptr<TTavoFA> MakeFA(std::string_view shortName, uint16_t cycleTime, uint8_t firstSenAddr,
                                const std::vector<ElemSpec>& elems, uint8_t senCount) {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  auto fa = std::make_unique<TTavoFA>(h);
  fa->SetFACycleTime(cycleTime);
  TTavoCycleTab* tab = fa->FACycleTab();
  tab->ShortName = shortName;
  tab->SetFirstTavoSenAddr(firstSenAddr);
  // The count is taken from the caller and not worked out from elems, so it has to agree with the
  // number of different sAddr values passed in.
  tab->SetSenCount(senCount);
  for (const auto& e : elems) {
    TTavoCycleTabElem elem;
    elem.SetSAddr(e.sAddr);
    elem.SetTavoElemAddr(e.tavoElemAddr);
    elem.SetSType(e.sType);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // returns a pointer.
    EXPECT_TRUE(tab->AssignNewTavoCycleTabElem(elem));
  }
  return fa;
}

// Two sensors at 16 and 48 (types 0x01 and 0xA1), four elements, 1000 ms: interval 250.
std::unique_ptr<TTavoFA> FixtureFA() {
  // The second sensor lies 48 - 16 = 32 above the first, which is the 32 found as sensor offset in
  // the expected headers.
  return MakeFA("a", 1000, 16, {{16, 0x00, 0x01}, {16, 0x01, 0x01}, {48, 0x00, 0xA1}, {48, 0x02, 0xA1}}, 2);
}

// The expected array: zeros, 0xFF over [fillFrom, fillTo], then the bytes given by offset.
TSHeaderAr Expected(size_t fillFrom, size_t fillTo, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  // The order matters: the array starts as zeros, the fill covers both ends of its range, and the
  // single bytes come last so that they can overwrite filled places. Bytes behind fillTo stay zero
  // and are compared too.
  TSHeaderAr a{};
  for (size_t i = fillFrom; i <= fillTo; ++i) a[i] = 0xFF;
  for (const auto& [at, b] : bytes) a[at] = b;
  return a;
}

// In the expected bytes the name "a" appears as 'A' and the interval 250 as 0x00, 0xFA, high byte
// first. Versions 4 and 5 hold two name bytes, so their interval starts at offset 4 instead of 3.
// From version 2 on, the element count is followed by pairs of element address and sensor offset,
// and pairs not used keep 0xFF. Version 1 stops at the refused type, so its element count stays 0.
TEST(SignalHeader, EachVersionFromOneCycleTableByteByByte) {
  const auto fa = FixtureFA();
  const struct {
    int version;
    // One more than the last filled offset: version 5 fills 32 to 207, which is 176 bytes or 88
    // pairs, and has length 208.
    int32_t headerLen;
    TSHeaderAr bytes;
  } rows[] = {
      // Version 1 refuses type 0xA1 (bit 5) with 23 after storing sensor 0's type.
      {1, 47, Expected(11, 46, {{0, 0xFF}, {1, 1}, {2, 'A'}, {3, 0x00}, {4, 0xFA}, {5, 2}, {8, 0x01}})},
      // Version 2 takes bit 5 (it checks bits 2..4 only).
      {2, 47, Expected(11, 46, {{0, 0xFF}, {1, 2}, {2, 'A'}, {3, 0x00}, {4, 0xFA}, {5, 2}, {8, 0x01}, {9, 0xA1},
                                {10, 4}, {11, 0x00}, {12, 0}, {13, 0x01}, {14, 0}, {15, 0x00}, {16, 32}, {17, 0x02},
                                {18, 32}})},
      {3, 57, Expected(13, 56, {{0, 0xFF}, {1, 3}, {2, 'A'}, {3, 0x00}, {4, 0xFA}, {5, 2}, {10, 0x01}, {11, 0xA1},
                                {12, 4}, {13, 0x00}, {14, 0}, {15, 0x01}, {16, 0}, {17, 0x00}, {18, 32}, {19, 0x02},
                                {20, 32}})},
      {4, 108, Expected(20, 107, {{0, 0xFF}, {1, 4}, {2, 'A'}, {3, 0}, {4, 0x00}, {5, 0xFA}, {6, 2}, {15, 0x01},
                                  {16, 0xA1}, {19, 4}, {20, 0x00}, {21, 0}, {22, 0x01}, {23, 0}, {24, 0x00}, {25, 32},
                                  {26, 0x02}, {27, 32}})},
      {5, 208, Expected(32, 207, {{0, 0xFF}, {1, 5}, {2, 'A'}, {3, 0}, {4, 0x00}, {5, 0xFA}, {6, 2}, {23, 0x01},
                                  {24, 0xA1}, {31, 4}, {32, 0x00}, {33, 0}, {34, 0x01}, {35, 0}, {36, 0x00}, {37, 32},
                                  {38, 0x02}, {39, 32}})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    // With false the refusal of version 1 can be read from Fehler() and the half-built bytes can
    // still be compared.
    const auto header = CreateSignalHeader(row.version, fa.get(), false);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Fehler(), row.version == 1 ? 23 : 0);
    EXPECT_EQ(header->HeaderLen(), row.headerLen);
    EXPECT_EQ(header->Version(), row.version);
    EXPECT_EQ(header->AkqIntv(), 250);
    EXPECT_EQ(header->Header(), row.bytes);
  }
}

// Each row makes one setter call and lists what the five versions answer. The limits differ: three
// sensors are refused by versions 1 to 3 and accepted by 4 and 5, while five are accepted by
// version 5 alone.
TEST(SignalHeader, SettersRefuseOutsideValuesWithTheVersionsNumbersAndWriteNothing) {
  using Setter = std::function<void(TtavoSignalHeader&)>;
  const struct {
    const char* what;
    Setter set;
    // Indexed by version - 1. The number depends on setter and version: a refused sensor type
    // gives 23, 39, 55, 71 and 71.
    int32_t errors[5]; // versions 1..5, 0 = accepted
  } rows[] = {
      {"interval 0", [](TtavoSignalHeader& h) { h.SetAkqIntv(0); }, {20, 20, 20, 68, 68}},
      {"no sensor", [](TtavoSignalHeader& h) { h.SetAnzSens(0); }, {21, 21, 21, 69, 69}},
      {"3 sensors", [](TtavoSignalHeader& h) { h.SetAnzSens(3); }, {21, 21, 21, 0, 0}},
      {"5 sensors", [](TtavoSignalHeader& h) { h.SetAnzSens(5); }, {21, 21, 21, 69, 0}},
      {"9 sensors", [](TtavoSignalHeader& h) { h.SetAnzSens(9); }, {21, 21, 21, 69, 69}},
      {"value of sensor 2", [](TtavoSignalHeader& h) { h.SetSenValue(2, 0); }, {22, 22, 54, 0, 0}},
      {"value 256", [](TtavoSignalHeader& h) { h.SetSenValue(0, 256); }, {22, 22, 0, 0, 0}},
      {"type of sensor 8", [](TtavoSignalHeader& h) { h.SetSenType(8, 1); }, {23, 39, 55, 71, 71}},
      {"type 0x00", [](TtavoSignalHeader& h) { h.SetSenType(0, 0x00); }, {23, 39, 55, 0, 0}},
      {"type 0x02", [](TtavoSignalHeader& h) { h.SetSenType(0, 0x02); }, {23, 39, 0, 0, 0}},
      {"type 0x21", [](TtavoSignalHeader& h) { h.SetSenType(0, 0x21); }, {23, 0, 0, 0, 0}},
      {"type 0x05", [](TtavoSignalHeader& h) { h.SetSenType(0, 0x05); }, {23, 39, 0, 0, 0}},
      {"type 0x83", [](TtavoSignalHeader& h) { h.SetSenType(0, 0x83); }, {0, 0, 0, 0, 0}},
      {"no element", [](TtavoSignalHeader& h) { h.SetAnzElems(0); }, {24, 40, 56, 72, 72}},
      {"19 elements", [](TtavoSignalHeader& h) { h.SetAnzElems(19); }, {24, 0, 0, 0, 0}},
      {"23 elements", [](TtavoSignalHeader& h) { h.SetAnzElems(23); }, {24, 40, 56, 0, 0}},
      {"89 elements", [](TtavoSignalHeader& h) { h.SetAnzElems(89); }, {24, 40, 56, 72, 72}},
      {"address of element 18", [](TtavoSignalHeader& h) { h.SetElemAddr(18, 1); }, {25, 0, 0, 0, 0}},
      {"address of element 22", [](TtavoSignalHeader& h) { h.SetElemAddr(22, 1); }, {25, 41, 57, 0, 0}},
      {"address of element 44", [](TtavoSignalHeader& h) { h.SetElemAddr(44, 1); }, {25, 41, 57, 73, 0}},
      {"address of element 88", [](TtavoSignalHeader& h) { h.SetElemAddr(88, 1); }, {25, 41, 57, 73, 73}},
      {"offset of element 88", [](TtavoSignalHeader& h) { h.SetElemSenOffs(88, 0); }, {26, 42, 58, 74, 74}},
      {"offset 16", [](TtavoSignalHeader& h) { h.SetElemSenOffs(0, 16); }, {26, 42, 58, 74, 74}},
      {"offset 128", [](TtavoSignalHeader& h) { h.SetElemSenOffs(0, 128); }, {26, 42, 58, 74, 0}},
      {"offset 224", [](TtavoSignalHeader& h) { h.SetElemSenOffs(0, 224); }, {26, 42, 58, 74, 0}},
      {"empty name", [](TtavoSignalHeader& h) { h.SetElemKomb(""); }, {19, 19, 19, 65, 65}},
      {"digit first", [](TtavoSignalHeader& h) { h.SetElemKomb("7"); }, {19, 19, 19, 0, 0}},
      {"bad second", [](TtavoSignalHeader& h) { h.SetElemKomb("a-"); }, {0, 0, 0, 67, 67}},
  };
  for (const auto& row : rows) {
    for (int version = 1; version <= 5; ++version) {
      SCOPED_TRACE(std::string(row.what) + ", version " + std::to_string(version));
      // A fresh header for each pair of row and version keeps an earlier error number or byte out
      // of the result. The true given here does not make a setter raise: its refusal is still read
      // from Fehler() below.
      auto header = CreateSignalHeader(version, nullptr, true);
      ASSERT_TRUE(header);
      // A copy taken before the call; a reference into the header would compare the array with
      // itself.
      const TSHeaderAr before = header->Header();
      row.set(*header);
      const int32_t expected = row.errors[version - 1];
      EXPECT_EQ(header->Fehler(), expected);
      // The bytes are compared after a refusal only, as an accepted value may change them.
      if (expected != 0) {
        EXPECT_EQ(header->Header(), before);
      }
    }
  }
}

// The interval is cycle time divided by element count. 20000 / 88 = 227.27 gives 227, or 0xE3; 10
// / 4 = 2.5 goes to the even 2, where rounding half up would give 3; 10 / 6 = 1.67 gives 2.
TEST(SignalHeader, AcquisitionIntervalRoundsHalfToEven) {
  const auto elems = [](int n) {
    std::vector<ElemSpec> v;
    for (int j = 0; j < n; ++j) v.push_back({0, static_cast<uint8_t>(j), 0x01});
    return v;
  };
  const auto big = MakeFA("A", 20000, 0, elems(88), 1);
  const auto header = CreateSignalHeader(5, big.get(), true);
  EXPECT_EQ(header->Fehler(), 0);
  EXPECT_EQ(header->Header()[4], 0x00);
  EXPECT_EQ(header->Header()[5], 0xE3);
  // 88 is the largest element count version 5 takes; the setter test has 89 refused.
  EXPECT_EQ(header->Header()[31], 88);
  EXPECT_EQ(header->GetElemAddr(87), 87);
  // The temporary FA lives until the end of the whole expression, so it outlasts both the build
  // and the reading of the interval.
  EXPECT_EQ(CreateSignalHeader(5, MakeFA("A", 10, 0, elems(4), 1).get(), true)->AkqIntv(), 2);
  EXPECT_EQ(CreateSignalHeader(5, MakeFA("A", 10, 0, elems(6), 1).get(), true)->AkqIntv(), 2);
  // 1 / 4 rounds to 0, which no header takes.
  EXPECT_EQ(CreateSignalHeader(5, MakeFA("A", 1, 0, elems(4), 1).get(), false)->Fehler(), 68);
}

// The same failure is looked at both ways: 102 in Fehler() is 0x66, which the exception text shows
// as E66.
TEST(SignalHeader, TableWithoutElementsRaisesWithTheNumberInHex) {
  const auto fa = MakeFA("A", 1000, 0, {}, 0);
  EXPECT_EQ(CreateSignalHeader(5, fa.get(), false)->Fehler(), 102);
  try {
    CreateSignalHeader(5, fa.get(), true);
    // Reached only when nothing was raised; without it the test would pass silently in that case.
    FAIL() << "no exception";
  } catch (const ESignalHeaderError& e) {
    EXPECT_EQ(e.Message(), u"\r\nE66: Functionarea could not be represented by Signal-Fileheader Version 5.");
  }
}

// A first character that is refused, as in "?x", leaves both bytes 0 without an error, and the 'x'
// is not written either. Only the empty name gives a number here.
TEST(SignalHeader, ElementCombinationOfVersionFour) {
  const struct {
    const char* name;
    uint8_t byte2, byte3;
    int32_t error;
  } rows[] = {{"b7", 'B', '7', 0}, {"b", 'B', 0, 0}, {"?x", 0, 0, 0}, {"", 0, 0, 65}, {"bc", 'B', 'C', 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto header = CreateSignalHeader(4, nullptr, false);
    header->SetElemKomb(row.name);
    EXPECT_EQ(header->Header()[2], row.byte2);
    EXPECT_EQ(header->Header()[3], row.byte3);
    EXPECT_EQ(header->Fehler(), row.error);
  }
  auto one = CreateSignalHeader(1, nullptr, false);
  one->SetElemKomb("xy");
  // Version 1 has room for one character, so the second one is dropped.
  EXPECT_EQ(one->ElemKomb(), std::string_view("X"));
  auto five = CreateSignalHeader(5, nullptr, false);
  five->SetElemKomb("b");
  // Version 5 returns two characters even for a one-letter name. The explicit length 2 is needed,
  // since a string built from the literal alone would end at the zero.
  EXPECT_EQ(five->ElemKomb().Str(), std::string("B\0", 2));
}

// A refused count or offset ends the build, and its number is the one that stays.
TEST(SignalHeader, SensorCountsAndOffsetsBeyondAVersionStopTheBuild) {
  std::vector<ElemSpec> three = {{0, 0, 0x01}, {32, 0, 0x01}, {64, 0, 0x01}};
  const auto fa3 = MakeFA("A", 300, 0, three, 3);
  const auto v1 = CreateSignalHeader(1, fa3.get(), false);
  EXPECT_EQ(v1->Fehler(), 21);
  EXPECT_EQ(v1->AnzSens(), 0);
  EXPECT_EQ(v1->AnzElems(), 0); // nothing after the refused count

  std::vector<ElemSpec> nine;
  for (int i = 0; i < 9; ++i) nine.push_back({static_cast<uint8_t>(i * 16), 0, 0x01});
  // 900 / 9 = 100 is a valid interval, so the error comes from the ninth sensor; version 5 takes
  // up to eight.
  EXPECT_EQ(CreateSignalHeader(5, MakeFA("A", 900, 0, nine, 9).get(), false)->Fehler(), 69);

  // A sensor at FirstTavoSenAddr + 224.
  std::vector<ElemSpec> far = {{16, 0, 0x01}, {240, 1, 0x01}};
  // The offset is taken from the first sensor address: 240 - 16 = 224. Version 5 stores it,
  // version 4 refuses it with 74.
  const auto faFar = MakeFA("A", 100, 16, far, 2);
  const auto v5 = CreateSignalHeader(5, faFar.get(), false);
  EXPECT_EQ(v5->Fehler(), 0);
  EXPECT_EQ(v5->GetElemSenOffs(1), 224);
  EXPECT_EQ(CreateSignalHeader(4, faFar.get(), false)->Fehler(), 74);
}

// An unknown version gives a null pointer and no exception, even with raising switched on, so
// callers have to test the result.
TEST(SignalHeader, FactoryKnowsVersionsOneToFive) {
  EXPECT_EQ(CreateSignalHeader(6, nullptr, true), nullptr);
  EXPECT_EQ(CreateSignalHeader(0, nullptr, true), nullptr);
  const auto header = CreateSignalHeader(3, nullptr, true);
  EXPECT_EQ(header->DateiKopf(), 0xFF);
  // Version 3 has sensors 0 and 1, so index 2 lies outside. Getters answer an index out of range
  // with 0 instead of an error.
  EXPECT_EQ(header->GetSenValue(2), 0);
  EXPECT_EQ(header->GetElemAddr(-1), 0);
}

} // namespace
