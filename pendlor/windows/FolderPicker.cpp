/*
 * Asks for a folder through the picker that was set, or through Qt's directory dialog when there
 * is none.
 */
#include "pendlor/windows/FolderPicker.h"

#include <QFileDialog>

namespace pendlor::windows {

namespace {
// Must be set back to null before the picker it points to is destroyed.
IFolderPicker* currentPicker = nullptr;
} // namespace

void SetFolderPicker(IFolderPicker* picker) { currentPicker = picker; }

bool PickFolder(QWidget* parent, const std::u16string& caption, const std::u16string& start, std::u16string& folder) {
  if (currentPicker) return currentPicker->PickFolder(parent, caption, start, folder);
  const QString chosen = QFileDialog::getExistingDirectory(parent, QString::fromStdU16String(caption),
                                                           QString::fromStdU16String(start));
  // Cancelling gives an empty string; folder then keeps the caller's value.
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdU16String();
  return true;
}

} // namespace pendlor::windows
