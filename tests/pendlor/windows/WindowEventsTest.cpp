/*
 * Drives the windows through real Qt events and checks what they do to the form, the models and
 * the settings. A test writes its settings first, then makes the main form, which reads them, and
 * runs its table: each row performs an event and then checks a condition, on the state the rows
 * before have left. Answers to modal dialogs are queued before the event that opens them. The
 * later tests look at layout instead: minimum widths, the grid's share of the window, colours of
 * absent doors and dialog titles.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
#include "pendlor/windows/UnitFormTestRideMode.h"
#include "pendlor/windows/UnitFormTestRideModeSelection.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/ScriptedFolderPicker.h"
#include "tests/support/WindowMessagePump.h"

// The windows as a person uses them: each event handler of the main, metadata and statistics
// windows reached by the key, click, slider move or timer that reaches it in use, one table row
// per handler and event with the effect it must have.

namespace windowstest {
namespace {

using zent::testing::ProcessEventsUntil;

// A cell of a grid clicked in its middle.
void ClickCell(QTableWidget& grid, int row, int col) {
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid.
  // The cell has to be in view.
  Click(grid.viewport(), grid.visualRect(grid.model()->index(row, col)).center());
}

// Finds the grid's open cell editor, or null if there is none. Hidden line edits are skipped, as a
// closed editor may live on for a while before it is deleted. Callers ask anew each time instead
// of keeping the pointer, because the editor goes away when the cell is left.
QLineEdit* OpenEditor(QTableWidget& grid) {
  for (QLineEdit* edit : grid.viewport()->findChildren<QLineEdit*>())
    if (edit->isVisible()) return edit;
  return nullptr;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* target) { target->installEventFilter(this); }
  int paints = 0;

protected:
  // False passes the event on, so the widget still paints as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Appends rows to one door. Column 0 gets the row count after the insertion, so numbering starts
// at 1 and goes on if the door already has rows. Columns 5 to 8 all get the same text; among them
// are "TAVO In" (5) and "Manual In" (7).
void AddRows(TProtocolStore& rows, int fa, int count, const std::u16string& in = u"1") {
  for (int k = 1; k <= count; ++k) {
    TProtocolRow* row = nullptr;
    // The store hands back a pointer to the row it holds; nothing is to be freed here. A failure
    // leaves only this helper, not the test.
    ASSERT_TRUE(rows.AddProtocolRow(fa, false, nullptr, &row));
    (*row)[0] = IntToStr(rows.GetProtocolRowCount(fa));
    for (int c : {5, 6, 7, 8}) (*row)[static_cast<size_t>(c)] = in;
  }
}

// The tests point the two global form pointers at local objects, which are destroyed when the test
// body ends. They are cleared here before the base teardown, so nothing reaches a dead form
// through them.
class WindowEventsTest : public WindowsTest {
protected:
  void TearDown() override {
    FormMetadata = nullptr;
    FormStatistics = nullptr;
    WindowsTest::TearDown();
  }
  // Looks at the latest modal dialog only, so a row cannot pass on a dialog that an earlier row
  // opened.
  bool shownLast(const std::string& name) const { return !modal.shown.empty() && modal.shown.back() == name; }
};

TEST_F(WindowEventsTest, MainWindowHandlersByTheirEvents) {
  // The stored ride gets a real protocol file, so its entry in the settings names a folder that
  // exists.
  writeFile("rides/a/b/Protocol.plr", "[General]\r\n");
  const std::string stored = toUtf8(dir()) + "rides/a/b/";
  makeSettings({}, "[TAVO]\r\nTAVOTessel=0\r\n[Test Rides]\r\n1=" + stored + "\r\n");
  auto form = makeForm();
  TFormMetadata metadata(*form);
  TFormStatistics stats(*form);
  // The main window's buttons open the metadata and statistics windows through these globals, so
  // they have to be set before the clicks.
  FormMetadata = &metadata;
  FormStatistics = &stats;
  QTableWidget& grid = *form->StringGridCount;
  // Queued before show(), because the first activation already opens this dialog.
  modal.Answer(mrOk); // the time balance
  // In the ride list, row 0 is "New test ride" and the stored ride is row 1. The clock row clears
  // the label first, so the eight characters can only come from the timer.
  RunRows({
      {"FormActivate", "FormMain", "first showing", [&] { form->show(); },
       [&] { return !form->FirstFormActivation() && form->ActionStartTestRide->isEnabled() && logHas(u"TAVOTessel=false"); }},
      {"TimerClockTimer", "TimerClock", "timeout", [&] { form->LEDLabelTime->clear(); },
       [&] { return form->LEDLabelTime->text().size() == 8; }},
      {"LabelAboutClick", "LabelAbout", "mouse click", [&] { Click(form->LabelAbout); },
       [&] { return shownLast("FormAbout"); }},
      {"ListBoxTestRidesMouseUp", "ListBoxTestRides", "mouse click on the stored ride",
       [&] { Click(form->ListBoxTestRides->viewport(), form->ListBoxTestRides->visualItemRect(form->ListBoxTestRides->item(1)).center()); },
       [&] { return form->ListBoxTestRides->currentRow() == 1; }},
      {"ListBoxTestRidesMouseUp", "ListBoxTestRides", "mouse click on \"New test ride\"",
       [&] { Click(form->ListBoxTestRides->viewport(), form->ListBoxTestRides->visualItemRect(form->ListBoxTestRides->item(0)).center()); },
       [&] { return form->ListBoxTestRides->currentRow() == 0; }},
      {"ActionStartTestRideExecute", "ButtonStart", "mouse click (the query dialog cancelled)",
       [&] {
         // The answer has to be there before the click, as the click opens the query dialog. After
         // the cancel the start action must be usable again.
         modal.Answer(mrCancel);
         Click(form->ButtonStart);
       },
       [&] { return shownLast("FormAnaQueryOptions") && form->ActionStartTestRide->isEnabled(); }},
      {"ButtonMetadataClick", "ButtonMetadata", "mouse click", [&] { Click(form->ButtonMetadata); },
       [&] { return shownLast("FormMetadata"); }},
      {"ButtonStatisticsClick", "ButtonStatistics", "mouse click", [&] { Click(form->ButtonStatistics); },
       [&] { return shownLast("FormStatistics"); }},
  });

  // A ride's rows of two doors, as a start or a loaded protocol leaves them.
  form->SetFACount(2);
  // Three rows for door 1 and one for door 2, with empty counts, so that a "5" found later was
  // typed. The rows come before the door is selected and the grid enabled, so the grid has
  // something to show.
  AddRows(form->Rows(), 1, 3, u"");
  AddRows(form->Rows(), 2, 1, u"");
  form->SelectDoorPosition(1);
  form->EnableCountGrid();
  PaintCounter paints(form->DrawGridSignalDisplay);
  // LabelFA and PanelDoor count from 0 in the main window: PanelDoor[1] is door 2. The editor rows
  // form a chain: the click on "Manual In" opens the editor, of the keys x, - and 5 only the digit
  // is taken, and Tab writes it to the row and moves on to column 8.
  RunRows({
      {"DoorClick", "PanelDoor2", "mouse click", [&] { Click(form->PanelDoor[1]); },
       [&] { return form->GetFANoSelected() == 2; }},
      {"DoorClick", "LabelFA1", "mouse click", [&] { Click(form->LabelFA[0]); },
       [&] { return form->GetFANoSelected() == 1; }},
      {"FormKeyDown", "StringGridCount", "F2", [&] { QTest::keyClick(&grid, Qt::Key_F2); },
       [&] { return form->GetFANoSelected() == 2; }},
      {"FormKeyDown", "StringGridCount", "F1", [&] { QTest::keyClick(&grid, Qt::Key_F1); },
       [&] { return form->GetFANoSelected() == 1; }},
      {"StringGridCountSelectCell, StringGridCountCanEditCell", "StringGridCount", "mouse click on \"TAVO In\"",
       [&] {
         // The current cell is put elsewhere first. If the click on the read-only "TAVO In" cell
         // could select it, the position would change to row 0, column 5.
         grid.setCurrentCell(1, 8);
         ClickCell(grid, 0, 5);
       },
       [&] { return grid.currentRow() == 1 && grid.currentColumn() == 8; }},
      {"StringGridCountSelectCell, StringGridCountCanEditCell", "StringGridCount", "mouse click on \"Manual In\"",
       [&] { ClickCell(grid, 0, 7); }, [&] { return OpenEditor(grid) != nullptr; }},
      {"StringGridCountGetEditorType", "the \"Manual In\" editor", "keys x, -, 5",
       [&] { QTest::keyClicks(OpenEditor(grid), QStringLiteral("x-5")); },
       [&] { return OpenEditor(grid) != nullptr && OpenEditor(grid)->text() == QStringLiteral("5"); }},
      {"StringGridCountKeyDown", "the \"Manual In\" editor", "Tab", [&] { QTest::keyClick(OpenEditor(grid), Qt::Key_Tab); },
       [&] { return grid.currentColumn() == 8 && protocolCell(*form, 1, 1, 7) == u"5"; }},
      {"TrackBarFontChange", "TrackBarFont", "End key", [&] { QTest::keyClick(form->TrackBarFont, Qt::Key_End); },
       [&] { return grid.font().pointSize() == 24 && grid.columnWidth(0) == 81; }},
      {"CheckBoxSignalDisplayClick", "CheckBoxSignalDisplay (enabled as an analyzer ride enables it)", "mouse click",
       [&] {
         // The box is visible but disabled without an analyzer ride, so the test enables it by
         // hand before it clicks.
         EXPECT_TRUE(form->CheckBoxSignalDisplay->isVisible());
         form->CheckBoxSignalDisplay->setEnabled(true);
         Click(form->CheckBoxSignalDisplay);
       },
       [&] { return form->PanelSignalDisplay->isVisible() && form->BevelSignalDisplay->isVisible(); }},
      {"TimerSignalDisplayTimer, DrawGridSignalDisplayDrawCell", "TimerSignalDisplay (started as an analyzer ride starts it)",
       "timeouts",
       [&] {
         // Reset right before the start, so paints from showing the panel do not count. Three of
         // them need repeated timeouts.
         paints.paints = 0;
         form->TimerSignalDisplay->start();
       },
       [&] { return paints.paints >= 3; }},
      {"FormKeyDown", "StringGridCount", "F9", [&] { QTest::keyClick(&grid, Qt::Key_F9); },
       [&] { return !form->PanelSignalDisplay->isVisible() && !form->CheckBoxSignalDisplay->isChecked(); }},
  });
  // The header row drawn by the cell routine: dark text pixels on the button face.
  form->CheckBoxSignalDisplay->setChecked(true);
  // F9 has just hidden the panel, so it is switched on again before the picture is taken.
  const QImage drawn = form->DrawGridSignalDisplay->grab().toImage();
  int dark = 0;
  for (int x = 0; x < drawn.width(); ++x)
    for (int y = 2; y < 17; ++y)
      if (drawn.pixelColor(x, y).lightness() < 80) ++dark;
  EXPECT_GT(dark, 20);

  RunRows({
      {"FormCloseQuery, FormClose", "FormMain", "close", [&] { form->close(); },
       [&] {
         // Read back from disk, because closing has to save the ride list and not just keep it in
         // the form.
         std::ifstream ini(folder / "Pendlor.ini", std::ios::binary);
         const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
         return ProgramClosing && text.find("1=" + stored) != std::string::npos;
       }},
  });
}

TEST_F(WindowEventsTest, MetadataWindowHandlersByTheirEvents) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateUDP=0\r\n");
  auto main = makeForm();
  main->SetFACount(2);
  // Door count and crane runway mode are set before the first showing; the metadata window shows
  // its crane runway group only in this mode.
  main->SetCraneRunwayTest(true);
  modal.Answer(mrOk); // the time balance
  // Answers are used in the order in which the dialogs open, so this one must follow the time
  // balance.
  modal.Answer(mrNo); // the mode notice
  main->show();
  // The first activation runs from the event loop and opens dialogs, so the test waits for it, for
  // 20 seconds at most. The metadata window is made afterwards.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !main->FirstFormActivation(); }, 20000));
  ASSERT_TRUE(main->CraneRunwayTestPlr());
  TFormMetadata form(*main);
  TMetadataModel& model = main->Metadata();
  // The picker and its answer have to be in place before the row that clicks the folder button;
  // otherwise that click would have no scripted choice.
  zent::testing::ScriptedFolderPicker picker;
  picker.answers = {u"/rides"};
  // The door controls of this window are indexed from 1, unlike those of the main window. The
  // width rows follow on from each other: 1200 is valid and reaches the spin edit, a further 0
  // makes it 12000, which is refused with 0 in the model and red text, and Up then brings 1000.
  // The vehicle door number starts empty, so the first Up gives the door's own number 2 and the
  // second gives 3.
  RunRows({
      {"FormShow", "FormMetadata", "first showing", [&] { form.show(); },
       [&] { return !form.EditUser->text().isEmpty() && form.EditUser->text().toStdU16String() == main->ComputerAndUserNamePlr() &&
                    form.LMDGroupBoxCraneRunwayTest->isVisible(); }},
      {"FormKeyDown", "EditLocation", "Ctrl+Alt+T", [&] { QTest::keyClick(form.EditLocation, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier); },
       [&] { return form.EditCustomer->text() == QStringLiteral("Test"); }},
      {"edit change (location)", "EditLocation", "keys", [&] {
         // Cleared first, so that the model holds just the typed text.
         form.EditLocation->clear();
         QTest::keyClicks(form.EditLocation, QStringLiteral("Line 4"));
       },
       [&] { return model.EditLocation == u"Line 4"; }},
      {"remarks (Tab moves on)", "MemoRemarks", "keys, Tab", [&] {
         QTest::keyClicks(form.MemoRemarks, QStringLiteral("wet"));
         QTest::keyClick(form.MemoRemarks, Qt::Key_Tab);
       },
       [&] { return form.MemoRemarks->toPlainText() == QStringLiteral("wet"); }},
      {"edit change (door width)", "LMDEditDoorWidth1", "keys 1200", [&] { QTest::keyClicks(form.LMDEditDoorWidth[1], QStringLiteral("1200")); },
       [&] { return model.GetDoorWidthMm(1) == 1200 && form.LMDSpinEditDoorWidth[1]->value() == 1200; }},
      {"edit change (invalid)", "LMDEditDoorWidth1", "key 0", [&] { QTest::keyClick(form.LMDEditDoorWidth[1], Qt::Key_0); },
       [&] { return model.GetDoorWidthMm(1) == 0 && form.LMDEditDoorWidth[1]->palette().color(QPalette::Text) == QColor(255, 0, 0); }},
      {"spin edit change", "LMDSpinEditDoorWidth1", "Up key", [&] { QTest::keyClick(form.LMDSpinEditDoorWidth[1], Qt::Key_Up); },
       [&] { return form.LMDEditDoorWidth[1]->text() == QStringLiteral("1000") && model.GetDoorWidthMm(1) == 1000; }},
      {"spin edit change", "LMDSpinEditVehDoorNo2", "Up key", [&] { QTest::keyClick(form.LMDSpinEditVehDoorNo[2], Qt::Key_Up); },
       // An empty edit: the spin edit falls back to the door's own number.
       [&] { return form.LMDEditVehDoorNo[2]->text() == QStringLiteral("2") && model.GetVehDoorNo(2) == 2; }},
      {"spin edit change", "LMDSpinEditVehDoorNo2", "Up key again", [&] { QTest::keyClick(form.LMDSpinEditVehDoorNo[2], Qt::Key_Up); },
       [&] { return form.LMDEditVehDoorNo[2]->text() == QStringLiteral("3") && model.GetVehDoorNo(2) == 3; }},
      {"drop-down change (door type)", "ComboBoxDoorType1", "Down key", [&] { QTest::keyClick(form.ComboBoxDoorType[1], Qt::Key_Down); },
       [&] { return model.DoorTypeStrPlr(1) == u"Inward opening"; }},
      {"drop-down change (entry)", "ComboBoxDoorEntry2", "Down key twice", [&] {
         // The list starts before its first real entry, so the second key press is needed to reach
         // "High floor".
         QTest::keyClick(form.ComboBoxDoorEntry[2], Qt::Key_Down);
         QTest::keyClick(form.ComboBoxDoorEntry[2], Qt::Key_Down);
       },
       [&] { return model.DoorEntryStrPlr(2) == u"High floor"; }},
      {"drop-down change (category)", "ComboBoxVehicleCategory", "Down key", [&] { QTest::keyClick(form.ComboBoxVehicleCategory, Qt::Key_Down); },
       [&] { return !model.VehicleCategoryStr().empty(); }},
      {"LMDCheckBoxSynchClick", "LMDCheckBoxSynch", "mouse click (off)", [&] { Click(form.LMDCheckBoxSynch, QPoint(6, form.LMDCheckBoxSynch->height() / 2)); },
       [&] { return !form.LMDCheckBoxSynch->isChecked(); }},
      {"reference count change", "LMDSpinEditRefInCount1", "Up key", [&] { QTest::keyClick(form.LMDSpinEditRefInCount[1], Qt::Key_Up); },
       [&] { return form.GetRefInCount(1) == 1 && form.GetRefOutCount(1) == 0; }},
      {"LMDCheckBoxSynchClick", "LMDCheckBoxSynch", "mouse click (on)", [&] { Click(form.LMDCheckBoxSynch, QPoint(6, form.LMDCheckBoxSynch->height() / 2)); },
       [&] { return form.GetRefOutCount(1) == 1; }},
      {"reference count change (synchronized)", "LMDSpinEditRefOutCount2", "Up key twice", [&] {
         // With synchronizing on again, a change on the Out side must also reach the In side, so
         // both end at 2. With it off, door 1 had In 1 and Out 0 until switching it on brought Out
         // to 1.
         QTest::keyClick(form.LMDSpinEditRefOutCount[2], Qt::Key_Up);
         QTest::keyClick(form.LMDSpinEditRefOutCount[2], Qt::Key_Up);
       },
       [&] { return form.GetRefInCount(2) == 2 && form.GetRefOutCount(2) == 2; }},
      {"radio button", "LMDRadioButtonStartWithOut", "mouse click", [&] { Click(form.LMDRadioButtonStartWithOut, QPoint(6, form.LMDRadioButtonStartWithOut->height() / 2)); },
       [&] { return form.InitialCraneRunwayTestDirection() == crtdOutOnly; }},
      {"ButtonRootDirectoryClick", "ButtonRootDirectory", "mouse click (a folder chosen)", [&] { Click(form.ButtonRootDirectory); },
       [&] { return form.EditRootDirectory->text() == QStringLiteral("/rides"); }},
      {"ButtonOkClick", "ButtonOk", "mouse click (no manufacturer)", [&] {
         // An empty manufacturer must stop OK with a message. The next row fills it, and the same
         // button then closes the window.
         form.EditVehicleManufacturer->clear();
         Click(form.ButtonOk);
       },
       [&] { return !boxes.errors.empty() && boxes.errors.back() == u"Please fill in field \"Manufacturer\"." && form.result() != mrOk; }},
      {"ButtonOkClick", "ButtonOk", "mouse click (all filled)", [&] {
         QTest::keyClicks(form.EditVehicleManufacturer, QStringLiteral("Maker"));
         Click(form.ButtonOk);
       },
       [&] { return form.result() == mrOk; }},
  });
  // F5 and F6 page through more than four doors.
  main->SetFACount(6);
  // OK has closed the window. Showing it again lets it take over the six doors set just before.
  form.show();
  // Four doors fit on a page. F5 moves the offset to 4, so the first label shows door 5; F6 brings
  // it back to door 1.
  RunRows({
      {"FormKeyDown", "EditLocation", "F5", [&] { QTest::keyClick(form.EditLocation, Qt::Key_F5); },
       [&] { return form.FANoOffsGUI() == 4 && form.LabelDoor[1]->text() == QStringLiteral("Door 5:"); }},
      {"FormKeyDown", "EditLocation", "F6", [&] { QTest::keyClick(form.EditLocation, Qt::Key_F6); },
       [&] { return form.FANoOffsGUI() == 0 && form.LabelDoor[1]->text() == QStringLiteral("Door 1:"); }},
      {"ButtonCancel", "ButtonCancel", "mouse click", [&] { Click(form.ButtonCancel); },
       [&] { return form.result() == mrCancel; }},
  });
}

TEST_F(WindowEventsTest, StatisticsWindowHandlersByTheirEvents) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto main = makeForm();
  main->SetFACount(6);
  // Each door gets as many rows as its number, so the count shown tells which door is selected,
  // and the total is 1 + 2 + 3 + 4 + 5 + 6 = 21.
  for (int fa = 1; fa <= 6; ++fa) AddRows(main->Rows(), fa, fa);
  TFormStatistics stats(*main);
  stats.show();
  auto operations = [&](const char* text) { return stats.LabelSignalFileCount->text() == QString::fromLatin1(text); };
  // With the offset at 4, panel 1 stands for door 5 and panel 3 would be door 7. There are six
  // doors, so panel 3 must be disabled. Index 0 is the total over all doors. One operation is
  // written in the singular.
  RunRows({
      {"PanelDoorClick", "PanelDoor2", "mouse click", [&] { Click(stats.PanelDoor[2]); },
       [&] { return stats.FANoSelected() == 2 && operations("2 door operations"); }},
      {"PanelDoorClick", "LabelDoor3", "mouse click", [&] { Click(stats.LabelDoor[3]); },
       [&] { return stats.FANoSelected() == 3 && operations("3 door operations"); }},
      {"FormKeyDown", "StringGridStats", "F1", [&] { QTest::keyClick(stats.StringGridStats, Qt::Key_F1); },
       [&] { return stats.FANoSelected() == 1 && operations("1 door operation"); }},
      {"FormKeyDown", "StringGridStats", "F5", [&] { QTest::keyClick(stats.StringGridStats, Qt::Key_F5); },
       [&] { return stats.FANoOffsGUI() == 4 && stats.FANoSelected() == 5 && !stats.PanelDoor[3]->isEnabled(); }},
      {"FormKeyDown", "StringGridStats", "F6", [&] { QTest::keyClick(stats.StringGridStats, Qt::Key_F6); },
       [&] { return stats.FANoOffsGUI() == 0 && stats.FANoSelected() == 1; }},
      {"FormKeyDown", "StringGridStats", "Ctrl+Alt+T",
       [&] { QTest::keyClick(stats.StringGridStats, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier); },
       [&] { return stats.FANoSelected() == 0; }},
      {"PanelDoorClick", "LabelDoor0 (\"Total result\")", "mouse click after F5", [&] {
         // Pages on first, so that the click on the total also has to take the offset back to 0.
         QTest::keyClick(stats.StringGridStats, Qt::Key_F5);
         Click(stats.LabelDoor[0]);
       },
       [&] { return stats.FANoSelected() == 0 && stats.FANoOffsGUI() == 0 && operations("21 door operations"); }},
      {"ButtonOk", "ButtonOk", "mouse click", [&] { Click(stats.ButtonOk); }, [&] { return stats.result() == mrOk; }},
  });
}

// A folder named from long metadata texts neither widens the main window beyond its controls'
// need nor hides itself: the history list elides it and shows it whole as its tool tip.
TEST_F(WindowEventsTest, ALongHistoryEntryKeepsTheWindowsMinimumWidth) {
  const std::string root = toUtf8(dir()) + "rides/";
  std::string longFolder = root + std::string(120, 'L') + "/";
  // Fills the path up to exactly 225 characters. With a root of 50, the first folder brings it to
  // 171, then 53 letters and the slash make 225. The root may have at most 103 characters, or the
  // unsigned subtraction would wrap.
  longFolder += std::string(225 - longFolder.size() - 1, 'C') + "/";
  ASSERT_EQ(longFolder.size(), 225u);
  // writeFile takes a path relative to the test folder, so that part is cut off again.
  writeFile(longFolder.substr(toUtf8(dir()).size()) + "Protocol.plr", "[General]\r\n");
  writeFile("rides/short/ride/Protocol.plr", "[General]\r\n");
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n[Test Rides]\r\n1=" + root + "short/ride/\r\n");
  auto reference = makeForm();
  // The width the window needs with a short entry only. The long one must give the same value,
  // which proves more than an upper limit would.
  const int fixedNeed = reference->minimumSizeHint().width();
  // The first form is gone before the settings are written again and the second one reads them.
  reference.reset();
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n[Test Rides]\r\n1=" + longFolder + "\r\n2=" + root + "short/ride/\r\n");
  auto form = makeForm();
  form->show();
  // "New test ride" and the two stored rides, so the long one is in row 1.
  ASSERT_EQ(form->ListBoxTestRides->count(), 3);
  EXPECT_EQ(form->ListBoxTestRides->item(1)->toolTip(), QString::fromStdString(longFolder));
  EXPECT_EQ(form->minimumSizeHint().width(), fixedNeed);
  EXPECT_LE(form->minimumSizeHint().width(), 1280); // the narrowest screen of an operator's laptop
  // A narrower screen, or none at all, says nothing about the window, so the check is left out
  // there.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->availableGeometry().width() >= 1280)
    EXPECT_LE(form->minimumSizeHint().width(), screen->availableGeometry().width());
  // The metadata window's folder edit likewise.
  TFormMetadata metadata(*form);
  metadata.EditRootDirectory->setText(QString::fromStdString(root));
  const int shortWidth = metadata.minimumSizeHint().width();
  // The window stays the same and just the text changes, so a different width could only come from
  // the folder edit.
  metadata.EditRootDirectory->setText(QString::fromStdString(longFolder));
  EXPECT_EQ(metadata.minimumSizeHint().width(), shortWidth);
  EXPECT_EQ(metadata.EditRootDirectory->toolTip(), QString::fromStdString(longFolder));
}

// The window's room: a ride's start does not widen it; the signal display does, and once it is
// closed the grid takes the room back.
TEST_F(WindowEventsTest, TheGridTakesTheWindowsRoom) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  form->show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->isVisible(); }, 20000));
  // Taken once the window is visible, as the measure for the width after a ride has begun.
  const int opened = form->width();
  QTableWidget& grid = *form->StringGridCount;
  // The columns fill the grid if together they are at least as wide as its viewport; more is
  // allowed, as the grid can scroll.
  auto gridFillsItsRoom = [&] {
    int columns = 0;
    for (int c = 0; c < grid.columnCount(); ++c) columns += grid.columnWidth(c);
    return columns >= grid.viewport()->width();
  };
  EXPECT_TRUE(gridFillsItsRoom());
  // The door panels of a ride with sensors.
  form->SetFACount(2);
  form->SelectDoorPosition(1);
  // Layout changes are posted as events. Without this the width would be read before a wider panel
  // could have had its effect.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->LabelFA[1]->text(), QStringLiteral("Function area address "));
  EXPECT_EQ(form->width(), opened);
  form->CheckBoxSignalDisplay->setChecked(true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->PanelSignalDisplay->isVisible(); }, 20000));
  form->CheckBoxSignalDisplay->setChecked(false);
  // Both conditions are waited for together, as the grid gets its room back only with the layout
  // that follows the hiding.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !form->PanelSignalDisplay->isVisible() && gridFillsItsRoom(); }, 20000));
}

// The panels of absent doors look disabled: their labels take the disabled text colour.
TEST_F(WindowEventsTest, AbsentDoorsLookDisabled) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  form->SetFACount(2);
  form->SelectDoorPosition(1);
  const QColor disabledText = form->palette().color(QPalette::Disabled, QPalette::WindowText);
  const QColor enabledText = form->palette().color(QPalette::Active, QPalette::WindowText);
  // If the style used one colour for both states, the comparisons below would prove nothing.
  ASSERT_NE(disabledText, enabledText);
  // Indexes from 0: with two doors set, 2 and 3 are the panels of doors 3 and 4.
  for (size_t i : {2u, 3u}) {
    ASSERT_FALSE(form->LabelDoor[i]->isEnabled());
    EXPECT_EQ(form->LabelDoor[i]->palette().color(QPalette::Disabled, QPalette::WindowText), disabledText) << i;
  }
  // Door 1 is the selected one and has white text; door 2 is present but not selected and keeps
  // the normal colour.
  EXPECT_EQ(form->LabelDoor[0]->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(form->LabelDoor[1]->palette().color(QPalette::Active, QPalette::WindowText), enabledText);
}

// Dialog titles are their own, whole; the mode dialogs keep their size and offer no minimise or
// maximise.
TEST_F(WindowEventsTest, DialogTitles) {
  makeSettings({}, "[TAVO]\r\nTAVOTessel=1\r\n");
  auto form = makeForm();
  // Qt adds a display name that was set to window titles on some platforms. Without one it returns
  // the application name, so either result means that the titles stay as written.
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName() ||
              QGuiApplication::applicationDisplayName().isEmpty());
  // Both dialogs are locals with the main form as parent. Declared after it, they are destroyed
  // first and leave the parent's list; the other way round the parent would try to delete them.
  TFormTestRideMode mode(form.get());
  TFormTestRideModeSelection selection(*form, form.get());
  for (QDialog* dialog : std::initializer_list<QDialog*>{&mode, &selection}) {
    dialog->show();
    QCoreApplication::processEvents();
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << dialog->objectName().toStdString();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << dialog->objectName().toStdString();
    // Equal limits are what fixes the size.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << dialog->objectName().toStdString();
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The title is measured in bold, normally the wider form, with 48 pixels on top, so that it is
    // not cut short beside the title bar's buttons.
    EXPECT_GT(dialog->width(), QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 48)
        << dialog->objectName().toStdString();
    dialog->hide();
  }
  EXPECT_EQ(mode.windowTitle(), QStringLiteral("Test ride mode"));
  EXPECT_EQ(selection.windowTitle(), QStringLiteral("Selection of test ride mode"));
}

} // namespace
} // namespace windowstest
