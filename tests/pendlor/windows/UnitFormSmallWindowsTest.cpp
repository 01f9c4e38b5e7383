/*
 * Checks the smaller windows: the splash, the notices, the about box and the selection of the
 * test-ride mode, along with shared text helpers. A splash is created on the heap and frees itself
 * by deferred deletion; its Show handles events until a key, a click or a timer ends the wait, so
 * input is queued beforehand. The other dialogs are locals that are clicked and then asked for
 * their result. The mode selection reads and writes its options through ITestRideModeHost and
 * TavoIni, so the tests set both before building it and look at them again after clicks.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include <gtest/gtest.h>

#include "pendlor/windows/UnitFormAbout.h"
#include "pendlor/windows/UnitFormTavoSplashWin.h"
#include "pendlor/windows/UnitFormTavoSplashWinTavoTessel.h"
#include "pendlor/windows/UnitFormTestRideMode.h"
#include "pendlor/windows/UnitFormTestRideModeSelection.h"
#include "pendlor/windows/UnitFormTimestamp.h"
#include "pendlor/windows/WindowTexts.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/WidgetGrab.h"

namespace windowstest {
namespace {

using SmallWindowsTest = WindowsTest;

// The splash's own timers would end its wait and close it after an hour: only the user's key or
// click ends the wait then.
void holdTheTimers(TFormTavoSplashWin& splash) {
  // Setting the interval of a running QTimer starts its count anew, so this also holds a timer
  // that is already active.
  splash.TimerPreWait->setInterval(3600000);
  splash.TimerSplashDur->setInterval(3600000);
}

TEST_F(SmallWindowsTest, AKeyEndsTheSplashWaitAtOnce) {
  makeSettings();
  // Not a local object: the splash deletes itself after closing, which would destroy a local
  // twice.
  auto* splash = new TFormTavoSplashWin;
  holdTheTimers(*splash);
  // Queued before Show, because Show returns only when the wait is over. With the splash as
  // context, the call is dropped if the window is destroyed first.
  QTimer::singleShot(20, splash, [splash] { QTest::keyClick(splash, Qt::Key_A); });
  splash->Show();
  EXPECT_TRUE(splash->GoOn());
  EXPECT_EQ(SplashWindowCount(), 1);
  EXPECT_EQ(splash->LabelVersion->text().toStdU16String(), std::u16string(u"Version ") + PROJECT_VERSION_TEXT);
  // The main window's first activation closes it; it frees itself.
  CloseSplashWindows();
  // Deferred deletion waits for an event loop, and none runs in the test body after Show has
  // returned, so the event is sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(SplashWindowCount(), 0);
}

TEST_F(SmallWindowsTest, EscapeAndADoubleClickCloseTheSplash) {
  makeSettings();
  // Both inputs close the window, while the plain key above only ends the wait; nothing calls
  // CloseSplashWindows here. After the deferred deletion the pointer is invalid, so only the
  // global count is checked.
  for (const bool escape : {true, false}) {
    auto* splash = new TFormTavoSplashWin;
    holdTheTimers(*splash);
    QTimer::singleShot(20, splash, [splash, escape] {
      if (escape) QTest::keyClick(splash, Qt::Key_Escape);
      else QTest::mouseDClick(splash, Qt::LeftButton, {}, QPoint(10, 10));
    });
    splash->Show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SplashWindowCount(), 0) << escape;
  }
}

TEST_F(SmallWindowsTest, TheWaitEndsByItselfAfterThePreWait) {
  makeSettings();
  auto* splash = new TFormTavoSplashWin;
  // With 30 ms and no input, the timer alone has to end the wait, and it is stopped afterwards.
  splash->TimerPreWait->setInterval(30);
  splash->TimerPreWait->start();
  splash->Show();
  EXPECT_TRUE(splash->GoOn());
  EXPECT_FALSE(splash->TimerPreWait->isActive());
}

TEST_F(SmallWindowsTest, OfflineSplashShowsTheFileInPlaceOfThePicture) {
  makeSettings();
  auto* splash = new TFormTavoSplashWinTavoTessel;
  // The path is split after its last slash, and the directory keeps that slash.
  splash->AdaptToOfflineMode(u"/data/Protocol.plr");
  EXPECT_TRUE(splash->ImageSplash->isHidden());
  EXPECT_EQ(splash->MemoOffLineMode->toPlainText(),
            QStringLiteral("Loading file\n\"Protocol.plr\"\nfrom directory\n\"/data/\"\n..."));
  // The memo lies inside the picture with 1 pixel free on the left and right and 100 at the top
  // and bottom: over a picture 400 high it would be 200 high.
  const QRect picture = splash->ImageSplash->geometry();
  EXPECT_EQ(splash->MemoOffLineMode->geometry(),
            QRect(picture.left() + 1, picture.top() + 100, picture.width() - 2, picture.height() - 200));
  EXPECT_EQ(splash->LabelProgName->text(), QStringLiteral("Pendlor"));
  EXPECT_TRUE(zent::testing::GrabWidgetToPng(*splash, folder / "splash.png"));
  EXPECT_GT(std::filesystem::file_size(folder / "splash.png"), 0u);
  splash->close();
}

TEST_F(SmallWindowsTest, TimestampAndModeNoticeGiveTheirResults) {
  makeSettings();
  TFormTimestamp timestamp;
  EXPECT_EQ(timestamp.windowTitle(), QStringLiteral("Time balance"));
  EXPECT_TRUE(timestamp.findChild<QLabel*>(QStringLiteral("LabelText"))->text().startsWith(
      QStringLiteral("Please ensure now, that date and time settings of your computer are\r\ncorrect.")));
  timestamp.ButtonOk->click();
  EXPECT_EQ(timestamp.result(), mrOk);

  TFormTestRideMode okMode;
  // The notice names the mode that OK goes on with.
  EXPECT_EQ(okMode.LabelTestRideMode->text(), QStringLiteral("Test ride (with UFF recording)"));
  okMode.ShowTestRideMode(false);
  EXPECT_EQ(okMode.LabelTestRideMode->text(), QStringLiteral("Verification counting (without UFF recording)"));
  okMode.ButtonOk->click();
  // OK gives mrNo and the link to the extended settings gives mrYes, so a caller has to read mrNo
  // as going on with the named mode, not as a refusal.
  EXPECT_EQ(okMode.result(), mrNo);
  TFormTestRideMode linkMode;
  QTest::mouseClick(linkMode.LabelExtendedSettings, Qt::LeftButton);
  EXPECT_EQ(linkMode.result(), mrYes);
}

TEST_F(SmallWindowsTest, AboutShowsVersionAndProgramFileDate) {
  makeSettings();
  // This global is the source of the date and is set before the window is built. The fraction .5
  // is noon and does not appear, as the text shows the day only.
  ExeFileDate = TDateTime(46000.5); // 9 December 2025
  TFormAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("Info about Pendlor"));
  EXPECT_EQ(about.LabelVersion->text().toStdU16String(),
            std::u16string(u"Version ") + PROJECT_VERSION_TEXT + u", created on 09.12.2025");
  about.ButtonOk->click();
  EXPECT_EQ(about.result(), mrOk);
}

TEST_F(SmallWindowsTest, SharedTexts) {
  zent::testing::FixedClock clock(TDateTime(46000.25)); // 09.12.2025 06:00:00
  // The blank after the milliseconds comes from the caller's text; the helper adds none.
  EXPECT_EQ(TimestampedText(u" Test ride stopped"), u"09.12.2025 06:00:00:000 Test ride stopped");
  EXPECT_EQ(PeriodText(12.345), u"12.3 s");
  EXPECT_EQ(PeriodText(0), u"0.0 s");
}

// ---- The test-ride mode selection ----------------------------------------------------------

class FakeHost : public ITestRideModeHost {
public:
  // By default UFF recording and UTP address usage are on and the rest is off. The setters write
  // the same fields, so a test can read what the window has stored.
  bool expert = false, developer = false, preferNolf = false, nolf = false, udp = false;
  bool uff = true, utp = true, exclusion = false, control = false, recording = false, crane = false;
  bool ExpertMode() const override { return expert; }
  bool DeveloperMode() const override { return developer; }
  bool PreferNolf() const override { return preferNolf; }
  bool VantelNolfDriverIsActive() const override { return nolf; }
  bool VantelUdpDriverIsActive() const override { return udp; }
  bool UffRecording() const override { return uff; }
  void SetUffRecording(bool v) override { uff = v; }
  bool UtpPcAddrUsage() const override { return utp; }
  void SetUtpPcAddrUsage(bool v) override { utp = v; }
  bool FunctionAreaExclusion() const override { return exclusion; }
  void SetFunctionAreaExclusion(bool v) override { exclusion = v; }
  bool DoorStateControl() const override { return control; }
  void SetDoorStateControl(bool v) override { control = v; }
  bool DoorStateRecording() const override { return recording; }
  void SetDoorStateRecording(bool v) override { recording = v; }
  bool CraneRunwayTest() const override { return crane; }
  void SetCraneRunwayTest(bool v) override { crane = v; }
  pendlor::sensorbridge::TTavo5Sys* Tavo5Sys() const override { return nullptr; }
};

std::vector<int> listedTypes(const QComboBox& box) {
  std::vector<int> types;
  for (int i = 0; i < box.count(); ++i) types.push_back(box.itemData(i).toInt());
  return types;
}

TEST_F(SmallWindowsTest, InterfaceListFollowsPreferenceExpertModeDriversAndPorts) {
  using namespace pendlor::sensorbridge;
  makeSettings();
  // Without UFF recording only COM is listed, once even for 2 ports and not at all for 0. With
  // recording, expert mode lists each active driver, NOLF first. Otherwise there is at most one
  // entry: NOLF if preferred and active, else UDP if active. The box is enabled only when there
  // are two entries to choose from.
  struct Case {
    bool uff, preferNolf, expert, nolf, udp;
    int comPorts;
    std::vector<int> listed;
    bool enabled;
  } cases[] = {
      {false, false, false, true, true, 0, {}, false},
      {false, false, false, true, true, 2, {sadCOM}, false},
      {true, true, false, true, true, 0, {sadNOLF}, false},
      {true, true, true, true, true, 0, {sadNOLF, sadUDP}, true},
      {true, true, false, false, true, 0, {sadUDP}, false},
      {true, false, false, true, true, 0, {sadUDP}, false},
      {true, false, true, true, true, 0, {sadNOLF, sadUDP}, true},
      {true, false, true, true, false, 0, {sadNOLF}, false},
      {true, false, false, false, false, 0, {}, false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.uff = c.uff;
    host.preferNolf = c.preferNolf;
    host.expert = c.expert;
    host.nolf = c.nolf;
    host.udp = c.udp;
    // The override takes the place of the machine's own port count and has to be set before the
    // window is built. InterrogateUDP is set again in each round, as the window itself stores its
    // choice in TavoIni.
    TFormTestRideModeSelection::ComPortCountOverride() = c.comPorts;
    TavoIni->InterrogateUDP = true;
    TFormTestRideModeSelection selection(host);
    const auto what = ::testing::Message() << c.uff << c.preferNolf << c.expert << c.nolf << c.udp << c.comPorts;
    EXPECT_EQ(listedTypes(*selection.ComboBoxInterface), c.listed) << what;
    EXPECT_EQ(selection.ComboBoxInterface->isEnabled(), c.enabled) << what;
    // With two entries the settings' UDP interrogation picks the second, and the choice is
    // applied at once.
    if (c.enabled) {
      EXPECT_EQ(selection.ComboBoxInterface->currentIndex(), 1) << what;
      EXPECT_TRUE(TavoIni->InterrogateUDP && !TavoIni->InterrogateNOLF) << what;
    }
  }
}

// Door control excludes door recording: checking it clears and disables the recording box, and
// unchecking it enables that box again, but only in a mode with UFF recording.
TEST_F(SmallWindowsTest, DoorControlAndCraneRunwayTestLockTheOtherOptions) {
  makeSettings();
  FakeHost host;
  host.udp = true;
  host.recording = true;
  TFormTestRideModeSelection selection(host);
  EXPECT_TRUE(selection.CheckBoxDoorRecording->isChecked());
  EXPECT_TRUE(selection.GroupBoxLaboratoryOptions->isHidden());
  EXPECT_FALSE(selection.CheckBoxCraneRunwayTest->isEnabled());

  // click() toggles the box and emits clicked, so the handler runs by itself. Further down
  // setChecked is used, which emits no clicked, and the handler is called directly.
  selection.CheckBoxDoorControl->click();
  EXPECT_TRUE(host.control);
  EXPECT_FALSE(selection.CheckBoxDoorRecording->isChecked());
  EXPECT_FALSE(selection.CheckBoxDoorRecording->isEnabled());
  selection.CheckBoxDoorControl->click();
  EXPECT_FALSE(host.control);
  EXPECT_TRUE(selection.CheckBoxDoorRecording->isEnabled());

  // Verification counting: the four boxes are off and unchecked; unchecking door control
  // there leaves recording disabled.
  selection.RadioGroupTestRideModeClick(1);
  EXPECT_FALSE(host.uff);
  for (QCheckBox* box : {selection.CheckBoxUtpPcAddrUsage, selection.CheckBoxFunctionAreaExclusion,
                         selection.CheckBoxDoorControl, selection.CheckBoxDoorRecording}) {
    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  }
  selection.CheckBoxDoorControl->setChecked(false);
  selection.CheckBoxDoorControlClick();
  // The handler has to look at the mode as well as at door control, or it would open an option
  // that verification counting has locked.
  EXPECT_FALSE(selection.CheckBoxDoorRecording->isEnabled());

  selection.RadioGroupTestRideModeClick(0);
  EXPECT_TRUE(host.uff);
  selection.CheckBoxUtpPcAddrUsage->setChecked(false);
  selection.CheckBoxUtpPcAddrUsageClick();
  EXPECT_FALSE(host.utp);
}

// Developer mode makes the laboratory group visible. While the crane runway test is checked, door
// control is unchecked and disabled.
TEST_F(SmallWindowsTest, CraneRunwayTestOnlyInDeveloperMode) {
  makeSettings();
  FakeHost host;
  host.developer = true;
  host.crane = true;
  TFormTestRideModeSelection selection(host);
  EXPECT_FALSE(selection.GroupBoxLaboratoryOptions->isHidden());
  EXPECT_TRUE(selection.CheckBoxCraneRunwayTest->isChecked());
  // Checked first so that the crane runway handler has something to clear.
  selection.CheckBoxDoorControl->setChecked(true);
  selection.CheckBoxCraneRunwayTestClick();
  EXPECT_TRUE(host.crane);
  EXPECT_FALSE(selection.CheckBoxDoorControl->isEnabled());
  EXPECT_FALSE(selection.CheckBoxDoorControl->isChecked());
  EXPECT_FALSE(host.control);
  // Both door boxes open again here because the host still has UFF recording on.
  selection.CheckBoxCraneRunwayTest->click();
  EXPECT_FALSE(host.crane);
  EXPECT_TRUE(selection.CheckBoxDoorControl->isEnabled());
  EXPECT_TRUE(selection.CheckBoxDoorRecording->isEnabled());
}

} // namespace
} // namespace windowstest
