/*
 * Keeps the COM port log file shared by the ports and closes a port after a short delay. Users of
 * the log pair CheckLogFileOpening with CheckLogFileClosing; the reference count opens the file
 * for the first and closes it after the last. fLogFileMutex guards the file handle while it is
 * opened, written, flushed or closed. The delayed close holds one port pointer, which the timer or
 * ForgetPort clears.
 */
#include "pendlor/comm/UnitZentComPortManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/comm/UnitZentComPortObjects.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::comm {

using namespace pendlor::foundation;

std::unique_ptr<TZentComPortManager> ComPortManager;

namespace {

constexpr uint32_t portCloseDelayMs = 50;

const std::u16string underflowText = u"Reference counter underflow for COM port log file";
const std::u16string overflowText = u"Reference counter overflow for COM port log file";

// Pads with zeros on the left: 7 with width 2 gives "07".
std::u16string Digits(int value, int width) { return PadLeftWithZeros(IntToStr(value), width); }

// "yyyy-mm-dd hh:nn:ss:zzz"
std::u16string LogLineStamp(TDateTime now) {
  const TDateTimeParts p = DecodeDateTime(now);
  return Digits(p.Year, 4) + u"-" + Digits(p.Month, 2) + u"-" + Digits(p.Day, 2) + u" " + Digits(p.Hour, 2) + u":" +
         Digits(p.Minute, 2) + u":" + Digits(p.Second, 2) + u":" + Digits(p.MilliSecond, 3);
}

[[noreturn]] void RaiseIOError(int error) { throw EZentComPortError(u"I/O error " + IntToStr(error)); }

} // namespace

TZentComPortManager::TZentComPortManager() {
  fLoggingEnabled = CmdLineExactSwitch(u"LOGGING");
  const std::u16string version = ExeVersionInfo ? ExeVersionInfo->ProductVersion() : std::u16string();
  fDefLogFileName = u"SerialLog " + ExeName + u" " + version + u" " + NowFileStamp() + u".txt";
  fLogFileName = fDefLogFileName;
  fPortCloseTimer = std::make_unique<QTimer>();
  fPortCloseTimer->setSingleShot(true);
  // The scale is read once here, so a later change of ComFixedWaitScale does not affect this
  // timer.
  fPortCloseTimer->setInterval(static_cast<int>(ScaledComFixedWait(portCloseDelayMs)));
  QObject::connect(fPortCloseTimer.get(), &QTimer::timeout, [this] { PortCloseTimerTimer(); });
}

TZentComPortManager::~TZentComPortManager() {
  if (fLogFile) std::fclose(fLogFile);
}

std::u16string TZentComPortManager::LogFilePath() const { return JoinPath(ApplDataDDir, fLogFileName); }

bool TZentComPortManager::OpenLogFile() {
  std::lock_guard<std::mutex> guard(fLogFileMutex);
  if (fLogFile) return true;
  // Append mode keeps the contents of an existing file; binary mode leaves the written "\r\n" as
  // it is.
  fLogFile = std::fopen(zent::platform::toUtf8(LogFilePath()).c_str(), "ab");
  if (!fLogFile) throw EZentComPortError(u"Could not open COM port log file");
  return true;
}

bool TZentComPortManager::CloseLogFile() {
  std::lock_guard<std::mutex> guard(fLogFileMutex);
  if (!fLogFile) return true;
  const int result = std::fclose(fLogFile);
  // fclose ends the stream even when it reports a failure, so the pointer is cleared before the
  // throw and cannot be used again.
  fLogFile = nullptr;
  if (result != 0) throw EZentComPortError(u"Could not close COM port log file");
  return true;
}

bool TZentComPortManager::CheckLogFileOpening() {
  if (fLogFileRefCnt < 0) throw EZentComPortError(underflowText);
  if (fLogFileRefCnt == std::numeric_limits<int32_t>::max()) throw EZentComPortError(overflowText);
  bool opened = false;
  // Opening comes before counting, so a failed open throws with the count still 0. Uses are
  // counted with logging off too, which keeps the pairs balanced.
  if (fLoggingEnabled && fLogFileRefCnt == 0) opened = OpenLogFile();
  ++fLogFileRefCnt;
  return opened;
}

bool TZentComPortManager::CheckLogFileClosing() {
  if (fLogFileRefCnt < 1) throw EZentComPortError(underflowText);
  bool closed = false;
  // With two users the count goes 2 to 1 without closing, and only the second call closes the
  // file.
  if (fLoggingEnabled && fLogFileRefCnt == 1) closed = CloseLogFile();
  --fLogFileRefCnt;
  return closed;
}

void TZentComPortManager::WriteLineToLogFile(const std::u16string& port, const std::u16string& eventMsg) {
  if (!fLoggingEnabled) return;
  std::lock_guard<std::mutex> guard(fLogFileMutex);
  if (!fLogFile) return;
  const std::string line = TextToAnsi(LogLineStamp(NowDateTime()) + u" [" + port + u"] " + eventMsg) + "\r\n";
  // A short write may leave errno at 0; EIO then stands in, so the message never reports error 0.
  if (std::fwrite(line.data(), 1, line.size(), fLogFile) != line.size()) RaiseIOError(errno ? errno : EIO);
}

int32_t TZentComPortManager::FlushLogFile() {
  if (!fLoggingEnabled) return 0;
  std::lock_guard<std::mutex> guard(fLogFileMutex);
  if (!fLogFile) return 0;
  if (std::fflush(fLogFile) != 0) RaiseIOError(errno ? errno : EIO);
  return 0;
}

// Closes the file without checking the result, so a second failure raises nothing. The reference
// count stays as it is, and users still make their closing calls, which then only count down.
void TZentComPortManager::StopLoggingAfterFailure(const std::u16string& text) {
  AddLogLine(text);
  if (!fLoggingEnabled) return;
  fLoggingEnabled = false;
  std::lock_guard<std::mutex> guard(fLogFileMutex);
  if (fLogFile) std::fclose(fLogFile);
  fLogFile = nullptr;
}

void TZentComPortManager::StartPortCloseWaiting(TZentComPort* zentComPort) {
  // One port is held at a time, and starting a running timer begins its interval anew.
  fZentComPortToCloseLater = zentComPort;
  fPortCloseTimer->start();
}

void TZentComPortManager::PortCloseTimerTimer() {
  fPortCloseTimer->stop();
  // The pointer is taken out and cleared before the call, so the manager no longer refers to the
  // port while it closes and may accept a new one.
  TZentComPort* port = fZentComPortToCloseLater;
  fZentComPortToCloseLater = nullptr;
  if (port) port->CloseAndFinishUsage();
}

void TZentComPortManager::WaitForPortClosing() {
  while (fPortCloseTimer->isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A port that goes away before its delayed close must be withdrawn here, or the timer would call a
// destroyed object. A call for any other port leaves the waiting one alone.
void TZentComPortManager::ForgetPort(const TZentComPort* zentComPort) {
  if (fZentComPortToCloseLater != zentComPort) return;
  fZentComPortToCloseLater = nullptr;
  fPortCloseTimer->stop();
}

bool TZentComPortManager::PortCloseWaiting() const { return fPortCloseTimer->isActive(); }

// The manager reads the command line, the version and the program name in its constructor, so
// these must be set up earlier.
void InitializeUnitZentComPortManager() { ComPortManager = std::make_unique<TZentComPortManager>(); }

void FinalizeUnitZentComPortManager() { ComPortManager.reset(); }

} // namespace pendlor::comm
