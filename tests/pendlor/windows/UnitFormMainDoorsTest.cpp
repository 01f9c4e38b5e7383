#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/windows/UnitFormMetadata.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/WindowMessagePump.h"

// The door panels of the main window: selection, paging and the keys of its key preview offscreen;
// the panels' texts and colours and the door control against the simulated sensors.

namespace windowstest {
namespace {

using zent::testing::ProcessEventsUntil;
using zent::testing::SensorsimHost;

const QColor SelectedPanel(49, 106, 197);
const QColor OpenGreen(0, 128, 0);
const QColor ClosedRed(255, 0, 0);

// Records the key presses that reach a control, so a test sees which keys the window consumed.
class KeyRecorder : public QObject {
public:
  explicit KeyRecorder(QWidget* target) { target->installEventFilter(this); }
  std::vector<int> keys;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int k = static_cast<QKeyEvent*>(event)->key();
    if (k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt) keys.push_back(k);
    return false;
  }
};

QColor CentrePixel(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

class FormMainDoorsTest : public WindowsTest {
protected:
  void makeTesselForm(std::vector<std::u16string> params = {}) {
    makeSettings(std::move(params), "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateUDP=0\r\n");
    form = makeForm();
  }
  void TearDown() override {
    form.reset();
    WindowsTest::TearDown();
  }
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(form->ListBoxTestRides, static_cast<Qt::Key>(k), modifiers);
  }
  std::vector<std::string> doorLabels() const {
    std::vector<std::string> texts;
    for (QLabel* label : form->LabelDoor) texts.push_back(label->text().toStdString());
    return texts;
  }
  std::vector<bool> panelsEnabled() const {
    std::vector<bool> enabled;
    for (QWidget* panel : form->PanelDoor) enabled.push_back(panel->isEnabled());
    return enabled;
  }
  bool panelSelected(int position) const {
    return form->PanelDoor[static_cast<size_t>(position - 1)]->palette().color(QPalette::Window) == SelectedPanel &&
           form->LabelDoor[static_cast<size_t>(position - 1)]->palette().color(QPalette::WindowText) == Qt::white;
  }

  std::unique_ptr<TFormMain> form;
};

TEST_F(FormMainDoorsTest, SevenDoorsPageByFour) {
  makeTesselForm();
  form->SetFACount(7);
  form->SelectDoorPosition(1);
  EXPECT_EQ(doorLabels(), (std::vector<std::string>{"Door 1", "Door 2", "Door 3", "Door 4"}));
  EXPECT_EQ(panelsEnabled(), (std::vector<bool>{true, true, true, true}));

  key(Qt::Key_F5);
  EXPECT_EQ(form->FANoOffsGUI(), 4);
  EXPECT_EQ(doorLabels(), (std::vector<std::string>{"Door 5", "Door 6", "Door 7", "Door 8"}));
  EXPECT_EQ(panelsEnabled(), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(form->FANoGUISelected(), 1);
  EXPECT_TRUE(panelSelected(1));
  // The disabled panel shows no values and is never drawn selected.
  EXPECT_EQ(form->LabelEC[3]->text(), QStringLiteral("Sensor count "));
  EXPECT_EQ(form->LabelFA[3]->text(), QStringLiteral("Function area address "));

  // On the last page F5 does nothing; F4 on the disabled panel neither.
  key(Qt::Key_F2);
  key(Qt::Key_F5);
  key(Qt::Key_F4);
  EXPECT_EQ(form->FANoOffsGUI(), 4);
  EXPECT_EQ(form->FANoGUISelected(), 2);
  EXPECT_EQ(form->GetFANoSelected(), 6);
  EXPECT_TRUE(panelSelected(2));
  EXPECT_FALSE(panelSelected(1));

  key(Qt::Key_F6);
  EXPECT_EQ(form->FANoOffsGUI(), 0);
  EXPECT_EQ(doorLabels(), (std::vector<std::string>{"Door 1", "Door 2", "Door 3", "Door 4"}));
  EXPECT_EQ(panelsEnabled(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(form->FANoGUISelected(), 1);
  EXPECT_TRUE(panelSelected(1));
  EXPECT_FALSE(panelSelected(2));
  // On the first page F6 does nothing.
  key(Qt::Key_F6);
  EXPECT_EQ(form->FANoOffsGUI(), 0);

  // A ride of two doors after one left on page 2 shows its doors on page 1.
  key(Qt::Key_F5);
  form->SetFACount(2);
  form->SelectDoorPosition(1);
  EXPECT_EQ(form->FANoOffsGUI(), 0);
  EXPECT_EQ(form->GetFANoSelected(), 1);
  EXPECT_EQ(panelsEnabled(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(FormMainDoorsTest, ClicksSelectThroughTheLabelsButNotTheSelectedDoorAgain) {
  makeTesselForm();
  form->SetFACount(3);
  form->SelectDoorPosition(1);
  // A click on a label is a click on its panel.
  QTest::mouseClick(form->LabelEC[1], Qt::LeftButton);
  EXPECT_EQ(form->FANoGUISelected(), 2);
  EXPECT_TRUE(panelSelected(2));
  // The selected door again: the grid's cell stays where the operator put it.
  form->StringGridCount->setCurrentCell(5, 2);
  QTest::mouseClick(form->PanelDoor[1], Qt::LeftButton);
  EXPECT_EQ(form->StringGridCount->currentRow(), 5);
  EXPECT_EQ(form->FANoGUISelected(), 2);
  // The panel of no function area takes no click.
  QTest::mouseClick(form->PanelDoor[3], Qt::LeftButton);
  EXPECT_EQ(form->FANoGUISelected(), 2);
  // Another door: its view is shown, from its first row.
  QTest::mouseClick(form->LabelDoor[0], Qt::LeftButton);
  EXPECT_EQ(form->FANoGUISelected(), 1);
  EXPECT_EQ(form->StringGridCount->currentRow(), 0);
  EXPECT_FALSE(panelSelected(2));
}

TEST_F(FormMainDoorsTest, PreviewedKeysAreConsumedEvenWhenTheyDoNothing) {
  makeTesselForm();
  KeyRecorder recorder(form->ListBoxTestRides);
  // No door control, the signal box disabled (no analyzer ride), one page: nothing happens,
  // nothing reaches the list.
  form->SetFACount(2);
  form->SelectDoorPosition(1);
  EXPECT_FALSE(form->CheckBoxSignalDisplay->isEnabled());
  for (int k : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F9, Qt::Key_F10,
                Qt::Key_F12})
    key(k);
  EXPECT_TRUE(recorder.keys.empty());
  EXPECT_FALSE(form->CheckBoxSignalDisplay->isChecked());
  EXPECT_EQ(form->FANoGUISelected(), 2);
  // With Shift, Ctrl or Alt they are the control's; so are the keys the window does not know.
  key(Qt::Key_F5, Qt::ShiftModifier);
  key(Qt::Key_F1, Qt::ControlModifier);
  key(Qt::Key_F11);
  key(Qt::Key_A);
  EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_F5, Qt::Key_F1, Qt::Key_F11, Qt::Key_A}));
  EXPECT_EQ(form->FANoGUISelected(), 2);

  // Ctrl+Alt+L shows and hides the log window, with Shift too.
  ASSERT_NE(FormZentLog(), nullptr);
  EXPECT_FALSE(FormZentLog()->isVisible());
  key(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(FormZentLog()->isVisible());
  key(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_FALSE(FormZentLog()->isVisible());
  EXPECT_EQ(recorder.keys.size(), 4u);
}

TEST_F(FormMainDoorsTest, SignalDisplayFollowsItsBoxAndDrawsItsHeader) {
  makeTesselForm();
  form->show();
  EXPECT_FALSE(form->PanelSignalDisplay->isVisible());
  form->CheckBoxSignalDisplay->setVisible(true);
  form->CheckBoxSignalDisplay->setEnabled(true);
  key(Qt::Key_F9);
  EXPECT_TRUE(form->CheckBoxSignalDisplay->isChecked());
  EXPECT_TRUE(form->PanelSignalDisplay->isVisible());
  EXPECT_TRUE(form->BevelSignalDisplay->isVisible());
  // 2 columns of 31 and 107 pixels, the first wider where its header "Elem." needs it (drawn 2
  // pixels in), and 23 rows of 17, with one-pixel lines between them.
  const int elem = std::max(31, 4 + form->DrawGridSignalDisplay->fontMetrics().horizontalAdvance(QStringLiteral("Elem.")));
  EXPECT_EQ(form->DrawGridSignalDisplay->size(), QSize(1 + elem + 1 + 108, 1 + 23 * 18));
  const QImage image = form->DrawGridSignalDisplay->grab().toImage();
  auto inkIn = [&](const QRect& cell) {
    int ink = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) ink += image.pixelColor(x, y).lightness() < 100;
    return ink;
  };
  // "Elem." and "Amplitude" in the header; a ride of the sensor library draws no element rows.
  EXPECT_GT(inkIn(QRect(3, 3, elem - 3, 14)), 0);
  EXPECT_GT(inkIn(QRect(elem + 4, 3, 104, 14)), inkIn(QRect(3, 3, elem - 3, 14)));
  EXPECT_EQ(inkIn(QRect(2, 20, elem + 106, 16)), 0);
  // The stop unchecks the box, which hides the display.
  form->CheckBoxSignalDisplay->setChecked(false);
  EXPECT_FALSE(form->PanelSignalDisplay->isVisible());
  EXPECT_FALSE(form->BevelSignalDisplay->isVisible());
}

TEST_F(FormMainDoorsTest, LoadedAnalyzerRideShowsTheElementCombinations) {
  // A protocol of an analyzer ride: its panels show element combinations, set or not.
  writeFile("ride/Protocol.plr", "[File]\r\nFormat=PLR 2.4\r\n[Flags]\r\nTAVO TESSEL=0\r\nUFF Recording=1\r\n"
                                 "[Function Areas]\r\nCount=2\r\n[FA 1]\r\nAddress=3\r\nSensor Count=4\r\n"
                                 "Element Combination=LUMO4 2x8\r\n[FA 2]\r\nAddress=0\r\nSensor Count=1\r\n"
                                 "Element Combination=\r\n");
  makeSettings({dir() + u"ride/Protocol.plr"}, "[TAVO]\r\nTAVOTessel=1\r\n");
  form = makeForm();
  ASSERT_TRUE(form->OfflineMode());
  form->FormActivate();
  ASSERT_EQ(form->FACount(), 2) << logText();
  EXPECT_EQ(form->LabelEC[0]->text(), QStringLiteral("Element combination LUMO4 2x8"));
  EXPECT_EQ(form->LabelFA[0]->text(), QStringLiteral("Function area address 3"));
  EXPECT_EQ(form->LabelEC[1]->text(), QStringLiteral("Element combination "));
  EXPECT_EQ(form->LabelFA[1]->text(), QStringLiteral("Function area address "));
  EXPECT_TRUE(panelSelected(1));
}

// ---- Against the simulated sensors ---------------------------------------------------------------

class DoorsRideTest : public FormMainDoorsTest {
protected:
  void TearDown() override {
    form.reset();
    if (sim) { EXPECT_EQ(sim->stop(), 0); }
    WindowsTest::TearDown();
  }
  // FA 1 of sensors 1 (gateway) and 2, FA 2 of sensor 3; the door sets are printed and, with
  // moving doors, reported back as door changes.
  void startRide(const std::string& address, std::vector<std::u16string> params, bool doorsMove) {
    std::vector<std::string> options;
    for (int utp = 1; utp <= 3; ++utp) {
      const int area = utp == 1 ? 1 : utp - 1;
      options.insert(options.end(), {"--sensor", std::to_string(utp) + ":" + std::to_string(49500000 + utp),
                                     "--function-area", std::to_string(area) + ":" + std::to_string(area),
                                     "--categories", "1,2", "--print-requests", "D30s"});
      if (doorsMove) options.push_back("--door-moves");
    }
    options.insert(options.end(), {"--group", "1,2"});
    sim = std::make_unique<SensorsimHost>(SENSORSIM_PROGRAM, address, std::vector<SensorsimHost::Sensor>{},
                                          SensorsimHost::startBoundMs, options);
    form = makeScannedUdpRideForm(address, params);
    ASSERT_TRUE(form->UseVantel()) << logText();
    modal.Work([this](QDialog& dialog) {
      auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
      metadata.Model().SetUffRootDDir(dir() + u"rides");
      metadata.done(mrOk);
    });
    form->ActionStartTestRide->trigger();
    ASSERT_TRUE(form->TestRideStartSuccessful()) << logText();
    ASSERT_EQ(form->FACount(), 2);
  }
  // The door sets the simulator got, as "UTP payload" in order.
  std::vector<std::string> doorSets() const {
    std::vector<std::string> sets;
    const std::string& out = sim->output();
    const std::string mark = "sensorsim: request ";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
      const size_t end = out.find('\n', at);
      const std::string line = out.substr(at + mark.size(), end - at - mark.size());
      const size_t codes = line.find(" D30s ");
      if (codes != std::string::npos) sets.push_back(line.substr(0, codes) + " " + line.substr(codes + 6));
    }
    return sets;
  }
  // Reads what the simulator printed so far.
  void readOutput() { sim->waitForLine("\n\n", 2); }
  // The count of door sets within the bound, and no further one. Each set is a request answered
  // before the program's call returns, and the simulator prints it on arrival: once it has
  // answered a later line, every set sent so far is in its output.
  bool waitForDoorSets(size_t count) {
    ProcessEventsUntil([&] { readOutput(); return doorSets().size() >= count; }, 20000);
    return sim->catchUp() && doorSets().size() == count;
  }
  // The count results of both closed doors, which end their signal files.
  void sendResults() {
    for (const char* utp : {"1", "3"})
      for (const char* category : {"1", "2"}) ASSERT_TRUE(sim->command(std::string("result ") + utp + " " + category + " 1 0"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->ResultRowNo(1) == 0 && form->ResultRowNo(2) == 0; }, 20000))
        << logText();
  }
  size_t rows(int faNo) { return static_cast<size_t>(form->Rows().GetProtocolRowCount(faNo)); }
  bool lastRowClosed(int faNo) {
    TProtocolRow* row = form->Rows().GetLastProtocolRow(faNo);
    return row != nullptr && !(*row)[3].empty();
  }

  std::unique_ptr<SensorsimHost> sim;
};

TEST_F(DoorsRideTest, PanelsShowTheSensorLayoutAndTheDoorStateInTheirColours) {
  startRide("127.0.65.1", {}, false);
  EXPECT_EQ(form->LabelEC[0]->text(), QStringLiteral("Sensor count 2"));
  EXPECT_EQ(form->LabelFA[0]->text(), QStringLiteral("Function area address 1"));
  EXPECT_EQ(form->LabelEC[1]->text(), QStringLiteral("Sensor count 1"));
  EXPECT_EQ(form->LabelFA[1]->text(), QStringLiteral("Function area address 2"));
  EXPECT_EQ(panelsEnabled(), (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(panelSelected(1));
  for (QPushButton* button : form->LMDShapeButtonDoorO) EXPECT_FALSE(button->isEnabled());
  form->show();
  EXPECT_EQ(CentrePixel(form->LMDShapeButtonDoorC[0]), ClosedRed);
  EXPECT_NE(CentrePixel(form->LMDShapeButtonDoorO[0]), OpenGreen);

  // Door 1 opens, door 2 stays closed: the disabled buttons keep the state colours.
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->DoorOpen(1); }, 20000)) << logText();
  EXPECT_EQ(CentrePixel(form->LMDShapeButtonDoorO[0]), OpenGreen);
  EXPECT_NE(CentrePixel(form->LMDShapeButtonDoorC[0]), ClosedRed);
  EXPECT_EQ(CentrePixel(form->LMDShapeButtonDoorC[1]), ClosedRed);
  EXPECT_NE(CentrePixel(form->LMDShapeButtonDoorO[1]), OpenGreen);
  // The selected panel in its colour.
  const QImage panel = form->PanelDoor[0]->grab().toImage();
  EXPECT_EQ(panel.pixelColor(panel.width() - 4, panel.height() / 2), SelectedPanel);
  // Without door control the keys and buttons set nothing.
  key(Qt::Key_F12);
  Click(form->LMDShapeButtonDoorC[0]);
  EXPECT_TRUE(doorSets().empty());
}

TEST_F(DoorsRideTest, DoorControlSetsTheDoorsOfTheGatewaySensors) {
  startRide("127.0.65.2", {u"/DOORSTATECONTROL"}, true);
  ASSERT_TRUE(form->DoorStateControl());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(form->LMDShapeButtonDoorO[i]->isEnabled());
    EXPECT_TRUE(form->LMDShapeButtonDoorC[i]->isEnabled());
  }
  EXPECT_TRUE(form->LMDShapeButtonDoorC[0]->isChecked());
  EXPECT_FALSE(form->LMDShapeButtonDoorO[0]->isChecked());
  EXPECT_EQ(form->LMDShapeButtonDoorO[0]->toolTip(), QStringLiteral("Click to open"));
  EXPECT_EQ(form->LMDShapeButtonDoorC[0]->toolTip(), QString());

  // F10 opens every function area through its gateway sensor; the reported state opens a row.
  key(Qt::Key_F10);
  ASSERT_TRUE(waitForDoorSets(2)) << sim->output();
  EXPECT_EQ(doorSets()[0].substr(0, 2), "1 ");
  EXPECT_EQ(doorSets()[1].substr(0, 2), "3 ");
  ASSERT_TRUE(ProcessEventsUntil([&] { return rows(1) == 1 && rows(2) == 1; }, 20000)) << logText();
  EXPECT_TRUE(form->LMDShapeButtonDoorO[0]->isChecked());
  EXPECT_FALSE(form->LMDShapeButtonDoorC[0]->isChecked());
  EXPECT_EQ(form->LMDShapeButtonDoorC[0]->toolTip(), QStringLiteral("Click to close"));
  EXPECT_TRUE(form->LMDShapeButtonDoorO[1]->isChecked());

  // F12 closes them again.
  key(Qt::Key_F12);
  ASSERT_TRUE(waitForDoorSets(4)) << sim->output();
  ASSERT_TRUE(ProcessEventsUntil([&] { return lastRowClosed(1) && lastRowClosed(2); }, 20000)) << logText();
  EXPECT_TRUE(form->LMDShapeButtonDoorC[1]->isChecked());
  sendResults();

  // Panel 2's open button acts on FA 2 only; a click does not press it, the report does.
  Click(form->LMDShapeButtonDoorO[1]);
  EXPECT_FALSE(form->LMDShapeButtonDoorO[1]->isChecked() && !form->DoorOpen(2));
  ASSERT_TRUE(waitForDoorSets(5)) << sim->output();
  EXPECT_EQ(doorSets()[4].substr(0, 2), "3 ");
  ASSERT_TRUE(ProcessEventsUntil([&] { return rows(2) == 2; }, 20000)) << logText();
  EXPECT_EQ(rows(1), 1u);
  EXPECT_TRUE(form->LMDShapeButtonDoorO[1]->isChecked());
  Click(form->LMDShapeButtonDoorC[1]);
  ASSERT_TRUE(ProcessEventsUntil([&] { return lastRowClosed(2); }, 20000)) << logText();
}

// The control timer's own timeouts: closing at its first tick, opening at its second.
TEST_F(DoorsRideTest, TheControlTimersTicksSetTheDoors) {
  startRide("127.0.65.4", {u"/KALMIR", u"/USETIMERCONTROL", u"/CONTROLCOUNTERDOORCLOSED=1", u"/CONTROLCOUNTERDOOROPENED=2"},
            true);
  ASSERT_TRUE(form->TimerControl->isActive());
  ASSERT_TRUE(waitForDoorSets(2)) << sim->output();
  EXPECT_TRUE(doorSets()[1].ends_with("0000")) << doorSets()[1];
  ASSERT_TRUE(waitForDoorSets(4)) << sim->output();
  EXPECT_TRUE(doorSets()[3].ends_with("6464")) << doorSets()[3];
  form->ActionStopTestRide->trigger();
}

TEST_F(DoorsRideTest, TimerControlClosesAndOpensTheDoorsInItsCycle) {
  startRide("127.0.65.3", {u"/KALMIR", u"/USETIMERCONTROL", u"/CONTROLCOUNTERDOORCLOSED=3", u"/CONTROLCOUNTERDOOROPENED=5"},
            true);
  EXPECT_TRUE(form->TimerControl->isActive());
  EXPECT_EQ(form->TimerControl->interval(), 1000);
  // The test ticks by itself.
  form->TimerControl->stop();
  // Each set reaches both gateway sensors; the payload ends in the two leaves' positions.
  auto lastSetEndsIn = [&](const std::string& leaves) {
    const auto sets = doorSets();
    return sets.size() >= 2 && sets[sets.size() - 1].ends_with(leaves) && sets[sets.size() - 2].ends_with(leaves);
  };
  const size_t expectedAfterTick[] = {0, 0, 2, 2, 4, 4, 4, 6, 6, 8};
  for (int tick = 1; tick <= 10; ++tick) {
    SCOPED_TRACE(tick);
    form->TimerControlTimer();
    ASSERT_TRUE(waitForDoorSets(expectedAfterTick[tick - 1])) << sim->output();
    if (tick == 3 || tick == 8) { EXPECT_TRUE(lastSetEndsIn("0000")); }
    if (tick == 8) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return lastRowClosed(1) && lastRowClosed(2); }, 20000)) << logText();
      sendResults();
    }
    if (tick == 5 || tick == 10) { EXPECT_TRUE(lastSetEndsIn("6464")); }
  }
  // The opening at 5 and 10 made two rows of each door, the closing at 8 closed the first.
  ASSERT_TRUE(ProcessEventsUntil([&] { return rows(1) == 2 && rows(2) == 2; }, 20000)) << logText();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(form->Stopped()) << logText();
  // A set that a sensor refuses: a plain box with the error number, also in automatic mode.
  ASSERT_TRUE(sim->command("fault 3 D30s:reply:D30X"));
  for (int tick = 1; tick <= 3; ++tick) form->TimerControlTimer();
  // 1443: the set failed.
  EXPECT_EQ(boxes.shown, std::vector<std::u16string>{u"SetAllDoorStatesToClosed: 5A3"}) << logText();
  form->TimerControl->start();
  form->ActionStopTestRide->trigger();
  EXPECT_FALSE(form->TimerControl->isActive());
}

} // namespace
} // namespace windowstest
