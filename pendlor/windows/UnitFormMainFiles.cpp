// The main window's protocol file and report: written after the start, after each count
// result and at the stop; read back to continue a ride or to show it offline.
#include <QMetaObject>
#include <QStatusBar>
#include <QTableWidget>

#include <filesystem>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/WindowTexts.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

// Gathers the ride's header values for the protocol. LoadProtocol assigns the same fields back in
// reverse, so a field added here needs its line there too, or it is lost when a ride is continued.
// The rows and the metadata are not in the record; RideFilesSnapshot adds them beside it.
TRideRecord TFormMain::RideRecord() const {
  TRideRecord ride;
  ride.ApplProgNameAndVerStr = fApplProgNameAndVerStrPlr;
  ride.OSVerAndNameStr = fOSVerAndNameStrPlr;
  ride.ComputerAndUserName = fComputerAndUserNamePlr;
  ride.ApplProgCmdLine = fApplProgCmdLinePlr;
  ride.ApplProgStartDateTimeStr = fApplProgStartDateTimeStrPlr;
  ride.TavoTessel = fTavoTesselPlr;
  ride.UffRecording = fUffRecordingPlr;
  ride.UtpPcAddrUsage = fUtpPcAddrUsagePlr;
  ride.NoScan = fNoScanPlr;
  ride.FunctionAreaExclusion = fFunctionAreaExclusionPlr;
  ride.DoorStateControl = fDoorStateControlPlr;
  ride.DoorStateRecording = fDoorStateRecordingPlr;
  ride.CraneRunwayTest = fCraneRunwayTestPlr;
  ride.CountCategoryResolution = fCountCategoryResolutionPlr;
  ride.SensorAndFAStatuses = fSensorAndFAStatusesPlr;
  ride.StartOfTestRide = fStartOfTestRide;
  ride.EndOfTestRide = fEndOfTestRide;
  ride.LastPostprocessing = fLastPostprocessing;
  ride.SenCount = SenCount();
  ride.FACount = FACount();
  ride.FAAddrs = fFAAddrs;
  ride.FASenCnts = fFASenCnts;
  ride.ElemCombNames = fElemCombNames;
  // The record counts doors from 1, the form's arrays from 0: door 1 is CraneRefIn[1] here and
  // fCraneRunwayTestRefInCounts[0] in the form.
  for (int n = 1; n <= 4; ++n) {
    ride.CraneRefIn[n] = fCraneRunwayTestRefInCounts[n - 1];
    ride.CraneRefOut[n] = fCraneRunwayTestRefOutCounts[n - 1];
    ride.CraneInitDir[n] = fCraneRunwayTestInitDirections[n - 1];
    ride.CraneNextDir[n] = fCraneRunwayTestNextDirections[n - 1];
  }
  return ride;
}

bool TFormMain::WriteProtocolAndReport(std::u16string& errorText) {
  uint32_t durationMs = 0;
  return WriteProtocolAndReport(durationMs, errorText);
}

// Copies what one write needs, so that the writer works on the state of this moment. TakeChanges
// hands over the row changes, so a snapshot once made has to be submitted, or the writer's copy of
// the rows misses them.
std::unique_ptr<TRideFilesSnapshot> TFormMain::RideFilesSnapshot() {
  // Comes before the rows are taken, so that a value still being typed is part of this write.
  CommitGridEdits();
  auto snapshot = std::make_unique<TRideFilesSnapshot>();
  TRideFiles& files = snapshot->Files;
  files.Directory = fUffDDir;
  // The size check keeps a lone separator: "/rides//" becomes "/rides", but "/" stays "/".
  while (files.Directory.size() > 1 && (files.Directory.back() == u'/' || files.Directory.back() == u'\\'))
    files.Directory.pop_back();
  files.ProtocolPath = ProtocolFilePath();
  files.ReportPath = ReportFilePath();
  files.OfflineMode = fOfflineMode;
  files.ExpertMode = fExpertMode;
  for (int c = 0; c < ProtocolRowLen; ++c) files.Texts.GridHeaders[c] = fMsgs.GetMsg(c);
  snapshot->Msgs = fMsgs;
  snapshot->Ride = RideRecord();
  fRows.SetFACount(snapshot->Ride.FACount);
  snapshot->Metadata = fMetadata;
  // Only what changed since the writer's last copy: a result costs the same at any row count.
  snapshot->Rows = fRows.TakeChanges();
  // Only the texts go along, not the figures the window has calculated.
  snapshot->Statistics.Msgs() = fStatistics.Msgs();
  return snapshot;
}

// Makes the writer on first use; fRideThreads owns it and the member only points to it. Call this
// before RideFilesSnapshot: marking all rows as changed must precede TakeChanges, or the first
// hand-over would hold only the latest changes.
TRideFilesWriter& TFormMain::RideFilesWriter() {
  if (!fRideFilesWriter) {
    // A new writer holds no rows: its first hand-over brings them all.
    fRows.NoteAllChanged();
    // The outcome of a write nobody waits for reaches the window as a posted call.
    fRideFilesWriter = &fRideThreads.Keep(
        TRideThreadsStage::RideFilesWriter, std::make_unique<TRideFilesWriter>(fRideOutcome, [this](const TRideFilesResult& result) {
          // Only QueueProtocolAndReportAndLog asks for an announcement; a caller that waits gets
          // the result returned.
          if (!result.Announce) return;
          // The result is captured by value because the call runs after this callback has
          // returned. With the form as context, Qt runs it on the form's thread and drops it if
          // the form is gone by then.
          QMetaObject::invokeMethod(this, [this, result] { AnnounceRideFilesWritten(result); }, Qt::QueuedConnection);
        }));
  }
  return *fRideFilesWriter;
}

// Blocks the calling thread until the submitted write is done, then passes on its outcome.
bool TFormMain::WriteProtocolAndReport(uint32_t& durationMs, std::u16string& errorText) {
  TRideFilesWriter& writer = RideFilesWriter();
  writer.Submit(RideFilesSnapshot());
  const TRideFilesResult result = writer.WaitForLast();
  // Taken over so that the next snapshot carries it; a zero value leaves the earlier time in
  // place.
  if (fOfflineMode && result.LastPostprocessing.Value != 0) fLastPostprocessing = result.LastPostprocessing;
  errorText = result.ErrorText;
  durationMs = result.DurationMs;
  return result.Ok;
}

// Returns without waiting, so a count result is not held up by the files. When either check
// refuses, no snapshot is made and the row changes stay in fRows for a later write. The backup is
// only tried once rewriting is allowed.
void TFormMain::QueueProtocolAndReportAndLog() {
  if (!RideFilesMayBeRewritten() || !BackUpRideFilesBeforeRewrite()) return;
  TRideFilesWriter& writer = RideFilesWriter();
  std::unique_ptr<TRideFilesSnapshot> snapshot = RideFilesSnapshot();
  snapshot->Announce = true;
  writer.Submit(std::move(snapshot));
}

// The header values are read into a local record and reach the form only after the whole read
// succeeded; fMetadata and fRows are filled by the reader directly. Each return reports the
// outcome through NoteRideRowsLoaded and sets the duration.
bool TFormMain::LoadProtocol(uint32_t& durationMs, std::u16string& errorText) {
  const uint32_t start = GetTickCount();
  errorText.clear();
  const std::u16string path = ProtocolFilePath();
  if (!FileExists(path)) {
    errorText = fMsgs.GetMsg(119) + u"\n\r" + path + u"\n\r" + fMsgs.GetMsg(120);
    NoteRideRowsLoaded(false);
    durationMs = TicksSince(start);
    return false;
  }
  TRideRecord ride;
  // Without loaded settings the smaller limit of 4 applies.
  const uint8_t cap = TavoIni && TavoIni->TAVOTessel ? 16 : 4;
  if (!ReadRideProtocolFile(path, cap, ride, fMetadata, fRows, errorText)) {
    NoteRideRowsLoaded(false);
    durationMs = TicksSince(start);
    return false;
  }
  fApplProgNameAndVerStrPlr = ride.ApplProgNameAndVerStr;
  fOSVerAndNameStrPlr = ride.OSVerAndNameStr;
  fComputerAndUserNamePlr = ride.ComputerAndUserName;
  fApplProgCmdLinePlr = ride.ApplProgCmdLine;
  fApplProgStartDateTimeStrPlr = ride.ApplProgStartDateTimeStr;
  fTavoTesselPlr = ride.TavoTessel;
  fUffRecordingPlr = ride.UffRecording;
  fUtpPcAddrUsagePlr = ride.UtpPcAddrUsage;
  fNoScanPlr = ride.NoScan;
  fFunctionAreaExclusionPlr = ride.FunctionAreaExclusion;
  fDoorStateControlPlr = ride.DoorStateControl;
  fDoorStateRecordingPlr = ride.DoorStateRecording;
  fCraneRunwayTestPlr = ride.CraneRunwayTest;
  fCountCategoryResolutionPlr = ride.CountCategoryResolution;
  fSensorAndFAStatusesPlr = ride.SensorAndFAStatuses;
  fStartOfTestRide = ride.StartOfTestRide;
  fEndOfTestRide = ride.EndOfTestRide;
  fLastPostprocessing = ride.LastPostprocessing;
  SetSenCount(ride.SenCount);
  SetFACount(ride.FACount);
  fFAAddrs = ride.FAAddrs;
  fFASenCnts = ride.FASenCnts;
  fElemCombNames = ride.ElemCombNames;
  for (int n = 1; n <= 4; ++n) {
    fCraneRunwayTestRefInCounts[n - 1] = ride.CraneRefIn[n];
    fCraneRunwayTestRefOutCounts[n - 1] = ride.CraneRefOut[n];
    fCraneRunwayTestInitDirections[n - 1] = static_cast<TCraneRunwayTestDirection>(ride.CraneInitDir[n]);
    // Restoring the next direction lets a continued crane test go on alternating where it stopped,
    // instead of starting over.
    fCraneRunwayTestNextDirections[n - 1] = static_cast<TCraneRunwayTestDirection>(ride.CraneNextDir[n]);
  }
  // The door panels and the selection of the first door.
  fDoorOpen.fill(false);
  const uint8_t faCount = FACount();
  fMetadata.SetFACount(faCount);
  // Offline the rows are there to be looked through from the top. In a live ride the entry cell
  // waits below the last row, for the opening that comes next.
  for (int fa = 1; fa <= faCount; ++fa) {
    if (fOfflineMode) SetEditCellToFirstRow(fa);
    else SetEditCellBelowLastRow(fa);
  }
  // Positions are places on the screen, not door numbers: with two doors shown, 1 and 2 are
  // enabled, 3 and 4 disabled.
  for (int position = 1; position <= 4; ++position) EnableDoorPanel(position, position <= FACountGUI());
  // Clears the earlier ride's selection, which would otherwise remain when the file holds no door.
  fFANoGUISelected = 0;
  if (faCount >= 1) SelectDoorPosition(1);
  NoteRideRowsLoaded(true);
  durationMs = TicksSince(start);
  return true;
}

bool TFormMain::LoadProtocolAndLog() {
  uint32_t durationMs = 0;
  std::u16string errorText;
  const bool ok = LoadProtocol(durationMs, errorText);
  if (ok) {
    // Dividing by 1000.0 keeps the fraction: 1500 ms is passed on as 1.5 seconds.
    StatusBar->showMessage(QString::fromStdU16String(fMsgs.GetMsg(84) + PeriodText(durationMs / 1000.0)));
  } else {
    AddLogLine(errorText);
    ErrorDlg(errorText);
  }
  return ok;
}

// Fills only the rows and the door count from the report; the ride's header values stay as they
// are. Exceptions end here as an error text and false.
bool TFormMain::LoadReportCsv(uint32_t& durationMs, std::u16string& errorText) {
  const uint32_t start = GetTickCount();
  errorText.clear();
  bool ok = true;
  try {
    // A missing list loads nothing and says nothing; one that cannot be read is an error.
    std::error_code missing;
    // The error_code overload does not throw: a path that cannot be queried counts as missing.
    if (!fReportFilePath.empty() && std::filesystem::exists(zent::platform::toUtf8(fReportFilePath), missing)) {
      // The whole text is read before fRows is touched, so a failed read leaves the rows as they
      // were.
      const std::u16string text = ReadTextFile(fReportFilePath, TTextEncoding::Ansi, MaxRideFileBytes);
      // The number of doors is known only after parsing, so the rows are opened for the maximum
      // first and narrowed to the count found afterwards.
      fRows.SetFACount(MaxFACount);
      const uint8_t faCount = LoadReportCsvText(text, fRows);
      SetFACount(faCount);
      fRows.SetFACount(FACount());
      fDoorOpen.fill(false);
      // Runs over the maximum, not the loaded count, so that no door keeps an entry cell from
      // earlier rows.
      for (int fa = 1; fa <= MaxFACount; ++fa) SetEditCellToFirstRow(fa);
      for (int position = 1; position <= 4; ++position) EnableDoorPanel(position, position <= FACountGUI());
      fFANoGUISelected = 0;
      if (FACount() >= 1) SelectDoorPosition(1);
    }
  } catch (const std::exception& e) {
    errorText = QString::fromUtf8(e.what()).toStdU16String();
    ok = false;
  }
  // A missing list arrives here with ok still true and is noted as loaded.
  NoteRideRowsLoaded(ok);
  durationMs = TicksSince(start);
  return ok;
}

bool TFormMain::LoadReportCsvAndLog() {
  uint32_t durationMs = 0;
  std::u16string errorText;
  const bool ok = LoadReportCsv(durationMs, errorText);
  if (ok) {
    StatusBar->showMessage(QString::fromStdU16String(fMsgs.GetMsg(85) + PeriodText(durationMs / 1000.0)));
  } else {
    AddLogLine(errorText);
    ErrorDlg(errorText);
  }
  return ok;
}

} // namespace pendlor::windows
