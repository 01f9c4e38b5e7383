#pragma once

// The dialog "Function Area Selection": the sensors of the running driver group by group, one
// tick per function area. On OK the ticked sensors become the system's include list, and the
// choice per sensor is remembered in the application data folder for the next selection.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QToolButton;

namespace pendlor::sensorbridge {
class TTavo5Sys;
}

namespace pendlor::windows {

struct TFormTavo5FASelectionTableCloseProcRec {
  bool ClosedWithOk = false;
  bool AllFAAddrsUnique = false;
};
using TFormTavo5FASelectionTableCloseProc = std::function<void(const TFormTavo5FASelectionTableCloseProcRec&)>;

class TFormTavo5FASelectionTable : public QDialog {
  Q_OBJECT

public:
  TFormTavo5FASelectionTable(QWidget* owner, sensorbridge::TTavo5Sys& tavo5Sys, bool allFAAddrsUniqueRequired,
                             bool assignTavo5SysData, TFormTavo5FASelectionTableCloseProc formCloseProc,
                             bool automaticMode);

  QLabel* LabelVantelDriverInfo = nullptr;
  QTableWidget* AdvStringGridSelection = nullptr;
  QToolButton* ButtonSelectAll = nullptr;
  QLabel* LabelSelectionCount = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QTimer* TimerAutoMode = nullptr;

  const foundation::TMsgs& Msgs() const { return fMsgs; }
  bool SelectionEnabled() const { return fSelectionEnabled; }
  int SensorGroupCount() const { return fSensorGroupCount; }
  int SelectedSensorGroupCnt() const { return fSelectedSensorGroupCnt; }
  bool AllFAAddrsUnique() const { return fAllFAAddrsUnique; }
  const sensorbridge::TVantelSensorIncludeFlagList& SensorIncludeFlagList() const { return fSensorIncludeFlagList; }
  const sensorbridge::TVantelSensorDataList& SensorDataList() const { return fSensorDataList; }
  const std::u16string& Tavo5FASelectionTableFilePath() const { return fTavo5FASelectionTableFilePath; }
  // The grid row (0-based, below the header) of each group's check box.
  const std::vector<int>& GroupFirstRows() const { return fGroupFirstRows; }
  bool GroupTicked(int group) const;
  void SetGroupTicked(int group, bool ticked);

  void ReadTavo5FASelectionTableFile();
  void WriteTavo5FASelectionTableFile();

  void done(int result) override;

public slots:
  // The first activation fills the table; later ones do nothing.
  void FormActivate();
  void FormShow();
  void ButtonSelectAllClick();
  void ButtonOkClick();
  void TimerAutoModeTimer();

protected:
  void showEvent(QShowEvent* event) override;

private:
  int FillTable();
  void TickChanged();
  void SetRowTextColor(int row, const QColor& color);
  void PlaceSelectAllButton();
  bool CloseQuery();

  sensorbridge::TTavo5Sys& fTavo5Sys;
  bool fAllFAAddrsUniqueRequired = false;
  bool fAssignTavo5SysData = false;
  bool fAutomaticMode = false;
  bool fFirstFormActivation = true;
  bool fSelectionEnabled = false;
  bool fFilling = false;
  int fSensorGroupCount = 0;
  sensorbridge::TVantelGroupSensorCounts fGroupSensorCounts;
  int fSensorCount = 0;
  sensorbridge::TVantelSensorIncludeFlagList fSensorIncludeFlagList;
  sensorbridge::TVantelSensorURLList fSensorURLList;
  sensorbridge::TVantelSensorDataList fSensorDataList;
  sensorbridge::TVantelSensorGroupIdxList fSensorGroupIdxList;
  std::vector<int> fGroupFirstRows;
  std::u16string fTavo5FASelectionTableFilePath;
  int fSelectedSensorGroupCnt = 0;
  bool fAllFAAddrsUnique = true;
  TFormTavo5FASelectionTableCloseProc fFormCloseProc;
  foundation::TMsgs fMsgs;
};

} // namespace pendlor::windows
