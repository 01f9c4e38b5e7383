/*
 * Keeps at most one busy window, held by processWindow(), which the free functions create, fill
 * and destroy. ShowProcessWin builds a fresh window, UpdateProcessWin changes its texts between
 * steps and CloseProcessWin destroys it. Escape and the close button both end in
 * ProcessCancelRequested, which the window sets but never clears, so the running process has to
 * look at it and close the window itself. No event loop is started here: keys and repaints arrive
 * only while the caller lets Qt process events.
 */
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <exception>
#include <memory>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::foundation {

namespace {

// Built on first use. A window still held at program exit would outlive a QApplication that lives
// in main, so CloseProcessWin has to run before that.
std::unique_ptr<TFormTavoAnaProcessWin>& processWindow() {
  static std::unique_ptr<TFormTavoAnaProcessWin> window;
  return window;
}

// The parent owns the label, so callers must not delete it. The fixed height of 20 fits one line:
// the rows at 66, 90 and 114 leave 4 pixels between them.
QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int width) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(x, y, width, 20);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

} // namespace

TFormTavoAnaProcessWin::TFormTavoAnaProcessWin(int screenDepth)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormTavoAnaProcessWin"));
  setWindowTitle(QStringLiteral("Busy . . ."));
  setFixedSize(442, 167);
  PanelInnerFrame = new QFrame(this);
  PanelInnerFrame->setObjectName(QStringLiteral("PanelInnerFrame"));
  PanelInnerFrame->setFrameShape(QFrame::NoFrame);
  PanelInnerFrame->setGeometry(0, 0, 442, 167);
  // The labels carry the light 3-D system colour.
  QPalette light = PanelInnerFrame->palette();
  light.setColor(QPalette::Window, light.color(QPalette::Midlight));
  PanelInnerFrame->setPalette(light);
  // A child widget leaves its background to its parent unless this is set, and the palette colour
  // would not be seen.
  PanelInnerFrame->setAutoFillBackground(true);

  LabelTop = new QLabel(PanelInnerFrame);
  LabelTop->setObjectName(QStringLiteral("LabelTop"));
  LabelTop->setGeometry(0, 0, 442, 57);
  LabelTop->setAutoFillBackground(true);
  ImageAna = new QLabel(PanelInnerFrame);
  ImageAna->setObjectName(QStringLiteral("ImageAna"));
  ImageAna->setGeometry(16, 12, 32, 32);
  ImageAna->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  // 369 pixels: from 65, right of the picture that ends at 48, to 8 pixels before the right edge.
  const int labelWidth = 442 - 65 - 8;
  LabelWarning = MakeLabel(PanelInnerFrame, "LabelWarning", 65, 4, labelWidth);
  QPalette red = LabelWarning->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LabelWarning->setPalette(red);
  LabelProcessName = MakeLabel(PanelInnerFrame, "LabelProcessName", 65, 38, labelWidth);
  LabelInterface = MakeLabel(PanelInnerFrame, "LabelInterface", 65, 66, labelWidth);
  LabelParams = MakeLabel(PanelInnerFrame, "LabelParams", 65, 90, labelWidth);
  LabelAction = MakeLabel(PanelInnerFrame, "LabelAction", 65, 114, labelWidth);
  ProgressBar = new QProgressBar(PanelInnerFrame);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(65, 139, 316, 11);
  ProgressBar->setTextVisible(false);
  // The band must stay under its siblings, as the picture, the warning and the process name lie on
  // the same top area.
  LabelTop->lower();

  // Keys previewed: the labels and the bar pass theirs to the window first.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  SetTopLabelColors(screenDepth);
  // Without a primary screen the window keeps its default place. On a free area of 1920 by 1040 at
  // the origin the centres are (959, 519) and (220, 83), so the window goes to (739, 436).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

QColor TFormTavoAnaProcessWin::TopLabelColor(int screenDepth) {
  if (screenDepth <= 16) return QApplication::palette().color(QPalette::Window);
  return QColor::fromRgb(LightBackgroundColor);
}

void TFormTavoAnaProcessWin::SetTopLabelColors(int screenDepth) {
  // Each label's own palette is changed in one role only, which keeps the red text of
  // LabelWarning.
  for (QLabel* label : {LabelTop, LabelWarning}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, TopLabelColor(screenDepth));
    label->setPalette(palette);
  }
}

bool TFormTavoAnaProcessWin::FormKeyDown(QKeyEvent* event) {
  // True tells both callers that the key is used up; any other key goes on to its normal handling.
  if (event->key() != Qt::Key_Escape) return false;
  ProcessCancelRequested = true;
  return true;
}

bool TFormTavoAnaProcessWin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event))) return true;
  return QWidget::eventFilter(watched, event);
}

void TFormTavoAnaProcessWin::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(event)) QWidget::keyPressEvent(event);
}

void TFormTavoAnaProcessWin::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; the process sees the request and ends it.
  event->ignore();
  // The ignored event keeps Qt from hiding the window, so it is done here. The object lives on,
  // and pointers from FormTavoAnaProcessWin() stay valid until CloseProcessWin.
  hide();
  ProcessCancelRequested = true;
}

TFormTavoAnaProcessWin* FormTavoAnaProcessWin() { return processWindow().get(); }

int ScreenDepth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen, 32 makes TopLabelColor pick the light background.
  return screen ? screen->depth() : 32;
}

// ProcessCancelRequested is not touched here, so a request left from an earlier process is still
// set when the new window appears.
void ShowProcessWin(const std::u16string& caption, const std::u16string& processName, bool showProgressBar) {
  CloseProcessWin();
  auto& window = processWindow();
  try {
    window = std::make_unique<TFormTavoAnaProcessWin>(ScreenDepth());
    window->setWindowTitle(QString::fromStdU16String(caption));
    window->LabelProcessName->setText(QString::fromStdU16String(processName));
    window->LabelInterface->clear();
    window->LabelParams->clear();
    window->LabelAction->clear();
    window->LabelWarning->clear();
    // Qt starts the bar below its minimum, so the range comes before the value. The maximum stays
    // at Qt's 100 unless a caller sets it through ProgressBar.
    window->ProgressBar->setMinimum(0);
    window->ProgressBar->setValue(0);
    window->ProgressBar->setVisible(showProgressBar);
    window->show();
  } catch (const std::exception&) {
    // A half-built window is dropped and the process runs on without one, which is why users of
    // FormTavoAnaProcessWin() must test for null.
    window.reset();
  }
}

void UpdateProcessWin(const std::u16string& interfaceText, const std::u16string& paramsText) {
  auto* window = FormTavoAnaProcessWin();
  if (!window) return;
  // A window the operator closed is only hidden, so a process that goes on brings it back; the
  // cancel request stays set.
  if (window->isHidden()) window->show();
  window->ProgressBar->setValue(0);
  window->LabelInterface->setText(QString::fromStdU16String(interfaceText));
  window->LabelParams->setText(QString::fromStdU16String(paramsText));
}

void CloseProcessWin() {
  try {
    // Does nothing when there is no window. It must not be reached from one of the window's own
    // event handlers, which would then go on running in a destroyed object.
    processWindow().reset();
  } catch (const std::exception&) {
  }
}

bool AskYesNo(const std::u16string& msg, int helpContext) {
  return AskYesNoBox(msg, helpContext);
}

} // namespace pendlor::foundation
