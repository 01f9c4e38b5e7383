// The main window's first activation, closing and destruction, and its small handlers.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormAbout.h"
#include "pendlor/windows/UnitFormMain.h"

#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/windows/UnitFormTavoSplashWin.h"
#include "pendlor/windows/UnitFormTestRideMode.h"
#include "pendlor/windows/UnitFormTestRideModeSelection.h"
#include "pendlor/windows/UnitFormTimestamp.h"
#include "pendlor/windows/WindowTexts.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string BoolText(bool value) { return value ? u"true" : u"false"; }

// Joins the program path and the parameters with single blanks and adds no quotes.
std::u16string WholeCommandLine() {
  std::u16string line = ExePath;
  for (const auto& p : CmdLineParams()) line += u" " + p;
  return line;
}

} // namespace

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A shown window is activated once the event loop runs again; offscreen platforms never
  // activate a window, so the first showing stands for it.
  if (fFirstFormActivation) QTimer::singleShot(0, this, &TFormMain::FormActivate);
}

void TFormMain::FormActivate() {
  // Several showings can queue several calls, and a close may begin before the queued call runs;
  // both end here.
  if (!fFirstFormActivation || ProgramClosing || fClosingOnRequest) return;
  // Cleared before anything else, because the dialogs below run their own event loops, in which
  // the window can be shown again.
  fFirstFormActivation = false;
  CloseSplashWindows();
  const bool tessel = TavoIni->TAVOTessel;
  AddLogLine(tessel ? u"TAVOTessel=true" : u"TAVOTessel=false");
  if (fOfflineMode) {
    AddLogLine(u"OfflineMode=true");
    if (fOfflineModeCsv) LoadReportCsvAndLog();
    else LoadProtocolAndLog();
    WarnFACountAboveFour();
    // The grid is enabled after loading, since the cell it restores depends on the rows of the
    // ride.
    EnableCountGrid();
    ButtonMetadata->setEnabled(true);
    ButtonStatistics->setEnabled(true);
  } else {
    AddLogLine(u"OfflineMode=false");
    if (!fAutomaticMode) {
      TFormTimestamp timestamp(this);
      ShowModal(timestamp);
    }
    if (tessel && !fAutomaticMode) {
      // Developer mode goes straight to the selection dialog. Otherwise the mode dialog asks
      // first, and only its Yes leads there; any other answer takes the default Ethernet driver.
      bool select = fDeveloperMode;
      if (!select) {
        TFormTestRideMode mode(this);
        mode.ShowTestRideMode(fUffRecording);
        select = ShowModal(mode) == mrYes;
      }
      if (select) {
        TFormTestRideModeSelection selection(*this, this);
        ShowModal(selection);
      } else if (fTavo5Sys) {
        sensorbridge::SetIniInterrogationToDriverType(fTavo5Sys->GetDefaultEthernetDriver());
      }
    }
    fUseVantel = tessel && !TavoIni->InterrogateCom;
    // Recording door states gives way to controlling them and also needs fUffRecording. This is
    // settled before ApplyModeCaption, which shows the flag in the title.
    if (fDoorStateControl || !fUffRecording) fDoorStateRecording = false;
    TakeCurrentProtocolFlagsAndEnvironment();
    ApplyModeCaption();
    ActionStartTestRide->setEnabled(true);
    ButtonStart->setDefault(true);
  }
  // Logged after both branches, so the log has the values the ride will really use.
  const std::pair<const char16_t*, bool> flags[] = {
      {u"UffRecording", fUffRecording},         {u"UtpPcAddrUsage", fUtpPcAddrUsage},
      {u"NoScan", fNoScan},                     {u"FunctionAreaExclusion", fFunctionAreaExclusion},
      {u"DoorStateControl", fDoorStateControl}, {u"DoorStateRecording", fDoorStateRecording},
      {u"CraneRunwayTest", fCraneRunwayTest}};
  for (const auto& [name, value] : flags) AddLogLine(std::u16string(name) + u"=" + BoolText(value));
  // Vantel rides interrogate no analyzer at the next start.
  if (fUseVantel && fFormAnaQueryOptions) fFormAnaQueryOptions->SetToResetComAndCanInterrogationFlags(true);
  if (fDoorStateControl)
    for (int n = 0; n < 4; ++n) {
      LMDShapeButtonDoorO[n]->setToolTip(Q(fMsgs.GetMsg(115)));
      LMDShapeButtonDoorC[n]->setToolTip(Q(fMsgs.GetMsg(116)));
    }
  // CanEditGridCell receives this column through the edit state, and it is also the fallback when
  // a remembered cell cannot be restored.
  if (fCraneRunwayTest) fFirstEditableGridCol = 9;
}

void TFormMain::DetermineEnvironmentTexts() {
  fApplProgNameAndVerStrPlr = ExeName + u" " + (ExeVersionInfo ? ExeVersionInfo->ProductVersion() : std::u16string());
  // Without an OS name the text would end in a blank, which the protocol file's reader drops.
  fOSVerAndNameStrPlr = TrimRightChar(OSVersionStr + u" " + OSName, u' ');
  std::u16string user, computer;
  // User and computer name are looked up separately, so a failure of one leaves the other intact.
  // The text is cleared on failure because the call may have filled part of it; if both fail, the
  // result is "unknown user @ unknown computer".
  try {
    GetWindowsUserName(user);
  } catch (const std::exception& e) {
    AddLogLine(zent::platform::fromUtf8(e.what()));
    user.clear();
  }
  if (user.empty()) user = u"unknown user";
  try {
    GetWindowsComputerName(computer);
  } catch (const std::exception& e) {
    AddLogLine(zent::platform::fromUtf8(e.what()));
    computer.clear();
  }
  if (computer.empty()) computer = u"unknown computer";
  fComputerAndUserNamePlr = user + u" @ " + computer;
  fApplProgCmdLinePlr = WholeCommandLine();
  fApplProgStartDateTimeStrPlr = DateTimeToStamp(ProgramStartTime);
}

// Appends to the title already there, so a second run would add the mode texts twice. FormActivate
// reaches it once, behind its first-activation flag, and after the flags have their final values.
void TFormMain::ApplyModeCaption() {
  std::u16string caption = windowTitle().toStdU16String();
  caption += u" - " + fMsgs.GetMsg(fUffRecording ? 99 : 100);
  if (fDoorStateControl) caption += u" - " + fMsgs.GetMsg(101);
  if (fDoorStateRecording) caption += u" - " + fMsgs.GetMsg(86);
  if (fCraneRunwayTest) caption += u" - " + fMsgs.GetMsg(104);
  setWindowTitle(Q(caption));
  ApplicationTitle() = windowTitle().toStdU16String();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// Finishes a running ride first, so that the rows are complete before the files are rewritten. A
// failed write is logged and shown but does not keep the window open.
bool TFormMain::FormCloseQuery() {
  if (!fOfflineMode && ActionStopTestRide->isEnabled()) {
    StopTestRide();
    AddLogLine(TimestampedText(u" Test ride stopped"));
  }
  bool toWrite = false;
  if (fOfflineMode) {
    // The user is asked only if the files may be rewritten at all.
    if (RideFilesMayBeRewritten() && AskYesNo(fMsgs.GetMsg(76), 0)) {
      // The backup of files never postprocessed is marked as the original; later ones carry the
      // time of the last postprocessing, so an earlier backup keeps its own name.
      std::u16string suffix = u"_Original";
      if (fLastPostprocessing.Value != 0) {
        std::u16string datePart, timePart;
        DateTimeToFileStampParts(fLastPostprocessing, datePart, timePart);
        suffix = u"_Postprocessing_" + datePart + timePart;
      }
      // Both backups must succeed, otherwise the files stay as they are. If the first fails, the
      // second is not tried.
      toWrite = BackupProtocolFile(suffix) && BackupReportFile(suffix);
    }
  } else {
    toWrite = StringGridCount->isEnabled() && RideFilesMayBeRewritten() && BackUpRideFilesBeforeRewrite();
  }
  if (toWrite) {
    ShowProcessWin(ApplicationTitle(), fMsgs.GetMsg(78), false);
    UpdateProcessWin(fMsgs.GetMsg(79), fMsgs.GetMsg(80));
    // Lets the process window paint itself before the write occupies this thread.
    QCoreApplication::processEvents();
    std::u16string errorText;
    // The writer notes a failed write as a failure of the ride.
    if (!WriteProtocolAndReport(errorText)) {
      AddLogLine(errorText);
      ErrorDlg(errorText);
    }
    CloseProcessWin();
  }
  // Set only now; from here on a late activation or termination request returns at once.
  ProgramClosing = true;
  return true;
}

void TFormMain::FormClose() { WriteTestRideHistory(); }

void TFormMain::CloseOnTerminationRequest(const std::u16string& signalName) {
  // Closing already: what that close gives stands.
  if (ProgramClosing || fClosingOnRequest) return;
  // Set before close(), so a second request arriving during the close does nothing.
  fClosingOnRequest = true;
  TimerAutoMode->stop();
  TimerAutoModeStop->stop();
  // A ride that was stopped (or whose start failed) ends as its close would end it anyway.
  if (!fOfflineMode && ActionStopTestRide->isEnabled())
    fRideOutcome.NoteFailure(u"The program was ended by " + signalName + u" during the test ride.");
  else if (fAutomaticMode && !fAutoModeRideStopped)
    fRideOutcome.NoteFailure(u"The program was ended by " + signalName + u" before the test ride started.");
  close();
}

// Runs its steps once, however often it is called. The rows are discarded here, so whatever is to
// be saved from them must have been written during the close.
void TFormMain::FormDestroy() {
  if (fDestroyed) return;
  fDestroyed = true;
  ClearProtocolsAndGrid();
  if (!fOfflineMode && TavoIni) TavoIni->LastSignalFolder = fUffRootDDir;
  CloseFAWinRingBuffers();
  // Has to happen while the settings object still exists.
  fFormAnaQueryOptions.reset(); // writes the interface choice back into the settings
  fMutex.reset();
  fMsgs.Clear();
  if (!fLastProtocolFilePath.empty()) WriteUserLogToTextFile(u"Main form destroyed");
  // Last of all, when every file of the run is written or has failed.
  if (fAutomaticMode) WriteAutoModeEndResult();
}

void TFormMain::TimerClockTimer() {
  if (fOfflineMode) return;
  // The time is read once, so date and clock agree even at midnight.
  const TDateTime now = NowDateTime();
  const std::u16string stamp = DateTimeToStamp(now); // "dd.mm.yyyy hh:nn:ss"
  // For "24.12.2030 08:05:09" the first 10 characters are the date, position 10 is the blank, and
  // the 8 characters from 11 are the time.
  LEDLabelDate->setText(Q(stamp.substr(0, 10)));
  LEDLabelTime->setText(Q(stamp.substr(11, 8)));
  if (fUseVantel && fTavo5Sys) {
    fTavo5Sys->ReportDatagramLosses();
    fTavo5Sys->ReportSilentSensors();
  }
}

void TFormMain::LabelAboutClick() {
  TFormAbout about(this);
  ShowModal(about);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  // The door panels see each event first, then the grid; whichever returns true ends the handling.
  if (DoorPanelsEventFilter(watched, event) || CountGridEventFilter(watched, event)) return true;
  if (watched == LabelAbout && event->type() == QEvent::MouseButtonRelease) {
    LabelAboutClick();
    return true;
  }
  if (watched == ListBoxTestRides->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    ListBoxTestRidesMouseUp(at.x(), at.y());
    // False lets the list box process the release itself as well.
    return false;
  }
  return QMainWindow::eventFilter(watched, event);
}

} // namespace pendlor::windows
