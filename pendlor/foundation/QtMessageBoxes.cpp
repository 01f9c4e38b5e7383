/*
 * Shows texts in parentless QMessageBox windows under the application's name. Each call blocks
 * until the box is closed, so it must run on the GUI thread while a QApplication exists.
 */
#include "pendlor/foundation/QtMessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

namespace pendlor::foundation {

void TQtMessageBoxes::ShowInformation(const std::u16string& text) {
  QMessageBox::information(nullptr, QCoreApplication::applicationName(), QString::fromStdU16String(text));
}

bool TQtMessageBoxes::ShowQuestionYesNo(const std::u16string& text, int) {
  // Closing the box with Escape picks the No button, so it returns false as well.
  return QMessageBox::question(nullptr, QCoreApplication::applicationName(), QString::fromStdU16String(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TQtMessageBoxes::ShowWarning(const std::u16string& text) {
  QMessageBox::warning(nullptr, QCoreApplication::applicationName(), QString::fromStdU16String(text));
}

void TQtMessageBoxes::ShowError(const std::u16string& text) {
  QMessageBox::critical(nullptr, QCoreApplication::applicationName(), QString::fromStdU16String(text));
}

} // namespace pendlor::foundation
