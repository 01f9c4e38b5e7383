#pragma once

// The window "General informations on test ride": what describes the ride, per door its type,
// width, height, vehicle door number and entry (four doors a page, F5 and F6 turn the page),
// and for a crane-runway test the manual reference counts. The values live in the main
// window's metadata model; this window edits them.

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "pendlor/windows/UnitFormMetadataAutoParams.h"
#include "pendlor/windows/UnitPendlor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pendlor::analyzer {
class TTavoB47;
}
namespace pendlor::sensorbridge {
class TTavo5Sys;
}

namespace pendlor::windows {

class TFormMain;
class TMetadataModel;

class TFormMetadata : public QDialog {
  Q_OBJECT

public:
  TFormMetadata(TFormMain& main, QWidget* parent = nullptr);

  QLineEdit *EditLocation = nullptr, *EditCustomer = nullptr, *EditVehicleType = nullptr,
            *EditVehicleManufacturer = nullptr, *EditNumberPlate = nullptr;
  QComboBox* ComboBoxVehicleCategory = nullptr;
  QPlainTextEdit* MemoRemarks = nullptr;
  QLineEdit *EditAnalyzerProdName = nullptr, *EditB47DevNo = nullptr, *EditFirmware = nullptr, *EditUser = nullptr;
  QPlainTextEdit* MemoSensors = nullptr;
  QLabel* LabelRootDirectory = nullptr;
  QLineEdit* EditRootDirectory = nullptr;
  QPushButton* ButtonRootDirectory = nullptr;
  // Door rows 1..4 (index 0 unused).
  std::array<QLabel*, 5> LabelDoor{};
  std::array<QComboBox*, 5> ComboBoxDoorType{}, ComboBoxDoorEntry{};
  std::array<QLineEdit*, 5> LMDEditDoorWidth{}, LMDEditDoorHeight{}, LMDEditVehDoorNo{};
  std::array<QSpinBox*, 5> LMDSpinEditDoorWidth{}, LMDSpinEditDoorHeight{}, LMDSpinEditVehDoorNo{};
  std::array<QLabel*, 5> LabelWidth{}, LabelHeight{};
  QGroupBox* LMDGroupBoxCraneRunwayTest = nullptr;
  QCheckBox* LMDCheckBoxSynch = nullptr;
  std::array<QLabel*, 5> LMDSimpleLabelDoor{};
  std::array<QSpinBox*, 5> LMDSpinEditRefInCount{}, LMDSpinEditRefOutCount{};
  QRadioButton *LMDRadioButtonStartWithIn = nullptr, *LMDRadioButtonStartWithOut = nullptr;
  QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;

  TMetadataModel& Model();
  uint8_t FANoOffsGUI() const { return fFANoOffsGUI; }
  TCraneRunwayTestDirection InitialCraneRunwayTestDirection() const { return fInitialCraneRunwayTestDirection; }
  uint16_t GetRefInCount(int door) const;
  uint16_t GetRefOutCount(int door) const;
  bool AutomaticMode() const { return fAutomaticMode; }

  // Stores and, when the function area is on the page, shows the value.
  void SetDoorWidthMm(int faNo, int32_t mm);
  void SetDoorHeightMm(int faNo, int32_t mm);
  void SetVehDoorNo(int faNo, int32_t n);
  void SetDoorTypeStr(int faNo, const std::u16string& text);
  void SetDoorEntryStr(int faNo, const std::u16string& text);
  void SetVehicleCategoryStr(const std::u16string& text);

  // Reads the automatic mode's parameters; a reference count outside 0..65535 raises
  // std::range_error.
  void ReadAutoModeParams(const std::u16string& path);
  void FillInAutoMetadata();
  void FillInTestMetadata();
  void FillInCraneRunwayTestMetadata();
  void FillInTavo5Metadata(sensorbridge::TTavo5Sys* tavo5Sys, bool listAll);
  // Takes the analyzer as the one last used; what it shows of its sensors comes with the
  // analyzer's sensor model.
  void FillInTavoB47Metadata(analyzer::TTavoB47* tavoB47);
  void FillMemoSensors();
  // The analyzer's product name, device number and firmware, in the edits and the model.
  void ShowAnalyzerTexts(const std::u16string& productName, const std::u16string& devNo, const std::u16string& firmware);
  void AdjustDoorControlEnableStates();
  void EnableRootDirectorySelection();
  void DisableRootDirectorySelection();

public slots:
  void FormShow();
  void ButtonOkClick();
  void ButtonRootDirectoryClick();
  void LMDCheckBoxSynchClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  enum class Value { Width, Height, VehDoorNo };
  int RowsInUse() const;
  void ChangePage(int delta);
  void ShowDoorValues();
  void ShowLoadedValues();
  void EditChange(Value kind, int row);
  void SpinChange(Value kind, int row);
  void RefCountChange(bool in, int door);
  void TakeRefCounts();
  QLineEdit* EditOf(Value kind, int row) const;
  QSpinBox* SpinOf(Value kind, int row) const;
  void StoreValue(Value kind, int faNo, int32_t value);
  uint16_t Fallback(Value kind, int faNo) const;

  TFormMain& fMain;
  bool fFirstFormShowing = true;
  bool fEnableSpinEditDoorValueInit = false;
  bool fSynchronizing = false;
  uint16_t fDefDoorWidthMm = 1000;
  uint16_t fDefDoorHeightMm = 2000;
  std::array<uint8_t, 17> fDefVehDoorNo{};
  std::array<uint16_t, 5> fRefInCounts{}, fRefOutCounts{};
  TCraneRunwayTestDirection fInitialCraneRunwayTestDirection = crtdInOnly;
  bool fAutomaticMode = false;
  TAutoModeParams fAuto;
  analyzer::TTavoB47* fTavoB47 = nullptr;
  sensorbridge::TTavo5Sys* fTavo5Sys = nullptr;
  uint8_t fFANoOffsGUI = 0;
};

// The program's one window of this kind, made by the main block after the main window; null before.
extern TFormMetadata* FormMetadata;

} // namespace pendlor::windows
