#include <QCheckBox>
#include <QComboBox>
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

#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/ScriptedFolderPicker.h"

// The metadata window over the main window's model: the checks of OK, the door rows and their
// pages, the edit and spin pairs, the reference counts and the automatic mode's parameters.

namespace windowstest {
namespace {

class MetadataWindowTest : public WindowsTest {
protected:
  std::unique_ptr<TFormMain> mainWith(uint8_t faCount, bool craneRunway = false) {
    makeSettings();
    TavoIni->TAVOTessel = faCount > 4;
    auto form = makeForm();
    form->SetFACount(faCount);
    form->SetCraneRunwayTest(craneRunway);
    return form;
  }
};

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
  EXPECT_EQ(main->Metadata().Location(), u"Line 4|Transit|Bus|GT 8/2|Maker|");
}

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
  form.LMDEditDoorWidth[1]->setText("3000");
  EXPECT_EQ(form.LMDEditDoorWidth[1]->palette().color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 0);
  // The spin edit's change falls back to the default, which the edit and the door take.
  form.LMDSpinEditDoorWidth[1]->stepUp();
  EXPECT_EQ(form.LMDEditDoorWidth[1]->text(), QStringLiteral("1000"));
  EXPECT_EQ(main->Metadata().GetDoorWidthMm(1), 1000);
  EXPECT_NE(form.LMDEditDoorWidth[1]->palette().color(QPalette::Text), QColor(255, 0, 0));
  form.LMDEditVehDoorNo[2]->setText("x");
  form.LMDSpinEditVehDoorNo[2]->stepUp();
  EXPECT_EQ(form.LMDEditVehDoorNo[2]->text(), QStringLiteral("2"));
  form.ComboBoxDoorEntry[2]->setCurrentIndex(1);
  EXPECT_EQ(main->Metadata().DoorEntryStrPlr(2), u"High floor");
}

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
  form.FillMemoSensors();
  EXPECT_TRUE(form.MemoSensors->toPlainText().isEmpty());
  main->SetFACount(1);
  form.FillMemoSensors();
  EXPECT_EQ(form.MemoSensors->toPlainText(), QStringLiteral("LUMO600-E 3, 49000001, 3.1.0\n"));

  zent::testing::ScriptedFolderPicker picker;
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

} // namespace
} // namespace windowstest
