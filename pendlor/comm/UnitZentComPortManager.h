#pragma once

// The serial ports' manager: the COM port log file, written only with the switch "LOGGING"
// and open while port objects exist, and the deferred close of a port.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

class QTimer;

namespace pendlor::comm {

class TZentComPort;

class TZentComPortManager {
public:
  // "LOGGING" on the command line (with '-' or '/', case ignored) enables the log; the file is
  // "SerialLog " + ExeName + " " + product version + " " + NowFileStamp + ".txt".
  TZentComPortManager();
  ~TZentComPortManager();
  TZentComPortManager(const TZentComPortManager&) = delete;
  TZentComPortManager& operator=(const TZentComPortManager&) = delete;

  bool LoggingEnabled() const { return fLoggingEnabled; }
  const std::u16string& DefLogFileName() const { return fDefLogFileName; }
  const std::u16string& LogFileName() const { return fLogFileName; }
  // The file in the application-data folder.
  std::u16string LogFilePath() const;
  bool IsLogFileOpen() const { return fLogFileRefCnt > 0; }
  int32_t LogFileRefCnt() const { return fLogFileRefCnt; }

  // These raise EZentComPortError with the log file's texts.
  bool OpenLogFile();
  bool CloseLogFile();
  bool CheckLogFileOpening();
  bool CheckLogFileClosing();
  void WriteLineToLogFile(const std::u16string& port, const std::u16string& eventMsg);
  // 0 when flushed, or when logging is off or the file is not open.
  int32_t FlushLogFile();
  // After a failure of the log file: the text goes to the program's log, and nothing more is
  // written in this run.
  void StopLoggingAfterFailure(const std::u16string& text);

  // One port at a time waits 50 ms for its close; a second request replaces the first.
  void StartPortCloseWaiting(TZentComPort* zentComPort);
  void PortCloseTimerTimer();
  void WaitForPortClosing();
  // A port that goes away is forgotten.
  void ForgetPort(const TZentComPort* zentComPort);
  bool PortCloseWaiting() const;

private:
  bool fLoggingEnabled = false;
  std::u16string fDefLogFileName;
  std::u16string fLogFileName;
  std::FILE* fLogFile = nullptr;
  std::mutex fLogFileMutex;
  int32_t fLogFileRefCnt = 0;
  std::unique_ptr<QTimer> fPortCloseTimer;
  TZentComPort* fZentComPortToCloseLater = nullptr;
};

extern std::unique_ptr<TZentComPortManager> ComPortManager;

// Makes ComPortManager (after the command line is set), and frees it.
void InitializeUnitZentComPortManager();
void FinalizeUnitZentComPortManager();

} // namespace pendlor::comm
