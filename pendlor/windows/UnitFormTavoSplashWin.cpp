/*
 * Shows a frameless picture window and holds the caller in an event loop until the program may go
 * on. The pre-wait timer, a key or a mouse press sets fGoOn, and closing sets fClosed; either ends
 * the loop. Ending the wait does not by itself close the window. Each window enters a shared list
 * when built and leaves it when destroyed, and CloseSplashWindows works through that list. Closing
 * also deletes the window, so guarded pointers are used wherever it may vanish during event
 * handling.
 */
#include "pendlor/windows/UnitFormTavoSplashWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <vector>

#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/WindowLanguage.h"
#include "pendlor/windows/WindowTexts.h"

namespace pendlor::windows {

namespace {

std::vector<QPointer<TFormTavoSplashWin>>& SplashWindows() {
  static std::vector<QPointer<TFormTavoSplashWin>> windows;
  return windows;
}

constexpr int kPictureWidth = 480;
const QColor kPictureColor(49, 106, 197);
constexpr int kPictureHeight = 320;

} // namespace

TFormTavoSplashWin::TFormTavoSplashWin(QWidget* parent) : TFormTavoSplashWin(parent, "FormTavoSplashWin", 1) {}

// msgCount takes that many texts from the front of a list of four, so it must not exceed 4. They
// are added before Build, which reads message 0.
TFormTavoSplashWin::TFormTavoSplashWin(QWidget* parent, const char* formName, int msgCount)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
  // Closing deletes the object, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  static const char16_t* const texts[] = {u"Version ", u"Loading file", u"from directory", u"..."};
  for (int i = 0; i < msgCount; ++i) fMsgs.Add(texts[i]);
  Build(formName);
  SplashWindows().emplace_back(this);
}

TFormTavoSplashWin::~TFormTavoSplashWin() {
  auto& windows = SplashWindows();
  // The guarded pointer is cleared only in the base class destructor, so this window's entry still
  // holds its address here and is found by comparison. Entries already null go as well.
  std::erase_if(windows, [this](const QPointer<TFormTavoSplashWin>& p) { return !p || p.data() == this; });
}

void TFormTavoSplashWin::Build(const char* formName) {
  setObjectName(QString::fromLatin1(formName));
  setWindowTitle(QString::fromStdU16String(ApplicationTitle()));
  fGoOn = fMoving = false;
  fMouseX = fMouseY = 0;
  fTavoSplashShowPersistent = false;
  ImageSplash = new QLabel(this);
  ImageSplash->setObjectName(QStringLiteral("ImageSplash"));
  QPixmap picture(kPictureWidth, kPictureHeight);
  picture.fill(kPictureColor);
  ImageSplash->setPixmap(picture);
  ImageSplash->setGeometry(0, 0, kPictureWidth, kPictureHeight);
  LabelVersion = new QLabel(this);
  LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
  // A light grey and white, readable on the blue picture and on the window's blue where the
  // picture is hidden.
  LabelVersion->setStyleSheet(QStringLiteral("color: #e0e0e0; font-weight: bold;"));
  QPalette onPicture = palette();
  onPicture.setColor(QPalette::Window, kPictureColor);
  onPicture.setColor(QPalette::WindowText, Qt::white);
  setPalette(onPicture);
  setAutoFillBackground(true);
  LabelCopyright = new QLabel(this);
  LabelCopyright->setObjectName(QStringLiteral("LabelCopyright"));
  if (foundation::ExeVersionInfo) LabelCopyright->setText(QString::fromStdU16String(foundation::ExeVersionInfo->LegalCopyright()));
  LabelVersion->setGeometry(8, kPictureHeight - 48, kPictureWidth - 16, 20);
  LabelCopyright->setGeometry(8, kPictureHeight - 24, kPictureWidth - 16, 20);
  TimerPreWait = new QTimer(this);
  TimerPreWait->setObjectName(QStringLiteral("TimerPreWait"));
  TimerPreWait->setInterval(1500);
  TimerSplashDur = new QTimer(this);
  TimerSplashDur->setObjectName(QStringLiteral("TimerSplashDur"));
  TimerSplashDur->setInterval(1600);
  connect(TimerPreWait, &QTimer::timeout, this, &TFormTavoSplashWin::TimerPreWaitTimer);
  connect(TimerSplashDur, &QTimer::timeout, this, &TFormTavoSplashWin::TimerSplashDurTimer);
  // Comes before the version text is put together, because that text starts with message 0 from
  // fMsgs.
  foundation::LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &fMsgs);
  setFixedSize(kPictureWidth, kPictureHeight);
  LabelVersion->setText(QString::fromStdU16String(
      fMsgs.GetMsg(0) + (foundation::ExeVersionInfo ? foundation::ExeVersionInfo->ProductVersion() : std::u16string())));
  CenterOver(*this, nullptr);
  // The 1500 ms count from construction, not from Show(). If Show() comes 2 seconds later, the
  // timeout is already due and the wait ends as soon as events are processed.
  TimerPreWait->start();
}

// Returns when the wait is over. The window may have been closed and deleted by then, so no member
// is touched after the wait.
void TFormTavoSplashWin::Show() {
  show();
  repaint();
  ActivationWait();
}

void TFormTavoSplashWin::ActivationWait() {
  fMoving = false;
  QPointer<TFormTavoSplashWin> self(this);
  // The guarded pointer is tested first, so no member is read once the window is gone. A
  // persistent splash does not wait at all, and since fGoOn is not reset here, a second Show()
  // returns without waiting.
  while (self && !fGoOn && !fTavoSplashShowPersistent && !fClosed)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void TFormTavoSplashWin::TimerPreWaitTimer() {
  // A QTimer repeats until stopped; one timeout is enough.
  TimerPreWait->stop();
  fGoOn = true;
}

void TFormTavoSplashWin::TimerSplashDurTimer() {
  TimerSplashDur->stop();
  if (!fTavoSplashShowPersistent) close();
}

void TFormTavoSplashWin::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // Escape ends the wait by way of closeEvent, while another key leaves the window on screen.
  if (event->key() == Qt::Key_Escape) close();
  else fGoOn = true;
}

void TFormTavoSplashWin::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Only a persistent splash can be dragged, with the left button. The press position inside the
  // window is kept as the grip point.
  if (fTavoSplashShowPersistent && pos.x() > 0 && pos.y() > 0 && event->button() == Qt::LeftButton) {
    fMoving = true;
    fMouseX = pos.x();
    fMouseY = pos.y();
  }
  fGoOn = true;
}

void TFormTavoSplashWin::mouseMoveEvent(QMouseEvent* event) {
  if (!fMoving) return;
  const QPoint global = event->globalPosition().toPoint();
  // Keeps the grip point under the pointer: gripped at (30, 20) with the pointer at (530, 320) on
  // the screen, the window moves to (500, 300).
  move(global.x() - fMouseX, global.y() - fMouseY);
}

void TFormTavoSplashWin::mouseReleaseEvent(QMouseEvent*) { fMoving = false; }

void TFormTavoSplashWin::mouseDoubleClickEvent(QMouseEvent*) { close(); }

void TFormTavoSplashWin::closeEvent(QCloseEvent* event) {
  // Ends a running wait even while the deletion is still pending.
  fClosed = true;
  QWidget::closeEvent(event);
}

void CloseSplashWindows() {
  // Walks a copy, because a window destroyed meanwhile erases itself from the shared list and
  // would upset the loop.
  const auto windows = SplashWindows();
  for (const auto& window : windows)
    if (window) window->close();
}

int SplashWindowCount() {
  int count = 0;
  // A closed window still counts until its deletion has been carried out.
  for (const auto& window : SplashWindows()) count += window ? 1 : 0;
  return count;
}

} // namespace pendlor::windows
