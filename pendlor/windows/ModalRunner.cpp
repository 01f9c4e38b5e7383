/*
 * Keeps one runner pointer for the whole process; ShowModal reads it at every call, so a runner
 * must be unset before it is destroyed.
 */
#include "pendlor/windows/ModalRunner.h"

#include <QDialog>

namespace pendlor::windows {

namespace {
IModalRunner* currentRunner = nullptr;
} // namespace

void SetModalRunner(IModalRunner* runner) { currentRunner = runner; }
IModalRunner* ModalRunner() { return currentRunner; }

int ShowModal(QDialog& dialog) {
  if (currentRunner) return currentRunner->ShowModal(dialog);
  return dialog.exec();
}

} // namespace pendlor::windows
