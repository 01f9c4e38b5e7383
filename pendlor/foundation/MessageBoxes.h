#pragma once

// The program's message boxes behind a small interface, so that units without windows can
// show them and tests can record them.

#include <string>

namespace pendlor::foundation {

class IZentMessageBoxes {
public:
  virtual ~IZentMessageBoxes() = default;
  // An information box with an OK button.
  virtual void ShowInformation(const std::u16string& text) = 0;
  // A question box with the buttons Yes and No; true for Yes. Boxes that cannot ask answer No.
  virtual bool ShowQuestionYesNo(const std::u16string& text, int helpContext) { return false; }
  // A warning box with an OK button; boxes without one show it as information.
  virtual void ShowWarning(const std::u16string& text) { ShowInformation(text); }
  // An error box with an OK button; boxes without one show it as a warning.
  virtual void ShowError(const std::u16string& text) { ShowWarning(text); }
};

// The boxes in use (not owned); none shows nothing.
void SetMessageBoxes(IZentMessageBoxes* boxes);
IZentMessageBoxes* MessageBoxes();
void ShowInformationBox(const std::u16string& text);
void ShowWarningBox(const std::u16string& text);
void ShowErrorBox(const std::u16string& text);

} // namespace pendlor::foundation
