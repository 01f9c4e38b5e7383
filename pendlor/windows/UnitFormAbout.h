#pragma once

// The window about the program: its name, version and build date.

#include <QDialog>

#include "pendlor/foundation/UnitTavoLanguage.h"

class QLabel;
class QPushButton;

namespace pendlor::windows {

class TFormAbout : public QDialog {
  Q_OBJECT

public:
  explicit TFormAbout(QWidget* parent = nullptr);

  QLabel* LabelProgName = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelMaker = nullptr;
  QLabel* LabelCredits = nullptr;
  QPushButton* ButtonOk = nullptr;

protected:
  // OK is also the cancel button: Escape ends the window with OK.
  void reject() override;

private:
  foundation::TMsgs fMsgs;
};

} // namespace pendlor::windows
