#pragma once

// The busy window that stays on top while the program talks to devices: Escape or its close
// button ask the running process to stop. Also the yes/no question box.

#include <QWidget>
#include <string>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;

namespace pendlor::foundation {

class TFormTavoAnaProcessWin : public QWidget {
public:
  // FormCreate: the layout, and the top label's colour for the screen's depth.
  explicit TFormTavoAnaProcessWin(int screenDepth);

  QFrame* PanelInnerFrame = nullptr;
  QLabel* LabelTop = nullptr;
  QLabel* ImageAna = nullptr;
  QLabel* LabelWarning = nullptr;
  QLabel* LabelProcessName = nullptr;
  QLabel* LabelInterface = nullptr;
  QLabel* LabelParams = nullptr;
  QLabel* LabelAction = nullptr;
  QProgressBar* ProgressBar = nullptr;

  // The top and warning labels' background for a screen depth: the window colour at 16 bits
  // per pixel or fewer, else the light background.
  static QColor TopLabelColor(int screenDepth);
  void SetTopLabelColors(int screenDepth);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  bool FormKeyDown(QKeyEvent* event);
};

// The busy window, null while there is none.
TFormTavoAnaProcessWin* FormTavoAnaProcessWin();
// The depth of the primary screen in bits per pixel.
int ScreenDepth();

// Replaces a busy window by a new one with the caption and the process's name, empty texts and
// the progress bar at 0 (shown only when asked), and shows it without waiting.
void ShowProcessWin(const std::u16string& caption, const std::u16string& processName, bool showProgressBar);
// Shows a hidden busy window again, resets its progress and sets the two texts; nothing
// without a busy window.
void UpdateProcessWin(const std::u16string& interfaceText, const std::u16string& paramsText);
// Ends the busy window; errors are ignored.
void CloseProcessWin();

// A question box with Yes and No; true when the operator chose Yes.
bool AskYesNo(const std::u16string& msg, int helpContext);

} // namespace pendlor::foundation
