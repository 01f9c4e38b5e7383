// The check that every text of a window is shown whole: each kind of control it knows is
// reported when it is smaller than its text and passes when it is not.
#include "tests/support/TextFit.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>

#include "tests/support/QtWidgetsApplication.h"

namespace {

using zent::testing::TextFitProblems;

// Views lay out their scroll bars in posted events.
void Settle() {
  // One pass of processEvents returns as soon as the queue is empty, while a layout may still post
  // more work; repeating it for 50 ms catches those later events too.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 50) QCoreApplication::processEvents();
}

// A window of one control placed by hand, shown, so that the control has exactly the size given.
struct Case {
  const char* what;
  // Creates the control as a child of the window, which owns and deletes it; the pointer returned
  // is only borrowed for the length of the case.
  std::function<QWidget*(QWidget& window)> make;
  // Makes the control fit; the check must then pass.
  std::function<void(QWidget& control)> fit;
};

// Only the cell at row 0, column 0 has text, so column 1 is judged by its header alone. The
// callers set both column widths to choose which text is cut, within a grid 380 wide.
QTableWidget* Grid(QWidget& window) {
  auto* grid = new QTableWidget(2, 2, &window);
  grid->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Door closed")});
  grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("0100001_00001.uff")));
  grid->setGeometry(0, 0, 380, 120);
  return grid;
}

TEST(TextFitTest, EachKindOfControlIsReportedWhenSmallerThanItsTextAndPassesWhenNot) {
  const Case cases[] = {
      {"label",
       [](QWidget& w) {
         auto* label = new QLabel(QStringLiteral("Door open, waiting for count result..."), &w);
         label->setGeometry(0, 0, 60, 30);
         return label;
       },
       [](QWidget& c) { c.resize(c.minimumSizeHint().width(), 30); }},
      {"word-wrapped label too short",
       [](QWidget& w) {
         auto* label = new QLabel(QStringLiteral("Please ensure now, that date and time settings are correct."), &w);
         // With word wrap the height needed depends on the width, so this case is cut in height
         // only, and its fit step keeps the width of 80 and asks for the height that goes with it.
         label->setWordWrap(true);
         label->setGeometry(0, 0, 80, 16);
         return label;
       },
       [](QWidget& c) { c.resize(80, c.heightForWidth(80)); }},
      {"two-line button",
       [](QWidget& w) {
         auto* button = new QPushButton(QStringLiteral("Statistical\nEvaluation..."), &w);
         button->setGeometry(0, 0, 90, 24);
         return button;
       },
       [](QWidget& c) { c.resize(c.minimumSizeHint()); }},
      {"check box",
       [](QWidget& w) {
         auto* box = new QCheckBox(QStringLiteral("Show Signals"), &w);
         box->setGeometry(0, 0, 20, 20);
         return box;
       },
       [](QWidget& c) { c.resize(c.minimumSizeHint()); }},
      {"line edit",
       [](QWidget& w) {
         auto* edit = new QLineEdit(QStringLiteral("2050"), &w);
         edit->setGeometry(0, 0, 24, 26);
         return edit;
       },
       [](QWidget& c) { c.resize(120, 26); }},
      {"header section",
       [](QWidget& w) {
         QTableWidget* grid = Grid(w);
         // Column 0 gets ample room, so that the narrow "Door closed" header is the text at fault.
         grid->setColumnWidth(0, 200);
         grid->setColumnWidth(1, 30);
         return grid;
       },
       [](QWidget& c) { static_cast<QTableWidget&>(c).setColumnWidth(1, 120); }},
      {"table cell",
       [](QWidget& w) {
         QTableWidget* grid = Grid(w);
         // The reverse of the header case: the file name in column 0 is cut, and the header of
         // column 1 has its 120.
         grid->setColumnWidth(0, 40);
         grid->setColumnWidth(1, 120);
         return grid;
       },
       [](QWidget& c) { static_cast<QTableWidget&>(c).setColumnWidth(0, 200); }},
      {"table wider than its view",
       [](QWidget& w) {
         QTableWidget* grid = Grid(w);
         // Each text has room here, but the columns add up to 600 in a grid 380 wide. The fit step
         // brings them down to 320, which leaves space for the row header as well.
         grid->setColumnWidth(0, 200);
         grid->setColumnWidth(1, 400);
         return grid;
       },
       [](QWidget& c) { static_cast<QTableWidget&>(c).setColumnWidth(1, 120); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.setObjectName(QStringLiteral("FormProbe"));
    window.resize(420, 200);
    QWidget* control = c.make(window);
    // The report names a control by its object name, and the search for "probe window: Probe"
    // below relies on it.
    control->setObjectName(QStringLiteral("Probe"));
    window.show();
    Settle();
    const auto problems = TextFitProblems(window, "probe window");
    // Must be an ASSERT: the next line calls front(), which needs at least one entry.
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("probe window: Probe"), std::string::npos) << problems.front();
    c.fit(*control);
    // The new size or column width may again post layout work, so the second check waits for it as
    // the first did.
    Settle();
    const auto after = TextFitProblems(window, "probe window");
    // The message after << is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(after.empty()) << after.front();
  }
}

TEST(TextFitTest, HiddenControlsAndEmptyTextsAreNotChecked) {
  QWidget window;
  auto* hidden = new QLabel(QStringLiteral("Door open, waiting for count result..."), &window);
  hidden->setGeometry(0, 0, 10, 10);
  // Hidden explicitly before the window is shown, so that showing the parent does not bring the
  // label up with it.
  hidden->hide();
  auto* empty = new QLineEdit(&window);
  empty->setGeometry(0, 40, 10, 26);
  window.resize(200, 100);
  window.show();
  Settle();
  EXPECT_TRUE(TextFitProblems(window, "window").empty());
  window.hide();
  // A window that is not shown gives one problem of its own instead of an empty list, so a caller
  // that forgot to show it cannot pass by accident.
  EXPECT_EQ(TextFitProblems(window, "window"), std::vector<std::string>{"window: not shown"});
}

} // namespace
