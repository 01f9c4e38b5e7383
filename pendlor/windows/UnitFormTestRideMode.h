#pragma once

// The notice of the test-ride mode: OK goes on with the defaults, the link opens the selection.

#include <QDialog>

#include "pendlor/foundation/UnitTavoLanguage.h"

class QLabel;
class QPushButton;

namespace pendlor::windows {

class TFormTestRideMode : public QDialog {
  Q_OBJECT

public:
  explicit TFormTestRideMode(QWidget* parent = nullptr);
  // The line above OK names the mode that OK goes on with.
  void ShowTestRideMode(bool uffRecording);

  QLabel* LabelTestRideMode = nullptr;
  QPushButton* ButtonOk = nullptr;
  QLabel* LabelExtendedSettings = nullptr;

public slots:
  void ButtonOkClick();
  void LabelExtendedSettingsClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  foundation::TMsgs fMsgs;
};

} // namespace pendlor::windows
