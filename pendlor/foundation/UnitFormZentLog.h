#pragma once

// The log window: a hidden window that collects the run's log lines, shown and hidden with
// Ctrl+Alt+L, that appends the run to the log file when it closes at program end.

#include <QDialog>
#include <string>
#include <string_view>

#include "pendlor/foundation/ZentLogLines.h"

class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;
class QShowEvent;

namespace pendlor::foundation {

class TFormZentLog : public QDialog {
public:
  // FormCreate: the header lines and the log file's default folder and name.
  TFormZentLog();
  ~TFormZentLog() override;

  // Filled only while the window is shown (a hidden window keeps its lines in Log()); the
  // log's whole text, shown or not, is Text().
  QPlainTextEdit* MemoLog = nullptr;
  std::u16string Text() const { return fLog.Text(); }

  // Flattened; while the window is visible, shown in the next pass of the event loop.
  void AddLine(std::u16string_view logLine);
  TZentLogLines& Log() { return fLog; }
  const TZentLogLines& Log() const { return fLog; }

  std::u16string LogFileDDir() const { return fLog.LogFileDDir(); }
  void SetLogFileDDir(std::u16string_view dDir) { fLog.SetLogFileDDir(dDir); }
  bool UseUtf8() const { return fLog.UseUtf8(); }
  void SetUseUtf8(bool useUtf8) { fLog.SetUseUtf8(useUtf8); }
  void AdaptExistingZentLogFile() { fLog.AdaptExistingZentLogFile(); }
  void WriteLogFile() { fLog.WriteLogFile(); }

  // Shows a hidden window, hides a visible one.
  void ToggleVisible();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Escape does not close the log window.
  void reject() override {}

private:
  bool FormKeyDown(QKeyEvent* event);
  void ShowAllLines();

  TZentLogLines fLog;
  size_t fShownLines = 0;
  bool fShowPending = false;
};

// Whether a key press is the log window's toggle, Ctrl+Alt+L (the main window asks too).
bool IsLogWindowToggleKey(const QKeyEvent& event);

// The single log window, null until CreateLogWindow.
TFormZentLog* FormZentLog();

// Makes the window when there is none, then sets its caption, encoding and folder (an empty
// folder keeps the application-data folder) and adapts an existing log file. It stays hidden.
// There is no fourth argument: callers that pass a "preserve span" of 0 leave it out.
void CreateLogWindow(const std::u16string& caption, bool useUtf8, const std::u16string& logFileDDir);
// Adds the line to the log window; dropped while there is none.
void AddLogLine(std::u16string_view s);
// Adds the lines of a text file, between Path + " read:" and "End of ini file"; errors are
// ignored. Only a regular file of at most MaxSettingsFileSize is read (a FIFO is never
// waited on).
void AddIniFileToLog(const std::u16string& path);
// Asks the window to close (which writes the log file once the program is closing) and
// forgets it; errors are ignored.
void CloseLogWindow();

} // namespace pendlor::foundation
