// The test ride's start: finding the sensor system, its function areas, the ride's directory and
// files, and switching the sensors into installation mode.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <exception>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"
#include "pendlor/sensorbridge/UnitTavoVantelWidgets.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormTavo5FASelectionTable.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMainAutoParams.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/WindowColors.h"
#include "pendlor/windows/WindowTexts.h"

namespace pendlor::windows {

using namespace foundation;

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The colours are in TColor order with red in the lowest byte: 24768 is 0x0060C0, so red 192,
// green 96 and blue 0. ShowStatusLabel converts them for Qt.
constexpr uint32_t ColorOrange = 24768;
constexpr uint32_t ColorGreen = 0xC000;
constexpr uint32_t ColorRed = 255;
const std::u16string CrLf = u"\r\n";

std::u16string ExeNameWithoutExt() {
  const auto dot = ExeName.rfind(u'.');
  return dot == std::u16string::npos ? ExeName : ExeName.substr(0, dot);
}

} // namespace

// A form registered in the global pointer wins over the window's own one, which is created only at
// the first need and then kept.
TFormMetadata& TFormMain::MetadataForm() {
  if (windows::FormMetadata != nullptr) return *windows::FormMetadata;
  if (!fFormMetadata) fFormMetadata = std::make_unique<TFormMetadata>(*this, this);
  return *fFormMetadata;
}

// Creates nothing, so a caller can find out that no metadata form exists yet and has to handle
// null.
TFormMetadata* TFormMain::MetadataFormOrNull() const {
  return windows::FormMetadata != nullptr ? windows::FormMetadata : fFormMetadata.get();
}

// Runs the start or the stop once at a time. A body can open modal dialogs or process events,
// during which the same action may be triggered again; the running flag turns that second call
// away. It stays set while the error box is open. A standard exception from the body ends here as
// a message box and a log line, and successful stays false.
void TFormMain::RunRideAction(bool& running, bool& successful, const std::function<bool()>& body,
                              const std::u16string& name, const std::u16string& doneText) {
  if (running) return;
  running = true;
  successful = false;
  std::u16string kept;
  try {
    successful = body();
  } catch (const std::exception& e) {
    kept = AnsiToText(e.what());
    // An empty text means below that nothing was thrown, so an exception without a message needs a
    // placeholder to be reported at all.
    if (kept.empty()) kept = u"?";
  }
  if (!kept.empty()) {
    if (!successful) ShowErrorBox(kept);
    AddLogLine(name + u": " + kept);
  }
  if (successful) AddLogLine(TimestampedText(doneText));
  running = false;
}

void TFormMain::ActionStartTestRideExecute() {
  // RunRideAction has the same guard, but it would come too late here: a second trigger would
  // already have cleared the outcome of the start still in progress.
  if (fSemaStartingTestRide) return;
  // A new ride starts clean.
  fRideOutcome.Clear();
  fAutoModeRideStopped = false;
  {
    // The start's message is its first error; unattended, that is the first error box it answers.
    TUnattendedErrorsInto startErrors(fRideOutcome);
    RunRideAction(fSemaStartingTestRide, fTestRideStartSuccessful, [this] { return StartTestRide(); },
                  u"ActionStartTestRide", u" Test ride started");
  }
  if (fTestRideStartSuccessful) return;
  // A start can fail without an error box, for example when the metadata dialog is cancelled; then
  // the general text is noted.
  std::u16string text = fRideOutcome.FirstUnattendedError();
  if (text.empty()) text = u"The test ride could not be started.";
  fRideOutcome.NoteFailure(text);
}

bool TFormMain::ShowFASelectionTable() {
  TFormTavo5FASelectionTable table(this, *fTavo5Sys, true, false, nullptr, fAutomaticMode);
  return ShowModal(table) == mrOk;
}

// Each way out after the setup goes through the local end, which either completes a successful
// start or puts the window back into its stopped state. The steps between them choose the ride,
// find the sensor system, prepare the folder and begin recording; a refusal at one of them skips
// the rest.
bool TFormMain::StartTestRide() {
  bool resume = false, sameProtocol = false, started = false;
  // Saved now because ResetRideState sets the selection to 0 before ReadFAData needs it.
  const uint8_t rememberedPosition = fFANoGUISelected;
  ActionStartTestRide->setEnabled(false);
  if (ButtonStart) ButtonStart->setDefault(false);

  // Captures by reference, so it acts on started and resume as they stand when it is called, not
  // as they were here.
  auto end = [&] {
    if (started) {
      // The origin and path of the rows must be noted before the first write, since
      // RideFilesMayBeRewritten refuses rows without an origin or with another path. A resumed
      // ride is not written here and its start time is not set anew.
      NoteRideRowsStarted(resume);
      if (!resume) {
        fStartOfTestRide = NowDateTime();
        WriteProtocolAndReportAndLog();
      }
      fLastProtocolFilePath = ProtocolFilePath();
      return true;
    }
    // The attempt may have cleared the rows, so after a refusal the protocol of the current folder
    // is read back from disk. With no earlier ride and none to resume there is nothing to restore.
    if (!fLastProtocolFilePath.empty() || resume) {
      ClearProtocolsAndGrid();
      if (LoadProtocolAndLog()) {
        if (FACount() > 0) EnableCountGrid();
        else {
          AddLogLine(u"No function area found");
          ErrorDlg(fMsgs.GetMsg(105));
        }
      }
    }
    SetAllFAStatusStopped();
    ListBoxTestRides->setEnabled(true);
    ActionStartTestRide->setEnabled(true);
    if (ButtonStart) ButtonStart->setDefault(true);
    ButtonMetadata->setEnabled(true);
    ButtonStatistics->setEnabled(true);
    if (fAutomaticMode) StartAutoModeStopTimer(1, 100);
    return false;
  };
  auto errorEnd = [&](const std::u16string& text) {
    AddLogLine(text);
    ErrorDlg(text);
    return end();
  };

  try {
    // The driver.
    sensorbridge::TVantelDriverTypes driverType{};
    sensorbridge::TVantelUdpDriverOptions udp;
    sensorbridge::TVantelCanDriverOptions can;
    sensorbridge::TVantelSerialDriverOptions serial;
    if (fUseVantel) {
      (void)sensorbridge::GetDriverTypeFromIni(driverType);
      (void)sensorbridge::GetVantelDriverOptionsFromIni(udp, can, serial);
      // The null test stands first, so a missing system object ends the start before the driver
      // call is reached.
      if (!fTavo5Sys ||
          !fTavo5Sys->StartupSelectedDriver(driverType, udp, can, serial, static_cast<uint8_t>(TavoIni->ComOwnTAVOAddr)))
        return end();
    }
    fSenCountReadFromFile = false;
    fFACountReadFromFile = false;
    // The ride before is written whole into its own folder before another folder can be chosen.
    if (!fLastProtocolFilePath.empty()) {
      WriteProtocolAndReportAndLog();
      // The log goes into fUffDDir, which still names the previous ride's folder here; after
      // SetUffDDir it would land in the folder of the ride being resumed.
      WriteUserLogToTextFile(u"Test ride start with potential change of test ride directory");
    }
    ResetSignalFileCounts();
    ListBoxTestRides->setEnabled(false);
    // Row 0 stands for a new ride. Qt gives -1 when no row is current, and that starts a new ride
    // too.
    resume = ListBoxTestRides->currentRow() > 0;
    // A stored ride to resume, or a new one.
    if (resume) {
      SetUffDDir(ListBoxTestRides->currentItem()->text().toStdU16String());
      MetadataForm().Model().SetUffRootDDir(fUffRootDDir);
      if (fFunctionAreaExclusion && fLastProtocolFilePath.empty() && !ShowFASelectionTable()) return end();
      // The rows in memory must be that ride's own: a refused start may have left another's.
      sameProtocol = fLastProtocolFilePath == ProtocolFilePath() && fRowsProtocolPath == ProtocolFilePath() &&
                     (fRowsOrigin == TRideRowsOrigin::Recorded || fRowsOrigin == TRideRowsOrigin::Resumed);
      if (!sameProtocol) {
        ClearProtocolsAndGrid();
        if (!LoadProtocolAndLog()) return end();
        std::u16string refusal;
        // The first line depends on the recording mode. With recording on and a differing flag the
        // box shows "Unable to continue test ride.", a blank line and "Flag mismatch."
        const std::u16string recordingText = fMsgs.GetMsg(fUffRecording ? 106 : 107) + CrLf + CrLf;
        if (FACount() == 0) {
          AddLogLine(u"No function area found");
          ErrorDlg(fMsgs.GetMsg(105));
          return end();
        }
        // Only the first reason that applies is shown: door state recording, then differing flags,
        // then postprocessing already done.
        if (fDoorStateRecording) refusal = recordingText + fMsgs.GetMsg(110);
        else if (FlagsDifferFromProtocol()) refusal = recordingText + fMsgs.GetMsg(108);
        else if (fLastPostprocessing.Value != 0) refusal = recordingText + fMsgs.GetMsg(109);
        if (!refusal.empty()) return errorEnd(refusal);
        WarnFACountAboveFour();
      }
    } else {
      ClearProtocolsAndGrid();
      // A protocol loaded earlier in this run has left its flags and texts.
      TakeCurrentProtocolFlagsAndEnvironment();
      if (fFunctionAreaExclusion && !ShowFASelectionTable()) return end();
    }
    // The system.
    if (!fUseVantel) {
      // The result must be in started before end runs, because end reads it there to choose
      // between success and restoring.
      started = StartTestRideWithAnalyzer(resume, sameProtocol, rememberedPosition);
      return end();
    }
    ResetRideState();
    for (QTimer* timer : TimerResult) timer->setInterval(1000);
    sensorbridge::ShowVantelDriverProcessWin(driverType, udp, can, fMsgs.GetMsg(114), u"");
    int32_t errorNo = 0;
    std::u16string errorText;
    bool found = false;
    QLabel* busyLabel = FormTavoAnaProcessWin() ? FormTavoAnaProcessWin()->LabelAction : nullptr;
    QProgressBar* busyBar = FormTavoAnaProcessWin() ? FormTavoAnaProcessWin()->ProgressBar : nullptr;
    std::u16string routine;
    // The selection made by the user takes precedence over the include list file, and the full
    // scan is used only if neither option is set. routine is set before each call, so the error
    // box names the way that failed.
    if (fFunctionAreaExclusion) {
      routine = u"fTavo5Sys.UseSensorUrlIncludeListToGetSysData error ";
      found = fTavo5Sys->UseSensorUrlIncludeListToGetSysData(busyLabel, busyBar, errorNo, errorText);
    } else if (fNoScan) {
      routine = u"fTavo5Sys.ReadSensorUrlIncludeListFileAndGetSysData error ";
      int32_t urlCount = 0;
      found = fTavo5Sys->ReadSensorUrlIncludeListFileAndGetSysData(UserDocsDDir + u"Tavo5SensorIncludeList.txt", busyLabel,
                                                                     busyBar, urlCount, errorNo, errorText);
    } else {
      routine = u"fTavo5Sys.ScanForSensorsAndGetSysData error ";
      found = fTavo5Sys->ScanForSensorsAndGetSysData(busyLabel, busyBar, errorNo, errorText);
    }
    if (!found) {
      CloseProcessWin();
      ShowErrorBox(routine + IntToHexMin(errorNo) + (errorText.empty() ? u"" : u", " + errorText));
      if (CmdLineSwitchOn(u"FORCELUMO600ACTIVATION")) fTavo5Sys->SetAllDoorStatesToOpen();
      return end();
    }
    CloseProcessWin();
    if (fTavo5Sys->FACount() == 0) {
      AddLogLine(u"No function area found");
      ErrorDlg(fMsgs.GetMsg(105));
      return end();
    }
    // The crane runway test keeps reference counts and directions for four areas only. With 20
    // areas in a normal ride the warning reads "Function area count 20 too large." and then says
    // that only the first 16 are used.
    const int limit = fCraneRunwayTest ? 4 : 16;
    if (fTavo5Sys->FACount() > limit) {
      const std::u16string text = fMsgs.GetMsg(111) + IntToStr(fTavo5Sys->FACount()) + fMsgs.GetMsg(112) + CrLf + CrLf +
                                  fMsgs.GetMsg(121) + IntToStr(limit) + fMsgs.GetMsg(122);
      AddLogLine(text);
      WarningDlg(text);
      fTavo5Sys->SetFACount(limit);
    }
    WarnFACountAboveFour();
    // The comparison is against the sensor list held in the metadata, so it has to run before
    // FillInTavo5Metadata takes over the connected system.
    if (resume && !SameTesselSystemAsMetadata()) return errorEnd(fMsgs.GetMsg(102));
    ReadFAData(sameProtocol ? rememberedPosition : 1);
    MetadataForm().FillInTavo5Metadata(fTavo5Sys, false);
    // The folder must be settled before the next two steps: the scan result file is written into
    // it, and the signal file numbers continue from what it already holds.
    if (!PrepareTestRideDirectory(resume)) return end();
    WriteTesselScanResultFile();
    DetermineSignalFileNumberOffsets();
    EnableRideButtonsAndStartingStatus();
    if (StartVantelRecording()) {
      started = true;
      EnableCountGrid();
      CloseProcessWin();
      if (CmdLineSwitchOn(u"FORCELUMO600ACTIVATION")) fTavo5Sys->SetAllDoorStatesToOpen();
    }
  } catch (...) {
    // The window is restored before the exception goes on to RunRideAction, which reports it;
    // otherwise the start button would stay disabled.
    end();
    throw;
  }
  return end();
}

// A resumed ride already has its folder, so only the choice of the root is locked. A new ride
// takes its folder from the metadata, which comes from the parameter file in automatic mode and
// from the dialog otherwise. False means that the dialog was cancelled or the folder could not be
// created.
bool TFormMain::PrepareTestRideDirectory(bool resume) {
  TFormMetadata& metadata = MetadataForm();
  if (resume) {
    metadata.DisableRootDirectorySelection();
  } else {
    if (fAutomaticMode) {
      metadata.ReadAutoModeParams(fAutoModeParamsFilePath);
      metadata.FillInAutoMetadata();
    } else if (fCraneRunwayTest) {
      metadata.FillInCraneRunwayTestMetadata();
    }
    if (!fAutomaticMode && windows::ShowModal(metadata) != mrOk) return false;
    if (fCraneRunwayTest) {
      for (int i = 1; i <= 4; ++i) {
        // The metadata form counts function areas from 1, these arrays from 0. The next direction
        // begins equal to the initial one.
        fCraneRunwayTestRefInCounts[i - 1] = metadata.GetRefInCount(i);
        fCraneRunwayTestRefOutCounts[i - 1] = metadata.GetRefOutCount(i);
        fCraneRunwayTestInitDirections[i - 1] = metadata.InitialCraneRunwayTestDirection();
        fCraneRunwayTestNextDirections[i - 1] = metadata.InitialCraneRunwayTestDirection();
      }
    }
    metadata.DisableRootDirectorySelection();
    // Read only after the dialog has closed, since the user may have changed the root there.
    fUffRootDDir = metadata.Model().UffRootDDir();
    const std::u16string directory = metadata.Model().UffDDir();
    if (!CreateDirsOfPath(directory)) {
      AddLogLine(u"Protocol directory \"" + directory + u"\" could not be created.");
      ErrorDlg(fMsgs.GetMsg(22) + CrLf + directory + CrLf + fMsgs.GetMsg(23));
      return false;
    }
    // Set only once the folder exists, so a failed creation leaves the form pointing to the folder
    // it had before.
    fUffDDir = directory;
    PushTestRideHistory();
  }
  WriteAutoModeOutputPath();
  return true;
}

// Function areas are numbered from 1. With a Vantel system the element combination and cycle table
// are cleared so that nothing from an analyzer remains. The door is selected last, when the data
// of all areas are in place.
void TFormMain::ReadFAData(int position) {
  for (int n = 1; n <= FACount(); ++n) {
    if (fUseVantel && fTavo5Sys) {
      fFAAddrs[n] = fTavo5Sys->GetFAAddr(n);
      fFASenCnts[n] = fTavo5Sys->GetFASenCnt(n);
      fElemCombNames[n].clear();
      fFACycleTabPtrs[n] = nullptr;
      fRows.CountCategories(n) = fTavo5Sys->GetFACountCategories(n);
    } else if (!fUseVantel) {
      ReadAnalyzerFAData(n);
    }
    SetEditCellBelowLastRow(n);
  }
  SelectDoorPosition(position);
}

void TFormMain::DetermineSignalFileNumberOffsets() {
  fNumberOffset.fill(0);
  for (int n = 1; n <= FACount(); ++n) {
    const TNextSignalFileName next = GetNextSignalFileName(fUffDDir, fUffFileExt, static_cast<uint16_t>(fFAAddrs[n]));
    // Stores one less than the number in the next file name: "0008" gives 7. StartVantelRecording
    // adds fSignalFileCount, which is 0 at the start of a ride.
    fNumberOffset[n] = StrToIntDef(next.NumberStr, 0) - 1;
  }
}

std::u16string TFormMain::SignalFileName(int faNo, int32_t number) const {
  if (faNo < 1 || faNo > FACount()) return u"";
  return SignalFileBaseName(static_cast<uint16_t>(fFAAddrs[faNo]), number) + fUffFileExt;
}

std::u16string TFormMain::SignalFilePath(int faNo, int32_t number) const {
  const std::u16string name = SignalFileName(faNo, number);
  // Passes the empty name on, so an invalid area number does not yield the bare folder as a file
  // path.
  return name.empty() ? name : fUffDDir + name;
}

// A failure is logged and shown but does not stop the start, as the ride itself does not need this
// file.
void TFormMain::WriteTesselScanResultFile() {
  const std::u16string path = fUffDDir + u"TavoTesselScanResult_" + NowFileStamp() + u".txt";
  int32_t errorNo = 0;
  if (!fTavo5Sys->WriteSensorScanResultFile(path, errorNo)) {
    AddLogLine(u"TAVO TESSEL scan result file \"" + path + u"\" could not be written.");
    ErrorDlg(fMsgs.GetMsg(117) + CrLf + path + CrLf + fMsgs.GetMsg(118));
  }
}

void TFormMain::EnableRideButtonsAndStartingStatus() {
  ButtonMetadata->setEnabled(true);
  ButtonStatistics->setEnabled(true);
  ShowStatusLabel(fMsgs.GetMsg(12), ColorOrange);
  // Paints at once instead of waiting for the event loop, so that the status can appear before the
  // recording files are prepared.
  repaint();
}

// Names and prepares the files first and enables installation mode last. The naming function given
// to the bridge holds its own copies of folder, address and extension, so it does not reach into
// the form when called ahead of this thread.
bool TFormMain::StartVantelRecording() {
  if (!fTavo5Sys) return false;
  // Door state recording uses one fixed file per area, number 1, so the numbering by openings
  // below is left out in that mode.
  if (fDoorStateRecording)
    for (int n = 1; n <= fTavo5Sys->FACount(); ++n) fTavo5Sys->SetSignalFilePath(n, SignalFilePath(n, 1));
  // Each opening's file by its number, which the bridge follows ahead of this thread.
  for (int n = 1; n <= fTavo5Sys->FACount() && fUffRecording && !fDoorStateRecording; ++n)
    fTavo5Sys->NumberSignalFiles(static_cast<uint8_t>(n), fNumberOffset[n] + fSignalFileCount[n],
                                 [dir = fUffDDir, addr = static_cast<uint16_t>(fFAAddrs[n]), ext = fUffFileExt](
                                     int32_t number) { return dir + SignalFileBaseName(addr, number) + ext; });
  // The ride's first files are made before installation mode, whose first opening may come at
  // once: each holds its opening whole, however slow the disk. Later ones are prepared while the
  // doors ride.
  for (int n = 1; n <= fTavo5Sys->FACount(); ++n) PrepareVantelRecordingOfNextOpening(n);
  fTavo5Sys->WaitForPreparedRecordings();
  int32_t errorNo = 0;
  if (!fTavo5Sys->EnableInstMode(errorNo)) {
    const std::u16string text = u"fTavo5Sys.EnableInstMode error " + IntToHexMin(errorNo);
    AddLogLine(text);
    // The files made ahead go with the start that failed.
    for (int n = 1; n <= fTavo5Sys->FACount(); ++n) {
      // Has its own error number and is not evaluated: the user is told why installation mode
      // failed, not how the cleanup went.
      int32_t stopErrorNo = 0;
      (void)fTavo5Sys->StopUffRecording(static_cast<uint8_t>(n), stopErrorNo);
    }
    ErrorDlg(text);
    return false;
  }
  SetAllFAStatusWaiting();
  ActionStopTestRide->setEnabled(true);
  TimerSignalDisplay->stop();
  CheckBoxSignalDisplay->setEnabled(false);
  if (fAutomaticMode) StartAutoModeStopTimer(0, AutoModeStopIntervalMs(fAutoModeTimeout));
  fControlCounter = 0;
  if (fUseTimerControl) TimerControl->start();
  return true;
}

// Goes through all MaxFACount places, not just the areas in use, so nothing is left over from a
// larger system. The signal file counts are reset separately, before the way to the analyzers
// branches off.
void TFormMain::ResetRideState() {
  fEndOfTestRide = {};
  fLastPostprocessing = {};
  fFANoGUISelected = 0;
  for (int n = 1; n <= MaxFACount; ++n) {
    fFAAddrs[n] = 0;
    fFASenCnts[n] = 0;
    fElemCombNames[n].clear();
    fFACycleTabPtrs[n] = nullptr;
    fDoorOpen[n] = false;
    fResultRowNos[n] = 0;
    fResultBeforeClosing[n] = false;
    fInCount[n] = fOutCount[n] = fCurrInCount[n] = fCurrOutCount[n] = 0;
  }
  fStopped = false;
}

void TFormMain::ResetSignalFileCounts() { fSignalFileCount.fill(0); }

// Does not let a standard exception out: a log that cannot be written is noted as a failure of the
// ride and shown, and the caller goes on.
void TFormMain::WriteUserLogToTextFile(const std::u16string& text) {
  try {
    const std::u16string path = fUffDDir + ExeNameWithoutExt() + u"_" + NowFileStamp() + u".log";
    const std::u16string logText = FormZentLog() ? FormZentLog()->Text() : std::u16string();
    AppendTextToFile(logText + NowDateTimeStamp() + u" " + text, path, false);
  } catch (const std::exception& e) {
    const std::u16string message = u"FormMain.WriteUserLogToTextFile: " + AnsiToText(e.what());
    fRideOutcome.NoteFailure(message);
    ShowInformationBox(message);
  }
}

// Sensors are compared by position, so the same sensors in another order count as another system.
// The system counts them from 0, the metadata from 1. Without a metadata form there is nothing to
// compare, and the answer is false.
bool TFormMain::SameTesselSystemAsMetadata() const {
  if (!fTavo5Sys || MetadataFormOrNull() == nullptr) return false;
  const TMetadataModel& model = MetadataFormOrNull()->Model();
  const int count = fTavo5Sys->SensorCountFiltered();
  if (count != model.SenCount()) return false;
  for (int k = 0; k < count; ++k) {
    if (fTavo5Sys->GetFANoOfFilteredSensor(k) != model.GetSenFANo(k + 1)) return false;
    if (fTavo5Sys->GetFilteredSensorInfoStr(k) != model.GetSenInfo(k + 1)) return false;
  }
  return true;
}

// A single difference is enough: a ride recorded with fNoScan off cannot be resumed with it on.
bool TFormMain::FlagsDifferFromProtocol() const {
  return TavoIni->TAVOTessel != fTavoTesselPlr || fUffRecording != fUffRecordingPlr ||
         fUtpPcAddrUsage != fUtpPcAddrUsagePlr || fNoScan != fNoScanPlr ||
         fFunctionAreaExclusion != fFunctionAreaExclusionPlr || fDoorStateControl != fDoorStateControlPlr ||
         fDoorStateRecording != fDoorStateRecordingPlr || fCraneRunwayTest != fCraneRunwayTestPlr ||
         fCountCategoryResolution != fCountCategoryResolutionPlr || fSensorAndFAStatuses != fSensorAndFAStatusesPlr;
}

// ---- The status of all doors --------------------------------------------------------------------

void TFormMain::SetAllFAStatus(int msgNo, uint32_t color) {
  const std::u16string text = fMsgs.GetMsg(msgNo);
  // Each door keeps its own copy of text and colour, as SetFAStatus may later change one door
  // alone.
  for (int n = 1; n <= FACount(); ++n) {
    fStatus[n] = text;
    fColor[n] = color;
  }
  ShowStatusLabel(text, color);
}

void TFormMain::SetFAStatus(int faNo, int msgNo, uint32_t color) {
  fStatus[faNo] = fMsgs.GetMsg(msgNo);
  fColor[faNo] = color;
  // There is one label for all doors, so a change at a door that is not selected is only stored.
  if (faNo == GetFANoSelected()) ShowStatusLabel(fStatus[faNo], color);
}

void TFormMain::ShowStatusLabel(const std::u16string& text, uint32_t color) {
  fLabelStatusColor = color;
  LabelStatus->setText(Q(text));
  // QColor::name gives the form "#rrggbb", which a style sheet accepts; ColorRed becomes
  // "#ff0000".
  LabelStatus->setStyleSheet(QStringLiteral("color: %1;").arg(TColorToQColor(color).name()));
}

// The numbers are positions in the message table: 16 is "Stopped", 13 "Waiting for door
// opening..." and 15 "Is stopping...".
void TFormMain::SetAllFAStatusStopped() { SetAllFAStatus(16, ColorRed); }
void TFormMain::SetAllFAStatusWaiting() { SetAllFAStatus(13, ColorGreen); }
void TFormMain::SetAllFAStatusStopping() { SetAllFAStatus(15, ColorOrange); }

} // namespace pendlor::windows
