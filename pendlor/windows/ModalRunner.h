#pragma once

// Every modal run of a dialog goes through here, so that tests can answer dialogs without a
// screen. The results are the modal results the windows pass around.

class QDialog;

namespace pendlor::windows {

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

class IModalRunner {
public:
  virtual ~IModalRunner() = default;
  // Shows the dialog modally and gives its modal result.
  virtual int ShowModal(QDialog& dialog) = 0;
};

// The runner in use (not owned); none runs the dialog's own event loop.
void SetModalRunner(IModalRunner* runner);
IModalRunner* ModalRunner();
int ShowModal(QDialog& dialog);

} // namespace pendlor::windows
