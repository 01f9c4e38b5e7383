// The ride's rows, its protocol and report files, and the metadata and statistics models,
// without a window.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/ProtocolFile.h"
#include "pendlor/windows/ProtocolRows.h"
#include "pendlor/windows/StatisticsModel.h"
#include "pendlor/windows/UnitFormMain.h"
#include "platform/process/Utf16.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempFolder.h"

namespace windowstest {
namespace {

using namespace pendlor::windows;
using namespace pendlor::foundation;

// Builds a time with the milliseconds at zero. A date that does not encode fails the calling test
// but still returns, so a wrong constant shows up here and again in the comparisons that use it.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime t;
  EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, 0}, t));
  return t;
}

// The files hold ANSI bytes while the program's texts are UTF-16; encoding first lets a test
// compare what would stand on disk, line ends included.
std::string Ansi(const std::u16string& text) { return EncodeTextAs(text, TTextEncoding::Ansi); }

// Appends a row to the area fa and fills its cells from column 0 on. Fewer cells than columns
// leave the rest as the store made them; the index is not checked, so a list must not be longer
// than the row's ten cells. A failed ASSERT here leaves this helper, and the calling test goes on.
void SetRow(TProtocolStore& rows, int fa, std::initializer_list<const char16_t*> cells) {
  TProtocolRow* row = nullptr;
  ASSERT_TRUE(rows.AddProtocolRow(fa, false, nullptr, &row));
  int c = 0;
  for (const char16_t* cell : cells) (*row)[c++] = cell;
}

// A ride of two doors: door 1 with two openings, door 2 without any.
struct TwoDoorRide {
  TRideRecord ride;
  TMetadataModel metadata;
  TProtocolStore rows;
  TStatisticsModel statistics;
  TMsgs msgs;
  TReportTexts texts;

  TwoDoorRide() {
    ride.ApplProgNameAndVerStr = u"Pendlor 1.0";
    ride.OSVerAndNameStr = u"Linux";
    ride.ComputerAndUserName = u"host/user";
    ride.ApplProgCmdLine = u"Pendlor";
    ride.ApplProgStartDateTimeStr = u"01.03.2024 09:00:00";
    ride.TavoTessel = true;
    ride.UffRecording = true;
    ride.StartOfTestRide = At(2024, 3, 1, 9, 5, 7);
    ride.FACount = 2;
    // Areas count from 1 in these arrays, so element 0 is a filler: door 1 has address 1 and one
    // sensor, door 2 has address 2 and none.
    ride.FAAddrs = {0, 1, 2};
    ride.FASenCnts = {0, 1, 0};
    ride.ElemCombNames[1] = u"E1";
    metadata.EditLocation = u"Line 4";
    metadata.EditCustomer = u"Transit";
    metadata.SetVehicleCategoryStr(u"Bus");
    metadata.EditVehicleType = u"GT 8/2";
    metadata.EditVehicleManufacturer = u"Maker";
    metadata.EditNumberPlate = u"B-1";
    metadata.SetSenCount(1);
    metadata.SetSenInfo(1, u"S1 info");
    metadata.SetSenFANo(1, 1);
    metadata.MemoRemarks = {u"calm"};
    metadata.SetFACount(2);
    metadata.SetDoorTypeStr(1, u"Sliding");
    // Sizes are held in millimetres. The protocol writes each twice, as given and divided by ten,
    // so 1200 appears as "Width mm=1200" and "Width=120".
    metadata.SetDoorWidthMm(1, 1200);
    metadata.SetDoorHeightMm(1, 2000);
    metadata.SetVehDoorNo(1, 1);
    metadata.SetDoorEntryStr(1, u"Low floor");
    rows.SetFACount(2);
    // The cells follow the grid's columns: number, file name, open, closed, period, TAVO In and
    // Out, Manual In and Out, remarks. This row is the one with an error: TAVO In 5 against Manual
    // In 4. The next row agrees, so every difference in the expected statistics comes from here.
    SetRow(rows, 1, {u"1", u"0100001", u"09:05:10", u"09:05:20", u"10.0 s", u"5", u"3", u"4", u"3", u""});
    SetRow(rows, 1, {u"2", u"0100002", u"09:07:00", u"09:07:05", u"5.0 s", u"2", u"2", u"2", u"2", u"ok"});
    for (const char16_t* text : MainMsgTexts) msgs.Add(text);
    // The texts point at this object's own messages, so a copy of the ride would still point into
    // the original. The tests build a ride in place and keep it as long as its texts are in use.
    texts.Msgs = &msgs;
    // The first messages are the column headings in column order; a message inserted before them
    // would shift the headings of the report.
    for (int c = 0; c < ProtocolRowLen; ++c) texts.GridHeaders[c] = msgs.GetMsg(c);
  }
};

// The exact bytes expected for TwoDoorRide, with sections, keys and CRLF line ends in their
// written order. Door 2 shows how unset values look: type and entry become "Unknown", sizes and
// door number stay empty, and the sections for its area and events are still written with zero
// counts.
const char* const TwoDoorProtocol =
    "[File]\r\nFormat=PLR 2.4\r\n"
    "[Environment]\r\nProgramm Version=Pendlor 1.0\r\nOperating System=Linux\r\nUser=host/user\r\n"
    "Command Line=Pendlor\r\nProgramm Start=01.03.2024 09:00:00\r\n"
    "[Flags]\r\nTAVO TESSEL=1\r\nUFF Recording=1\r\nUTP PC address usage=0\r\nNo sensor scan=0\r\n"
    "Function area exclusion=0\r\nDoor State Control=0\r\nDoor State Recording=0\r\nCrane Runway Test=0\r\n"
    "Count Category Resolution=0\r\nSensor and FA Statuses=0\r\n"
    "[Test Ride]\r\nLocation/Route=Line 4\r\nCustomer/Project=Transit\r\nVehicle Category=Bus\r\n"
    "Vehicle Type=GT 8/2\r\nManufacturer=Maker\r\nNumber Plate=B-1\r\nAnalyzer Product Name=\r\n"
    "Device Number=\r\nFirmware=\r\n"
    "[Sensors]\r\nCount=1\r\n[Sensor 1]\r\nInformation=S1 info\r\n"
    "[Remarks]\r\nLines=1\r\nLine 1=calm\r\n"
    "[DateTimestamps]\r\nStart Of Test Ride=01.03.2024 09:05:07\r\nEnd Of Test Ride=\r\nLast Postprocessing=\r\n"
    "[Function Areas]\r\nCount=2\r\n"
    "[Door 1]\r\nType=Sliding\r\nWidth mm=1200\r\nHeight mm=2000\r\nWidth=120\r\nHeight=200\r\n"
    "Vehicle Door No.=1\r\nDoor Entry=Low floor\r\n"
    "[FA 1]\r\nAddress=1\r\nSensor Count=1\r\nElement Combination=E1\r\n"
    "[Events Door 1]\r\nCount=2\r\n"
    "[Event 1 at Door 1]\r\nNo.=1\r\nFile Name=0100001\r\nDoor open=09:05:10\r\nDoor closed=09:05:20\r\n"
    "Period=10.0 s\r\nTAVO In=5\r\nTAVO Out=3\r\nManual In=4\r\nManual Out=3\r\nRemarks=\r\n"
    "[Event 2 at Door 1]\r\nNo.=2\r\nFile Name=0100002\r\nDoor open=09:07:00\r\nDoor closed=09:07:05\r\n"
    "Period=5.0 s\r\nTAVO In=2\r\nTAVO Out=2\r\nManual In=2\r\nManual Out=2\r\nRemarks=ok\r\n"
    "[Door 2]\r\nType=Unknown\r\nWidth mm=\r\nHeight mm=\r\nWidth=\r\nHeight=\r\nVehicle Door No.=\r\n"
    "Door Entry=Unknown\r\n"
    "[FA 2]\r\nAddress=2\r\nSensor Count=0\r\nElement Combination=\r\n"
    "[Events Door 2]\r\nCount=0\r\n";

// Reads a protocol text as the program does: in memory, never written back.
struct LoadedProtocol {
  TRideRecord ride;
  TMetadataModel metadata;
  TProtocolStore rows;
  // Stays empty when the whole text was accepted, so tests check it before they look at the other
  // members.
  std::string error;

  // The cap is the highest number of function areas the reader accepts. A range error is kept as
  // text so that a test can compare it; whatever was read before the error stays in the members.
  // Any other exception goes on to the test and fails it.
  explicit LoadedProtocol(const std::string& bytes, uint8_t cap = 16) {
    TZentIniFile file(u"/nonexistent/Protocol.plr", false);
    file.SetReadOnly(true);
    file.LoadFromBytes(bytes, TTextEncoding::Ansi);
    try {
      ReadProtocol(file, cap, ride, metadata, rows);
    } catch (const TProtocolRangeError& e) {
      error = e.what();
    }
  }
};

// ---- Row store and grid rules --------------------------------------------------------------

TEST(ProtocolRowsTest, PendingManualCountsMoveIntoTheNextRowOfTheirDoor) {
  TProtocolStore rows;
  rows.SetFACount(2);
  SetRow(rows, 1, {u"1"});
  // Typed below door 1's last row, before its next opening; door 2 opens meanwhile.
  rows.PendingRow(1)[ManualInCol] = u"3";
  // Pending entries are kept per door, apart from the stored rows, until that door's next row
  // exists.
  rows.PendingRow(1)[ManualOutCol] = u"2";
  rows.PendingRow(1)[RemarksCol] = u"crowded";
  SetRow(rows, 2, {u"1"});
  // Door 2 has nothing pending. This move must not hand it door 1's entries, which the check on
  // door 2's Manual In below confirms.
  rows.MovePendingManualEntries(2);
  // The row is added first and the move follows, because the move fills the last row of the door.
  SetRow(rows, 1, {u"2"});
  rows.MovePendingManualEntries(1);
  const TProtocolRow& last = *rows.GetLastProtocolRow(1);
  EXPECT_EQ(last[0], u"2");
  EXPECT_EQ(last[ManualInCol], u"3");
  EXPECT_EQ(last[ManualOutCol], u"2");
  EXPECT_EQ(last[RemarksCol], u"crowded");
  // The entries are moved and not copied; left in place they would turn up again in the following
  // opening.
  EXPECT_TRUE(rows.PendingRow(1)[ManualInCol].empty());
  EXPECT_TRUE((*rows.GetLastProtocolRow(2))[ManualInCol].empty());
  EXPECT_TRUE((*rows.GetProtocolRowPtr(1, 1))[ManualInCol].empty());
}

TEST(ProtocolRowsTest, RowAccessStopsAtTheCountsAndExtensionRowsStartNotValid) {
  TProtocolStore rows;
  rows.SetFACount(1);
  // Category lists count from 1 as rows do. The area's list has to be filled before the row is
  // added, since the new extension row takes its category ids from there.
  rows.CountCategories(1).CountCategoryCnt = 1;
  rows.CountCategories(1).CountCategoryList[1].Category_Id = 3;
  TProtocolExtRow* ext = nullptr;
  TProtocolRow* row = nullptr;
  ASSERT_TRUE(rows.AddProtocolRow(1, true, &ext, &row));
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(row->size(), 10u);
  EXPECT_EQ(ext->CountRes.CountDataCatList[1].Category_Id, 3);
  // The id is known from the start but no count has arrived yet, and the flag keeps the two apart:
  // a category without a count is not the same as a count of zero.
  EXPECT_FALSE(ext->CountRes.CountDataCatValList[1]);
  // Row numbers run from 1 to the row count, so with one row both 0 and 2 give null.
  EXPECT_EQ(rows.GetProtocolRowPtr(1, 0), nullptr);
  EXPECT_EQ(rows.GetProtocolRowPtr(1, 2), nullptr);
  EXPECT_EQ(rows.GetProtocolRowPtr(2, 1), nullptr); // above FACount
  // Area 17 is refused, and the row pointer, still set from the call above, is reset to null so
  // that a caller cannot go on writing to the earlier row.
  EXPECT_FALSE(rows.AddProtocolRow(17, false, nullptr, &row));
  EXPECT_EQ(row, nullptr);
  rows.ClearProtocol(1);
  EXPECT_EQ(rows.GetProtocolRowCount(1), 0);
  EXPECT_EQ(rows.GetProtocolExtRowPtr(1, 1), nullptr);
}

TEST(ProtocolRowsTest, GridRowsFontAndEditingRule) {
  // The grid has at least 201 rows. Above that it takes two more than the stored rows, 250 giving
  // 252, or one more when the flag is set, giving 251.
  EXPECT_EQ(FitGridRowCount(10, false), 201);
  EXPECT_EQ(FitGridRowCount(250, false), 252);
  EXPECT_EQ(FitGridRowCount(250, true), 251);
  EXPECT_EQ(GridColWidth(0, GridFontSize(5)), 81);
  EXPECT_EQ(GridColWidth(9, GridFontSize(0)), 388);
  // The two conversions must undo each other, or an edit would land in a different row from the
  // one shown.
  EXPECT_EQ(ModelRowToGridRow(GridRowToModelRow(7)), 7);

  // Both states have 10 stored rows in a grid of 201 and differ in the first column that may be
  // edited: Manual In (7) here, Remarks (9) in the next one.
  TGridEditState normal{true, 201, 10, ManualInCol};
  TGridEditState crane{true, 201, 10, RemarksCol};
  struct Case {
    const TGridEditState* state;
    int row, col;
    bool editable;
  } cases[] = {
      {&normal, 1, 7, true},   {&normal, 11, 8, true}, {&normal, 12, 7, false}, // two below the last
      {&normal, 0, 9, false},  {&normal, 5, 6, false}, {&normal, 5, 0, false},
      {&crane, 5, 7, false},   {&crane, 5, 8, false},  {&crane, 5, 9, true},
  };
  // With 10 rows, grid row 11 is the empty one just below the last, where pending entries are
  // typed, and so can be edited; row 12 cannot. Row 0 is refused, as are columns left of the
  // state's first editable one.
  for (const Case& c : cases) EXPECT_EQ(CanEditGridCell(*c.state, c.row, c.col), c.editable) << c.row << "," << c.col;
  // The same cell as the first case, with the first member false: that alone forbids editing.
  TGridEditState noDoor{false, 201, 10, ManualInCol};
  EXPECT_FALSE(CanEditGridCell(noDoor, 1, 7));
}

// ---- Protocol file -------------------------------------------------------------------------

TEST(ProtocolFileTest, TwoDoorRideIsWrittenByteExactAndReadBackTheSame) {
  TwoDoorRide r;
  const std::string bytes = Ansi(ProtocolText(r.ride, false, r.metadata, r.rows));
  EXPECT_EQ(bytes, TwoDoorProtocol);

  LoadedProtocol loaded(bytes);
  ASSERT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.ride.FACount, 2);
  EXPECT_EQ(loaded.rows.GetProtocolRowCount(1), 2);
  EXPECT_EQ(loaded.metadata.GetSenFANo(1), 1);
  EXPECT_EQ(loaded.metadata.GetDoorWidthMm(1), 1200);
  // Writing the loaded ride again gives the same bytes, so reading loses nothing that the writer
  // puts out. A key added to the writer but not to the reader fails here once it has a value.
  EXPECT_EQ(Ansi(ProtocolText(loaded.ride, false, loaded.metadata, loaded.rows)), bytes);
}

// Covers the way of category counts from an extension row into the file and back: the keys carry
// the category's id, not its place in the list.
TEST(ProtocolFileTest, CategoryCountsOfAnEventHaveKeysOnlyWhenValid) {
  TwoDoorRide r;
  r.ride.CountCategoryResolution = true;
  for (int fa : {1, 2}) {
    auto& cats = r.rows.CountCategories(fa);
    cats.CountCategoryCnt = 2;
    cats.CountCategoryList[1].Category_Id = 3;
    cats.CountCategoryList[2].Category_Id = 7;
  }
  TProtocolExtRow* ext = nullptr;
  ASSERT_TRUE(r.rows.AddProtocolRow(2, true, &ext, nullptr));
  // Place 1 holds id 3 and is marked valid, so its counts are written as "TAVO In 3=5" and "TAVO
  // Out 3=2". Place 2, id 7, keeps its flag unset and must leave no key.
  ext->CountRes.CountDataCatValList[1] = true;
  ext->CountRes.CountDataCatList[1].Boarding = 5;
  ext->CountRes.CountDataCatList[1].Alighting = 2;
  const std::u16string text = ProtocolText(r.ride, false, r.metadata, r.rows);
  const size_t event = text.find(u"[Event 1 at Door 2]");
  ASSERT_NE(event, std::u16string::npos);
  // The search is limited to the text from this event on, so that keys of door 1's events cannot
  // satisfy or spoil the checks.
  const std::u16string section = text.substr(event);
  EXPECT_NE(section.find(u"Remarks=\r\nTAVO In 3=5\r\nTAVO Out 3=2\r\n"), std::u16string::npos);
  EXPECT_EQ(section.find(u"TAVO In 7"), std::u16string::npos);

  LoadedProtocol loaded(Ansi(text));
  ASSERT_EQ(loaded.error, "");
  const TProtocolExtRow* back = loaded.rows.GetProtocolExtRowPtr(2, 1);
  ASSERT_NE(back, nullptr);
  // The unary plus promotes a narrow integer to int, so a failure prints a number and not a
  // character.
  EXPECT_EQ(+back->CountRes.CountDataCatList[1].Boarding, 5);
  EXPECT_EQ(+back->CountRes.CountDataCatList[1].Alighting, 2);
  // The area's category list comes back in full, although the event had no count for id 7.
  EXPECT_EQ(loaded.rows.CountCategories(2).CountCategoryList[2].Category_Id, 7);
}

// A count from a file is checked before it is used, as it decides how much is read and stored. The
// last case is the counterpart: a count of one whose event section is absent is no error.
TEST(ProtocolFileTest, CountsOutsideTheirRangesAreRefused) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"[Sensors]\r\nCount=300\r\n", "Range check error"},
      {"[Sensors]\r\nCount=-1\r\n", "Range check error"},
      {"[Function Areas]\r\nCount=256\r\n", "Range check error"},
      // Two event sections cannot hold two billion rows.
      {"[Function Areas]\r\nCount=1\r\n[Events Door 1]\r\nCount=2000000000\r\n[Event 1 at Door 1]\r\n"
       "[Event 2 at Door 1]\r\n",
       "Range check error"},
      {"[Remarks]\r\nLines=1000000\r\nLine 1=a\r\n", "Range check error"},
      {"[Function Areas]\r\nCount=1\r\n[FA 1]\r\nSensor Count=256\r\n", "Range check error"},
      {"[Function Areas]\r\nCount=1\r\n[Events Door 1]\r\nCount=1\r\n", ""},
  };
  for (const Case& c : cases) {
    LoadedProtocol loaded(c.text);
    EXPECT_EQ(loaded.error, c.error) << c.text;
    // Holds for the refused texts too: a claimed two billion events must not leave rows behind.
    EXPECT_LE(loaded.rows.GetProtocolRowCount(1), 1) << c.text;
  }
}

// Five areas with a cap of four give none at all, neither an error nor the first four, and the
// events of door 1 are not read either. Sensors above their limit are treated differently: those
// are cut.
TEST(ProtocolFileTest, FACountAboveTheCapGivesNoFunctionArea) {
  LoadedProtocol loaded("[Function Areas]\r\nCount=5\r\n[Events Door 1]\r\nCount=1\r\n[Event 1 at Door 1]\r\nNo.=1\r\n",
                        4);
  ASSERT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.ride.FACount, 0);
  EXPECT_EQ(loaded.rows.GetProtocolRowCount(1), 0);
}

TEST(ProtocolFileTest, TimesAndPostProcessing) {
  TwoDoorRide r;
  r.ride.StartOfTestRide = TDateTime();
  // Fixes the current time while it is in scope, so the post-processing time can be compared
  // exactly.
  zent::testing::FixedClock clock(At(2024, 3, 2, 10, 11, 12));
  // The second argument is the offline mode. In it ProtocolText also changes the ride it is given:
  // it stores the clock's time as LastPostprocessing, which is checked below.
  const std::u16string offline = ProtocolText(r.ride, true, r.metadata, r.rows);
  EXPECT_NE(offline.find(u"Start Of Test Ride=\r\n"), std::u16string::npos);
  EXPECT_NE(offline.find(u"Last Postprocessing=02.03.2024 10:11:12\r\n"), std::u16string::npos);
  EXPECT_EQ(r.ride.LastPostprocessing, At(2024, 3, 2, 10, 11, 12));
  LoadedProtocol loaded(Ansi(offline));
  // An empty time in the file reads back as the value 0, the same as a default TDateTime, so an
  // unset start survives the round trip.
  EXPECT_EQ(loaded.ride.StartOfTestRide.Value, 0);
  EXPECT_EQ(loaded.ride.LastPostprocessing, At(2024, 3, 2, 10, 11, 12));
  // Outside offline mode a loaded post-processing time is kept, and a recorded ride has none.
  EXPECT_NE(ProtocolText(loaded.ride, false, r.metadata, r.rows).find(u"Last Postprocessing=02.03.2024 10:11:12\r\n"),
            std::u16string::npos);
  r.ride.LastPostprocessing = TDateTime();
  EXPECT_NE(ProtocolText(r.ride, false, r.metadata, r.rows).find(u"Last Postprocessing=\r\n"), std::u16string::npos);
}

TEST(ProtocolFileTest, SensorTextsStayOnTheirLineAndFortySensorsAreCutToThirtyTwo) {
  TwoDoorRide r;
  // A sensor text that looks like protocol lines. Each CR and each LF becomes one blank, so a CRLF
  // leaves two.
  r.metadata.SetSenInfo(1, u"S1\r\n[Function Areas]\r\nCount=16");
  const std::u16string text = ProtocolText(r.ride, false, r.metadata, r.rows);
  EXPECT_NE(text.find(u"Information=S1  [Function Areas]  Count=16\r\n"), std::u16string::npos);
  LoadedProtocol cr(Ansi(text));
  // Had the breaks been kept, the text would have brought a second [Function Areas] section with a
  // count of 16 into the file.
  EXPECT_EQ(cr.ride.FACount, 2);

  std::string forty = "[Sensors]\r\nCount=40\r\n";
  for (int k = 1; k <= 40; ++k) forty += "[Sensor " + std::to_string(k) + "]\r\nInformation=s" + std::to_string(k) + "\r\n";
  LoadedProtocol loaded(forty);
  ASSERT_EQ(loaded.error, "");
  // The ride record keeps the count as the file states it, while the metadata holds 32 sensors;
  // code that walks the metadata must take the count from there.
  EXPECT_EQ(loaded.ride.SenCount, 40);
  EXPECT_EQ(loaded.metadata.SenCount(), 32);
  EXPECT_EQ(loaded.metadata.GetSenInfo(32), u"s32");
  EXPECT_EQ(loaded.metadata.GetSenInfo(33), u"");
  // Writing past the last sensor is ignored, as reading past it gives an empty text.
  loaded.metadata.SetSenInfo(33, u"x");
  EXPECT_EQ(loaded.metadata.GetSenInfo(33), u"");
}

TEST(ProtocolFileTest, FilesAreWrittenWholeAndAMissingFolderWritesNone) {
  zent::testing::TempFolder folder("ridefiles");
  TwoDoorRide r;
  TRideFiles files;
  // These texts still refer to the messages inside r, so r has to outlive files.
  files.Texts = r.texts;
  files.Directory = zent::platform::fromUtf8(folder.path.string()) + u"/absent";
  files.ProtocolPath = files.Directory + u"/Protocol.plr";
  files.ReportPath = files.Directory + u"/Report.csv";
  std::u16string error;
  // The folder is not created for the caller; its absence is reported by name.
  EXPECT_FALSE(WriteRideFiles(files, r.ride, r.metadata, r.rows, r.statistics, error));
  EXPECT_EQ(error, u"Directory \"" + files.Directory + u"\" does not exist.");

  files.Directory = zent::platform::fromUtf8(folder.path.string());
  files.ProtocolPath = files.Directory + u"/Protocol.plr";
  files.ReportPath = files.Directory + u"/Report.csv";
  ASSERT_TRUE(WriteRideFiles(files, r.ride, r.metadata, r.rows, r.statistics, error)) << zent::platform::toUtf8(error);
  EXPECT_EQ(ReadFileBytes(files.ProtocolPath), TwoDoorProtocol);

  // A report that cannot be written leaves the new protocol and reports the failure.
  std::filesystem::remove(folder / "Report.csv");
  // A folder with the report's name makes the report's write fail while the protocol's can still
  // succeed.
  std::filesystem::create_directory(folder / "Report.csv");
  r.metadata.EditLocation = u"Line 5";
  EXPECT_FALSE(WriteRideFiles(files, r.ride, r.metadata, r.rows, r.statistics, error));
  EXPECT_FALSE(error.empty());
  // The protocol is in place with the new location although the call returned false, so a false
  // result does not mean that nothing was written.
  EXPECT_NE(ReadFileBytes(files.ProtocolPath).find("Location/Route=Line 5"), std::string::npos);

  TRideRecord ride;
  TMetadataModel metadata;
  TProtocolStore rows;
  EXPECT_TRUE(ReadRideProtocolFile(files.ProtocolPath, 16, ride, metadata, rows, error));
  EXPECT_EQ(metadata.EditLocation, u"Line 5");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // next read.
  std::ofstream(folder / "Protocol.plr", std::ios::trunc) << "[Sensors]\r\nCount=300\r\n";
  EXPECT_FALSE(ReadRideProtocolFile(files.ProtocolPath, 16, ride, metadata, rows, error));
  // The file reader turns the range error into a false result and a text with the loading method's
  // name in front; ReadProtocol itself throws.
  EXPECT_EQ(error, u"TFormMain.LoadProtocol: Range check error");
}

// ---- Report --------------------------------------------------------------------------------

// The error blocks hold one line per row of the statistics window's error grid, which has its
// "Unbalanced" row in expert mode only.
TEST(ReportFileTest, TwoDoorRideIsWrittenByteExact) {
  for (const bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert mode" : "outside expert mode");
    // A new ride for each mode, so nothing the first report leaves in the statistics reaches the
    // second.
    TwoDoorRide r;
    // One string serves both the balanced and unbalanced lines because the two agree for this
    // ride. Door 1 sums to 7 in and 5 out against 6 and 5 by hand: 1/6 is 16.7 %, 0/5 is 0.0 %,
    // and 1/11 over both directions is 9.1 %. Door 2 has nothing to divide by and shows "-", so
    // the total equals door 1's result.
    auto errorBlock = [expert](const std::string& balanced, const std::string& passenger) {
      return "Error;Boarding;Alighting;Total\r\nBalanced;" + balanced + "\r\n" +
             (expert ? "Unbalanced;" + balanced + "\r\n" : "") + "Passenger error;" + passenger + "\r\n";
    };
    const std::string expected =
        "Location/Route;Line 4\r\nCustomer/Project;Transit\r\nVehicle category;Bus\r\nVehicle type;GT 8/2\r\n"
        "Manufacturer;Maker\r\nNumber plate;B-1\r\nAnalyzer product name;\r\nDevice number;\r\nFirmware;\r\n"
        "Sensor 1;S1 info\r\nRemarks;calm\r\n\r\n"
        "Door 1;Type;Sliding\r\n;Width in mm;1200\r\n;Height in mm;2000\r\n;Address;1\r\n;Sensor count;1\r\n"
        ";Element combination;E1\r\n;Vehicle door no.;1\r\n;Entry;Low floor\r\n\r\n"
        "No.;File Name;Door open;Door closed;Period;TAVO In;TAVO Out;Manual In;Manual Out;Remarks;;Diff. In;"
        "Diff. Out;Abs. In;Abs. Out\r\n"
        "1;0100001;09:05:10;09:05:20;10.0 s;5;3;4;3;;;1;0;1;0\r\n"
        "2;0100002;09:07:00;09:07:05;5.0 s;2;2;2;2;ok;;0;0;0;0\r\n"
        "Sums;;;;;7;5;6;5;;;+ 1;0;1;0\r\n\r\n" +
        errorBlock("16.7 %;0.0 %;9.1 %", "9.1 %") + "\r\n" +
        "Door 2;Type;\r\n;Width in mm;\r\n;Height in mm;\r\n;Address;2\r\n;Sensor count;0\r\n"
        ";Element combination;\r\n;Vehicle door no.;\r\n;Entry;\r\n\r\n"
        "No.;File Name;Door open;Door closed;Period;TAVO In;TAVO Out;Manual In;Manual Out;Remarks;;Diff. In;"
        "Diff. Out;Abs. In;Abs. Out\r\n"
        "Sums;;;;;0;0;0;0;;;0;0;0;0\r\n\r\n" +
        errorBlock("-;-;-", "-") + "\r\n" + "Total result\r\n" + errorBlock("16.7 %;0.0 %;9.1 %", "9.1 %");
    EXPECT_EQ(Ansi(ReportText(r.texts, r.ride, expert, r.metadata, r.rows, r.statistics)), expected);
  }
}

TEST(ReportFileTest, CellsLoseTheirLineBreaks) {
  TwoDoorRide r;
  (*r.rows.GetProtocolRowPtr(1, 1))[RemarksCol] = u"a\r\nb";
  r.metadata.SetSenInfo(1, u"x\ny");
  const std::u16string text = ReportText(r.texts, r.ride, false, r.metadata, r.rows, r.statistics);
  // The pattern starts at Manual Out and runs over the remark and the empty separating column to
  // the difference of 1, so it also shows that the cell did not shift its neighbours.
  EXPECT_NE(text.find(u";3;a  b;;1;"), std::u16string::npos);
  EXPECT_NE(text.find(u"Sensor 1;x y\r\n"), std::u16string::npos);
}

TEST(ReportFileTest, CsvLines) {
  TReportCsvLine line;
  // The name's last five digits are the number and those before them the area: 0100012 is area 1,
  // number 12. The extension and the blanks around the semicolons are dropped. The manual counts
  // come before the system's.
  ASSERT_TRUE(ReadReportCsvLine(u"0100012.uff ; 3 ; 2 ; 4 ; 2", line));
  EXPECT_EQ(line.FANo, 1);
  EXPECT_EQ(line.Number, 12);
  EXPECT_EQ(line.Name, u"0100012");
  EXPECT_EQ(line.ManualIn, 3);
  EXPECT_EQ(line.ManualOut, 2);
  EXPECT_EQ(line.SystemIn, 4);
  EXPECT_EQ(line.SystemOut, 2);
  // Accepted are area 16 and a name without its leading zero, also with an upper-case extension.
  // Skipped are area 17, number 0, a missing count, a count that is no number and a name of eight
  // digits.
  struct Case {
    const char16_t* line;
    int fa; // 0: skipped
  } cases[] = {{u"1600001;1;1;1;1", 16}, {u"1700001;1;1;1;1", 0}, {u"0100000;1;1;1;1", 0},
               {u"0100001;1;1;1", 0},    {u"300001.UFF;0;0;0;0", 3}, {u"0100001;x;1;1;1", 0},
               {u"01000001;1;1;1;1", 0}};
  for (const Case& c : cases) {
    TReportCsvLine r;
    EXPECT_EQ(ReadReportCsvLine(c.line, r), c.fa != 0) << zent::platform::toUtf8(c.line);
    if (c.fa) { EXPECT_EQ(r.FANo, c.fa); }
  }

  TProtocolStore rows;
  rows.SetFACount(16);
  // Both line ends are accepted, and a line that does not parse is passed over without ending the
  // load. The result counts the rows added.
  EXPECT_EQ(LoadReportCsvText(u"0100012.uff;3;2;4;2\r\n0300001;1;1;1;1\nnoise\r\n", rows), 2);
  const TProtocolRow& row = *rows.GetProtocolRowPtr(1, 1);
  // The grid's order differs from the line's: the system counts 4 and 2 go to the TAVO columns,
  // and the manual 3 and 2 follow them. The times and the period are not in the line and stay
  // empty.
  EXPECT_EQ(row, (TProtocolRow{u"12", u"0100012", u"", u"", u"", u"4", u"2", u"3", u"2", u""}));

  TwoDoorRide r;
  TProtocolStore none;
  EXPECT_EQ(LoadReportCsvText(ReportText(r.texts, r.ride, false, r.metadata, r.rows, r.statistics), none), 0);
}

// ---- Models --------------------------------------------------------------------------------

TEST(StatisticsModelTest, SumsPercentagesAndRowsThatAreNotCounted) {
  TProtocolStore rows;
  rows.SetFACount(2);
  SetRow(rows, 1, {u"1", u"a", u"", u"", u"", u"5", u"3", u"4", u"3"});
  // Without a Manual In there is nothing to compare, so the whole row stays out of the sums; its
  // TAVO In of 2 would otherwise make 9 of the expected 7.
  SetRow(rows, 1, {u"2", u"b", u"", u"", u"", u"2", u"2", u"", u"2"}); // Manual In empty
  SetRow(rows, 2, {u"1", u"c", u"", u"", u"", u"2", u"2", u"2", u"2"});
  TStatisticsModel stats;
  // The third argument chooses the door, 0 taking all of them, and the last one is the expert
  // mode.
  stats.UpdateStatistics(rows, 2, 0, true);
  EXPECT_EQ(stats.StatisticsRowCount(), 3);
  EXPECT_EQ(stats.ValidStatRows(), 2);
  // Door 2's row is the one without error; door 1's first row is off by one, and its second is not
  // counted.
  EXPECT_EQ(stats.ErrorFreeCount(), 1);
  EXPECT_EQ(stats.SumTavoInStr, u"7");
  EXPECT_EQ(stats.SumTavoOutStr, u"5");
  EXPECT_EQ(stats.SumManuInStr, u"6");
  EXPECT_EQ(stats.SumManuOutStr, u"5");
  EXPECT_EQ(stats.SumDiffInStr, u"+ 1");
  EXPECT_EQ(stats.SumDiffInColor(), clStatGreen);
  EXPECT_EQ(stats.BalancedErrorInStr, u"16.7 %");
  EXPECT_EQ(stats.BalancedErrorOutStr, u"0.0 %");
  EXPECT_EQ(stats.BalancedErrorStr, u"9.1 %");
  EXPECT_EQ(stats.UnbalancedErrorStr, u"9.1 %");
  EXPECT_EQ(stats.PassengerErrorStr, u"9.1 %");
  EXPECT_EQ(stats.GetStatisticCell(0, 2), u"3");
  EXPECT_EQ(stats.GetStatisticCell(6, 1), u"");
  EXPECT_EQ(stats.GetStatisticCell(6, 3), u"");
  EXPECT_EQ(stats.GetStatisticCell(10, 0), u"");

  // Door 2 alone has one row. Its own error would be zero, so the 9.1 % below can only come from
  // the call before.
  stats.UpdateStatistics(rows, 2, 2, false);
  EXPECT_EQ(stats.StatisticsRowCount(), 1);
  EXPECT_EQ(stats.UnbalancedErrorStr, u"9.1 %"); // kept outside expert mode
  TProtocolStore empty;
  stats.UpdateStatistics(empty, 2, 0, false);
  // With no manual counts the divisor is zero, and a dash takes the place of a percentage.
  EXPECT_EQ(stats.BalancedErrorStr, u"-");
  EXPECT_EQ(stats.PassengerErrorStr, u"-");
  EXPECT_EQ(stats.SumDiffInStr, u"0");

  EXPECT_EQ(IntToSignedStr(-4), u"- 4");
  EXPECT_EQ(SignColor(-1), clRed);
  EXPECT_EQ(SignColor(0), clWindowText);
}

TEST(MetadataModelTest, ConversionsKeyTextsAndDirectory) {
  TMetadataModel m;
  // The arguments are the width in millimetres and in centimetres. A millimetre text that is no
  // number falls back on the other: 120 cm gives 1200.
  m.SetDoorWidthMmOffline(1, u"wide", u"120");
  EXPECT_EQ(m.GetDoorWidthMm(1), 1200);
  // The fallback would give 2600 mm, which is refused; the door then has 0, meaning no width, and
  // does not keep its earlier 1200.
  m.SetDoorWidthMmOffline(1, u"", u"260");
  EXPECT_EQ(m.GetDoorWidthMm(1), 0);
  // A readable millimetre value wins over a centimetre value that contradicts it, so the result is
  // 1800 and not 1500.
  m.SetDoorHeightMmOffline(2, u"1800", u"150");
  EXPECT_EQ(m.GetDoorHeightMm(2), 1800);
  m.SetVehDoorNoOffline(1, u"33");
  EXPECT_EQ(m.GetVehDoorNo(1), 0);
  EXPECT_EQ(DoorWidthMmToStr(499), u"");
  EXPECT_EQ(DoorHeightToStr(250), u"250");

  // Key texts are compared with their case: "bus" is not "Bus" and leaves the category unset.
  m.SetVehicleCategoryStr(u"bus");
  EXPECT_EQ(m.VehicleCategoryStr(), u"");
  m.SetVehicleCategoryStr(u"Building");
  EXPECT_EQ(m.VehicleCategoryStr(), u"Building");
  // The report takes the category's name from the messages, which can be translated, while the key
  // text stays the same.
  m.Msgs().SetMsg(38, u"Gebaeude");
  EXPECT_EQ(m.VehicleCategoryStrCsv(), u"Gebaeude");

  // An unset door type is "Unknown" in the protocol but empty in the report.
  EXPECT_EQ(m.DoorTypeStrPlr(3), u"Unknown");
  EXPECT_EQ(m.DoorTypeStrCsv(3), u"");
  EXPECT_EQ(m.DoorEntryStrPlr(17), u"Unknown");
  m.SetDoorTypeStrOffline(3, u"sliding");
  EXPECT_EQ(m.DoorTypeStrPlr(3), u"Unknown");
  m.SetDoorTypeStrOffline(3, u"Revolving");
  EXPECT_EQ(m.DoorTypeStrCsv(3), u"Revolving");

  m.SetUffRootDDir(u"/rides/");
  m.EditVehicleType = u"GT 8/2";
  m.EditLocation = u"Line 4";
  m.EditCustomer = u"Transit";
  zent::testing::FixedClock clock(At(2024, 3, 1, 9, 5, 7));
  // The first folder is made of the clock's time and the vehicle type, the second of location,
  // customer and vehicle type. Blanks and slashes become underscores; a slash kept from "GT 8/2"
  // would open another folder level.
  EXPECT_EQ(m.UffDDir(), u"/rides/20240301_090507_GT_8_2/Line_4_Transit_GT_8_2/");
  EXPECT_EQ(m.UffRootDDir(), u"/rides/");
  // The parts are joined as they were typed, and the two unset ones at the end keep their bars, so
  // each part has a fixed place.
  EXPECT_EQ(m.Location(), u"Line 4|Transit|Building|GT 8/2||");
}

} // namespace
} // namespace windowstest
