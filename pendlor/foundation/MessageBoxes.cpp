#include "pendlor/foundation/MessageBoxes.h"

namespace pendlor::foundation {

namespace {
IZentMessageBoxes* messageBoxes = nullptr;
} // namespace

void SetMessageBoxes(IZentMessageBoxes* boxes) { messageBoxes = boxes; }
IZentMessageBoxes* MessageBoxes() { return messageBoxes; }

void ShowInformationBox(const std::u16string& text) {
  if (messageBoxes) messageBoxes->ShowInformation(text);
}

void ShowWarningBox(const std::u16string& text) {
  if (messageBoxes) messageBoxes->ShowWarning(text);
}

void ShowErrorBox(const std::u16string& text) {
  if (messageBoxes) messageBoxes->ShowError(text);
}

} // namespace pendlor::foundation
