#pragma once

// The program's message boxes behind a small interface, so that units without windows can
// show them and tests can record them.

#include <string>
#include <string_view>
#include <thread>

#include "pendlor/foundation/RideOutcome.h"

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
// A question with Yes and No; true for Yes.
bool AskYesNoBox(const std::u16string& text, int helpContext);

using TBoxLogProc = void (*)(std::u16string_view line);

// While one of these lives nobody is at the screen: no box is shown. Each box is written to
// standard error, and to the log too when it comes on the thread that made the innermost scope
// (the log is that thread's), and answered as a box left alone would be: OK, or No to a
// question. `main` makes one for an automatic run, and a request to end the program makes one;
// they may end in any order, and when the last one ends, boxes are shown again.
class TUnattendedBoxes {
public:
  explicit TUnattendedBoxes(TBoxLogProc log);
  ~TUnattendedBoxes();
  TUnattendedBoxes(const TUnattendedBoxes&) = delete;
  TUnattendedBoxes& operator=(const TUnattendedBoxes&) = delete;

private:
  friend void LogUnattendedBox(std::u16string_view kind, const std::u16string& text);
  TBoxLogProc fLog;
  std::thread::id fThread;
  TUnattendedBoxes* fOuter;
};

// True while a scope above lives.
bool BoxesUnattended();

// While one of these lives, every error box answered unattended, on any thread, is noted in the
// outcome as its first unattended error: what a start that failed reports as its cause.
class TUnattendedErrorsInto {
public:
  explicit TUnattendedErrorsInto(TRideOutcome& outcome);
  ~TUnattendedErrorsInto();
  TUnattendedErrorsInto(const TUnattendedErrorsInto&) = delete;
  TUnattendedErrorsInto& operator=(const TUnattendedErrorsInto&) = delete;

private:
  TRideOutcome& fOutcome;
};

} // namespace pendlor::foundation
