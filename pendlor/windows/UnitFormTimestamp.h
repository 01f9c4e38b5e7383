#pragma once

// The notice that asks the operator to check the computer's date and time before a ride.

#include <QDialog>

class QPushButton;

namespace pendlor::windows {

class TFormTimestamp : public QDialog {
  Q_OBJECT

public:
  explicit TFormTimestamp(QWidget* parent = nullptr);

  static const char16_t* const NoticeText;
  QPushButton* ButtonOk = nullptr;
};

} // namespace pendlor::windows
