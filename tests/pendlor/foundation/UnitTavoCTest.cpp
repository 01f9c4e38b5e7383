/*
 * Tests the numbering of signal files, the coding of events as texts, and the filling of count
 * data records. The numbering cases run on real files in a temporary folder, except where all
 * 99999 numbers are taken, which uses a listing function in place of the folder. Event texts carry
 * their values as character codes, so they are compared as code units and not as readable text.
 * The count data tests check which entries are changed and that a count beyond the lists is
 * limited.
 */
#include "pendlor/foundation/UnitTavoC.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/Utf16.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;

// One folder and its expected result: files is what the folder holds, ext and faNo are what is
// searched, and the last two fields are the name without extension and its five digits.
struct NumberingCase {
  const char* name;
  std::vector<std::u16string> files;
  const char16_t* ext;
  uint16_t faNo;
  const char16_t* fileName;
  const char16_t* numberStr;
};

class NumberingTest : public ::testing::TestWithParam<NumberingCase> {};

// The folder cases on real files.
TEST_P(NumberingTest, NextNumber) {
  const auto& c = GetParam();
  zent::testing::TempFolder folder("numbering");
  for (const auto& name : c.files) std::ofstream(folder / zent::platform::toUtf8(name)) << "x";
  // Were the folder counted, area 1 would continue at 51 and its cases would fail.
  std::filesystem::create_directory(folder / "0100050.UFF"); // a folder is no signal file
  // The old texts show that both outputs are overwritten.
  std::u16string fileName = u"old", numberStr = u"old";
  EXPECT_TRUE(GetNextSignalFileName(fromUtf8(folder.path.string()), c.ext, c.faNo, fileName, numberStr));
  EXPECT_EQ(fileName, c.fileName);
  EXPECT_EQ(numberStr, c.numberStr);
  // The record form gives the same, each text in its named field.
  const TNextSignalFileName next = GetNextSignalFileName(fromUtf8(folder.path.string()), c.ext, c.faNo);
  EXPECT_TRUE(next.Found);
  EXPECT_EQ(next.FileName, c.fileName);
  EXPECT_EQ(next.NumberStr, c.numberStr);
}

// The next number follows the last one with the searched extension, but a number taken with either
// extension is skipped. In PassesOverTaken the search for .SIG finds 13, 14 exists as .Uff, and 15
// results. In WrapPassesOverFirst 99999 wraps to 1, then 1 and 2 are taken, and 3 results.
INSTANTIATE_TEST_SUITE_P(
    Folders, NumberingTest,
    ::testing::Values(
        NumberingCase{"SigNotSearched", {u"0100012.UFF", u"0100020.SIG"}, u".UFF", 1, u"0100013", u"00013"},
        NumberingCase{"Empty", {}, u".UFF", 1, u"0100001", u"00001"},
        NumberingCase{"Wraps", {u"0199999.UFF"}, u".UFF", 1, u"0100001", u"00001"},
        NumberingCase{"NoNumber", {u"01abc.UFF"}, u".UFF", 1, u"0100001", u"00001"},
        NumberingCase{"OtherAreaAndLongerExt", {u"0200030.UFF", u"0100040.UFFX", u"0100007.uff"}, u".UFF", 1, u"0100008", u"00008"},
        NumberingCase{"LowerCaseSearch", {u"0300041.UFF"}, u".uff", 3, u"0300042", u"00042"},
        // Numbers whose name exists with either extension are passed over.
        NumberingCase{"PassesOverTaken", {u"0100012.UFF", u"0100013.sig", u"0100014.Uff"}, u".SIG", 1, u"0100015", u"00015"},
        NumberingCase{"WrapPassesOverFirst", {u"0199999.UFF", u"0100001.UFF", u"0100002.SIG"}, u".UFF", 1, u"0100003", u"00003"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Numbering, AllNumbersTakenGivesNothing) {
  std::vector<std::u16string> all;
  // Odd numbers get .UFF and even ones .SIG, so the search ends without a result only if both
  // extensions count as taken.
  for (int n = 1; n <= 99999; ++n) all.push_back(SignalFileBaseName(5, n) + (n % 2 ? u".UFF" : u".SIG"));
  std::u16string fileName = u"old", numberStr = u"old";
  std::u16string listed;
  // Captures the list by reference, so the number erased below is missing at the next call.
  auto listing = [&](const std::u16string& dir) {
    listed = dir;
    return all;
  };
  EXPECT_FALSE(GetNextSignalFileName(u"/rides", u".UFF", 5, fileName, numberStr, listing));
  EXPECT_EQ(listed, u"/rides");
  // Failure empties both outputs and does not leave the old texts.
  EXPECT_EQ(fileName, u"");
  EXPECT_EQ(numberStr, u"");
  // Index 4 holds number 5. The last .UFF is 99999, so the search wraps to 1 and passes 1 to 4
  // before it finds the gap.
  all.erase(all.begin() + 4); // number 5 is free again
  EXPECT_TRUE(GetNextSignalFileName(u"/rides", u".UFF", 5, fileName, numberStr, listing));
  EXPECT_EQ(fileName, u"0500005");
}

TEST(Numbering, BaseName) {
  EXPECT_EQ(SignalFileBaseName(3, 42), u"0300042");
  EXPECT_EQ(SignalFileBaseName(12, 99999), u"1299999");
  EXPECT_EQ(SignalFileBaseName(1, -5), u"01-00005") << "the sign before the zeros";
  // Written as a subtraction because 2147483648 does not fit an int. This value has no positive
  // int counterpart, so the sign cannot be split off by plain negation.
  EXPECT_EQ(SignalFileBaseName(1, -2147483647 - 1), u"01-2147483648");
  // Five digits are a minimum width; a longer number is not cut.
  EXPECT_EQ(SignalFileBaseName(7, 123456), u"07123456");
}

TEST(EventTexts, CodesAsCharacters) {
  uint8_t kind = 0;
  std::u16string text;
  DoorStatusEventStr(dsOpen, kind, text);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(text, std::u16string(1, u'\x02'));
  CountDataStatusEventStr(cdsNewCountResAvail, kind, text);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(text, std::u16string(1, u'\x02'));
  CountResultEventStr(7, THCCountValues{10, 200, 300, 0xABCD}, kind, text);
  EXPECT_EQ(kind, 3);
  // The values above one byte are split with the low byte first: 300 is 1 * 256 + 44 and gives 44,
  // 1, and 0xABCD gives 0xCD, 0xAB.
  EXPECT_EQ(text, (std::u16string{7, 10, 200, 44, 1, 0xCD, 0xAB}));
  SenTemperatureEventStr(2, 200, kind, text);
  EXPECT_EQ(kind, 4);
  // Unlike the other events this one is readable text, two hexadecimal digits for each value: 200
  // is C8.
  EXPECT_EQ(text, u"02 C8");
}

TEST(CountData, Initialisers) {
  TTavo5CountDataCat cat{1, 2, 3};
  InitTavo5CountDataCat(cat);
  EXPECT_EQ(cat.Category_Id, 255);
  EXPECT_EQ(+cat.Boarding, 0);

  TTavo5CountCategories cats;
  cats.CountCategoryCnt = 2;
  // Entries count from 1, so a count of 2 covers entries 1 and 2.
  cats.CountCategoryList[1].Category_Id = 11;
  cats.CountCategoryList[2].Category_Id = 12;
  TTavo5CountData data;
  data.CountDataCatList[2] = {99, 5, 6};
  data.CountDataCatList[3] = {33, 7, 8}; // above the count: left alone
  data.CountDataCatValList[3] = true;
  InitTavo5CountDataValid(cats, data);
  EXPECT_EQ(data.CountDataCatCnt, 2);
  EXPECT_TRUE(data.CountDataCatValList[1] && data.CountDataCatValList[2]);
  EXPECT_EQ(data.CountDataCatList[2].Category_Id, 12);
  // The 5 and 6 set above are cleared, while the category comes from the matching entry of cats.
  EXPECT_EQ(data.CountDataCatList[2].Boarding + data.CountDataCatList[2].Alighting, 0);
  EXPECT_EQ(data.CountDataCatList[3].Category_Id, 33);
  EXPECT_TRUE(data.CountDataCatValList[3]);
  InitTavo5CountDataInvalid(cats, data);
  EXPECT_FALSE(data.CountDataCatValList[1] || data.CountDataCatValList[2]);
  // Invalid data still gets its categories; only the flags tell it from valid data.
  EXPECT_EQ(data.CountDataCatList[1].Category_Id, 11);
  // A count beyond the lists stops at their end.
  cats.CountCategoryCnt = 200;
  InitTavo5CountDataValid(cats, data);
  // The count of 200 is limited to the 10 entries, so the filling does not reach index 11, which
  // throws.
  EXPECT_EQ(data.CountDataCatCnt, 10);
  EXPECT_THROW(data.CountDataCatList[11], std::out_of_range);
}

} // namespace
