// The window messages that reach the main window from the sensor system's threads and from the
// analyzers' signal windows.
#include <QStatusBar>
#include <QTimer>

#include <utility>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
#include "pendlor/windows/WindowTexts.h"
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

using namespace foundation;

void TFormMain::customEvent(QEvent* event) {
  if (event->type() != sensorbridge::TWindowMessageEvent::EventType()) {
    QMainWindow::customEvent(event);
    return;
  }
  const auto& message = static_cast<const sensorbridge::TWindowMessageEvent&>(*event);
  // The handlers read the low bytes of both parameters.
  const auto faNo = static_cast<uint8_t>(message.WParam() & 0xFF);
  const auto lParam = static_cast<uint8_t>(static_cast<uintptr_t>(message.LParam()) & 0xFF);
  switch (message.Message()) {
  case sensorbridge::DoorStatusChangeMessageNo:
    DoorStatusChangeMessageHandler(faNo, lParam);
    break;
  case sensorbridge::CountResultRecMessageNo:
    CountResultRecMessageHandler(faNo, lParam);
    break;
  case sensorbridge::CounterUpdateRecMessageNo:
    CounterUpdateRecMessageHandler(faNo, lParam, message.BoardingSum(), message.AlightingSum());
    break;
  case sensorbridge::ContainerUpdateProgressMessageNo:
    ContainerUpdateProgressMessageHandler(message.WParam(), message.LParam());
    break;
  default:
    break;
  }
}

namespace {

std::u16string Door(int faNo) { return u"Door " + IntToStr(faNo) + u": "; }
std::u16string Flag(bool on) { return on ? u"1" : u"0"; }
std::u16string Ref(const void* p) {
  return LongWordToHex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu));
}
std::u16string StoppedText(bool stopped) {
  return u", ShutDownGoingOn = " + Flag(ProgramClosing) + u", fStopped = " + Flag(stopped);
}
std::u16string TimeOfDay(TDateTime t) { return DateTimeToStamp(t).substr(11); }

} // namespace

void TFormMain::DoorStatusChangeMessageHandler(uint8_t faNo, uint8_t doorOpenByte) {
  if (!fUseVantel) {
    if (!AcceptAnalyzerEvent(faNo, TAnalyzerEvent::DoorChange)) return;
  } else if (faNo == 0 || faNo > MaxFACount || !fTavo5Sys) {
    AddLogLine(Door(faNo) + u"door state update event not processed at " + NowTimeStampMs() + u", fTavo5Sys = " +
               Ref(fTavo5Sys));
    return;
  }
  const bool open = doorOpenByte == 1;
  // The library drops repeated door messages: an opening while the door is open is a new one
  // whose closing was lost (the bridge counts it as one too, for its files). A closing while closed
  // is no change: a leaf between its ends reads as closed. Analyzers report states, not changes.
  const bool reopened = open && fDoorOpen[faNo];
  if (open == fDoorOpen[faNo] && !(reopened && fUseVantel)) return;
  fDoorOpen[faNo] = open;
  const bool resultBeforeClosing = std::exchange(fResultBeforeClosing[faNo], false);
  if (ProgramClosing || fStopped) {
    AddLogLine(Door(faNo) + (open ? u"opened event " : u"closed event ") + u"not processed at " + NowTimeStampMs() +
               StoppedText(fStopped));
    return;
  }
  const bool selected = faNo == GetFANoSelected();
  if (reopened && !resultBeforeClosing && fRows.GetProtocolRowCount(faNo) > 0) {
    // The open row got neither its closing nor its result: it is given up, and the next
    // result belongs to the new row.
    NoteRowLoss(Door(faNo) + u"closing and counting result of row " + IntToStr(fRows.GetProtocolRowCount(faNo)) +
                u" lost: the door opened again while it was open");
  }
  if (open) {
    fCurrInCount[faNo] = fCurrOutCount[faNo] = 0;
    SetFAStatus(faNo, 14, 65280);
    fRows.SetFACount(FACount());
    TProtocolRow* row = nullptr;
    TProtocolExtRow* extRow = nullptr;
    if (fRows.AddProtocolRow(faNo, fCountCategoryResolution, &extRow, &row)) {
      // The grid's entries are in the rows already: what was typed below the last row moves in.
      if (selected) CommitGridEdits();
      fRows.MovePendingManualEntries(faNo);
      const int32_t rowNo = fRows.GetProtocolRowCount(faNo);
      (*row)[0] = IntToStr(rowNo);
      if (fUffRecording && !fDoorStateRecording)
        (*row)[1] = SignalFileName(faNo, fNumberOffset[faNo] + fSignalFileCount[faNo] + 1);
      fStartTimes[faNo] = NowDateTime();
      fStopTimes[faNo] = {};
      (*row)[2] = TimeOfDay(fStartTimes[faNo]);
      (*row)[4] = PeriodText(0);
      if (!TimerRecording->isActive()) {
        TimerRecording->setInterval(fInitialRecTinv);
        TimerRecording->start();
      }
      int32_t errorNo = 0;
      if (StartUffRecordingOnDoorOpen(faNo, errorNo)) {
        if (fUffRecording) ++fSignalFileCount[faNo];
        fToSelectCurrentManualInCell = true;
      } else {
        StopTestRide();
        const std::u16string text = u"Error on processing door open event. Error code: " + IntToHexMin(errorNo);
        AddLogLine(text);
        AddLogLine(TimestampedText(u" Test ride stopped"));
        ErrorDlg(text);
      }
    }
  } else {
    SetFAStatus(faNo, 13, 0xC000);
    if (selected) CommitGridEdits();
    if (fRows.GetProtocolRowCount(faNo) > 0) {
      if (TProtocolRow* row = fRows.GetLastProtocolRow(faNo)) {
        fStopTimes[faNo] = NowDateTime();
        (*row)[3] = TimeOfDay(fStopTimes[faNo]);
        (*row)[4] = PeriodText(SecondsBetween(fStopTimes[faNo], fStartTimes[faNo]));
      } else {
        StopTestRide();
        AddLogLine(u"Error on update of stop time and door opening period.");
        AddLogLine(TimestampedText(u" Test ride stopped"));
        ErrorDlg(u"Error on update of stop time and door opening period.");
      }
      // An analyzer on COM with UFF recording is asked for the result by the FA's result timer.
      // A row whose result came already waits for none.
      const int32_t rowCount = fRows.GetProtocolRowCount(faNo);
      if (!resultBeforeClosing) fResultRowNos[faNo] = !fUseVantel && !fCanMode && fUffRecording ? -rowCount : rowCount;
      if (!fUseVantel) AnalyzerDoorClosed(faNo);
    }
  }
  if (selected) ShowSelectedFARowsFrom(fRows.GetProtocolRowCount(faNo));
  if (const int position = GetFANoGUI(faNo)) UpdateDoorPanel(position, selected ? TDoorPanelLook::Selected : TDoorPanelLook::Plain);
  AddLogLine(Door(faNo) + (open ? u"opened event processed at " : u"closed event processed at ") + NowTimeStampMs());
}

bool TFormMain::StartUffRecordingOnDoorOpen(int faNo, int32_t& errorNo) {
  errorNo = 0;
  const TProtocolRow* row = std::as_const(fRows).GetLastProtocolRow(faNo);
  const std::u16string path = row != nullptr && !(*row)[1].empty() ? fUffDDir + (*row)[1] : u"";
  const std::u16string location = MetadataFormOrNull() ? MetadataFormOrNull()->Model().Location() : u"unknown";
  if (!fUseVantel) return AnalyzerDoorOpenRecording(faNo, path, location, errorNo);
  if (!fUffRecording || path.empty()) return true;
  if (!fTavo5Sys) return false;
  if (fDoorStateRecording) return true;
  // A prepared area answers at once, also while its file is still being made.
  if (fTavo5Sys->TakePreparedUffRecording(static_cast<uint8_t>(faNo), path) ||
      fTavo5Sys->UffRecordingRunning(static_cast<uint8_t>(faNo), path))
    return true;
  // The recording of an opening whose result never came ends here: the new opening gets a file of its own.
  if (!fTavo5Sys->StopUffRecording(static_cast<uint8_t>(faNo), errorNo)) return false;
  fTavo5Sys->SetLocation(location);
  fTavo5Sys->SetSignalFilePath(static_cast<uint8_t>(faNo), path);
  if (!fTavo5Sys->StartUffRecording(static_cast<uint8_t>(faNo), 100, 100, errorNo)) return false;
  // Started on this thread, after the opening's datum went by: the file misses its start.
  fRideOutcome.NoteFailure(sensorbridge::LateSignalFileFailure(path));
  return true;
}

void TFormMain::PrepareVantelRecordingOfNextOpening(int faNo) {
  if (!fTavo5Sys || !fUffRecording || fDoorStateRecording) return;
  fTavo5Sys->PrepareUffRecordingOnDoorOpen(static_cast<uint8_t>(faNo),
                                           SignalFilePath(faNo, fNumberOffset[faNo] + fSignalFileCount[faNo] + 1),
                                           MetadataFormOrNull() ? MetadataFormOrNull()->Model().Location() : u"unknown");
}

void TFormMain::CountResultRecMessageHandler(uint8_t faNo, uint8_t) {
  if (!fUseVantel) {
    if (!AcceptAnalyzerEvent(faNo, TAnalyzerEvent::CountResult)) return;
  } else if (faNo == 0 || faNo > MaxFACount || !fTavo5Sys) {
    AddLogLine(Door(faNo) + u"counting result event not processed at " + NowTimeStampMs() + u", fTavo5Sys = " +
               Ref(fTavo5Sys));
    return;
  }
  if (ProgramClosing || fStopped) {
    AddLogLine(Door(faNo) + u"counting result event not processed at " + NowTimeStampMs() + StoppedText(fStopped));
    return;
  }
  TTavo5CountData countRes;
  uint32_t boarding = 0, alighting = 0;
  if (!fUseVantel) {
    TakeAnalyzerCounts(faNo, boarding, alighting);
  } else if (!fTavo5Sys->GetCountResInstMode(faNo, countRes, boarding, alighting)) {
    StopTestRide();
    AddLogLine(u"Count result invalid");
    AddLogLine(TimestampedText(u" Test ride stopped"));
    ErrorDlg(u"Count result invalid");
  }
  const bool selected = faNo == GetFANoSelected();
  if (selected) CommitGridEdits();
  fRows.SetFACount(FACount());
  int32_t rowNo = fResultRowNos[faNo];
  // A result before its door's closing (the closing late or lost) belongs to the open row and
  // ends its opening.
  if (fUseVantel && rowNo == 0 && fDoorOpen[faNo] && !fResultBeforeClosing[faNo] &&
      fRows.GetProtocolRowCount(faNo) > 0) {
    rowNo = fRows.GetProtocolRowCount(faNo);
    fResultBeforeClosing[faNo] = true;
  }
  TProtocolRow* row = fRows.GetProtocolRowPtr(faNo, rowNo);
  // A result without a row has no file to end: what records now is a later opening's.
  if (fUseVantel && !fDoorStateRecording && row != nullptr) {
    // The recording of the row's own opening: when the window comes later than the next
    // opening, that one has ended it already and records into a file of its own.
    const std::u16string path = row != nullptr && !(*row)[1].empty() ? fUffDDir + (*row)[1] : u"";
    int32_t errorNo = 0;
    if (!fTavo5Sys->StopUffRecording(faNo, path, errorNo)) {
      StopTestRide();
      const std::u16string text = u"Error on processing new counting result event. Error code: " + IntToHexMin(errorNo);
      AddLogLine(text);
      AddLogLine(TimestampedText(u" Test ride stopped"));
      ErrorDlg(text);
    } else if (!fStopped) {
      PrepareVantelRecordingOfNextOpening(faNo);
    }
  }
  if (row != nullptr) {
    (*row)[5] = IntToStr(boarding);
    (*row)[6] = IntToStr(alighting);
  } else {
    StatusBar->showMessage(QStringLiteral("NewCountResRec: Invalid pointer 0 in _ProtocolRowPtr"));
    AddLogLine(u"NewCountResRec: Invalid pointer 0 in _ProtocolRowPtr");
    // No row waits for it (its opening was lost): the counts are lost, and the ride says so.
    if (fUseVantel)
      NoteRowLoss(Door(faNo) + u"counting result " + IntToStr(boarding) + u"," + IntToStr(alighting) +
                  u" lost: no row of its opening");
  }
  fInCount[faNo] = fOutCount[faNo] = 0;
  if (fCraneRunwayTest && row != nullptr && faNo <= 4) {
    auto& next = fCraneRunwayTestNextDirections[faNo - 1];
    if (next == crtdInOnly) {
      (*row)[ManualInCol] = IntToStr(fCraneRunwayTestRefInCounts[faNo - 1]);
      (*row)[ManualOutCol] = u"0";
      next = crtdOutOnly;
    } else if (next == crtdOutOnly) {
      (*row)[ManualInCol] = u"0";
      (*row)[ManualOutCol] = IntToStr(fCraneRunwayTestRefOutCounts[faNo - 1]);
      next = crtdInOnly;
    }
  }
  if (fUseVantel && fCountCategoryResolution) {
    TProtocolExtRow* extRow = fRows.GetProtocolExtRowPtr(faNo, rowNo);
    if (extRow != nullptr) {
      extRow->CountRes = countRes;
    } else {
      StatusBar->showMessage(QStringLiteral("NewCountResRec: Invalid pointer 0 in _ProtocolExtRowPtr"));
      AddLogLine(u"NewCountResRec: Invalid pointer 0 in _ProtocolExtRowPtr");
    }
  }
  if (selected) ShowSelectedFARowsFrom(row != nullptr ? rowNo : fRows.GetProtocolRowCount(faNo));
  fResultRowNos[faNo] = 0;
  AddLogLine(Door(faNo) + u"counting result event " + IntToStr(boarding) + u"," + IntToStr(alighting) +
             u" processed at " + NowTimeStampMs());
  if (!CmdLineSwitchOn(u"NOSAVEPROTONNEWCOUNTRES")) QueueProtocolAndReportAndLog();
  // The statistics cost time with every row of the door: only a window that shows them needs them.
  // For the door the window shows, which its operator chose: not the door of this result.
  if (FormStatistics && FormStatistics->isVisible()) CalculateStatisticsAndUpdateWindow(FormStatistics->FANoSelected());
}

void TFormMain::NoteRowLoss(const std::u16string& text) {
  fRideOutcome.NoteFailure(text);
  AddLogLine(text);
}

void TFormMain::CounterUpdateRecMessageHandler(uint8_t faNo, uint8_t, int32_t boardingSum, int32_t alightingSum) {
  if (!fUseVantel || faNo == 0 || faNo > MaxFACount || !fTavo5Sys) {
    AddLogLine(Door(faNo) + u"current counter state update event not processed at " + NowTimeStampMs() +
               u", fTavo5Sys = " + Ref(fTavo5Sys));
    return;
  }
  if (ProgramClosing || fStopped) {
    AddLogLine(Door(faNo) + u"current counter state update event not processed at " + NowTimeStampMs() +
               StoppedText(fStopped));
    return;
  }
  // The event carries the sums of its own single event.
  const uint32_t in = static_cast<uint32_t>(boardingSum < 0 ? 0 : boardingSum) % 65536;
  const uint32_t out = static_cast<uint32_t>(alightingSum < 0 ? 0 : alightingSum) % 65536;
  const bool wrapped = fCurrInCount[faNo] + in > 65535 || fCurrOutCount[faNo] + out > 65535;
  fCurrInCount[faNo] = static_cast<uint16_t>(fCurrInCount[faNo] + in);
  fCurrOutCount[faNo] = static_cast<uint16_t>(fCurrOutCount[faNo] + out);
  const bool selected = faNo == GetFANoSelected();
  if (selected) CommitGridEdits();
  fRows.SetFACount(FACount());
  if (fDoorOpen[faNo] && !wrapped) {
    if (TProtocolRow* row = fRows.GetLastProtocolRow(faNo)) {
      (*row)[5] = IntToStr(fCurrInCount[faNo]);
      (*row)[6] = IntToStr(fCurrOutCount[faNo]);
    }
  }
  if (selected) ShowSelectedFARowsFrom(fRows.GetProtocolRowCount(faNo));
  AddLogLine(Door(faNo) + u"current counter state update event " + IntToStr(fCurrInCount[faNo]) + u"," +
             IntToStr(fCurrOutCount[faNo]) + u" processed at " + NowTimeStampMs());
}

void TFormMain::TimerResult1Timer() {
  auto* timer = qobject_cast<QTimer*>(sender());
  TimerResultTimer(timer ? timer->property("Tag").toInt() : 0);
}

void TFormMain::TimerResultTimer(int tag) {
  if (fOfflineMode || ProgramClosing || fStopped) return;
  if (tag >= 1 && tag <= 4) TimerResult[tag - 1]->stop();
  if (tag < 1 || tag > MaxFACount) return;
  if (!fUseVantel) AnalyzerResultTimer(tag);
  if (fResultRowNos[tag] < 0) fResultRowNos[tag] = -fResultRowNos[tag];
}

void TFormMain::TimerRecordingTimer() {
  if (fOfflineMode || ProgramClosing) return;
  if (fStopped) {
    TimerRecording->stop();
    fTimeoutOnStoppingTestRide = true;
    return;
  }
  bool pollNow = false;
  if (fDesWaitIntvCnt != 0) {
    if (fWaitIntvCnt != 0) {
      --fWaitIntvCnt;
    } else {
      pollNow = true;
      fDesWaitIntvCnt = 0;
    }
  }
  if (int32_t errorNo = 0; !PollAnalyzerOnTick(pollNow, errorNo)) {
    StopTestRide();
    const std::u16string text = u"UTP communication error. Error code: " + IntToHexMin(errorNo);
    AddLogLine(text);
    AddLogLine(TimestampedText(u" Test ride stopped"));
    ErrorDlg(text);
    return;
  }
  const int fa = GetFANoSelected();
  if (fa < 1 || fStartTimes[fa].Value == 0 || fStopTimes[fa].Value != 0) return;
  if (fRows.GetProtocolRowCount(fa) == 0) return;
  TProtocolRow* row = fRows.GetLastProtocolRow(fa);
  if (row == nullptr) {
    StopTestRide();
    AddLogLine(u"Error on update of door opening period.");
    AddLogLine(TimestampedText(u" Test ride stopped"));
    ErrorDlg(u"Error on update of door opening period.");
    return;
  }
  (*row)[4] = PeriodText(SecondsBetween(NowDateTime(), fStartTimes[fa]));
  ProtocolRowToGrid(fRows.GetProtocolRowCount(fa));
}

// The firmware update's progress.
void TFormMain::ContainerUpdateProgressMessageHandler(uintptr_t, intptr_t) {}

} // namespace pendlor::windows
