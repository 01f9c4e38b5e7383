#include "pendlor/foundation/QtMessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

namespace pendlor::foundation {

void TQtMessageBoxes::ShowInformation(const std::u16string& text) {
  QMessageBox::information(nullptr, QCoreApplication::applicationName(), QString::fromStdU16String(text));
}

} // namespace pendlor::foundation
