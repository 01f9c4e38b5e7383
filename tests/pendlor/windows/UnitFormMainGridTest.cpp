// The main window's count grid over the row store, and its protocol and report files, offscreen.

#include <QHeaderView>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "tests/pendlor/windows/WindowsFixture.h"

namespace windowstest {
namespace {

using FormMainGridTest = WindowsTest;

// Appends rows to one door, straight in the store and not through the window. Cell 0 takes the
// door's row count after the append, so numbering goes on: a door with one row gets "2" next.
void AddRows(TProtocolStore& rows, int fa, int count) {
  for (int k = 1; k <= count; ++k) {
    TProtocolRow* row = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(rows.AddProtocolRow(fa, false, nullptr, &row));
    (*row)[0] = IntToStr(rows.GetProtocolRowCount(fa));
    (*row)[5] = u"1";
    (*row)[6] = u"1";
  }
}

TEST_F(FormMainGridTest, ManualCountsTypedBelowTheLastRowFollowTheDoor) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  form->SetFACount(2);
  AddRows(form->Rows(), 1, 1);
  AddRows(form->Rows(), 2, 3);
  form->SelectDoorPosition(1);
  form->EnableCountGrid();
  EXPECT_TRUE(form->StringGridCountCanEditCell(2, 7));
  // Door 1 has one row, so grid row 2 is the entry row below it. What is typed there waits as
  // pending entries until the door gets its next row.
  form->SetGridCell(2, 7, u"3");
  form->SetGridCell(2, 8, u"2");
  form->SelectDoorPosition(2);
  // At door 2 the same grid row is a stored row, the second of three, and must not show what was
  // typed for door 1.
  EXPECT_EQ(form->GridCell(2, 7), u"");
  form->SelectDoorPosition(1);
  EXPECT_EQ(form->GridCell(2, 7), u"3");
  // The next opening of door 1 takes them over.
  form->CommitGridEdits();
  AddRows(form->Rows(), 1, 1);
  // The new row has to exist before the pending entries can move into it. The grid is redrawn
  // afterwards because the store was changed directly.
  form->Rows().MovePendingManualEntries(1);
  form->ShowSelectedFAProtocol();
  EXPECT_EQ(form->GridCell(2, 0), u"2");
  EXPECT_EQ(form->GridCell(2, 7), u"3");
  EXPECT_EQ(form->GridCell(2, 8), u"2");
  // The entry row is now row 3 and empty: the entries were moved, not copied.
  EXPECT_EQ(form->GridCell(3, 7), u"");
  EXPECT_EQ((*form->Rows().GetProtocolRowPtr(1, 2))[7], u"3");
}

TEST_F(FormMainGridTest, RowCountsEditingRuleAndFont) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  form->SetFACount(2);
  AddRows(form->Rows(), 1, 10);
  AddRows(form->Rows(), 2, 250);
  form->SelectDoorPosition(1);
  // GridRowCount counts the header as row 0, the Qt table does not: 201 against 200. Ten rows need
  // far fewer, so this is the least the grid shows.
  EXPECT_EQ(form->GridRowCount(), 201);
  EXPECT_EQ(form->StringGridCount->rowCount(), 200);
  // With ten rows, row 11 is the entry row and the last one selectable. Row 12 lies beyond it, row
  // 0 is the header, and column 6 takes no manual input.
  EXPECT_TRUE(form->StringGridCountSelectCell(11, 9));
  EXPECT_FALSE(form->StringGridCountSelectCell(12, 7));
  EXPECT_FALSE(form->StringGridCountSelectCell(0, 7));
  EXPECT_FALSE(form->StringGridCountSelectCell(5, 6));
  EXPECT_TRUE(form->StringGridCountGetEditorTypePositive(7));
  EXPECT_FALSE(form->StringGridCountGetEditorTypePositive(9));
  form->SelectDoorPosition(2);
  // 250 rows exceed the minimum: the header, 250 rows and one empty entry row make 252.
  EXPECT_EQ(form->GridRowCount(), 252);
  EXPECT_EQ(form->GridCell(250, 0), u"250");
  EXPECT_EQ(form->GridCell(251, 0), u"");

  // The slider's own key moves it, and its value change reaches the grid's font.
  form->show();
  form->EnableCountGrid();
  QTest::keyClick(form->TrackBarFont, Qt::Key_End);
  EXPECT_EQ(form->TrackBarFont->value(), 5);
  EXPECT_EQ(form->StringGridCount->font().pointSize(), 24);
  EXPECT_EQ(form->StringGridCount->columnWidth(0), 81);
  EXPECT_EQ(form->StringGridCount->columnWidth(9), 1164);
  QTest::keyClick(form->TrackBarFont, Qt::Key_Home);
  EXPECT_EQ(form->StringGridCount->font().pointSize(), 8);
  // 8 points: the font's width, or what the header "No." needs in it.
  EXPECT_GE(form->StringGridCount->columnWidth(0), 27);
  // Scaled from 24 points to 8, the width 81 becomes 81 * 8 / 24 = 27. The header may need more
  // than that, so 27 and the size hint are lower bounds, and 81 shows that the column did shrink.
  EXPECT_GE(form->StringGridCount->columnWidth(0), form->StringGridCount->horizontalHeader()->sectionSizeHint(0));
  EXPECT_LT(form->StringGridCount->columnWidth(0), 81);
}

// The in-place editor of the grid's current cell, when one is open.
QLineEdit* OpenEditor(QTableWidget& grid) {
  // Qt deletes a closed editor later, from the event loop, so a hidden one can still be among the
  // children and is passed over.
  for (QLineEdit* edit : grid.viewport()->findChildren<QLineEdit*>())
    if (edit->isVisible()) return edit;
  return nullptr;
}

TEST_F(FormMainGridTest, TabStaysInTheEditableColumnsAndShowsTheRemarksEditor) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  form->SetFACount(1);
  AddRows(form->Rows(), 1, 3);
  form->SelectDoorPosition(1);
  form->show();
  form->EnableCountGrid();
  QTableWidget& grid = *form->StringGridCount;
  struct Case {
    int fromCol;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int toCol;
  };
  // Columns 7 to 9 take edits. At either end the key leaves the column as it is, so the cursor
  // neither wraps around nor changes row.
  const Case cases[] = {
      {7, Qt::Key_Tab, Qt::NoModifier, 8},       {8, Qt::Key_Tab, Qt::NoModifier, 9},
      {9, Qt::Key_Tab, Qt::NoModifier, 9},       {9, Qt::Key_Backtab, Qt::ShiftModifier, 8},
      {7, Qt::Key_Backtab, Qt::ShiftModifier, 7}, {7, Qt::Key_Tab, Qt::ShiftModifier, 7},
      // The arrow keys move only where a cell takes an edit.
      {7, Qt::Key_Left, Qt::NoModifier, 7},      {7, Qt::Key_Right, Qt::NoModifier, 8},
      {9, Qt::Key_Right, Qt::NoModifier, 9},     {9, Qt::Key_Left, Qt::NoModifier, 8},
  };
  for (const Case& c : cases) {
    grid.setCurrentCell(1, c.fromCol);
    // Making a cell current can open its editor, which would then take the key. Escape closes it,
    // so that the grid itself gets the key under test.
    if (QLineEdit* editor = OpenEditor(grid)) QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(OpenEditor(grid), nullptr);
    QTest::keyClick(&grid, c.key, c.modifiers);
    EXPECT_EQ(grid.currentRow(), 1) << c.fromCol << " " << c.key;
    EXPECT_EQ(grid.currentColumn(), c.toCol) << c.fromCol << " " << c.key;
  }
  // Below the row after the last one nothing can be selected; a click on "TAVO In" selects nothing.
  grid.setCurrentCell(3, 7);
  // Qt rows start at 0, so row 3 is the entry row below the three stored rows, and Down has
  // nowhere to go.
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.currentRow(), 3);
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(grid.currentRow(), 2);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 5)).center());
  EXPECT_EQ(grid.currentRow(), 2);
  EXPECT_EQ(grid.currentColumn(), 7);
  // Tab in "Remarks" shows the editor and keeps the column, also typed into the editor.
  grid.setCurrentCell(1, 9);
  if (QLineEdit* editor = OpenEditor(grid)) QTest::keyClick(editor, Qt::Key_Escape);
  QTest::keyClick(&grid, Qt::Key_Tab);
  QLineEdit* editor = OpenEditor(grid);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("late"));
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(grid.currentColumn(), 9);
  // The same editor is still open: Tab neither closed it nor put a new one in its place.
  EXPECT_EQ(OpenEditor(grid), editor);
  // Shift+Tab from the editor takes its text into the row.
  QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(grid.currentColumn(), 8);
  // Qt row 1 is the door's row 2 in the store, which counts from 1.
  EXPECT_EQ(protocolCell(*form, 1, 2, 9), u"late");
}

TEST_F(FormMainGridTest, ProtocolAndReportAreWrittenAndTheProtocolLoadsBack) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  form->SetFACount(2);
  AddRows(form->Rows(), 1, 3);
  form->Metadata().EditLocation = u"Line 4";
  form->SelectDoorPosition(1);
  form->SetGridCell(1, 7, u"1");
  const std::u16string rideDir = dir() + u"ride/";
  form->SetUffDDir(rideDir);
  std::u16string error;
  // Writing does not create the ride's directory; a missing one is reported in the error text,
  // without its trailing slash.
  EXPECT_FALSE(form->WriteProtocolAndReport(error));
  EXPECT_EQ(error, u"Directory \"" + dir() + u"ride\" does not exist.");
  std::filesystem::create_directories(folder.path / "ride");
  ASSERT_TRUE(form->WriteProtocolAndReport(error)) << toUtf8(error);
  const std::string protocol = ReadFileBytes(rideDir + u"Protocol.plr");
  EXPECT_NE(protocol.find("[Event 1 at Door 1]\r\nNo.=1\r\n"), std::string::npos);
  EXPECT_NE(protocol.find("Manual In=1\r\n"), std::string::npos);
  EXPECT_TRUE(FileExists(rideDir + u"Report.csv"));

  auto loaded = makeForm();
  // The second window is given only the directory, so the door count, rows and metadata checked
  // below come from the files.
  loaded->SetUffDDir(rideDir);
  ASSERT_TRUE(loaded->LoadProtocolAndLog());
  EXPECT_EQ(loaded->FACount(), 2);
  EXPECT_EQ(loaded->Rows().GetProtocolRowCount(1), 3);
  EXPECT_EQ(loaded->Metadata().EditLocation, u"Line 4");
  EXPECT_EQ(loaded->GetFANoSelected(), 1);
  EXPECT_EQ(loaded->GridCell(1, 7), u"1");

  // Replaces the protocol with one whose sensor count is out of range. The load returns false and
  // logs the range error instead of letting it out to the caller.
  std::ofstream(folder.path / "ride" / "Protocol.plr", std::ios::binary) << "[Sensors]\r\nCount=300\r\n";
  auto refused = makeForm();
  refused->SetUffDDir(rideDir);
  EXPECT_FALSE(refused->LoadProtocolAndLog());
  EXPECT_TRUE(logHas(u"TFormMain.LoadProtocol: Range check error"));
}

} // namespace
} // namespace windowstest

namespace windowstest {
namespace {

TEST_F(FormMainGridTest, OfflineCsvListFillsTheDoorsThatGotRows) {
  // The file name gives door and number: 0100012.uff is door 1, number 12. The second field goes
  // to column 7 and the fourth to column 5; spaces around the separators are dropped. The line for
  // door 17 adds no door.
  writeFile("list.csv", "0100012.uff ; 3 ; 2 ; 4 ; 2\r\n0300001;1;1;1;1\r\n1700001;1;1;1;1\r\n");
  makeSettings({dir() + u"list.csv"}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  ASSERT_TRUE(form->OfflineModeCsv());
  uint32_t ms = 0;
  std::u16string error;
  ASSERT_TRUE(form->LoadReportCsv(ms, error)) << toUtf8(error);
  EXPECT_EQ(form->FACount(), 2); // doors 1 and 3 got rows: door 3's are not shown
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 1);
  // The count is the number of doors with rows, not the highest door number. With a count of 2,
  // door 3 is out of reach and its row pointer is null.
  EXPECT_EQ(form->Rows().GetProtocolRowPtr(3, 1), nullptr);
  EXPECT_EQ(form->GridCell(1, 0), u"12");
  EXPECT_EQ(form->GridCell(1, 7), u"3");
  EXPECT_EQ(form->GridCell(1, 5), u"4");

  // A list that exists but cannot be read is an error, not an empty ride.
  auto unreadable = makeForm();
  std::filesystem::remove(folder.path / "list.csv");
  // A directory under the list's name exists but cannot be read as a file.
  std::filesystem::create_directory(folder.path / "list.csv");
  EXPECT_FALSE(unreadable->LoadReportCsv(ms, error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove(folder.path / "list.csv");
  writeFile("list.csv", "0100001;1;1;1;1\r\n");
  auto missing = makeForm();
  ASSERT_TRUE(missing->OfflineModeCsv());
  // The list was still there when the window was made and its mode checked. Gone by the time of
  // the load, it gives success with no doors, unlike the unreadable one above.
  std::filesystem::remove(folder.path / "list.csv");
  EXPECT_TRUE(missing->LoadReportCsv(ms, error));
  EXPECT_EQ(missing->FACount(), 0);
}

} // namespace
} // namespace windowstest
