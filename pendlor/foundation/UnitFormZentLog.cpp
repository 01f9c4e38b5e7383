/*
 * Gathers log lines in fLog and copies them to a text control only while the window is visible.
 * AddLine stores a line and queues one update, and ShowAllLines then appends whatever lies beyond
 * fShownLines, so a burst of lines changes the control once. Lines are kept only after
 * CreateLogWindow, as AddLogLine drops them before. At the end ProgramClosing must be set before
 * CloseLogWindow, because otherwise the close is refused, the log file is not written and the
 * window is destroyed all the same.
 */
#include "pendlor/foundation/UnitFormZentLog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::foundation {

namespace {

std::unique_ptr<TFormZentLog>& logWindow() {
  static std::unique_ptr<TFormZentLog> window;
  return window;
}

} // namespace

TFormZentLog::TFormZentLog() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormZentLog"));
  setWindowTitle(QStringLiteral("Log window"));
  MemoLog = new QPlainTextEdit(this);
  MemoLog->setObjectName(QStringLiteral("MemoLog"));
  MemoLog->setReadOnly(true);
  MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoLog->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(MemoLog);
  resize(862, 606);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  fLog.AddHeaderLines();
}

TFormZentLog::~TFormZentLog() = default;

void TFormZentLog::AddLine(std::u16string_view logLine) {
  // The line is stored before the visibility is tested, so a hidden window misses nothing. The
  // flag and the counter have no lock: add lines on the window's own thread.
  if (!fLog.AddLine(logLine) || !isVisible() || fShowPending) return;
  // Lines added in one pass of the event loop go into the text control together.
  fShowPending = true;
  // With the window as context, Qt drops the queued call if the window is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the text is shown, so that a later line queues a new update. If the
        // window was hidden meanwhile, the lines wait for showEvent.
        fShowPending = false;
        if (isVisible()) ShowAllLines();
      },
      Qt::QueuedConnection);
}

void TFormZentLog::ShowAllLines() {
  const auto& lines = fLog.Lines();
  // Appending an empty text would still add a blank line to the control.
  if (fShownLines >= lines.size()) return;
  // The lines gathered while the window was hidden go in at once.
  std::u16string text;
  // With 3 lines shown and 5 stored, lines[3] and lines[4] go in, joined by one break;
  // appendPlainText starts a new paragraph itself, so none leads the text. fShownLines then
  // becomes 5.
  for (size_t i = fShownLines; i < lines.size(); ++i) {
    if (i > fShownLines) text += u'\n';
    text += lines[i];
  }
  MemoLog->appendPlainText(QString::fromStdU16String(text));
  fShownLines = lines.size();
}

void TFormZentLog::ToggleVisible() { setVisible(!isVisible()); }

bool TFormZentLog::FormKeyDown(QKeyEvent* event) {
  if (!IsLogWindowToggleKey(*event)) return false;
  ToggleVisible();
  return true;
}

bool TFormZentLog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MemoLog && event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

void TFormZentLog::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(event)) QDialog::keyPressEvent(event);
}

void TFormZentLog::closeEvent(QCloseEvent* event) {
  // The operator may hide the log but not close it while the program runs.
  if (!ProgramClosing) {
    event->ignore();
    return;
  }
  event->accept();
  // A log file that cannot be written must not hold up the end of the program.
  try {
    WriteLogFile();
  } catch (const std::exception&) {
  }
}

void TFormZentLog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowAllLines();
}

bool IsLogWindowToggleKey(const QKeyEvent& event) {
  const auto modifiers = event.modifiers();
  // Further modifiers such as Shift do not matter.
  return event.key() == Qt::Key_L && (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier);
}

TFormZentLog* FormZentLog() { return logWindow().get(); }

void CreateLogWindow(const std::u16string& caption, bool useUtf8, const std::u16string& logFileDDir) {
  auto& window = logWindow();
  // A second call keeps the window and its lines and only changes the settings.
  if (!window) window = std::make_unique<TFormZentLog>();
  window->setWindowTitle(QString::fromStdU16String(caption));
  window->SetUseUtf8(useUtf8);
  window->SetLogFileDDir(logFileDDir);
  window->AdaptExistingZentLogFile();
}

void AddLogLine(std::u16string_view s) {
  if (auto* window = FormZentLog()) window->AddLine(s);
}

void AddIniFileToLog(const std::u16string& path) {
  try {
    // The whole file is read before the first line is added, so a failed read leaves no half block
    // in the log.
    const auto lines = SplitTextLines(ReadTextFile(path, TTextEncoding::Ansi, MaxSettingsFileSize.Bytes));
    auto* window = FormZentLog();
    if (!window) return;
    window->AddLine(path + u" read:");
    for (const auto& line : lines) window->AddLine(line);
    window->AddLine(u"End of ini file");
  } catch (const std::exception&) {
  }
}

void CloseLogWindow() {
  auto& window = logWindow();
  if (!window) return;
  try {
    // Qt sends the close event to a hidden window too, so the log is written even if nobody ever
    // opened it.
    window->close();
  } catch (const std::exception&) {
  }
  window.reset();
}

} // namespace pendlor::foundation
