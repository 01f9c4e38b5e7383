/*
 * Tests how a file named on the command line puts the program into offline mode. The first test
 * asks the detection functions directly with one parameter at a time; the other two build the main
 * form on such a parameter and check the mode, the ride folder and the report path it takes over.
 */
#include "pendlor/windows/UnitPendlor.h"

#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

#include "tests/pendlor/windows/WindowsFixture.h"

namespace windowstest {
namespace {

using UnitPendlorTest = WindowsTest;

// The protocol name has to match in case, a report only needs its .csv ending, and the file must
// exist: e/Protocol.plr has the right name but was not written.
TEST_F(UnitPendlorTest, OfflineFileOnlyForAnExactProtocolNameOrAnyReport) {
  writeFile("a/Protocol.plr");
  writeFile("b/protocol.plr");
  writeFile("c/Other.plr");
  writeFile("d/x.csv");
  struct Case {
    std::u16string param;
    bool offline;
    bool csv;
  } cases[] = {{u"a/Protocol.plr", true, false},
               {u"b/protocol.plr", false, false},
               {u"c/Other.plr", false, false},
               {u"d/x.csv", true, true},
               {u"e/Protocol.plr", false, false}};
  for (const Case& c : cases) {
    const std::u16string param = dir() + c.param;
    SetCmdLineParams({param});
    std::u16string path;
    // Starts as true, so the cases that expect false show that the function sets the flag even
    // when it finds no file.
    bool csv = true;
    EXPECT_EQ(GetOfflineFileFromCmdLine(path, csv), c.offline) << toUtf8(c.param);
    EXPECT_EQ(csv, c.csv) << toUtf8(c.param);
    EXPECT_EQ(path, c.offline ? param : u"") << toUtf8(c.param);
    EXPECT_EQ(OfflineFileGiven(), c.offline) << toUtf8(c.param);
  }
}

TEST_F(UnitPendlorTest, OfflineModeWithAutoStaysOutOfAutomaticMode) {
  writeFile("ride/Protocol.plr");
  makeSettings({u"-auto", dir() + u"ride/Protocol.plr"});
  auto form = makeForm();
  EXPECT_TRUE(form->OfflineMode());
  EXPECT_FALSE(form->OfflineModeCsv());
  EXPECT_FALSE(form->AutomaticMode());
  // The folder is taken from the file path and keeps its closing slash.
  EXPECT_EQ(form->UffDDir(), dir() + u"ride/");
  // The test-ride list holds the ride's folder only, and the LED labels are hidden.
  EXPECT_EQ(form->ListBoxTestRides->count(), 1);
  EXPECT_EQ(form->ListBoxTestRides->item(0)->text().toStdU16String(), dir() + u"ride/");
  EXPECT_TRUE(form->LEDLabelDate->isHidden());
  EXPECT_FALSE(form->LabelOffLineMode->isHidden());
}

TEST_F(UnitPendlorTest, OfflineReportKeepsItsPath) {
  writeFile("ride/Report.csv");
  makeSettings({dir() + u"ride/Report.csv"});
  auto form = makeForm();
  EXPECT_TRUE(form->OfflineMode());
  EXPECT_TRUE(form->OfflineModeCsv());
  EXPECT_EQ(form->ReportFilePathOfCmdLine(), dir() + u"ride/Report.csv");
}

} // namespace
} // namespace windowstest
