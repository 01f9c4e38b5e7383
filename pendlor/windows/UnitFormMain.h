#pragma once

// The main window: program start-up of the test-ride workflow, the first activation with its
// mode decisions, closing and destruction, the test-ride history and the settings that the
// window writes back. The ride itself (start, events, grid, stop, files) joins in files of
// its own with the unit name as prefix.

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/RideThreads.h"
#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavo5ClWindowMessages.h"
#include "pendlor/windows/MetadataModel.h"
#include "pendlor/windows/ProtocolFile.h"
#include "pendlor/windows/ProtocolRows.h"
#include "pendlor/windows/RideFilesWriter.h"
#include "pendlor/windows/StatisticsModel.h"
#include "pendlor/windows/UnitPendlor.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QWidget;

namespace Ui {
class TFormMain;
}
namespace pendlor::foundation {
class TTavoIni;
}
namespace pendlor::comm {
class TFormAnaQueryOptions;
}
namespace pendlor::analyzer {
class TFormTavoFAWinRingBuffer;
class TTavoAna;
class TTavoCycleTab;
}

namespace pendlor::windows {

class TFormMetadata;

inline constexpr int MainMsgCount = 168;

// What the test-ride mode selection reads and writes of the main window.
class ITestRideModeHost {
public:
  virtual ~ITestRideModeHost() = default;
  virtual bool ExpertMode() const = 0;
  virtual bool DeveloperMode() const = 0;
  virtual bool PreferNolf() const = 0;
  virtual bool VantelNolfDriverIsActive() const = 0;
  virtual bool VantelUdpDriverIsActive() const = 0;
  virtual bool UffRecording() const = 0;
  virtual void SetUffRecording(bool value) = 0;
  virtual bool UtpPcAddrUsage() const = 0;
  virtual void SetUtpPcAddrUsage(bool value) = 0;
  virtual bool FunctionAreaExclusion() const = 0;
  virtual void SetFunctionAreaExclusion(bool value) = 0;
  virtual bool DoorStateControl() const = 0;
  virtual void SetDoorStateControl(bool value) = 0;
  virtual bool DoorStateRecording() const = 0;
  virtual void SetDoorStateRecording(bool value) = 0;
  virtual bool CraneRunwayTest() const = 0;
  virtual void SetCraneRunwayTest(bool value) = 0;
  // The sensor system whose driver the interface list chooses; none without one.
  virtual sensorbridge::TTavo5Sys* Tavo5Sys() const = 0;
};

class TFormMain : public QMainWindow, public ITestRideModeHost {
  Q_OBJECT

public:
  // Automatic: one ride by itself, described by AutoParams.ini (ignored with an offline file).
  // The boxes are the caller's to keep unattended.
  explicit TFormMain(TRunMode runMode, QWidget* parent = nullptr);
  ~TFormMain() override;

  // ---- Seams for tests ------------------------------------------------------------------------
  // Runs inside creation, so that a test can make it fail.
  static std::function<void()>& CreationProbe();
  // Ends the application after a failed creation; by default a queued quit.
  static std::function<void()>& ApplicationTerminator();

  // ---- Properties ----------------------------------------------------------------------------
  bool ExpertMode() const override { return fExpertMode; }
  bool DeveloperMode() const override { return fDeveloperMode; }
  bool OfflineMode() const { return fOfflineMode; }
  bool OfflineModeCsv() const { return fOfflineModeCsv; }
  bool AutomaticMode() const { return fAutomaticMode; }
  // The ride's outcome; a start forgets the last ride's.
  foundation::TRideOutcome& RideOutcome() { return fRideOutcome; }
  bool UseVantel() const { return fUseVantel; }
  bool PreferNolf() const override;
  bool VantelNolfDriverIsActive() const override;
  bool VantelUdpDriverIsActive() const override;
  bool VantelCanDriverIsActive() const;
  bool VantelSerialDriverIsActive() const;
  bool UffRecording() const override { return fUffRecording; }
  void SetUffRecording(bool value) override { fUffRecording = value; }
  bool NoScan() const { return fNoScan; }
  void SetNoScan(bool value) { fNoScan = value; }
  bool FunctionAreaExclusion() const override { return fFunctionAreaExclusion; }
  void SetFunctionAreaExclusion(bool value) override { fFunctionAreaExclusion = value; }
  bool DoorStateControl() const override { return fDoorStateControl; }
  void SetDoorStateControl(bool value) override { fDoorStateControl = value; }
  bool DoorStateRecording() const override { return fDoorStateRecording; }
  void SetDoorStateRecording(bool value) override { fDoorStateRecording = value; }
  bool CraneRunwayTest() const override { return fCraneRunwayTest; }
  void SetCraneRunwayTest(bool value) override { fCraneRunwayTest = value; }
  bool UtpPcAddrUsage() const override { return fUtpPcAddrUsage; }
  void SetUtpPcAddrUsage(bool value) override;
  const std::u16string& ComputerAndUserNamePlr() const { return fComputerAndUserNamePlr; }
  bool CraneRunwayTestPlr() const { return fCraneRunwayTestPlr; }
  const std::u16string& UffRootDDir() const { return fUffRootDDir; }
  const std::u16string& UffDDir() const { return fUffDDir; }
  void SetUffDDir(const std::u16string& value);
  sensorbridge::TTavo5Sys* Tavo5Sys() const override { return fTavo5Sys; }
  uint8_t SenCount() const;
  void SetSenCount(uint8_t value);
  uint8_t FACount() const;
  void SetFACount(uint8_t value);
  uint8_t FACountGUI() const;
  const foundation::TMsgs& Msgs() const { return fMsgs; }
  sensorbridge::TWindowMessagePoster& MessageTarget() { return *fMessageTarget; }
  // Whoever keeps the target beyond the window finds it detached: its posts fail.
  std::shared_ptr<sensorbridge::TWindowMessagePoster> SharedMessageTarget() const { return fMessageTarget; }
  bool FirstFormActivation() const { return fFirstFormActivation; }
  int32_t ControlCounterDoorClosed() const { return fControlCounterDoorClosed; }
  int32_t ControlCounterDoorOpened() const { return fControlCounterDoorOpened; }
  bool UseTimerControl() const { return fUseTimerControl; }
  bool CountCategoryResolution() const { return fCountCategoryResolution; }
  const std::u16string& ReportFilePathOfCmdLine() const { return fReportFilePath; }
  const std::u16string& ApplProgNameAndVerStrPlr() const { return fApplProgNameAndVerStrPlr; }
  const std::u16string& OSVerAndNameStrPlr() const { return fOSVerAndNameStrPlr; }
  const std::u16string& ApplProgCmdLinePlr() const { return fApplProgCmdLinePlr; }
  const std::u16string& ApplProgStartDateTimeStrPlr() const { return fApplProgStartDateTimeStrPlr; }
  // The analyzer query dialog; none only while the window is being made or after its end.
  comm::TFormAnaQueryOptions* FormAnaQueryOptions() const { return fFormAnaQueryOptions.get(); }
  bool CanMode() const { return fCanMode; }

  uint8_t GetFANo(int position) const;
  uint8_t GetFANoSelected() const;
  uint8_t GetFANoGUI(int faNo) const;
  uint16_t GetCraneRunwayTestRefInCount(int door) const;
  uint16_t GetCraneRunwayTestRefOutCount(int door) const;
  TCraneRunwayTestDirection GetCraneRunwayTestInitDirection(int door) const;

  // ---- Controls (named as the language files know them) --------------------------------------
  QAction* ActionStartTestRide = nullptr;
  QAction* ActionStopTestRide = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonStop = nullptr;
  QPushButton* ButtonMetadata = nullptr;
  QPushButton* ButtonStatistics = nullptr;
  QCheckBox* CheckBoxSignalDisplay = nullptr;
  QSlider* TrackBarFont = nullptr;
  QLabel* LEDLabelDate = nullptr;
  QLabel* LEDLabelTime = nullptr;
  QLabel* LabelOffLineMode = nullptr;
  QLabel* LabelStatusTitle = nullptr;
  QLabel* LabelStatus = nullptr;
  QLabel* LabelAbout = nullptr;
  QListWidget* ListBoxTestRides = nullptr;
  QStatusBar* StatusBar = nullptr;
  QTableWidget* StringGridCount = nullptr;
  QWidget* PanelSignalDisplay = nullptr;
  std::array<QWidget*, 4> PanelDoor{};
  std::array<QPushButton*, 4> LMDShapeButtonDoorO{};
  std::array<QPushButton*, 4> LMDShapeButtonDoorC{};
  std::array<QTimer*, 4> TimerResult{};
  QTimer* TimerClock = nullptr;
  QTimer* TimerSignalDisplay = nullptr;
  QTimer* TimerRecording = nullptr;
  QTimer* TimerAutoMode = nullptr;
  QTimer* TimerAutoModeStop = nullptr;
  QTimer* TimerControl = nullptr;
  QTimer* TimerAnalyzerStreamWatch = nullptr;

public slots:
  void FormActivate();
  void TimerClockTimer();
  void LabelAboutClick();
  void ListBoxTestRidesMouseUp(int x, int y);

public:
  int SelectTestRideHistoryItem(int index);
  void PushTestRideHistory();
  void ReadTestRideHistory();
  void WriteTestRideHistory();

  // ---- The ride: start, events, stop ----------------------------------------------------------
  void ActionStartTestRideExecute();
  bool StartTestRide();
  // The function-area selection of a ride with excluded areas; true when it ended with OK.
  bool ShowFASelectionTable();
  bool PrepareTestRideDirectory(bool resume);
  bool StartVantelRecording();
  // ---- The analyzer branches of the ride ----
  // The start of a ride with an analyzer, once its folder and rows are set; true when the ride
  // started.
  bool StartTestRideWithAnalyzer(bool resume, bool sameProtocol, uint8_t rememberedPosition);
  void BuildFAListIndices();
  int32_t FaListIndex(int faNo) const { return faNo >= 1 && faNo <= MaxFACount ? fFaListIndices[faNo] : 0; }
  analyzer::TFormTavoFAWinRingBuffer* GetFormTavoFAWinRingBuffer(int faNo);
  bool CreateFAWinRingBuffers();
  void CloseFAWinRingBuffers();
  bool StartAnalyzerRecording();
  bool SameAnalyzerAsMetadata() const;
  void ReadFAData(int position);
  void DetermineSignalFileNumberOffsets();
  void ResetRideState();
  void ResetSignalFileCounts();
  std::u16string SignalFileName(int faNo, int32_t number) const;
  std::u16string SignalFilePath(int faNo, int32_t number) const;
  void WriteTesselScanResultFile();
  void WriteUserLogToTextFile(const std::u16string& text);
  bool SameTesselSystemAsMetadata() const;
  bool FlagsDifferFromProtocol() const;
  void SetAllFAStatusStopped();
  void SetAllFAStatusWaiting();
  void SetAllFAStatusStopping();
  bool StartUffRecordingOnDoorOpen(int faNo, int32_t& errorNo);
  // The sensor system starts the area's next signal file at the opening's moment, so that the
  // file does not wait for this thread.
  void PrepareVantelRecordingOfNextOpening(int faNo);
  // A row's data that the wire lost: the ride fails with the text, and the log has it.
  void NoteRowLoss(const std::u16string& text);
  void ActionStopTestRideExecute();
  void StopTestRide();
  bool StopTestRideAndSave();
  bool WriteProtocolAndReportAndLog();
  bool Stopped() const { return fStopped; }
  bool TestRideStartSuccessful() const { return fTestRideStartSuccessful; }
  int32_t ResultRowNo(int faNo) const { return faNo >= 1 && faNo <= MaxFACount ? fResultRowNos[faNo] : 0; }
  const std::u16string& FAStatus(int faNo) const { return fStatus.at(faNo); }
  uint32_t FAColor(int faNo) const { return fColor.at(faNo); }
  // The program's metadata window; without one (tests) the window's own, made on first use.
  TFormMetadata& MetadataForm();
  TFormMetadata* MetadataFormOrNull() const;

public slots:
  void TimerResult1Timer();
  void TimerRecordingTimer();

public:
  // The window-message handlers.
  void DoorStatusChangeMessageHandler(uint8_t faNo, uint8_t doorOpen);
  void CountResultRecMessageHandler(uint8_t faNo, uint8_t lParam);
  void CounterUpdateRecMessageHandler(uint8_t faNo, uint8_t lParam, int32_t boardingSum, int32_t alightingSum);
  void ContainerUpdateProgressMessageHandler(uintptr_t wParam, intptr_t lParam);

  // ---- The count grid: a view of the selected door's rows (grid rows count with the header) ----
  TProtocolStore& Rows() { return fRows; }
  TMetadataModel& Metadata() { return fMetadata; }
  TStatisticsModel& Statistics() { return fStatistics; }
  void ClearProtocolsAndGrid();
  void EnableCountGrid();
  void CommitGridEdits();
  // A cell of the grid changed (typed or shown): the selected door's row or pending row takes it.
  void GridItemChanged(const QTableWidgetItem* item);
  void ProtocolRowToGrid(int32_t k);
  void PendingRowToGrid();
  void ShowSelectedFAProtocol();
  // After the selected door's rows from `from` on changed or were added: those rows, the pending
  // row and the grid's row count; the other rows stay as they are.
  void ShowSelectedFARowsFrom(int32_t from);
  void ClearGridRow(int32_t k);
  void SetGridRowCount(int32_t n);
  int32_t GridRowCount() const;
  int32_t FitGridRowCount() const;
  void RestoreGridCell();
  void SetEditCellBelowLastRow(int faNo);
  void SetEditCellToFirstRow(int faNo);
  // The editing rule of a grid cell (row 0 is the header).
  bool StringGridCountSelectCell(int32_t row, int32_t col) const;
  bool StringGridCountCanEditCell(int32_t row, int32_t col) const { return StringGridCountSelectCell(row, col); }
  // Whether the cell uses the positive-number editor.
  bool StringGridCountGetEditorTypePositive(int32_t col) const { return col == ManualInCol || col == ManualOutCol; }
  // A key in the grid (or its in-place editor); true when it was swallowed. Only Tab has rules:
  // after a door opened it jumps to the newest row, in "Remarks" it shows the editor, and it
  // never enters the protected columns.
  bool StringGridCountKeyPress(const QKeyEvent& key);
  bool StringGridCountKeyDown(const QKeyEvent& key);
  void TrackBarFontChange();
  void SelectDoorPosition(int position);
  void UpdateStatisticsOfFA(int faNo);
  void CalculateStatisticsAndUpdateWindow(int faNo);
  // The statistics of all doors, then the statistics window; the metadata window.
  void ButtonStatisticsClick();
  void ButtonMetadataClick();
  // The grid's text of a cell (row 0 is the header).
  std::u16string GridCell(int32_t row, int32_t col) const;
  void SetGridCell(int32_t row, int32_t col, const std::u16string& text);

  // ---- Protocol and report files --------------------------------------------------------------
  bool WriteProtocolAndReport(std::u16string& errorText);
  bool WriteProtocolAndReport(uint32_t& durationMs, std::u16string& errorText);
  // Hands the files' content to the writer without waiting; the status bar and the log hear of
  // the outcome once the files are on disk.
  void QueueProtocolAndReportAndLog();
  // The status bar and the log after a write; an error box when it failed.
  void AnnounceRideFilesWritten(const TRideFilesResult& result);
  // The one writer of the ride's files, made on first use.
  TRideFilesWriter& RideFilesWriter();
  bool LoadProtocol(uint32_t& durationMs, std::u16string& errorText);
  bool LoadProtocolAndLog();
  bool LoadReportCsv(uint32_t& durationMs, std::u16string& errorText);
  bool LoadReportCsvAndLog();
  TRideRecord RideRecord() const;

  // Paths of the current test-ride directory.
  std::u16string ProtocolFilePath() const;
  std::u16string ReportFilePath() const;
  bool BackupProtocolFile(const std::u16string& suffix);
  bool BackupReportFile(const std::u16string& suffix);

  // Where the rows in memory came from, which decides whether they may replace the files of
  // the ride they belong to.
  enum class TRideRowsOrigin : uint8_t {
    None,       // no rows (cleared)
    LoadFailed, // a protocol or list that could not be read: never the source of a rewrite
    Recorded,   // a new ride started in this program run
    Loaded,     // read from the ride's files and not ridden on
    Resumed,    // read from the ride's files and ridden on
  };
  TRideRowsOrigin RideRowsOrigin() const { return fRowsOrigin; }
  // The one decision before protocol and report are rewritten from the rows in memory. A ride
  // of this run is always written; loaded rows only into their own ride's folder and, outside
  // offline mode, only when ridden on or edited since they were read. False (logged) when
  // nothing may be written now. Changes nothing.
  bool RideFilesMayBeRewritten();
  // Before loaded rows that were ridden on or edited replace the stored files, copies of both
  // files whose suffix names the reason, once; false when a copy failed, which fails the ride.
  bool BackUpRideFilesBeforeRewrite();
  void WarnFACountAboveFour();
  void ReadSensorExcludeList();

  // The window's message dialogs (in automatic mode only logged, as every box is).
  void ErrorDlg(const std::u16string& text);
  void WarningDlg(const std::u16string& text);
  void InformationDlg(const std::u16string& text);

  // ---- Door panels, door control and the signal display -----------------------------------------
  std::array<QLabel*, 4> LabelDoor{}, LabelEC{}, LabelFA{};
  QWidget* BevelSignalDisplay = nullptr;
  QWidget* DrawGridSignalDisplay = nullptr;
  uint8_t FANoOffsGUI() const { return fFANoOffsGUI; }
  uint8_t FANoGUISelected() const { return fFANoGUISelected; }
  bool DoorOpen(int faNo) const { return faNo >= 1 && faNo <= MaxFACount && fDoorOpen[faNo]; }
  enum class TDoorPanelLook { Plain, Selected };
  void UpdateDoorPanel(int position, TDoorPanelLook look);
  void UpdateDoorButtons(int position);
  void RebuildDoorPanels(int position);
  // A click on the panel (or one of its labels) of the door position.
  void DoorClick(int position);
  void RefreshSelectedDoorView();
  bool NextFAPage(uint8_t& offset) const;
  bool PrevFAPage(uint8_t& offset) const;
  // The window's key preview; true when the key was consumed.
  bool FormKeyDown(const QKeyEvent& key);
  void LMDShapeButtonDoorOpenClick(int position);
  void LMDShapeButtonDoorCloseClick(int position);
  // One cell of the signal display (row 0 is the header), drawn into rect.
  void DrawGridSignalDisplayDrawCell(QPainter& painter, int col, int row, const QRect& rect);
  // An element's row of the signal display: its name, or its newest value as a bar.
  void DrawAnalyzerSignalCell(QPainter& painter, int faNo, int col, int row, const QRect& rect);

public slots:
  void TimerControlTimer();
  void CheckBoxSignalDisplayClick();
  void TimerSignalDisplayTimer();

private:
  // The door panels' own wiring: label clicks reach their panel, the buttons their colours.
  void BindDoorPanels();
  void BuildSignalDisplayAndDoorTimers();
  void ChangeFAPage(uint8_t offset);
  // Mouse clicks on the door panels and the key preview.
  bool DoorPanelsEventFilter(QObject* watched, QEvent* event);
  // The grid's keys, after the window's key preview, and its width.
  bool CountGridEventFilter(QObject* watched, QEvent* event);
  // The grid's column widths for its font, at least what their texts need; "Remarks" as wide as
  // the room left, at least its own width (fRemarksColWidth).
  void FitGridColumns();
  void StretchRemarksColumn();
  bool DoorStateControlActive() const { return fDoorStateControl && fUseVantel && fTavo5Sys != nullptr; }

public:
  // ---- Automatic mode: one ride without the user, described by AutoParams.ini ----------------
  const std::u16string& AutoModeParamsFilePath() const { return fAutoModeParamsFilePath; }
  const std::u16string& AutoModeUffRootDDir() const { return fAutoModeUffRootDDir; }
  int32_t AutoModeListBoxItemIndex() const { return fAutoModeListBoxItemIndex; }
  int32_t AutoModeTimeout() const { return fAutoModeTimeout; }
  // "Output Path" := the test-ride directory. Nothing outside automatic mode.
  void WriteAutoModeOutputPath();
  // The run's end, written last: "Result" "OK" when the ride ran, stopped and lost nothing, else
  // "Error" with the first failure's text in "Error Text". Gives the program's exit status.
  int WriteAutoModeEndResult();
  // The window's end before it goes (its destructor's, at most once): the ride's threads, its
  // files, and in automatic mode the run's end (WriteAutoModeEndResult). Gives the exit status
  // of that end (0 for "OK"); 1 outside automatic mode.
  int EndRun();
  // Notes every signal file that a row names but that is not there (written whole or not at all)
  // as a failure of the ride, logged once with the count and the first name.
  void CheckSignalFilesOfRows();

  // The operating system asked the program to end (signalName "SIGTERM", "SIGINT", "SIGHUP"):
  // the window closes as when the user closes it, stopping a running ride, which ends as an error
  // of the run; before the ride's start it ends as a run whose ride never started. Called from
  // the main block once no handler is running, never inside one; nothing once the window closes.
  void CloseOnTerminationRequest(const std::u16string& signalName);

public slots:
  // The first tick starts the ride; the stop timer's tag 0 stops it, tag 1 closes the window.
  void TimerAutoModeTimer();
  void TimerAutoModeStopTimer();

private:
  // Sets the stop timer's tag and interval; an interval of 0 starts no timer.
  void StartAutoModeStopTimer(int tag, int32_t intervalMs);

protected:
  void customEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // How the window's ride ends (the last one's, between rides). First of the members, so that
  // everything it is handed to goes before it.
  foundation::TRideOutcome fRideOutcome;
  // The controls as the window's form file lays them out; the pointers above lead into it.
  std::unique_ptr<Ui::TFormMain> fUi;
  void BuildControls();
  // Sizes that follow the texts in use: the grid's columns, the status label, the history list.
  void FitLayoutToTexts();
  void PlaceAtOpeningSize();
  void FitSignalDisplayToTexts();
  void InitMainMsgs();
  void FormCreate();
  void ReadSwitches();
  bool FormCloseQuery();
  void FormClose();
  void StopRideThreads();
  void FormDestroy();
  void ResetTestRideData();
  void ApplyModeCaption();
  void DetermineEnvironmentTexts();
  // The environment texts and the ten flags that a new ride's protocol records: the current ones.
  void TakeCurrentProtocolFlagsAndEnvironment();
  // What the files hold now, with the grid's entries taken in: the rows as far as they changed
  // since the last hand-over, so the result goes to the writer and nowhere else.
  std::unique_ptr<TRideFilesSnapshot> RideFilesSnapshot();
  // The rows in memory have just been read (or failed to be read) from the ride's files, or
  // belong to the ride that has just started.
  void NoteRideRowsLoaded(bool loaded);
  void NoteRideRowsStarted(bool resumed);
  // The protocol's text of the rows and metadata in memory, as a recording ride writes it.
  std::u16string RideRowsProtocolText();

  void SetAllFAStatus(int msgNo, uint32_t color);
  // One door's status; the status label shows it when that door is the selected one.
  void SetFAStatus(int faNo, int msgNo, uint32_t color);
  void ShowStatusLabel(const std::u16string& text, uint32_t color);
  // Runs the start or the stop once at a time: an exception's text is logged with the action's
  // name and shown when it failed; success logs the stamped text.
  void RunRideAction(bool& running, bool& successful, const std::function<bool()>& body, const std::u16string& name,
                     const std::u16string& doneText);
  void TimerResultTimer(int tag);
  // Steps of the start-up: the door panels and the automatic mode.
  void EnableDoorPanel(int position, bool enable);
  void ReadAutoModeMainParams();
  void WriteAutoModeRunning();
  // The query dialog's analyzer of the current link: the CAN one in CAN mode, else the COM one.
  const analyzer::TTavoAna* QueryDialogAnalyzer() const;
  // The analyzer parts of the ride's steps.
  void ReadAnalyzerFAData(int faNo);
  // The kind of an analyzer's window message, which decides the door numbers it may name.
  enum class TAnalyzerEvent { DoorChange, CountResult };
  bool AcceptAnalyzerEvent(uint8_t faNo, TAnalyzerEvent event);
  void AnalyzerDoorClosed(uint8_t faNo);
  bool AnalyzerDoorOpenRecording(int faNo, const std::u16string& path, const std::u16string& location, int32_t& errorNo);
  void TakeAnalyzerCounts(uint8_t faNo, uint32_t& boarding, uint32_t& alighting);
  void AnalyzerResultTimer(int tag);
  // The verification counting's polls over COM on a recording tick; false when one failed.
  bool PollAnalyzerOnTick(bool pollNow, int32_t& errorNo);
  void SetAnalyzerWindowsStopped();
  void StopAnalyzerRide();
  // During an analyzer ride: CAN's stream watch, COM's lost line.
  void WatchAnalyzerStream(bool on);
  void CanStreamWatchTimer();
  void AnalyzerLineLost(const std::u16string& text);
  // The start's arming: metadata and statistics buttons, and the status "Is starting...".
  void EnableRideButtonsAndStartingStatus();
  bool ComWithoutUffRecording() const { return !fUseVantel && !fCanMode && !fUffRecording; }

  bool fExpertMode = false;
  bool fDeveloperMode = false;
  bool fCraneRunwayTest = false;
  std::array<uint16_t, 4> fCraneRunwayTestRefInCounts{};
  std::array<uint16_t, 4> fCraneRunwayTestRefOutCounts{};
  std::array<TCraneRunwayTestDirection, 4> fCraneRunwayTestInitDirections{};
  std::array<TCraneRunwayTestDirection, 4> fCraneRunwayTestNextDirections{};
  bool fUffRecording = false;
  bool fUseVantel = false;
  bool fDoorStateControl = false;
  bool fDoorStateRecording = false;
  bool fToUseConfigAndUpdateMode = false;
  bool fUseUtf8 = false;
  bool fUtpPcAddrUsage = false;
  bool fNoScan = false;
  bool fFunctionAreaExclusion = false;
  bool fCountCategoryResolution = false;
  bool fSensorAndFAStatuses = false;
  bool fSaveProtocolOnNewCountResRec = false;
  bool fOfflineMode = false;
  bool fOfflineModeCsv = false;
  std::u16string fReportFilePath;
  std::u16string fApplProgNameAndVerStrPlr, fOSVerAndNameStrPlr, fComputerAndUserNamePlr, fApplProgCmdLinePlr,
      fApplProgStartDateTimeStrPlr;
  bool fTavoTesselPlr = false, fUffRecordingPlr = false, fUtpPcAddrUsagePlr = false, fNoScanPlr = false,
       fFunctionAreaExclusionPlr = false, fDoorStateControlPlr = false, fDoorStateRecordingPlr = false,
       fCraneRunwayTestPlr = false, fCountCategoryResolutionPlr = false, fSensorAndFAStatusesPlr = false;
  foundation::TDateTime fStartOfTestRide, fEndOfTestRide, fLastPostprocessing;
  const TRunMode fRunMode;
  bool fAutomaticMode = false;
  // Of the automatic run's end once it is written.
  int fAutomaticRunExitCode = 1;
  // The ride ran and its stop went through (what "OK" needs besides no failure).
  bool fAutoModeRideStopped = false;
  std::u16string fAutoModeParamsFilePath;
  std::u16string fAutoModeUffRootDDir;
  int32_t fAutoModeListBoxItemIndex = -1;
  int32_t fAutoModeTimeout = 0;
  // What the start logs of "Timeout", and why it refuses to start (empty when it starts).
  std::u16string fAutoModeTimeoutLogLine, fAutoModeTimeoutError;
  int32_t fInitialRowCount = 0;
  int32_t fInitialRecTinv = 0;
  bool fFirstFormActivation = false;
  uint8_t fFANoOffsGUI = 0;
  uint8_t fFANoGUISelected = 0;
  std::array<int32_t, MaxFACount + 1> fSignalFileCount{};
  std::array<int32_t, MaxFACount + 1> fNumberOffset{};
  int32_t fProtocolRowLen = 0;
  // The ride's rows (with the pending rows and the categories), its metadata and statistics.
  TProtocolStore fRows;
  TMetadataModel fMetadata;
  TStatisticsModel fStatistics;
  std::array<bool, MaxFACount + 1> fDoorOpen{};
  std::array<int32_t, MaxFACount + 1> fResultRowNos{};
  // A result came while the door's last row was still open: it ended that opening, and the
  // closing that follows only sets the row's closing time (or, lost, lets the next opening in).
  std::array<bool, MaxFACount + 1> fResultBeforeClosing{};
  std::array<uint16_t, MaxFACount + 1> fInCount{}, fOutCount{}, fCurrInCount{}, fCurrOutCount{};
  std::array<int32_t, MaxFACount + 1> fFAAddrs{};
  std::array<uint8_t, MaxFACount + 1> fFASenCnts{};
  std::array<std::u16string, MaxFACount + 1> fElemCombNames{};
  std::array<analyzer::TTavoCycleTab*, MaxFACount + 1> fFACycleTabPtrs{};
  // The signal windows of the analyzer FAs during a ride, by FA number.
  std::array<std::unique_ptr<analyzer::TFormTavoFAWinRingBuffer>, MaxFACount + 1> fFAWins;
  int32_t fFirstEditableGridCol = 7;
  std::array<int32_t, MaxFACount + 1> fSelectedRow{}, fSelectedCol{};
  bool fFillingGrid = false; // the grid is being filled from the rows
  std::array<foundation::TDateTime, MaxFACount + 1> fStartTimes{}, fStopTimes{};
  std::array<std::u16string, MaxFACount + 1> fStatus{};
  std::array<uint32_t, MaxFACount + 1> fColor{};
  uint32_t fLabelStatusColor = 255;
  std::array<int32_t, MaxFACount + 1> fFaListIndices{};
  bool fIsB47COrCL = false;
  bool fCanMode = false;
  bool fSenCountReadFromFile = false;
  uint8_t fSenCount = 0;
  uint8_t fCanFaCount = 0;
  bool fFACountReadFromFile = false;
  uint8_t fFACount = 0;
  bool fStopped = true;
  bool fTimeoutOnStoppingTestRide = false;
  std::array<std::u16string, 10> fProtFileDoorEventItemNames{};
  std::u16string fUffFileExt;
  std::u16string fUffRootDDir;
  std::u16string fUffDDir;
  std::u16string fLastProtocolFilePath;
  TRideRowsOrigin fRowsOrigin = TRideRowsOrigin::None;
  std::u16string fRowsProtocolPath;   // the protocol file of the ride the rows belong to
  std::u16string fLoadedProtocolText; // their protocol text when they were read
  bool fRowsBackedUp = false;         // the ride's files were copied since the rows were read
  std::unique_ptr<std::recursive_mutex> fMutex;
  std::unique_ptr<comm::TFormAnaQueryOptions> fFormAnaQueryOptions; // made at creation, kept to the end
  // The ride's threads' owner keeps it; null once they are stopped.
  sensorbridge::TTavo5Sys* fTavo5Sys = nullptr;
  bool fTestRideStartSuccessful = false, fTestRideStopSuccessful = false;
  bool fSemaStartingTestRide = false, fSemaStoppingTestRide = false;
  bool fToSelectCurrentManualInCell = false;
  int fGridFontSize = 8;
  int fRemarksColWidth = 0;
  uint16_t fDesWaitIntvCnt = 0, fWaitIntvCnt = 0;
  int32_t fControlCounterDoorClosed = 0, fControlCounterDoorOpened = 0, fControlCounter = 0;
  bool fUseTimerControl = false;

  // Signal-window options of the ride's start.
  bool fUseDoorEventList = true;
  bool fDivideAdditionalCycles = false;

  foundation::TMsgs fMsgs;
  std::u16string fProgramTitle;
  std::shared_ptr<sensorbridge::TWindowMessagePoster> fMessageTarget =
      std::make_shared<sensorbridge::TWindowMessagePoster>(this);
  bool fDestroyed = false;
  // A close asked for by the operating system is running: no ride starts and no timer stops one.
  bool fClosingOnRequest = false;
  std::unique_ptr<TFormMetadata> fFormMetadata;
  // Made at the first write, kept by the ride's threads' owner; null once they are stopped.
  TRideFilesWriter* fRideFilesWriter = nullptr;
  // The owner of the ride's threads (the window's posts, the CAN interface, the ride-files
  // writer, the bridge): they end in StopRideThreads, in its order, before anything they use.
  foundation::TRideThreads fRideThreads{fRideOutcome};
};

// The 168 built-in texts of the window, by number.
extern const std::array<const char16_t*, MainMsgCount> MainMsgTexts;

// The main window's write-back of the settings (installed into the settings object). It needs
// no window: the settings object runs it at its own end, after the window is gone.
void WriteIniSettings(foundation::TTavoIni& settings);

} // namespace pendlor::windows
