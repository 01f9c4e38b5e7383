#pragma once

// The choice of the test-ride mode, the interface and the ride's options. Every choice takes
// effect at once on the main window; there is no cancel.

#include <QDialog>

#include "pendlor/foundation/UnitTavoLanguage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pendlor::windows {

class ITestRideModeHost;

class TFormTestRideModeSelection : public QDialog {
  Q_OBJECT

public:
  TFormTestRideModeSelection(ITestRideModeHost& host, QWidget* parent = nullptr);
  // The number of the computer's COM ports the interface list sees; the port list by default.
  static int& ComPortCountOverride();

  QGroupBox* RadioGroupTestRideMode = nullptr;
  QRadioButton* RadioButtonTestRide = nullptr;
  QRadioButton* RadioButtonVerification = nullptr;
  QComboBox* ComboBoxInterface = nullptr;
  QLabel* LabelInterface = nullptr;
  QCheckBox* CheckBoxUtpPcAddrUsage = nullptr;
  QCheckBox* CheckBoxFunctionAreaExclusion = nullptr;
  QGroupBox* GroupBoxTestRideOptions = nullptr;
  QCheckBox* CheckBoxDoorControl = nullptr;
  QCheckBox* CheckBoxDoorRecording = nullptr;
  QGroupBox* GroupBoxLaboratoryOptions = nullptr;
  QCheckBox* CheckBoxCraneRunwayTest = nullptr;
  QPushButton* ButtonOk = nullptr;

  // Index 0 test ride, 1 verification counting.
  int TestRideModeIndex() const;

public slots:
  void RadioGroupTestRideModeClick(int index);
  void ComboBoxInterfaceClick();
  void CheckBoxUtpPcAddrUsageClick();
  void CheckBoxFunctionAreaExclusionClick();
  void CheckBoxDoorControlClick();
  void CheckBoxDoorRecordingClick();
  void CheckBoxCraneRunwayTestClick();

private:
  void FillInterfaceList();

  ITestRideModeHost& fHost;
  QButtonGroup* fModeButtons = nullptr;
  foundation::TMsgs fMsgs;
};

} // namespace pendlor::windows
