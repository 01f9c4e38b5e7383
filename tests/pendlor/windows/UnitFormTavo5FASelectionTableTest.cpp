/*
 * Tests which function areas go into a ride, at two levels. The first two tests run the table
 * functions on ini data held in memory: one reads stored choices into a flag list, the other
 * rewrites the sections from the current sensors. The rest drive the dialog through a shared
 * fixture that starts a simulator, writes settings pointing at it and activates the system. The
 * dialog then queries the sensors, presets its ticks from the selection file and, on OK, fills the
 * system's include lists and saves the file. Later dialogs in a test start from what earlier ones
 * saved.
 */
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTable.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTableFile.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/SensorsimHost.h"

// The function-area selection against the simulator as a process of its own: five sensors in
// three groups, the first of three sensors, and the third at the first one's function area.

namespace windowstest {
namespace {

using namespace pendlor::sensorbridge;
using zent::testing::SensorsimHost;

// Product name and device number are the two values a section is matched by. The other fields keep
// their defaults, which the update test below sees written as an empty firmware name and zeros.
TSensorData Sensor(const std::u16string& product, const std::u16string& number) {
  TSensorData data;
  data.ProductName = product;
  data.DeviceNumberStr = number;
  return data;
}

std::string Bytes(TZentIniFile& file) { return file.ToBytes(); }

// The text goes through the Ansi loader as bytes, so repeated keys, odd section names and CR LF
// line ends meet the same parser as a real file. The caller owns the result.
std::unique_ptr<TZentIniFile> FileOf(const std::string& bytes) {
  auto file = std::make_unique<TZentIniFile>(u"", false);
  file->LoadFromBytes(bytes, TTextEncoding::Ansi);
  return file;
}

TEST(Tavo5FASelectionFile, SectionsPresetTheFirstSensorWithTheirNameAndNumber) {
  // Indexes 1 and 3 are the same sensor, A/2, on purpose. A matching section changes the first of
  // them only: section [9] with Selected=0 gives {true, false, true, true}. Its number 9 also
  // shows that sections need not start at 1.
  const TVantelSensorDataList sensors = {Sensor(u"A", u"1"), Sensor(u"A", u"2"), Sensor(u"B", u"1"), Sensor(u"A", u"2")};
  // One flag is expected per sensor, in the order of the list above. In the override case [1]
  // clears B/1, [2] sets it again and [3] clears A/1, which leaves {false, true, true, true}. In
  // the last case the second ProductName wins, so the section means A/1 and clears index 0 instead
  // of index 2.
  struct Case {
    const char* file;
    std::vector<bool> expect;
  } cases[] = {
      {"", {true, true, true, true}},
      {"[9]\r\nProductName=A\r\nDeviceNumberStr=2\r\nSelected=0\r\n", {true, false, true, true}},
      // A value other than 0 or 1 leaves the flag; case counts in the identity.
      {"[1]\r\nProductName=B\r\nDeviceNumberStr=1\r\nSelected=yes\r\n[2]\r\nProductName=a\r\nDeviceNumberStr=1\r\n"
       "Selected=0\r\n",
       {true, true, true, true}},
      // Later sections override earlier ones for the same sensor.
      {"[1]\r\nProductName=B\r\nDeviceNumberStr=1\r\nSelected=0\r\n[2]\r\nProductName=B\r\nDeviceNumberStr=1\r\n"
       "Selected=1\r\n[3]\r\nProductName=A\r\nDeviceNumberStr=1\r\nSelected=0\r\n",
       {false, true, true, true}},
      // Within a section a key given twice counts with its last value.
      {"[1]\r\nProductName=B\r\nDeviceNumberStr=1\r\nSelected=1\r\nSelected=0\r\n", {true, true, false, true}},
      {"[1]\r\nProductName=B\r\nDeviceNumberStr=1\r\nSelected=0\r\nSelected=yes\r\n", {true, true, true, true}},
      {"[1]\r\nProductName=B\r\nProductName=A\r\nDeviceNumberStr=1\r\nSelected=0\r\n", {false, true, true, true}},
  };
  for (const Case& c : cases) {
    // The flag list must be as long as the sensor list. It starts all true, so a flag that ends
    // false can only come from a section with Selected=0.
    TVantelSensorIncludeFlagList flags(sensors.size(), true);
    // The temporary file lives until the end of this statement, which is long enough because the
    // flags hold plain values afterwards.
    ApplyTavo5FASelectionTable(*FileOf(c.file), sensors, flags);
    EXPECT_EQ(flags, c.expect) << c.file;
  }
}

// The rewrite numbers the sections anew: the current sensors in list order, then the stored ones
// that are absent now, in their old order. So Gone moves from [1] to [3], and Old from [x] to [4].
TEST(Tavo5FASelectionFile, CurrentSensorsComeFirstAndAbsentOnesKeepTheirChoice) {
  const auto owned = FileOf(
      "[1]\r\nProductName=Gone\r\nDeviceNumberStr=7\r\nFirmwareName=F\r\nOwnAddr=3\r\nGatewayAddr=1\r\nFASenCnt=2\r\n"
      "FAAddr=4\r\nDoorAddr=5\r\nSelected=0\r\n"
      "[2]\r\nProductName=A\r\nDeviceNumberStr=1\r\nSelected=0\r\n"
      "[x]\r\nProductName=Old\r\nDeviceNumberStr=8\r\nSelected=yes\r\n");
  TZentIniFile& file = *owned;
  TSensorData a = Sensor(u"A", u"1");
  // A firmware name that contains line breaks and a section header. Written as it is, it would
  // open a second [1] with its own Selected key. CR and LF each become a space, hence the two
  // spaces on either side of "[1]" in the expected text.
  a.FirmwareName = u"App\r\n[1]\r\nSelected=1";
  a.OwnAddr = 2;
  a.GatewayAddr = 1;
  a.FASenCnt = 2;
  // Larger than a byte holds, so the expected FAAddr=300 shows that the address is not cut to 8
  // bits.
  a.FAAddr = 300;
  a.DoorAddr = 1;
  // The flags run parallel to the sensors. A had Selected=0 in the file and gets 1 from its flag;
  // B is new and gets 0. For current sensors the flag counts, not the stored value.
  UpdateTavo5FASelectionTable(file, {a, Sensor(u"B", u"2")}, {true, false});
  // The whole text is compared, so key order, the blank line after each section and the defaults
  // for absent keys are fixed too. Old had only three keys: the others are filled with an empty
  // name and zeros, and its Selected=yes comes out as 0.
  EXPECT_EQ(Bytes(file),
            "[1]\r\nProductName=A\r\nDeviceNumberStr=1\r\nFirmwareName=App  [1]  Selected=1\r\nOwnAddr=2\r\n"
            "GatewayAddr=1\r\nFASenCnt=2\r\nFAAddr=300\r\nDoorAddr=1\r\nSelected=1\r\n\r\n"
            "[2]\r\nProductName=B\r\nDeviceNumberStr=2\r\nFirmwareName=\r\nOwnAddr=0\r\nGatewayAddr=0\r\nFASenCnt=0\r\n"
            "FAAddr=0\r\nDoorAddr=0\r\nSelected=0\r\n\r\n"
            "[3]\r\nProductName=Gone\r\nDeviceNumberStr=7\r\nFirmwareName=F\r\nOwnAddr=3\r\nGatewayAddr=1\r\n"
            "FASenCnt=2\r\nFAAddr=4\r\nDoorAddr=5\r\nSelected=0\r\n\r\n"
            "[4]\r\nProductName=Old\r\nDeviceNumberStr=8\r\nFirmwareName=\r\nOwnAddr=0\r\nGatewayAddr=0\r\n"
            "FASenCnt=0\r\nFAAddr=0\r\nDoorAddr=0\r\nSelected=0\r\n\r\n");
  // An absent sensor found again takes its old choice from its renumbered section.
  TVantelSensorIncludeFlagList flags(1, true);
  // The flag starts true, so the false below must come from section [3], where Gone now stands.
  ApplyTavo5FASelectionTable(file, {Sensor(u"Gone", u"7")}, flags);
  EXPECT_FALSE(flags[0]);
}

// Holds the simulator and the system for one test. Either may be null: a test can work without a
// simulator, and a failed start can leave the system unset, so the teardown checks both. The
// dialogs keep a reference to the system and therefore have to be gone before it is reset; as
// locals of the test body they are.
class FASelectionTest : public WindowsTest {
protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so its folder, settings and recorded
    // boxes are there for everything in between.
    WindowsTest::SetUp();
    ResetVantelCalls();
  }
  void TearDown() override {
    if (sys) {
      // The system is taken down while the simulator still runs: cleared, the driver's addresses
      // disabled, deactivated and only then deleted. The driver is null when no dialog got as far
      // as starting it, hence the check.
      sys->ClearSys();
      if (sys->Driver() != nullptr) drivers_Driver_disableAllAddresses(sys->Driver());
      sys->Deactivate();
      sys.reset();
    }
    // Stopping the simulator is a check as well: a result other than 0 fails the test.
    if (sim) { EXPECT_EQ(sim->stop(), 0); }
    WindowsTest::TearDown();
  }
  // The simulator with its three groups, the settings asking for UDP towards it, and the
  // system activated; the driver starts with the dialog's first activation.
  void start(const std::string& address, std::vector<std::u16string> params = {}) {
    // In each --function-area pair the first number is the function area address and the second
    // the door, as the file test shows for "1:3" with FAAddr=1 and DoorAddr=3. Sensors 1 to 3
    // share 1:1 and are joined by --group. Sensor 4 stands alone at address 2. Sensor 5 is a group
    // of its own, but again at address 1, which gives the tests their address conflict.
    sim = std::make_unique<SensorsimHost>(
        SENSORSIM_PROGRAM, address, std::vector<SensorsimHost::Sensor>{}, SensorsimHost::startBoundMs,
        std::vector<std::string>{"--sensor", "1:49000001", "--function-area", "1:1", "--sensor", "2:49000002",
                                 "--function-area", "1:1", "--sensor", "3:49000003", "--function-area", "1:1",
                                 "--sensor", "4:49000004", "--function-area", "2:2", "--sensor", "5:49000005",
                                 "--function-area", "1:3", "--group", "1,2,3"});
    // The /32 network is exactly one host, the simulator's. Every test that starts one passes a
    // loopback address of its own, so tests running side by side do not find each other's sensors.
    makeSettings(std::move(params),
                 "[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n[Ethernet]\r\n"
                 "IPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                     address + "/32\r\n");
    sys = std::make_unique<TTavo5Sys>(rideOutcome, false, false, false, false);
    // A failed ASSERT leaves only this helper, not the test. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE; without that they would go on with a system that is not active.
    ASSERT_TRUE(sys->Activate(false)) << logText();
  }
  // An automatic one with the boxes unattended, as `main` keeps them in that mode; a manual one
  // with them shown.
  std::unique_ptr<TFormTavo5FASelectionTable> dialog(bool automatic = false) {
    // This has to be settled before the form is made and activated, because the activation can
    // already raise boxes. An object that is already there is kept for an automatic dialog.
    if (!automatic) unattended.reset();
    else if (!unattended) unattended = std::make_unique<TUnattendedBoxes>(&AddLogLine);
    auto form = std::make_unique<TFormTavo5FASelectionTable>(nullptr, *sys, true, false, nullptr, automatic);
    // The form is not shown here, so the activation is called by hand. It queries the sensors and
    // fills the grid; on return the groups, ticks and colours can be checked.
    form->FormActivate();
    return form;
  }
  // The group whose first sensor has the device number.
  static int group(const TFormTavo5FASelectionTable& form, const std::u16string& deviceNumber) {
    // Looks at column 3, the device number, of each group's first row, so the tests do not depend
    // on the order in which the groups come. The number of a later sensor in a group is not found:
    // 49000002 gives -1.
    for (size_t g = 0; g < form.GroupFirstRows().size(); ++g)
      if (form.AdvStringGridSelection->item(form.GroupFirstRows()[g], 3)->text().toStdU16String() == deviceNumber)
        return static_cast<int>(g);
    return -1;
  }
  // The group index must be valid, as it is used to index the list of first rows. The test asserts
  // that its groups were found before it asks for their colours.
  static QColor textColor(const TFormTavo5FASelectionTable& form, int g) {
    return form.AdvStringGridSelection->item(form.GroupFirstRows()[static_cast<size_t>(g)], 2)->foreground().color();
  }
  // Sorted, so that comparisons do not depend on the order in which the sensors entered the
  // include list.
  std::vector<std::u16string> includedNumbers() const {
    std::vector<std::u16string> numbers;
    for (const auto& rec : sys->SensorIncludeList().SensorIncludeRecs) numbers.push_back(rec.DeviceNumberStr);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
  std::string selectionFile() const {
    // Binary mode keeps the CR LF pairs that the searches look for. A file that does not exist
    // gives an empty string.
    std::ifstream in(folder / "Tavo5FASelectionTable.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<SensorsimHost> sim;
  // Declared after the simulator, so it is also destroyed before it if the teardown has not
  // already reset it.
  std::unique_ptr<TTavo5Sys> sys;
};

// The blocks build on each other through the selection file: the first creates it, the second
// starts from an edited copy, the third must leave it alone and the last saves all sensors as
// selected.
TEST_F(FASelectionTest, TicksRedGroupsTheQueryAndTheFile) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.53.1"));
  // First run without the file: every group ticked; the two at one address red.
  {
    auto form = dialog();
    ASSERT_EQ(form->SensorGroupCount(), 3) << logText();
    EXPECT_TRUE(boxes.errors.empty()) << toUtf8(boxes.errors.empty() ? u"" : boxes.errors[0]);
    const int first = group(*form, u"49000001"), second = group(*form, u"49000004"), third = group(*form, u"49000005");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    for (int g : {first, second, third}) EXPECT_TRUE(form->GroupTicked(g));
    // One row per sensor, not per group: 3 + 1 + 1.
    EXPECT_EQ(form->AdvStringGridSelection->rowCount(), 5);
    EXPECT_EQ(form->AdvStringGridSelection->columnWidth(4), 160);
    EXPECT_EQ(form->AdvStringGridSelection->horizontalHeaderItem(3)->text(), QStringLiteral("Device Number"));
    const int row = form->GroupFirstRows()[static_cast<size_t>(first)];
    // The row after the group's first one belongs to its second sensor, hence 2 of 3.
    EXPECT_EQ(form->AdvStringGridSelection->item(row + 1, 6)->text(), QStringLiteral("2 of 3"));
    EXPECT_EQ(form->AdvStringGridSelection->item(row, 5)->text(), QStringLiteral("FA 1 / Door 1"));
    // The conflict is decided by the function area address alone. The first group is at door 1 and
    // the third at door 3, but both have address 1, so both are red; the second has address 2.
    EXPECT_EQ(textColor(*form, first), QColor(255, 0, 0));
    EXPECT_EQ(textColor(*form, third), QColor(255, 0, 0));
    EXPECT_NE(textColor(*form, second), QColor(255, 0, 0));
    EXPECT_FALSE(form->AllFAAddrsUnique());
    EXPECT_EQ(form->LabelSelectionCount->text(), QStringLiteral("3 of 3 selected"));
    // OK asks; No keeps it open.
    form->ButtonOkClick();
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], u"Addresses of selected function areas are not unique.\r\n\r\nAre you sure to finish "
                              u"function area selection?");
    EXPECT_EQ(form->result(), mrNone);
    // The file is written once OK is accepted, so an answer of No must not leave one behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "Tavo5FASelectionTable.txt"));
    // An unticked group goes gray, and the other one at its address is no longer red.
    form->SetGroupTicked(third, false);
    // Only ticked groups count for the conflict. With the third one off, addresses 1 and 2 remain
    // and they differ.
    EXPECT_NE(textColor(*form, first), QColor(255, 0, 0));
    EXPECT_EQ(form->LabelSelectionCount->text(), QStringLiteral("2 of 3 selected"));
    form->ButtonOkClick();
    EXPECT_EQ(form->result(), mrOk);
    // Still the one question from before: with unique addresses OK closes without asking.
    EXPECT_EQ(boxes.asked.size(), 1u);
    // The include list holds sensors, not groups: three from the first group and one from the
    // second. 49000005 belongs to the unticked group.
    EXPECT_EQ(includedNumbers(), (std::vector<std::u16string>{u"49000001", u"49000002", u"49000003", u"49000004"}));
    EXPECT_EQ(sys->SensorURLIncludeList().Count(), 4);
  }
  std::string file = selectionFile();
  EXPECT_NE(file.find("[5]\r\nProductName=LUMO600-E 3\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("DeviceNumberStr=49000005\r\nFirmwareName=Application 3.1.0\r\nOwnAddr=1\r\nGatewayAddr=1\r\n"
                      "FASenCnt=1\r\nFAAddr=1\r\nDoorAddr=3\r\nSelected=0\r\n"),
            std::string::npos)
      << file;
  // One sensor of the group of three off, and a sensor absent: the group starts unticked,
  // ticking it takes all three, and the absent one stays after the current ones.
  const size_t two = file.find("DeviceNumberStr=49000002");
  // Selected is the last key of a section, so the first match after the device number belongs to
  // this very sensor. Ten is the length of "Selected=1".
  file.replace(file.find("Selected=1", two), 10, "Selected=0");
  file += "[9]\r\nProductName=LUMO600-E 3\r\nDeviceNumberStr=49000099\r\nSelected=1\r\n";
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the next dialog reads it.
  std::ofstream(folder / "Tavo5FASelectionTable.txt", std::ios::binary) << file;
  {
    auto form = dialog();
    const int first = group(*form, u"49000001");
    // A group is ticked only if all of its sensors are selected; one Selected=0 among the three is
    // enough to preset it as off.
    EXPECT_FALSE(form->GroupTicked(first));
    EXPECT_FALSE(form->GroupTicked(group(*form, u"49000005")));
    form->SetGroupTicked(first, true);
    form->ButtonOkClick();
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_EQ(includedNumbers(), (std::vector<std::u16string>{u"49000001", u"49000002", u"49000003", u"49000004"}));
  }
  file = selectionFile();
  // The absent sensor came in as [9] and moves up to [6], right behind the five current ones. The
  // search for [7] below makes sure that no second copy of a section is left.
  EXPECT_NE(file.find("[6]\r\nProductName=LUMO600-E 3\r\nDeviceNumberStr=49000099\r\nFirmwareName=\r\n"), std::string::npos)
      << file;
  EXPECT_EQ(file.find("[7]"), std::string::npos);
  // Cancel: no sensor flagged, the URL include list empty, the file as it was.
  {
    auto form = dialog();
    form->ButtonCancel->click();
    EXPECT_EQ(form->result(), mrCancel);
    // Cancel clears the flags even of groups that were ticked, and empties the URL list that still
    // held four entries from the OK before.
    EXPECT_EQ(form->SensorIncludeFlagList(), TVantelSensorIncludeFlagList(5, false));
    EXPECT_EQ(sys->SensorURLIncludeList().Count(), 0);
    EXPECT_EQ(selectionFile(), file);
  }
  // The close callback sees every close.
  std::vector<TFormTavo5FASelectionTableCloseProcRec> closes;
  {
    // Built with false as its third argument and with a callback. Unlike the forms above, it
    // closes on OK although two ticked groups share address 1, and it reports that conflict
    // through AllFAAddrsUnique.
    TFormTavo5FASelectionTable form(nullptr, *sys, false, false,
                                    [&closes](const TFormTavo5FASelectionTableCloseProcRec& rec) { closes.push_back(rec); },
                                    false);
    form.FormActivate();
    // The saved file has 49000005 off. Selecting all brings it back, and with it the second group
    // at address 1.
    form.ButtonSelectAllClick();
    form.ButtonOkClick();
  }
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_TRUE(closes[0].ClosedWithOk);
  EXPECT_FALSE(closes[0].AllFAAddrsUnique);
  EXPECT_EQ(includedNumbers().size(), 5u);
}

// Each handler of the dialog reached by its event: the first showing, the ticks by key and mouse,
// the select-all button, OK with its question, Cancel, and the automatic mode's timer.
TEST_F(FASelectionTest, EveryHandlerByItsEvent) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.53.4"));
  // Made directly and not through dialog(), because here the activation has to come from show().
  TFormTavo5FASelectionTable form(nullptr, *sys, true, false, nullptr, false);
  QTableWidget& grid = *form.AdvStringGridSelection;
  int third = -1;
  // Column 1 holds the check box. The index is worked out at each call, since the groups exist
  // only after the first showing.
  auto tickCell = [&](int g) { return grid.model()->index(form.GroupFirstRows()[static_cast<size_t>(g)], 1); };
  auto selected = [&](const char* text) { return form.LabelSelectionCount->text() == QString::fromLatin1(text); };
  // The rows depend on their order. The first check also stores the third group's index, which the
  // later rows use; Space unticks that group, the button ticks it again to bring back the
  // conflict, and the mouse click removes it so that OK can close.
  RunRows({
      {"FormActivate", "FormTavo5FASelectionTable", "first showing", [&] { form.show(); },
       [&] { return form.SensorGroupCount() == 3 && (third = group(form, u"49000005")) >= 0; }},
      {"tick change", "the third group's check box", "Space key", [&] {
         grid.setCurrentIndex(tickCell(third));
         QTest::keyClick(&grid, Qt::Key_Space);
       },
       [&] { return !form.GroupTicked(third) && selected("2 of 3 selected"); }},
      {"ButtonSelectAllClick", "ButtonSelectAll", "mouse click", [&] { Click(form.ButtonSelectAll); },
       [&] { return form.GroupTicked(third) && selected("3 of 3 selected"); }},
      {"close query", "ButtonOk", "mouse click (two groups at one address, answered No)", [&] { Click(form.ButtonOk); },
       [&] { return boxes.asked.size() == 1 && form.result() == mrNone && form.isVisible(); }},
      {"tick change", "the third group's check box", "mouse click", [&] {
         const QRect cell = grid.visualRect(tickCell(third));
         Click(grid.viewport(), QPoint(cell.left() + cell.width() / 2, cell.center().y()));
       },
       [&] { return !form.GroupTicked(third) && form.AllFAAddrsUnique(); }},
      {"ButtonOkClick", "ButtonOk", "mouse click", [&] { Click(form.ButtonOk); },
       [&] { return form.result() == mrOk && sys->SensorURLIncludeList().Count() == 4; }},
  });
  TFormTavo5FASelectionTable cancelled(nullptr, *sys, true, false, nullptr, false);
  // Set before the automatic form is made, just as dialog() does it for that mode.
  unattended = std::make_unique<TUnattendedBoxes>(&AddLogLine);
  TFormTavo5FASelectionTable automatic(nullptr, *sys, true, false, nullptr, true);
  // The OK above left four entries in the URL list, so finding none after Cancel proves that it
  // was emptied. The automatic form is only shown; its own timer has to close it.
  RunRows({
      {"ButtonCancel", "ButtonCancel", "mouse click", [&] {
         cancelled.show();
         Click(cancelled.ButtonCancel);
       },
       [&] { return cancelled.result() == mrCancel && sys->SensorURLIncludeList().Count() == 0; }},
      {"TimerAutoModeTimer", "TimerAutoMode", "timeout a second after the first showing", [&] { automatic.show(); },
       [&] { return automatic.result() == mrOk && !automatic.TimerAutoMode->isActive(); }},
  });
}

TEST_F(FASelectionTest, AutomaticModeAndTheSelectAllSwitch) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.53.2", {u"-tavo5faselectall"}));
  // The file turns the second group off, so that the ticks below can show which of the two wins:
  // with the switch on the command line all three groups are ticked.
  std::ofstream(folder / "Tavo5FASelectionTable.txt", std::ios::binary)
      << "[1]\r\nProductName=LUMO600-E 3\r\nDeviceNumberStr=49000004\r\nSelected=0\r\n";
  {
    auto form = dialog();
    for (int g = 0; g < 3; ++g) EXPECT_TRUE(form->GroupTicked(g)) << g;
  }
  // Same address, but no switch any more. The system stays active, and the next dialog follows the
  // file again. The form above was destroyed without OK, so the file still says Selected=0.
  makeSettings({}, "[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n[Ethernet]\r\n"
                   "IPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.53.2/32\r\n");
  // Automatic mode: no questions; the timer closes with the preset ticks.
  auto form = dialog(true);
  EXPECT_FALSE(form->GroupTicked(group(*form, u"49000004")));
  EXPECT_TRUE(form->TimerAutoMode->isActive());
  EXPECT_EQ(form->TimerAutoMode->interval(), 1000);
  // Called directly to avoid waiting for the second to pass; the real timeout is covered by the
  // test before.
  form->TimerAutoModeTimer();
  EXPECT_EQ(form->result(), mrOk);
  EXPECT_FALSE(form->TimerAutoMode->isActive());
  // The two ticked groups are both at address 1, where a manual dialog would ask. Automatic mode
  // takes them without a question.
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_TRUE(boxes.errors.empty());
  // Three sensors of the first group and one of the third; 49000004 is left out by the file.
  EXPECT_EQ(includedNumbers().size(), 4u);
}

// Covers two ways of having nothing to select: a system that was not activated, and an active one
// that finds no sensor because no simulator is running.
TEST_F(FASelectionTest, WithoutTheSystemOrSensorsOnlyCancelCloses) {
  makeSettings();
  sys = std::make_unique<TTavo5Sys>(rideOutcome, false, false, false, false);
  {
    auto form = dialog();
    EXPECT_EQ(boxes.errors, std::vector<std::u16string>{u"Vantel is not active."});
    EXPECT_FALSE(form->ButtonOk->isEnabled());
    EXPECT_TRUE(form->ButtonCancel->isDefault());
  }
  // Emptied so that the check further down speaks for the automatic dialog alone.
  boxes.errors.clear();
  // Automatic mode, no sensors answering: no box, and the timer cancels: there is nothing to take.
  makeSettings({}, "[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n[Ethernet]\r\n"
                   "IPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.53.3/32\r\n");
  // The settings were written again after the system was made, but before this activation. It
  // succeeds without any sensor at the address; the lack shows only when the dialog queries.
  ASSERT_TRUE(sys->Activate(false)) << logText();
  auto form = dialog(true);
  EXPECT_EQ(form->SensorGroupCount(), 0);
  EXPECT_FALSE(form->ButtonOk->isEnabled());
  // The same handler that takes the presets when groups exist. With none and OK disabled it has to
  // end in Cancel, or an unattended run would stay in the dialog.
  form->TimerAutoModeTimer();
  EXPECT_EQ(form->result(), mrCancel);
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(includedNumbers().empty());
  // Outside automatic mode the empty scan is told.
  auto manual = dialog();
  EXPECT_EQ(boxes.shown, std::vector<std::u16string>{u"No function area available."});
  EXPECT_FALSE(manual->ButtonOk->isEnabled());
}

} // namespace
} // namespace windowstest
