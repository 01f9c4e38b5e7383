/*
 * Offers the test-ride mode, the interface and the ride options, and writes mode and option clicks
 * straight to the host. The constructor builds the widgets, loads the texts, copies the host's
 * state into the widgets and only then connects the signals. RadioGroupTestRideModeClick is the
 * hub: it selects the mode, rebuilds the interface list and sets which ride options can be used.
 * FillInterfaceList reads the mode back from the radio buttons, so they must be set before it
 * runs. The door and crane runway handlers also keep apart options that exclude each other.
 */
#include "pendlor/windows/UnitFormTestRideModeSelection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/WindowLanguage.h"
#include "pendlor/windows/WindowLayout.h"

namespace pendlor::windows {

using namespace pendlor::sensorbridge;

// A negative value means no override. The static lives as long as the program, so a value set
// through the reference holds for later dialogs too, until it is set again.
int& TFormTestRideModeSelection::ComPortCountOverride() {
  static int count = -1;
  return count;
}

namespace {

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

int ComPortCount() {
  const int forced = TFormTestRideModeSelection::ComPortCountOverride();
  // Zero is a forced count too: it leaves the interface list for verification empty, whatever
  // ports the computer has.
  return forced >= 0 ? forced : comm::ComPortNames.Count();
}

} // namespace

TFormTestRideModeSelection::TFormTestRideModeSelection(ITestRideModeHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), fHost(host) {
  setObjectName(QStringLiteral("FormTestRideModeSelection"));
  setWindowTitle(QStringLiteral("Selection of test ride mode"));
  // Message indices, button ids and TestRideModeIndex share one numbering: 0 is the ride with
  // recording, 1 the counting without. Swapping these two lines would swap the captions but not
  // what the buttons do.
  fMsgs.Add(u"Test ride (with UFF recording)");
  fMsgs.Add(u"Verification counting (without UFF recording)");
  auto* layout = new QVBoxLayout(this);

  RadioGroupTestRideMode = new QGroupBox(QStringLiteral(" Test Ride Mode "), this);
  RadioGroupTestRideMode->setObjectName(QStringLiteral("RadioGroupTestRideMode"));
  auto* modeLayout = new QVBoxLayout(RadioGroupTestRideMode);
  RadioButtonTestRide = new QRadioButton(RadioGroupTestRideMode);
  RadioButtonVerification = new QRadioButton(RadioGroupTestRideMode);
  fModeButtons = new QButtonGroup(this);
  fModeButtons->addButton(RadioButtonTestRide, 0);
  fModeButtons->addButton(RadioButtonVerification, 1);
  modeLayout->addWidget(RadioButtonTestRide);
  modeLayout->addWidget(RadioButtonVerification);
  layout->addWidget(RadioGroupTestRideMode);

  auto* interfaceRow = new QHBoxLayout;
  LabelInterface = new QLabel(QStringLiteral("Interface"), this);
  LabelInterface->setObjectName(QStringLiteral("LabelInterface"));
  ComboBoxInterface = new QComboBox(this);
  ComboBoxInterface->setObjectName(QStringLiteral("ComboBoxInterface"));
  interfaceRow->addWidget(LabelInterface);
  interfaceRow->addWidget(ComboBoxInterface, 1);
  layout->addLayout(interfaceRow);

  CheckBoxUtpPcAddrUsage = NewCheckBox(this, "CheckBoxUtpPcAddrUsage", "Use UTP PC Address");
  CheckBoxFunctionAreaExclusion = NewCheckBox(this, "CheckBoxFunctionAreaExclusion", "Exclude Function Areas");
  layout->addWidget(CheckBoxUtpPcAddrUsage);
  layout->addWidget(CheckBoxFunctionAreaExclusion);
  GroupBoxTestRideOptions = new QGroupBox(QStringLiteral(" Test Ride Options "), this);
  GroupBoxTestRideOptions->setObjectName(QStringLiteral("GroupBoxTestRideOptions"));
  auto* optionsLayout = new QVBoxLayout(GroupBoxTestRideOptions);
  CheckBoxDoorControl = NewCheckBox(GroupBoxTestRideOptions, "CheckBoxDoorControl", "Door state controlled by PC");
  CheckBoxDoorRecording = NewCheckBox(GroupBoxTestRideOptions, "CheckBoxDoorRecording", "Door state recording");
  optionsLayout->addWidget(CheckBoxDoorControl);
  optionsLayout->addWidget(CheckBoxDoorRecording);
  layout->addWidget(GroupBoxTestRideOptions);
  GroupBoxLaboratoryOptions = new QGroupBox(QStringLiteral(" Laboratory Options "), this);
  GroupBoxLaboratoryOptions->setObjectName(QStringLiteral("GroupBoxLaboratoryOptions"));
  auto* labLayout = new QVBoxLayout(GroupBoxLaboratoryOptions);
  CheckBoxCraneRunwayTest = NewCheckBox(GroupBoxLaboratoryOptions, "CheckBoxCraneRunwayTest", "Crane runway test");
  labLayout->addWidget(CheckBoxCraneRunwayTest);
  layout->addWidget(GroupBoxLaboratoryOptions);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);

  foundation::LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &fMsgs);
  FixDialogSizeForItsTitle(*this);
  // The radio buttons have no object names and take their captions from fMsgs, so this has to
  // follow LoadFormLanguageTexts.
  RadioButtonTestRide->setText(QString::fromStdU16String(fMsgs.GetMsg(0)));
  RadioButtonVerification->setText(QString::fromStdU16String(fMsgs.GetMsg(1)));
  const int mode = fHost.UffRecording() ? 0 : 1;
  fModeButtons->button(mode)->setChecked(true);
  // setChecked emits no idClicked, and nothing is connected yet, so the handler is called directly
  // to fill the interface list and set the state of the options.
  RadioGroupTestRideModeClick(mode);
  CheckBoxUtpPcAddrUsage->setChecked(fHost.UtpPcAddrUsage());
  CheckBoxFunctionAreaExclusion->setChecked(fHost.FunctionAreaExclusion());
  CheckBoxDoorControl->setChecked(fHost.DoorStateControl());
  CheckBoxDoorRecording->setChecked(fHost.DoorStateRecording());
  const bool developer = fHost.DeveloperMode();
  GroupBoxLaboratoryOptions->setVisible(developer);
  CheckBoxCraneRunwayTest->setEnabled(developer);
  // Outside developer mode the box stays unticked even if the host has the test set.
  CheckBoxCraneRunwayTest->setChecked(developer && fHost.CraneRunwayTest());

  // clicked, idClicked and activated follow the user's action, not setChecked or setCurrentIndex,
  // so code in this class can change the widgets without setting off these handlers.
  connect(fModeButtons, &QButtonGroup::idClicked, this, &TFormTestRideModeSelection::RadioGroupTestRideModeClick);
  connect(ComboBoxInterface, QOverload<int>::of(&QComboBox::activated), this,
          &TFormTestRideModeSelection::ComboBoxInterfaceClick);
  connect(CheckBoxUtpPcAddrUsage, &QCheckBox::clicked, this, &TFormTestRideModeSelection::CheckBoxUtpPcAddrUsageClick);
  connect(CheckBoxFunctionAreaExclusion, &QCheckBox::clicked, this,
          &TFormTestRideModeSelection::CheckBoxFunctionAreaExclusionClick);
  connect(CheckBoxDoorControl, &QCheckBox::clicked, this, &TFormTestRideModeSelection::CheckBoxDoorControlClick);
  connect(CheckBoxDoorRecording, &QCheckBox::clicked, this, &TFormTestRideModeSelection::CheckBoxDoorRecordingClick);
  connect(CheckBoxCraneRunwayTest, &QCheckBox::clicked, this, &TFormTestRideModeSelection::CheckBoxCraneRunwayTestClick);
  // Only closes the dialog; the choices have been applied by then.
  connect(ButtonOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  CenterOver(*this, parent);
}

int TFormTestRideModeSelection::TestRideModeIndex() const { return RadioButtonVerification->isChecked() ? 1 : 0; }

void TFormTestRideModeSelection::RadioGroupTestRideModeClick(int index) {
  const bool testRide = index == 0;
  // Comes before FillInterfaceList, which asks TestRideModeIndex and through it these buttons. An
  // index other than 0 selects verification.
  fModeButtons->button(testRide ? 0 : 1)->setChecked(true);
  fHost.SetUffRecording(testRide);
  FillInterfaceList();
  for (QCheckBox* box : {CheckBoxUtpPcAddrUsage, CheckBoxFunctionAreaExclusion, CheckBoxDoorControl, CheckBoxDoorRecording}) {
    box->setEnabled(testRide);
    if (!testRide) box->setChecked(false);
  }
}

// Rebuilds the list from the mode and the active drivers, selects an entry and applies it. It runs
// on each mode click, so an earlier pick in the box is replaced by the default.
void TFormTestRideModeSelection::FillInterfaceList() {
  ComboBoxInterface->clear();
  const bool testRide = TestRideModeIndex() == 0;
  const bool nolf = fHost.VantelNolfDriverIsActive();
  const bool udp = fHost.VantelUdpDriverIsActive();
  const bool expert = fHost.ExpertMode();
  if (!testRide) {
    // Verification runs over a COM port.
    if (ComPortCount() > 0) AddVantelDriverTypeItem(ComboBoxInterface, sadCOM);
  } else if (fHost.PreferNolf()) {
    // NOLF goes in before UDP in both branches, so when both are listed index 0 is NOLF and index
    // 1 is UDP.
    if (nolf) AddVantelDriverTypeItem(ComboBoxInterface, sadNOLF);
    // UDP stands in when the NOLF driver is not active; beside NOLF it is for experts only. With
    // both drivers active, a non-expert sees NOLF alone and an expert sees both.
    if (udp && (!nolf || expert)) AddVantelDriverTypeItem(ComboBoxInterface, sadUDP);
  } else {
    // Here NOLF is for experts only, whether or not UDP is active. With NOLF alone active, a
    // non-expert gets an empty list.
    if (nolf && expert) AddVantelDriverTypeItem(ComboBoxInterface, sadNOLF);
    if (udp) AddVantelDriverTypeItem(ComboBoxInterface, sadUDP);
  }
  // A choice only when there is more than one.
  const bool enabled = ComboBoxInterface->count() > 1;
  ComboBoxInterface->setEnabled(enabled);
  // The settings must exist before this dialog is created, since the constructor already leads
  // here.
  const bool asked = testRide ? foundation::TavoIni->InterrogateUDP : foundation::TavoIni->InterrogateCom;
  // An empty list takes -1, no entry. With NOLF and UDP listed, InterrogateUDP selects 1, UDP;
  // with it off, 0, NOLF. A single entry gets 0 whatever the setting says.
  ComboBoxInterface->setCurrentIndex(ComboBoxInterface->count() == 0 ? -1 : (enabled && asked ? 1 : 0));
  // setCurrentIndex does not emit activated, so the default is applied here; otherwise the box
  // would show an interface that is not in effect until the user picked one.
  ApplyVantelDriverTypeOfComboBox(ComboBoxInterface);
}

void TFormTestRideModeSelection::ComboBoxInterfaceClick() { ApplyVantelDriverTypeOfComboBox(ComboBoxInterface); }

void TFormTestRideModeSelection::CheckBoxUtpPcAddrUsageClick() { fHost.SetUtpPcAddrUsage(CheckBoxUtpPcAddrUsage->isChecked()); }

void TFormTestRideModeSelection::CheckBoxFunctionAreaExclusionClick() {
  fHost.SetFunctionAreaExclusion(CheckBoxFunctionAreaExclusion->isChecked());
}

// Door control by the PC and door recording exclude each other. Taking control ends the recording;
// giving it up does not bring the recording's tick back.
void TFormTestRideModeSelection::CheckBoxDoorControlClick() {
  const bool checked = CheckBoxDoorControl->isChecked();
  fHost.SetDoorStateControl(checked);
  if (checked) {
    CheckBoxDoorRecording->setEnabled(false);
    CheckBoxDoorRecording->setChecked(false);
    // Unticking by code emits no clicked, so CheckBoxDoorRecordingClick does not run and the host
    // has to be told here.
    fHost.SetDoorStateRecording(false);
  } else {
    CheckBoxDoorRecording->setEnabled(TestRideModeIndex() == 0);
  }
}

void TFormTestRideModeSelection::CheckBoxDoorRecordingClick() { fHost.SetDoorStateRecording(CheckBoxDoorRecording->isChecked()); }

// The crane runway test excludes both door options: setting it unticks and disables their boxes,
// and clearing it does not restore the earlier ticks.
void TFormTestRideModeSelection::CheckBoxCraneRunwayTestClick() {
  // Developer mode is asked again at each click, so a tick made without it reaches the host as
  // false.
  const bool set = fHost.DeveloperMode() && CheckBoxCraneRunwayTest->isChecked();
  fHost.SetCraneRunwayTest(set);
  for (QCheckBox* box : {CheckBoxDoorControl, CheckBoxDoorRecording}) {
    box->setEnabled(!set);
    if (set) box->setChecked(false);
  }
  // The loop changed only the boxes; the host's two door flags are cleared separately.
  if (set) {
    fHost.SetDoorStateControl(false);
    fHost.SetDoorStateRecording(false);
  }
}

} // namespace pendlor::windows
