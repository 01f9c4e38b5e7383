#pragma once

#include "pendlor/foundation/MessageBoxes.h"

namespace pendlor::foundation {

// The boxes as QMessageBox windows, captioned with the application's name.
class TQtMessageBoxes : public IZentMessageBoxes {
public:
  void ShowInformation(const std::u16string& text) override;
  bool ShowQuestionYesNo(const std::u16string& text, int helpContext) override;
  void ShowWarning(const std::u16string& text) override;
  void ShowError(const std::u16string& text) override;
};

} // namespace pendlor::foundation
