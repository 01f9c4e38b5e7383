#pragma once

// The window "Statistical evaluation": per door operation the differences between the counting
// system's and the manual counts, their sums and error percentages, for all doors or for one.
// The computation is the main window's statistics model; this window shows it.

#include <QDialog>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>

class QLabel;
class QFrame;
class QPushButton;
class QTableWidget;

namespace pendlor::windows {

class TFormMain;

// Paints the difference columns: a number other than 0 on light yellow, signed, in its colour.
class TStatisticsDiffDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TFormStatistics : public QDialog {
  Q_OBJECT

public:
  TFormStatistics(TFormMain& main, QWidget* parent = nullptr);

  QTableWidget* StringGridStats = nullptr;
  QTableWidget* StringGridErrors = nullptr;
  QLabel *LabelSumTavoIn = nullptr, *LabelSumTavoOut = nullptr, *LabelSumManuIn = nullptr, *LabelSumManuOut = nullptr;
  QLabel *LabelSumDiffIn = nullptr, *LabelSumDiffOut = nullptr, *LabelSumAbsIn = nullptr, *LabelSumAbsOut = nullptr;
  QLabel *LabelPassengerError = nullptr, *LabelPassengerCount = nullptr, *LabelSignalFileCount = nullptr,
         *LabelErrorFreeCount = nullptr;
  // Panel 0 is "Total result", panels 1..4 the doors of the page.
  std::array<QFrame*, 5> PanelDoor{};
  std::array<QLabel*, 5> LabelDoor{};
  QPushButton* ButtonOk = nullptr;

  uint8_t FANoSelected() const { return fFANoSelected; }
  uint8_t FANoOffsGUI() const { return fFANoOffsGUI; }

  void UpdateStatistics(uint8_t faNoSelected);
  void SetFANoSelected(uint8_t faNo);
  void UpdateStatisticsControls();
  int32_t GetStatisticsRowCount() const;
  std::u16string GetStatisticCell(int colIdx, int rowIdx) const;
  // Centres the window over the main window.
  void CenterOverMain();

public slots:
  // A click on door panel 0..4 (or its label).
  void PanelDoorClick(int panel);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void UpdateDoorPanels();
  void SelectPanelAndUpdate(int panel);

  TFormMain& fMain;
  uint8_t fFANoSelected = 0;
  uint8_t fFANoOffsGUI = 0;
};

// The program's one window of this kind, made by the main block after the main window; null before.
extern TFormStatistics* FormStatistics;

} // namespace pendlor::windows
