/*
 * Drives the busy window through its free functions, which share one current window: showing
 * creates or replaces it, updating fills its labels, closing removes it. Escape and the close
 * button do not end the window but set ProcessCancelRequested, a global flag that the fixture
 * clears around each test. The last test leaves the window aside and asks a question through the
 * message boxes.
 */
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentSystem.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"

namespace {

using namespace pendlor::foundation;

class BusyWindowTest : public ::testing::Test {
protected:
  void SetUp() override { ProcessCancelRequested = false; }
  void TearDown() override {
    // Some tests end with the window still there; it is global and would otherwise reach the next
    // test.
    CloseProcessWin();
    ProcessCancelRequested = false;
  }
};

TEST_F(BusyWindowTest, ShowUpdateAndClose) {
  UpdateProcessWin(u"COM1", u"9600"); // no window: nothing
  EXPECT_EQ(FormTavoAnaProcessWin(), nullptr);

  ShowProcessWin(u"Pendlor", u"Device query", false);
  auto* window = FormTavoAnaProcessWin();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pendlor"));
  EXPECT_EQ(window->size(), QSize(442, 167));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(window->LabelProcessName->text(), QStringLiteral("Device query"));
  EXPECT_TRUE(window->LabelInterface->text().isEmpty() && window->LabelWarning->text().isEmpty());
  EXPECT_FALSE(window->ProgressBar->isVisible());
  EXPECT_EQ(window->ProgressBar->geometry(), QRect(65, 139, 316, 11));

  // Set to 40 so that the 0 below proves that an update starts the bar again.
  window->ProgressBar->setValue(40);
  UpdateProcessWin(u"COM1", u"9600 Bd");
  EXPECT_EQ(window->LabelInterface->text(), QStringLiteral("COM1"));
  EXPECT_EQ(window->LabelParams->text(), QStringLiteral("9600 Bd"));
  EXPECT_EQ(window->ProgressBar->value(), 0);

  // A second window replaces the first.
  QPointer<TFormTavoAnaProcessWin> first(window);
  ShowProcessWin(u"Pendlor", u"Reading memory", true);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(FormTavoAnaProcessWin()->ProgressBar->isVisible());
  EXPECT_TRUE(FormTavoAnaProcessWin()->LabelInterface->text().isEmpty());
  CloseProcessWin();
  EXPECT_EQ(FormTavoAnaProcessWin(), nullptr);
  EXPECT_FALSE(ProcessCancelRequested);
}

TEST_F(BusyWindowTest, EscapeRequestsCancel) {
  ShowProcessWin(u"Pendlor", u"Query", true);
  auto* window = FormTavoAnaProcessWin();
  // The keys go to the bar, a child of the window, so Escape has to work wherever the focus is.
  // The letter first shows that not just any key cancels.
  QTest::keyClick(window->ProgressBar, Qt::Key_A);
  EXPECT_FALSE(ProcessCancelRequested);
  QTest::keyClick(window->ProgressBar, Qt::Key_Escape);
  EXPECT_TRUE(ProcessCancelRequested);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(BusyWindowTest, CloseButtonHidesAndRequestsCancel) {
  ShowProcessWin(u"Pendlor", u"Query", false);
  auto* window = FormTavoAnaProcessWin();
  // False means that the window refused the close event: it is hidden but still exists, so the
  // next update can show it again.
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(ProcessCancelRequested);
  EXPECT_EQ(FormTavoAnaProcessWin(), window);
  UpdateProcessWin(u"CAN", u"250 kBit/s");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(BusyWindowTest, TopLabelColourByScreenDepth) {
  // Depths of 8 and 16 take the window colour of the palette, 24 and 32 the fixed grey.
  EXPECT_EQ(TFormTavoAnaProcessWin::TopLabelColor(16), QApplication::palette().color(QPalette::Window));
  EXPECT_EQ(TFormTavoAnaProcessWin::TopLabelColor(24), QColor(223, 223, 223));
  TFormTavoAnaProcessWin window(8);
  EXPECT_EQ(window.LabelTop->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
  window.SetTopLabelColors(32);
  EXPECT_EQ(window.LabelTop->palette().color(QPalette::Window), QColor(223, 223, 223));
  EXPECT_EQ(window.LabelWarning->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(AskYesNo, AnswersThroughTheBoxes) {
  // Must come before the recording boxes are created, as it checks the answer given without them.
  EXPECT_FALSE(AskYesNo(u"Stop?", 3)); // no boxes: No
  zent::testing::RecordingBoxes boxes;
  // Taken in order, one for each question.
  boxes.answers = {true, false};
  EXPECT_TRUE(AskYesNo(u"Finish selection?", 7));
  EXPECT_FALSE(AskYesNo(u"Again?", 0));
  EXPECT_EQ(boxes.asked, (std::vector<std::u16string>{u"Finish selection?", u"Again?"}));
  EXPECT_EQ(boxes.helpContexts, (std::vector<int>{7, 0}));
}

} // namespace
