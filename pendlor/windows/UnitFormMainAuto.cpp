// The automatic mode: the parameters read at the window's creation, the result and the
// test-ride directory written for the outside caller, and the two timers that start the ride,
// stop it after its time and close the window.
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMainAutoParams.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace foundation;

void TFormMain::ReadAutoModeMainParams() {
  TAutoModeMainParams params;
  try {
    TZentIniFile file(fAutoModeParamsFilePath, false, MaxSettingsFileSize);
    file.SetReadOnly(true);
    params = ReadAutoModeMainParamsFrom(file, UserDocsDDir);
  } catch (const std::exception&) {
    // A file that cannot be read gives the defaults, as a missing one does; writing the
    // result next fails on it and ends the creation.
    TZentIniFile empty(u"", false);
    empty.SetReadOnly(true);
    params = ReadAutoModeMainParamsFrom(empty, UserDocsDDir);
  }
  fAutoModeUffRootDDir = params.UffRootDDir;
  fAutoModeListBoxItemIndex = params.ListBoxItemIndex;
  fAutoModeTimeout = params.Timeout;
  fAutoModeTimeoutLogLine = AutoModeTimeoutLogLine(params);
  fAutoModeTimeoutError = params.TimeoutError;
}

void TFormMain::WriteAutoModeRunning() {
  // Raises at the creation: a caller that cannot be told the run started gets no run.
  BeginAutoModeRun(fAutoModeParamsFilePath);
  WriteAutoModeValue(fAutoModeParamsFilePath, u"Result", u"Running");
  WriteAutoModeValue(fAutoModeParamsFilePath, u"Output Path", u"");
}

namespace {

// During the ride a failed write is logged, and the ride goes on to its end.
void WriteDuringRide(const std::u16string& path, const char16_t* key, const std::u16string& value) {
  try {
    WriteAutoModeValue(path, key, value);
  } catch (const std::exception& e) {
    AddLogLine(u"\"" + std::u16string(key) + u"\" could not be written to \"" + path + u"\": " + AnsiToText(e.what()));
  }
}

} // namespace

void TFormMain::WriteAutoModeOutputPath() {
  if (fAutomaticMode) WriteDuringRide(fAutoModeParamsFilePath, u"Output Path", fUffDDir);
}

int TFormMain::WriteAutoModeEndResult() {
  const bool ok = fAutoModeRideStopped && !fRideOutcome.Failed();
  std::u16string errorText;
  if (!ok) {
    errorText = fRideOutcome.FirstFailure();
    if (errorText.empty()) errorText = u"The program ended before the test ride was stopped.";
    AddLogLine(u"Automatic mode result: Error: " + errorText);
  }
  int code = ok ? 0 : 1;
  try {
    WriteAutoModeEnd(fAutoModeParamsFilePath, ok ? u"OK" : u"Error", errorText);
  } catch (const std::exception& e) {
    // The exit status is then all the caller learns.
    const std::u16string text = u"\"Result\" could not be written to \"" + fAutoModeParamsFilePath + u"\": " + AnsiToText(e.what());
    AddLogLine(text);
    std::fprintf(stderr, "%s\n", zent::platform::toUtf8(text).c_str());
    code = 2;
  }
  fAutomaticRunExitCode = code;
  return code;
}

void TFormMain::CheckSignalFilesOfRows() {
  int missing = 0;
  std::u16string first;
  for (int n = 1; n <= FACount(); ++n)
    for (int32_t r = 1; r <= fRows.GetProtocolRowCount(n); ++r) {
      const TProtocolRow* row = std::as_const(fRows).GetProtocolRowPtr(n, r);
      if (row == nullptr || row->size() < 2 || (*row)[1].empty()) continue;
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(zent::platform::toUtf8(fUffDDir + (*row)[1])), ec)) continue;
      if (missing++ == 0) first = (*row)[1];
    }
  if (missing == 0) return;
  const std::u16string text = IntToStr(missing) + u" signal file(s) named in the protocol were not written, the first: \"" +
                              fUffDDir + first + u"\"";
  AddLogLine(text);
  fRideOutcome.NoteFailure(text);
}

void TFormMain::StartAutoModeStopTimer(int tag, int32_t intervalMs) {
  TimerAutoModeStop->setProperty("Tag", tag);
  TimerAutoModeStop->setInterval(intervalMs);
  // A timer of 0 ms would fire at once: a ride without a time runs until it is stopped by hand.
  if (intervalMs > 0) TimerAutoModeStop->start();
}

void TFormMain::TimerAutoModeTimer() {
  // The ride starts after the first activation, which decides the driver; until then the
  // timer keeps running.
  if (fFirstFormActivation) return;
  TimerAutoMode->stop();
  if (fClosingOnRequest) return;
  if (!fAutoModeTimeoutError.empty()) {
    // A ride of no known length is not started: it would never end, or end at a time nobody asked for.
    // As a start that failed, it is the run's first failure.
    fRideOutcome.Clear();
    ErrorDlg(fAutoModeTimeoutError);
    fRideOutcome.NoteFailure(fAutoModeTimeoutError);
    StartAutoModeStopTimer(1, 100);
    return;
  }
  AddLogLine(fAutoModeTimeoutLogLine);
  ActionStartTestRideExecute();
}

void TFormMain::TimerAutoModeStopTimer() {
  TimerAutoModeStop->stop();
  if (fClosingOnRequest) return;
  // The stop leaves the tag at 1, so that the window closes right after it.
  if (TimerAutoModeStop->property("Tag").toInt() == 0) ActionStopTestRideExecute();
  if (TimerAutoModeStop->property("Tag").toInt() != 1) return;
  // Closing ends the program; the stop's timer has nothing left to do.
  TimerAutoModeStop->stop();
  close();
}

} // namespace pendlor::windows
