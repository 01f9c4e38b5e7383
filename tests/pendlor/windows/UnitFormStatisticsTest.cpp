#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
#include "tests/pendlor/windows/WindowsFixture.h"

// The statistics window over the main window's rows: the labels, the errors grid, the door
// panels and their pages, and the painting of the difference cells.

namespace windowstest {
namespace {

class StatisticsWindowTest : public WindowsTest {
protected:
  std::unique_ptr<TFormMain> mainWith(bool expert, uint8_t faCount) {
    std::vector<std::u16string> params;
    if (expert) params.push_back(u"-" + ExpertModeSwitchLetter);
    makeSettings(params);
    // More than four function areas need the Tessel setting.
    TavoIni->TAVOTessel = faCount > 4;
    auto form = makeForm();
    form->SetFACount(faCount);
    form->Rows().SetFACount(faCount);
    return form;
  }
  static void addRow(TFormMain& main, int fa, const std::vector<std::u16string>& counts) {
    TProtocolRow* row = nullptr;
    ASSERT_TRUE(main.Rows().AddProtocolRow(fa, false, nullptr, &row));
    (*row)[1] = u"file";
    for (size_t i = 0; i < counts.size(); ++i) (*row)[5 + i] = counts[i];
  }
  static std::u16string text(const QLabel* label) { return label->text().toStdU16String(); }
};

TEST_F(StatisticsWindowTest, LabelsSumsAndTheErrorsGrid) {
  for (const bool expert : {true, false}) {
    auto main = mainWith(expert, 2);
    addRow(*main, 1, {u"5", u"3", u"4", u"3"});
    addRow(*main, 2, {u"2", u"2", u"2", u"2"});
    addRow(*main, 2, {u"2", u"2", u"", u"2"});
    TFormStatistics stats(*main);
    stats.UpdateStatistics(0);
    stats.SetFANoSelected(0);
    stats.UpdateStatisticsControls();
    EXPECT_EQ(text(stats.LabelSignalFileCount), u"2 door operations");
    EXPECT_EQ(text(stats.LabelErrorFreeCount), expert ? u"1 error-free" : u"");
    EXPECT_EQ(text(stats.LabelPassengerCount), u"11 passengers");
    EXPECT_EQ(text(stats.LabelPassengerError), u"9.1 %");
    EXPECT_EQ(text(stats.LabelSumDiffIn), u"+ 1");
    EXPECT_EQ(stats.LabelSumDiffIn->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(stats.StringGridStats->rowCount(), 3);
    EXPECT_EQ(stats.StringGridStats->item(2, 6)->text(), QString());
    EXPECT_EQ(stats.StringGridErrors->item(1, 1)->text(), QStringLiteral("16.7 %"));
    EXPECT_EQ(stats.StringGridErrors->item(1, 0)->text(), QStringLiteral("Balanced"));
    // The "Unbalanced" row only in expert mode.
    ASSERT_EQ(stats.StringGridErrors->rowCount(), expert ? 3 : 2) << expert;
    if (expert) {
      EXPECT_EQ(stats.StringGridErrors->item(2, 3)->text(), QStringLiteral("9.1 %"));
    }
    // At least the original width, and wider where the header needs it.
    EXPECT_GE(stats.StringGridStats->columnWidth(9), 51);
    EXPECT_GE(stats.StringGridStats->columnWidth(9), stats.StringGridStats->horizontalHeader()->sectionSizeHint(9));
    EXPECT_EQ(stats.StringGridStats->horizontalHeaderItem(6)->text(), QStringLiteral("Diff. In"));
    // One valid row: singular.
    stats.PanelDoorClick(1);
    EXPECT_EQ(stats.FANoSelected(), 1);
    EXPECT_EQ(text(stats.LabelSignalFileCount), u"1 door operation");
  }
}

TEST_F(StatisticsWindowTest, DoorPagesAndTheTotalResult) {
  auto main = mainWith(false, 6);
  for (int fa = 1; fa <= 6; ++fa) addRow(*main, fa, {u"1", u"1", u"1", u"1"});
  TFormStatistics stats(*main);
  stats.SetFANoSelected(0);
  const QColor selected(49, 106, 197);
  EXPECT_EQ(stats.PanelDoor[0]->palette().color(QPalette::Window), selected);
  EXPECT_EQ(stats.LabelDoor[0]->palette().color(QPalette::WindowText), QColor(Qt::white));
  QTest::keyClick(stats.StringGridStats, Qt::Key_F5);
  EXPECT_EQ(stats.FANoSelected(), 5);
  EXPECT_EQ(stats.FANoOffsGUI(), 4);
  EXPECT_EQ(text(stats.LabelDoor[1]), u"Door 5");
  EXPECT_EQ(text(stats.LabelDoor[2]), u"Door 6");
  EXPECT_TRUE(stats.PanelDoor[2]->isEnabled());
  EXPECT_FALSE(stats.PanelDoor[3]->isEnabled());
  EXPECT_FALSE(stats.PanelDoor[4]->isEnabled());
  EXPECT_EQ(stats.PanelDoor[1]->palette().color(QPalette::Window), selected);
  EXPECT_NE(stats.PanelDoor[0]->palette().color(QPalette::Window), selected);
  EXPECT_EQ(text(stats.LabelSignalFileCount), u"1 door operation");
  // A second F5 does nothing; F4 on a disabled panel does nothing either.
  QTest::keyClick(stats.StringGridStats, Qt::Key_F5);
  QTest::keyClick(&stats, Qt::Key_F4);
  EXPECT_EQ(stats.FANoSelected(), 5);
  // "Total result" by a click on its label: all six, back on the first page.
  QTest::mouseClick(stats.LabelDoor[0], Qt::LeftButton);
  EXPECT_EQ(stats.FANoSelected(), 0);
  EXPECT_EQ(stats.FANoOffsGUI(), 0);
  EXPECT_EQ(text(stats.LabelDoor[1]), u"Door 1");
  EXPECT_EQ(text(stats.LabelSignalFileCount), u"6 door operations");
  // A selection above the main window's count selects the total; a door on page 2 turns it.
  stats.SetFANoSelected(7);
  EXPECT_EQ(stats.FANoSelected(), 0);
  stats.SetFANoSelected(6);
  EXPECT_EQ(stats.FANoOffsGUI(), 4);
}

TEST_F(StatisticsWindowTest, DiffCellsArePaintedYellowInTheirSignColour) {
  auto main = mainWith(false, 1);
  addRow(*main, 1, {u"3", u"1", u"1", u"4"});
  addRow(*main, 1, {u"2", u"2", u"2", u"2"});
  TFormStatistics stats(*main);
  stats.resize(900, 500);
  stats.UpdateStatistics(0);
  stats.UpdateStatisticsControls();
  QTableWidget* grid = stats.StringGridStats;
  grid->setColumnWidth(6, 60);
  grid->setColumnWidth(7, 60);
  QFont font = grid->font();
  font.setPixelSize(20);
  font.setBold(true);
  grid->setFont(font);
  grid->resizeRowsToContents();
  const QImage image = grid->viewport()->grab().toImage();
  auto count = [&](int row, int col, const QColor& colour) {
    const QRect rect = grid->visualRect(grid->model()->index(row, col));
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (image.pixelColor(x * image.width() / grid->viewport()->width(), y * image.height() / grid->viewport()->height()) == colour) ++n;
    return n;
  };
  const QColor yellow(255, 255, 192);
  // Diff. In +2 green on yellow, Diff. Out -3 red on yellow, the 0 cells of row 2 plain.
  const QRect in = grid->visualRect(grid->model()->index(0, 6));
  EXPECT_EQ(image.pixelColor(in.right() - 2, in.bottom() - 2), yellow);
  EXPECT_GT(count(0, 6, QColor(0, 128, 0)), 5);
  EXPECT_GT(count(0, 7, QColor(255, 0, 0)), 5);
  EXPECT_EQ(count(1, 6, yellow), 0);
  EXPECT_EQ(grid->item(0, 7)->text(), QStringLiteral("-3"));
}

TEST_F(StatisticsWindowTest, TheMainWindowsButtonsOpenBothWindows) {
  auto main = mainWith(false, 2);
  addRow(*main, 1, {u"5", u"3", u"4", u"3"});
  addRow(*main, 2, {u"2", u"2", u"2", u"2"});
  TFormStatistics stats(*main);
  TFormMetadata metadata(*main);
  FormStatistics = &stats;
  FormMetadata = &metadata;
  stats.SetFANoSelected(2);
  main->ButtonStatistics->click();
  main->ButtonMetadata->click();
  FormStatistics = nullptr;
  FormMetadata = nullptr;
  EXPECT_EQ(modal.shown, (std::vector<std::string>{"FormStatistics", "FormMetadata"}));
  // Opened from the button: the total of all doors.
  EXPECT_EQ(stats.FANoSelected(), 0);
  EXPECT_EQ(text(stats.LabelSignalFileCount), u"2 door operations");
}

} // namespace
} // namespace windowstest
