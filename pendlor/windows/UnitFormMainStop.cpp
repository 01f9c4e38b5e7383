// The test ride's stop: recording and installation mode end, the open rows are completed, and the
// protocol file and the report are written.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <mutex>

#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/WindowTexts.h"

namespace pendlor::windows {

using namespace foundation;

void TFormMain::ActionStopTestRideExecute() {
  // The stop counts as done whatever the writing gave.
  RunRideAction(
      fSemaStoppingTestRide, fTestRideStopSuccessful,
      [this] {
        (void)StopTestRideAndSave();
        return true;
      },
      u"ActionStopTestRide", u" Test ride stopped");
  // Outside automatic mode the status line is where a lost file of the ride stays in sight.
  if (fRideOutcome.Failed())
    StatusBar->showMessage(QString::fromStdU16String(u"Test ride ended with an error: " + fRideOutcome.FirstFailure()));
}

void TFormMain::StopTestRide() {
  TimerControl->stop();
  TimerRecording->stop();
  CommitGridEdits();
  CheckBoxSignalDisplay->setChecked(false);
  CheckBoxSignalDisplay->setEnabled(false);
  ActionStopTestRide->setEnabled(false);
  SetAllFAStatusStopping();
  TimerSignalDisplay->stop();
  // A door still open closes now.
  const TDateTime now = NowDateTime();
  {
    // The analyzers' signal windows hear of the stop first, under the lock they share.
    std::unique_lock<std::recursive_mutex> lock;
    if (!fUseVantel && fMutex) {
      lock = std::unique_lock(*fMutex);
      SetAnalyzerWindowsStopped();
    }
    for (int n = 1; n <= FACount(); ++n)
      if (fStopTimes[n].Value == 0) fStopTimes[n] = now;
    fStopped = true;
  }
  // Each door's last row gets its period.
  for (int n = 1; n <= FACount(); ++n) {
    TProtocolRow* row = fRows.GetLastProtocolRow(n);
    // Rows loaded from an earlier run of the ride keep their period.
    if (row == nullptr || fStartTimes[n].Value == 0) continue;
    double seconds = 0;
    if (fStopTimes[n].Value >= fStartTimes[n].Value && fStopTimes[n].Value - fStartTimes[n].Value <= 1.0)
      seconds = SecondsBetween(fStopTimes[n], fStartTimes[n]);
    (*row)[4] = seconds > 0 ? PeriodText(seconds) : u"";
    if (n == GetFANoSelected()) ProtocolRowToGrid(fRows.GetProtocolRowCount(n));
  }
  QCoreApplication::processEvents();
  fEndOfTestRide = now;
  // An analyzer's ride ends with its signal windows.
  if (!fUseVantel && !fOfflineMode) StopAnalyzerRide();
  // Installation mode ends; the second call goes through every function area.
  if (fUseVantel && fTavo5Sys) {
    int32_t errorNo = 0;
    if (!fTavo5Sys->DisableInstMode(errorNo)) {
      const std::u16string text = u"fTavo5Sys.DisableInstMode error " + IntToHexMin(errorNo);
      AddLogLine(text);
      WarningDlg(text);
    }
    fTavo5Sys->DisableInstMode();
    // Datagrams lost and sensors fallen silent until now count for this ride.
    fTavo5Sys->ReportDatagramLosses(true);
    fTavo5Sys->ReportSilentSensors();
  }
  // Every recording has ended: a file that a row names is there now or never.
  CheckSignalFilesOfRows();
  fAutoModeRideStopped = true;
  SetAllFAStatusStopped();
  ListBoxTestRides->setEnabled(true);
  if (TFormMetadata* metadata = MetadataFormOrNull()) metadata->EnableRootDirectorySelection();
  ActionStartTestRide->setEnabled(true);
  if (ButtonStart) ButtonStart->setDefault(true);
  if (fAutomaticMode) StartAutoModeStopTimer(1, 100);
}

bool TFormMain::StopTestRideAndSave() {
  StopTestRide();
  return WriteProtocolAndReportAndLog();
}

bool TFormMain::WriteProtocolAndReportAndLog() {
  if (!RideFilesMayBeRewritten() || !BackUpRideFilesBeforeRewrite()) return false;
  TRideFilesResult result;
  result.Ok = WriteProtocolAndReport(result.DurationMs, result.ErrorText);
  AnnounceRideFilesWritten(result);
  return result.Ok;
}

void TFormMain::AnnounceRideFilesWritten(const TRideFilesResult& result) {
  if (!result.Ok) {
    AddLogLine(result.ErrorText);
    ErrorDlg(result.ErrorText);
    return;
  }
  const std::u16string time = DateTimeToStamp(NowDateTime()).substr(11);
  const std::u16string duration = PeriodText(result.DurationMs / 1000.0);
  StatusBar->showMessage(QString::fromStdU16String(fMsgs.GetMsg(82) + time + fMsgs.GetMsg(83) + duration));
  AddLogLine(u"Protocol file and report file were written at " + time + u", duration " + duration);
}

} // namespace pendlor::windows
