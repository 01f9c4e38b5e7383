#pragma once

// The splash window shown while the program starts. It waits, when activated, until its
// minimum showing time is over or the operator presses a key or a mouse button.

#include <QWidget>

#include "pendlor/foundation/UnitTavoLanguage.h"

class QLabel;
class QTimer;

namespace pendlor::windows {

class TFormTavoSplashWin : public QWidget {
  Q_OBJECT

public:
  explicit TFormTavoSplashWin(QWidget* parent = nullptr);
  ~TFormTavoSplashWin() override;

  // Shows the window, paints it at once and runs its activation wait.
  void Show();
  bool TavoSplashShowPersistent() const { return fTavoSplashShowPersistent; }
  void SetTavoSplashShowPersistent(bool value) { fTavoSplashShowPersistent = value; }
  bool GoOn() const { return fGoOn; }

  QLabel* ImageSplash = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelCopyright = nullptr;
  QTimer* TimerPreWait = nullptr;
  QTimer* TimerSplashDur = nullptr;

public slots:
  void TimerPreWaitTimer();
  void TimerSplashDurTimer();

protected:
  TFormTavoSplashWin(QWidget* parent, const char* formName, int msgCount);
  void Build(const char* formName);
  // Processes events until the wait is over or the window is closed.
  void ActivationWait();
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  foundation::TMsgs fMsgs;
  bool fGoOn = false;
  bool fMoving = false;
  int fMouseX = 0;
  int fMouseY = 0;
  bool fTavoSplashShowPersistent = false;
  bool fClosed = false;
};

// Closes every splash window that still exists (the main window's first activation).
void CloseSplashWindows();
// How many splash windows exist.
int SplashWindowCount();

} // namespace pendlor::windows
