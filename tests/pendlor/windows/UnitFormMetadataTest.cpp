/*
 * Drives TFormMetadata on top of a real TFormMain and checks that the widgets and the main
 * window's metadata model agree in both directions. Settings come first, then the main window,
 * then the metadata window, which takes the main window by reference. Some tests type into edits,
 * step spin edits or press keys and then read the model; others fill the model or load a source
 * and then read the widgets. Those sources are an ini file, a loaded protocol, an analyzer object
 * and a sensor system found by a scan of a simulator. Doors count from 1, and the four door rows
 * reach higher doors through an offset.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/ScriptedFolderPicker.h"
#include "tests/support/SensorsimHost.h"

// The metadata window over the main window's model: the checks of OK, the door rows and their
// pages, the edit and spin pairs, the reference counts and the automatic mode's parameters.

namespace windowstest {
namespace {

class MetadataWindowTest : public WindowsTest {
protected:
  // Keep the returned window in a local declared before the TFormMetadata built on it: locals are
  // destroyed in reverse order, so the form goes before the main window it refers to.
  std::unique_ptr<TFormMain> mainWith(uint8_t faCount, bool craneRunway = false) {
    makeSettings();
    // TavoIni is ready only after makeSettings, and the value has to be in place before the form
    // gets its count: true for 6 doors, false for 4.
    TavoIni->TAVOTessel = faCount > 4;
    auto form = makeForm();
    form->SetFACount(faCount);
    form->SetCraneRunwayTest(craneRunway);
    return form;
  }
};

// OK stops at the first field that fails and reports only that one. Each step fills what the
// message before asked for, on the same form, so the order of the steps is the order of the
// checks.
TEST_F(MetadataWindowTest, OkChecksTheFieldsInOrder) {
  auto main = mainWith(1);
  TFormMetadata form(*main);
  struct Step {
    std::function<void()> fill;
    std::u16string message;
  } steps[] = {
      {[] {}, u"Please fill in field \"Location/Route\"."},
      {[&] { form.EditLocation->setText("Line 4"); }, u"Please fill in field \"Customer/Project\"."},
      // Category texts count case: "bus" selects nothing.
      {[&] {
         form.EditCustomer->setText("Transit");
         form.SetVehicleCategoryStr(u"bus");
       },
       u"Please select from list \"Vehicle category\"."},
      {[&] { form.SetVehicleCategoryStr(u"Bus"); }, u"Please fill in field \"Vehicle type\"."},
      {[&] { form.EditVehicleType->setText("GT 8/2"); }, u"Please fill in field \"Manufacturer\"."},
  };
  for (const Step& step : steps) {
    step.fill();
    // Message list and result are reset before each click, so what is compared below comes from
    // this click alone.
    boxes.errors.clear();
    form.setResult(mrNone);
    form.ButtonOkClick();
    EXPECT_EQ(boxes.errors, std::vector<std::u16string>{step.message});
    EXPECT_EQ(form.result(), mrNone);
  }
  form.EditVehicleManufacturer->setText("Maker");
  boxes.errors.clear();
  form.ButtonOkClick();
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_EQ(main->Metadata().VehicleCategoryStr(), u"Bus");
  // The text joins six fields with bars and keeps empty ones. Five are filled here and the sixth
  // is empty, hence the closing bar.
  EXPECT_EQ(main->Metadata().Location(), u"Line 4|Transit|Bus|GT 8/2|Maker|");
}

// Row n shows door n + FANoOffsGUI. F5 moves the offset from 0 to 4, so row 1 becomes door 5 and
// row 2 door 6; F6 moves it back. Values are kept by door number, so door 3's 900 outlives the
// page change.
TEST_F(MetadataWindowTest, SixDoorsOnTwoPages) {
  auto main = mainWith(6);
  TFormMetadata form(*main);
  form.SetDoorWidthMm(3, 900);
  form.SetDoorTypeStr(5, u"Sliding");
  EXPECT_EQ(form.LabelDoor[1]->text(), QStringLiteral("Door 1:"));
  EXPECT_EQ(form.LMDEditDoorWidth[3]->text(), QStringLiteral("900"));
  QTest::keyClick(form.EditLocation, Qt::Key_F5);
  EXPECT_EQ(form.FANoOffsGUI(), 4);
  EXPECT_EQ(form.LabelDoor[1]->text(), QStringLiteral("Door 5:"));
  EXPECT_EQ(form.LabelDoor[2]->text(), QStringLiteral("Door 6:"));
  EXPECT_EQ(form.ComboBoxDoorType[1]->currentText(), QStringLiteral("Sliding"));
  // On this page rows 3 and 4 would be doors 7 and 8. They are emptied as well as disabled, or
  // door 3's 900 would stay visible in a row that has no door.
  for (int n : {3, 4}) {
    EXPECT_FALSE(form.LMDEditDoorWidth[n]->isEnabled()) << n;
    EXPECT_TRUE(form.LMDEditDoorWidth[n]->text().isEmpty()) << n;
    EXPECT_FALSE(form.ComboBoxDoorType[n]->isEnabled()) << n;
    EXPECT_EQ(form.ComboBoxDoorType[n]->currentIndex(), -1) << n;
  }
  EXPECT_TRUE(form.LMDEditDoorWidth[2]->isEnabled());
  QTest::keyClick(form.EditLocation, Qt::Key_F5);
  EXPECT_EQ(form.FANoOffsGUI(), 4);
  QTest::keyClick(form.EditLocation, Qt::Key_F6);
  EXPECT_EQ(form.FANoOffsGUI(), 0);
  EXPECT_EQ(form.LMDEditDoorWidth[3]->text(), QStringLiteral("900"));
  EXPECT_TRUE(form.LMDEditDoorWidth[3]->isEnabled());
  EXPECT_EQ(main->Metadata().DoorTypeStrPlr(5), u"Sliding");
}

// An edit and a spin edit share one value. A valid text is stored and copied to the spin edit; an
// invalid one turns red and sets the stored value to 0, the same as a door without a width.
TEST_F(MetadataWindowTest, EditAndSpinPairs) {
  auto main = mainWith(2);
  TFormMetadata form(*main);
  // The spin edits start at their defaults without storing anything.
  EXPECT_EQ(form.LMDSpinEditDoorWidth[1]->value(), 1000);
  EXPECT_EQ(form.LMDSpinEditVehDoorNo[2]->value(), 2);
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 0);
  form.LMDEditDoorWidth[1]->setText("1200");
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 1200);
  EXPECT_EQ(form.LMDSpinEditDoorWidth[1]->value(), 1200);
  // 3000 is not accepted as a width. The 1200 stored before has to go too, or the model would hold
  // a width that the window no longer shows.
  form.LMDEditDoorWidth[1]->setText("3000");
  EXPECT_EQ(form.LMDEditDoorWidth[1]->palette().color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 0);
  // The spin edit's change falls back to the default, which the edit and the door take.
  form.LMDSpinEditDoorWidth[1]->stepUp();
  EXPECT_EQ(form.LMDEditDoorWidth[1]->text(), QStringLiteral("1000"));
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 1000);
  EXPECT_NE(form.LMDEditDoorWidth[1]->palette().color(QPalette::Text), QColor(255, 0, 0));
  // A text that is no number recovers in the same way: the step gives door 2's default of 2, not
  // 3.
  form.LMDEditVehDoorNo[2]->setText("x");
  form.LMDSpinEditVehDoorNo[2]->stepUp();
  EXPECT_EQ(form.LMDEditVehDoorNo[2]->text(), QStringLiteral("2"));
  form.ComboBoxDoorEntry[2]->setCurrentIndex(1);
  EXPECT_EQ(main->Metadata().DoorEntryStrPlr(2), u"High floor");
}

// While Synchronize is checked, a count set on one side is copied to the other. The later part
// fills the window from a file in two calls: ReadAutoModeParams reads it and turns automatic mode
// on, then FillInAutoMetadata puts the values into the fields.
TEST_F(MetadataWindowTest, ReferenceCountsAndAutomaticParameters) {
  auto main = mainWith(2, true);
  TFormMetadata form(*main);
  ASSERT_TRUE(form.LMDCheckBoxSynch->isChecked());
  form.LMDSpinEditRefInCount[1]->setValue(7);
  EXPECT_EQ(form.LMDSpinEditRefOutCount[1]->value(), 7);
  form.LMDSpinEditRefOutCount[2]->setValue(4);
  EXPECT_EQ(form.LMDSpinEditRefInCount[2]->value(), 4);
  EXPECT_EQ(form.GetRefInCount(1), 7);
  EXPECT_EQ(form.GetRefOutCount(2), 4);
  // Door 3 is not shown: 0 whatever its spin edit holds.
  form.LMDSpinEditRefInCount[3]->setValue(9);
  EXPECT_EQ(form.GetRefInCount(3), 0);
  form.LMDRadioButtonStartWithOut->setChecked(true);
  EXPECT_EQ(form.InitialCraneRunwayTestDirection(), crtdOutOnly);

  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before it is read below.
  std::ofstream(folder / "AutoParams.ini", std::ios::binary)
      << "[Project]\r\nLocation=Line 4\r\nCustomer=Transit\r\nVehicle Category=Train\r\nVehicle=GT 8\r\n"
         "[Remarks]\r\nLine 1=first\r\nLine 3=third\r\n"
         "[Crane Runway Test]\r\nRef In Count 1=5\r\nRef Out Count 1=6\r\nInitial Direction=0\r\n";
  form.ReadAutoModeParams(dir() + u"AutoParams.ini");
  EXPECT_TRUE(form.AutomaticMode());
  form.FillInAutoMetadata();
  EXPECT_EQ(form.EditLocation->text(), QStringLiteral("Line 4"));
  EXPECT_EQ(main->Metadata().VehicleCategoryStr(), u"Train");
  EXPECT_EQ(form.MemoRemarks->toPlainText(), QStringLiteral("first\n\nthird"));
  // With Synchronize on, the Out value read ends on both sides.
  EXPECT_EQ(form.LMDSpinEditRefInCount[1]->value(), 6);
  EXPECT_EQ(form.LMDSpinEditRefOutCount[1]->value(), 6);

  // 65536 is one above the largest unsigned 16-bit value and has to throw instead of wrapping
  // round to 0. Opening the file for output empties it, so the earlier keys are gone.
  std::ofstream(folder / "AutoParams.ini", std::ios::binary) << "[Crane Runway Test]\r\nRef Out Count 2=65536\r\n";
  EXPECT_THROW(form.ReadAutoModeParams(dir() + u"AutoParams.ini"), std::range_error);
}

TEST_F(MetadataWindowTest, SensorsMemoRootFolderAndTheDirectory) {
  auto main = mainWith(0);
  TFormMetadata form(*main);
  TMetadataModel& model = main->Metadata();
  model.SetSenCount(2);
  model.SetSenFANo(1, 1);
  model.SetSenInfo(1, u"LUMO600-E 3, 49000001, 3.1.0");
  // The memo lists a sensor only if its function area is within the main window's count. Sensor 1
  // is in area 1: nothing appears with 0 areas, its line with 1. Sensor 2 has no text and adds no
  // line.
  form.FillMemoSensors();
  EXPECT_TRUE(form.MemoSensors->toPlainText().isEmpty());
  main->SetFACount(1);
  form.FillMemoSensors();
  EXPECT_EQ(form.MemoSensors->toPlainText(), QStringLiteral("LUMO600-E 3, 49000001, 3.1.0\n"));

  zent::testing::ScriptedFolderPicker picker;
  // The answers are taken in order. The second, nullopt, is a cancelled dialog and has to leave
  // the chosen folder as it is.
  picker.answers = {u"/rides", std::nullopt};
  form.ButtonRootDirectory->click();
  EXPECT_EQ(form.EditRootDirectory->text(), QStringLiteral("/rides"));
  form.ButtonRootDirectory->click();
  EXPECT_EQ(form.EditRootDirectory->text(), QStringLiteral("/rides"));
  ASSERT_EQ(picker.captions.size(), 2u);
  EXPECT_EQ(picker.captions[0], u"Select directory");
  EXPECT_EQ(model.UffRootDDir(), u"/rides/");
  form.DisableRootDirectorySelection();
  EXPECT_FALSE(form.ButtonRootDirectory->isEnabled());
  form.EnableRootDirectorySelection();
  EXPECT_TRUE(form.ButtonRootDirectory->isEnabled());
}

TEST_F(MetadataWindowTest, FirstShowHidesTheCraneRunwayGroupAndCentresOverTheMainWindow) {
  auto main = mainWith(2);
  main->setGeometry(100, 100, 1001, 801);
  TFormMetadata form(*main);
  form.FormShow();
  EXPECT_TRUE(form.LMDGroupBoxCraneRunwayTest->isHidden());
  EXPECT_EQ(form.EditUser->text().toStdU16String(), main->ComputerAndUserNamePlr());
  const QRect outer = main->frameGeometry(), inner = form.frameGeometry();
  EXPECT_EQ(inner.left(), outer.left() + (outer.width() - inner.width()) / 2);
  EXPECT_EQ(inner.top(), outer.top() + (outer.height() - inner.height()) / 2);
}

// A protocol path among the start parameters gives offline mode. The protocol is loaded before the
// metadata window's first show, which copies the counts from it and locks them.
TEST_F(MetadataWindowTest, OfflineFirstShowTakesTheLoadedCraneRunwayCounts) {
  // In, Out and direction differ between the two areas, so a swap of doors or sides shows in a
  // value. There is no section for door 1, so it has no width.
  writeFile("ride/Protocol.plr",
            "[File]\r\nFormat=PLR 2.4\r\n[Flags]\r\nCrane Runway Test=1\r\n"
            "[Test Ride]\r\nLocation/Route=Line 4\r\nVehicle Category=Train\r\nFirmware=3.1.0\r\n"
            "[Remarks]\r\nLines=1\r\nLine 1=calm\r\n[Function Areas]\r\nCount=2\r\n"
            "[Door 2]\r\nType=Sliding\r\nWidth mm=1200\r\nVehicle Door No.=3\r\n"
            "[FA 1]\r\nCrane Runway Test Manual In=7\r\nCrane Runway Test Manual Out=5\r\n"
            "Crane Runway Test Init. Dir.=1\r\n"
            "[FA 2]\r\nCrane Runway Test Manual In=3\r\nCrane Runway Test Manual Out=4\r\n"
            "Crane Runway Test Init. Dir.=0\r\n");
  makeSettings({dir() + u"ride/Protocol.plr"});
  auto main = makeForm();
  ASSERT_TRUE(main->OfflineMode());
  ASSERT_TRUE(main->LoadProtocolAndLog()) << logText();
  ASSERT_TRUE(main->CraneRunwayTestPlr());
  TFormMetadata form(*main);
  form.FormShow();
  EXPECT_FALSE(form.LMDGroupBoxCraneRunwayTest->isHidden());
  EXPECT_FALSE(form.LMDCheckBoxSynch->isChecked());
  EXPECT_TRUE(form.LMDCheckBoxSynch->isHidden());
  // Unsynchronized: In and Out keep their own values.
  const int in[] = {0, 7, 3, 0, 0}, out[] = {0, 5, 4, 0, 0};
  // Index 0 is a filler, as doors count from 1. Doors 3 and 4 lie beyond the protocol's two areas
  // and show 0. The spin edits are locked for all four rows, the labels only for these two.
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(form.LMDSpinEditRefInCount[n]->value(), in[n]) << n;
    EXPECT_EQ(form.LMDSpinEditRefOutCount[n]->value(), out[n]) << n;
    EXPECT_FALSE(form.LMDSpinEditRefInCount[n]->isEnabled()) << n;
    EXPECT_FALSE(form.LMDSpinEditRefOutCount[n]->isEnabled()) << n;
    EXPECT_EQ(form.LMDSimpleLabelDoor[n]->isEnabled(), n <= 2) << n;
  }
  EXPECT_EQ(form.GetRefInCount(1), 7);
  EXPECT_EQ(form.GetRefOutCount(2), 4);
  // What the protocol holds is shown, and showing it changes nothing.
  EXPECT_EQ(form.EditLocation->text(), QStringLiteral("Line 4"));
  EXPECT_EQ(form.ComboBoxVehicleCategory->currentText(), QStringLiteral("Train"));
  EXPECT_EQ(form.EditFirmware->text(), QStringLiteral("3.1.0"));
  EXPECT_EQ(form.MemoRemarks->toPlainText(), QStringLiteral("calm"));
  EXPECT_EQ(form.ComboBoxDoorType[2]->currentText(), QStringLiteral("Sliding"));
  EXPECT_EQ(form.LMDEditDoorWidth[2]->text(), QStringLiteral("1200"));
  EXPECT_EQ(form.LMDEditVehDoorNo[2]->text(), QStringLiteral("3"));
  EXPECT_TRUE(form.LMDEditDoorWidth[1]->text().isEmpty());
  EXPECT_EQ(main->Metadata().MemoRemarks, std::vector<std::u16string>{u"calm"});
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 0);
  EXPECT_EQ(main->Metadata().Location(), u"Line 4||Train|||");
  // The direction of door 1 decides.
  EXPECT_TRUE(form.LMDRadioButtonStartWithOut->isChecked());
  EXPECT_FALSE(form.LMDRadioButtonStartWithIn->isEnabled());
  EXPECT_FALSE(form.LMDRadioButtonStartWithOut->isEnabled());
  EXPECT_EQ(form.InitialCraneRunwayTestDirection(), crtdOutOnly);
}

// The door heights and the sensor list from a system after a sensor search against the
// simulator: UTP 1 forms door 2 alone, UTP 2 and 3 form door 1 (so door 1's first sensor is
// not the system's first sensor), and UTP 4's height is not a door height.
// The analyzer's texts replace those a loaded protocol put into the model, also when the edits
// show them already; a B47S lists no sensor texts, and a sensor system empties the three.
TEST_F(MetadataWindowTest, AnalyzerTextsReplaceThoseOfALoadedProtocol) {
  auto main = mainWith(2);
  TFormMetadata form(*main);
  pendlor::analyzer::TTavoB47 analyzer{pendlor::analyzer::TTavoDeviceHeader{}};
  analyzer.SetB47ProductName(pendlor::analyzer::TB47ProductName("TAVO-B47S"));
  analyzer.SetB47DevNoStr("21 0042");
  analyzer.SetB47AdaptFirmwName(pendlor::analyzer::TB47FirmwName("B47S_1"));
  TMetadataModel& model = form.Model();
  // In the second pass the edits already show the new texts while the model holds the old ones.
  // QLineEdit emits textChanged only on a real change, so a model fed by that signal alone would
  // keep TAVO-B47C.
  for (int pass = 1; pass <= 2; ++pass) {
    model.EditAnalyzerProdName = u"TAVO-B47C";
    model.EditB47DevNo = u"20 0001";
    model.EditFirmware = u"OTHER";
    form.FillInTavoB47Metadata(&analyzer);
    EXPECT_EQ(model.EditAnalyzerProdName, u"TAVO-B47S") << pass;
    EXPECT_EQ(model.EditB47DevNo, u"21 0042") << pass;
    EXPECT_EQ(model.EditFirmware, u"B47S_1") << pass;
    EXPECT_EQ(form.EditFirmware->text(), QStringLiteral("B47S_1"));
  }
  EXPECT_EQ(model.SenCount(), main->SenCount());
  EXPECT_EQ(model.FACount(), 2);
  // Null means that there is no sensor system to read from; the analyzer's texts are cleared all
  // the same, in the model and in the edits.
  form.FillInTavo5Metadata(nullptr, false);
  EXPECT_EQ(model.EditAnalyzerProdName, u"");
  EXPECT_EQ(form.EditB47DevNo->text(), QString());
}

// Searches for four simulated sensors and fills the window from the result. Door 1 takes 1800 from
// its first sensor, not 2200 from its second, door 2 takes 1600, and door 3 stays without a height
// because 3000 is not accepted.
TEST_F(MetadataWindowTest, Tavo5SystemGivesTheHeightOfEachDoorsFirstSensor) {
  using namespace pendlor::sensorbridge;
  const std::string address = "127.0.53.9";
  // The options after a sensor belong to it. Sensor 1 goes to area 2, sensors 2 and 3 to area 1
  // and sensor 4 to area 3, so sensor order and door order differ.
  zent::testing::SensorsimHost sim(
      SENSORSIM_PROGRAM, address, {}, 10000,
      {"--sensor", "1:49000001", "--sensor-data", "GatewayAddr=1", "--sensor-data", "MountingHeight=1600",
       "--function-area", "2:2", "--sensor", "2:49000002", "--sensor-data", "GatewayAddr=1", "--sensor-data",
       "MountingHeight=1800", "--function-area", "1:1", "--sensor", "3:49000003", "--sensor-data", "GatewayAddr=1",
       "--sensor-data", "MountingHeight=2200", "--function-area", "1:1", "--sensor", "4:49000004", "--sensor-data",
       "GatewayAddr=1", "--sensor-data", "MountingHeight=3000", "--function-area", "3:3", "--group", "2,3"});
  // With broadcasts suppressed and a /32 network, which covers a single address, the search is
  // aimed at the simulator alone.
  makeSettings({}, "[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                       address + "/32\r\n");
  auto main = makeForm();
  // One door more than the three that the system reports, so that the clearing of door 4 can be
  // seen.
  main->SetFACount(4);
  {
    // The inner block destroys the system before the simulator is stopped. Activation, driver
    // start and scan build on each other, so each is asserted before the next.
    TTavo5Sys sys(rideOutcome, false, false, false, false);
    ASSERT_TRUE(sys.Activate(false)) << logText();
    TVantelUdpDriverOptions udp{u"", u"true", u"true", fromUtf8(address) + u"/32"};
    ASSERT_TRUE(sys.StartupSelectedDriver(sadUDP, udp, {}, {}, 0)) << logText();
    int32_t errorNo = 0;
    std::u16string errorStr;
    ASSERT_TRUE(sys.ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr)) << errorNo << logText();
    ASSERT_EQ(sys.FACount(), 3);
    ASSERT_EQ(sys.GetSensorData(sys.GetFASenAssignments(1)[1]).DeviceNumberStr, u"49000002");

    TFormMetadata form(*main);
    form.SetDoorHeightMm(4, 2400);
    form.EditAnalyzerProdName->setText("B47");
    form.FillInTavo5Metadata(&sys, false);
    TMetadataModel& model = main->Metadata();
    EXPECT_EQ(model.FACount(), 3);
    EXPECT_EQ(model.SenCount(), 4);
    EXPECT_TRUE(form.EditAnalyzerProdName->text().isEmpty());
    // Door 4 was cleared with the others.
    const uint16_t heights[] = {0, 1800, 1600, 0, 0};
    for (int fa = 1; fa <= 4; ++fa) EXPECT_EQ(model.GetDoorHeightMm(fa), heights[fa]) << fa;
    EXPECT_EQ(form.LMDEditDoorHeight[1]->text(), QStringLiteral("1800"));
    EXPECT_EQ(form.LMDEditDoorHeight[2]->text(), QStringLiteral("1600"));
    EXPECT_TRUE(form.LMDEditDoorHeight[3]->text().isEmpty());
    // Outside developer mode a height from a sensor is read-only; the width stays editable.
    EXPECT_TRUE(form.LMDEditDoorHeight[1]->isReadOnly());
    EXPECT_FALSE(form.LMDSpinEditDoorHeight[1]->isEnabled());
    EXPECT_FALSE(form.LMDEditDoorHeight[3]->isReadOnly());
    EXPECT_TRUE(form.LMDSpinEditDoorHeight[3]->isEnabled());
    EXPECT_TRUE(form.LMDSpinEditDoorWidth[1]->isEnabled());
    // The list in function-area order, each sensor with its door.
    std::vector<int> faNos;
    for (int n = 1; n <= model.SenCount(); ++n) faNos.push_back(model.GetSenFANo(n));
    // Door 1's two sensors come first, then door 2's, then door 3's; entry 3 is therefore the
    // simulator's sensor 1.
    EXPECT_EQ(faNos, (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(model.GetSenInfo(3), u"LUMO600-E 3, 49000001, 3.1.0");
    EXPECT_EQ(form.MemoSensors->toPlainText(),
              QStringLiteral("LUMO600-E 3, 49000002, 3.1.0\nLUMO600-E 3, 49000003, 3.1.0\n"
                             "LUMO600-E 3, 49000001, 3.1.0\nLUMO600-E 3, 49000004, 3.1.0\n"));
    sys.ClearSys();
    if (sys.Driver() != nullptr) drivers_Driver_disableAllAddresses(sys.Driver());
    sys.Deactivate();
  }
  EXPECT_EQ(sim.stop(), 0);
}

} // namespace
} // namespace windowstest
