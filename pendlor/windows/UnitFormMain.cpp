// The main window's controls, its creation and the switches it reads.
#include "pendlor/windows/UnitFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/WindowLayout.h"
#include "pendlor/windows/WindowTexts.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

#include "ui_UnitFormMain.h"

namespace pendlor::windows {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Gives back a stopped timer: the caller connects and starts it. The owner deletes it as its Qt
// parent.
QTimer* NewTimer(QObject* owner, const char* name, int intervalMs) {
  auto* timer = new QTimer(owner);
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(intervalMs);
  return timer;
}

} // namespace

// One function object is shared by all windows of the process. It is empty until somebody assigns
// it, so FormCreate tests it before the call.
std::function<void()>& TFormMain::CreationProbe() {
  static std::function<void()> probe;
  return probe;
}

// Shared and empty by default like CreationProbe; while it is empty, a failed FormCreate queues
// the application's quit itself.
std::function<void()>& TFormMain::ApplicationTerminator() {
  static std::function<void()> terminator;
  return terminator;
}

// Registers the first ends of the ride's threads, builds the controls, runs the start-up and sizes
// the window last, when the texts that decide its minimum size are in place. FormCreate catches
// standard exceptions itself, so the window is completely constructed even after a failed
// start-up; ProgramClosing then tells the difference.
TFormMain::TFormMain(TRunMode runMode, QWidget* parent) : QMainWindow(parent), fRunMode(runMode) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Pendlor"));
  // The first ends of the ride's threads: the library's posts to this window, then the CAN
  // interface, which the analyzer query and the CAN rides set up while the window lives.
  fRideThreads.AtStop(TRideThreadsStage::WindowPosts, u"Window posts", [target = fMessageTarget] { target->Detach(); });
  fRideThreads.Keep(TRideThreadsStage::CanInterface, std::make_unique<comm::TCanInterface>(fRideOutcome));
  BuildControls();
  // Must come before FormCreate, which sets the flag when creation fails; cleared afterwards, that
  // failure would be lost.
  ProgramClosing = false;
  FormCreate();
  PlaceAtOpeningSize();
}

TFormMain::~TFormMain() { (void)EndRun(); }

// The threads stop before FormDestroy, which therefore finds neither the bridge nor the ride-files
// writer. The destructor drops the exit status, so a caller that needs it has to call this itself.
int TFormMain::EndRun() {
  StopRideThreads();
  FormDestroy();
  return fAutomaticRunExitCode;
}

// The window's ride threads end here, before anything they use goes, in the one order of
// their owner (TRideThreadsStage): the posts to this window fail from here on, the CAN threads
// end, the ride-files writer writes the last copy handed over, and the bridge ends its own in
// its order (TTavo5Sys::EndThreadsWork: the preparer, the drivers with their receive threads,
// the signal-file closer).
void TFormMain::StopRideThreads() {
  // The owner held the bridge and the writer, and the two pointers were only borrowed. Setting
  // them to null makes the checks in the driver queries, SenCount and FACount take effect for
  // calls that come after the stop.
  fRideThreads.StopAll();
  fRideFilesWriter = nullptr;
  fTavo5Sys = nullptr;
}

// Creates the controls from the form file, copies their addresses into the public pointers and
// connects them. The door arrays are indexed from 0, so door position 1 is element 0. FormCreate
// relies on all of this, since it loads texts into the controls and measures them.
void TFormMain::BuildControls() {
  fUi = std::make_unique<Ui::TFormMain>();
  fUi->setupUi(this);
  ActionStartTestRide = fUi->ActionStartTestRide;
  ActionStopTestRide = fUi->ActionStopTestRide;
  ButtonStart = fUi->ButtonStart;
  ButtonStop = fUi->ButtonStop;
  ButtonMetadata = fUi->ButtonMetadata;
  ButtonStatistics = fUi->ButtonStatistics;
  CheckBoxSignalDisplay = fUi->CheckBoxSignalDisplay;
  TrackBarFont = fUi->TrackBarFont;
  LEDLabelDate = fUi->LEDLabelDate;
  LEDLabelTime = fUi->LEDLabelTime;
  LabelOffLineMode = fUi->LabelOffLineMode;
  LabelStatusTitle = fUi->LabelStatusTitle;
  LabelStatus = fUi->LabelStatus;
  LabelAbout = fUi->LabelAbout;
  ListBoxTestRides = fUi->ListBoxTestRides;
  StatusBar = fUi->StatusBar;
  StringGridCount = fUi->StringGridCount;
  connect(StringGridCount, &QTableWidget::itemChanged, this, &TFormMain::GridItemChanged);
  PanelSignalDisplay = fUi->PanelSignalDisplay;
  BevelSignalDisplay = fUi->BevelSignalDisplay;
  PanelDoor = {fUi->PanelDoor1, fUi->PanelDoor2, fUi->PanelDoor3, fUi->PanelDoor4};
  LabelDoor = {fUi->LabelDoor1, fUi->LabelDoor2, fUi->LabelDoor3, fUi->LabelDoor4};
  LabelEC = {fUi->LabelEC1, fUi->LabelEC2, fUi->LabelEC3, fUi->LabelEC4};
  LabelFA = {fUi->LabelFA1, fUi->LabelFA2, fUi->LabelFA3, fUi->LabelFA4};
  LMDShapeButtonDoorO = {fUi->LMDShapeButtonDoorO1, fUi->LMDShapeButtonDoorO2, fUi->LMDShapeButtonDoorO3,
                         fUi->LMDShapeButtonDoorO4};
  LMDShapeButtonDoorC = {fUi->LMDShapeButtonDoorC1, fUi->LMDShapeButtonDoorC2, fUi->LMDShapeButtonDoorC3,
                         fUi->LMDShapeButtonDoorC4};
  BindDoorPanels();

  // The buttons of the two actions follow them.
  for (auto [button, action] : {std::pair{ButtonStart, ActionStartTestRide}, std::pair{ButtonStop, ActionStopTestRide}}) {
    // The action's changed signal reports later changes only, so the state at the start is copied
    // once by hand. From then on enable or rename the action, not the button: the next change of
    // the action overwrites what was set on the button.
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, button, [button, action] {
      button->setEnabled(action->isEnabled());
      button->setText(action->text());
    });
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
  }
  LabelOffLineMode->setVisible(false);
  LabelAbout->installEventFilter(this);
  connect(ButtonStatistics, &QPushButton::clicked, this, &TFormMain::ButtonStatisticsClick);
  connect(ButtonMetadata, &QPushButton::clicked, this, &TFormMain::ButtonMetadataClick);
  // Mouse, keys and wheel all move the slider's value.
  connect(TrackBarFont, &QSlider::valueChanged, this, &TFormMain::TrackBarFontChange);

  for (int n = 1; n <= 4; ++n) {
    // All four timers end in the same slot, and the Tag property, 1 to 4, marks which one fired.
    // With an interval of 0 a started timer fires once, as soon as the event loop gets to it.
    TimerResult[n - 1] = NewTimer(this, QStringLiteral("TimerResult%1").arg(n).toLatin1().constData(), 0);
    TimerResult[n - 1]->setProperty("Tag", n);
    TimerResult[n - 1]->setSingleShot(true);
  }
  TimerClock = NewTimer(this, "TimerClock", 250);
  TimerSignalDisplay = NewTimer(this, "TimerSignalDisplay", 50);
  TimerRecording = NewTimer(this, "TimerRecording", 100);
  TimerAutoMode = NewTimer(this, "TimerAutoMode", 100);
  TimerAutoModeStop = NewTimer(this, "TimerAutoModeStop", 0);
  TimerControl = NewTimer(this, "TimerControl", 1000);
  connect(TimerClock, &QTimer::timeout, this, &TFormMain::TimerClockTimer);
  connect(ActionStartTestRide, &QAction::triggered, this, &TFormMain::ActionStartTestRideExecute);
  connect(ActionStopTestRide, &QAction::triggered, this, &TFormMain::ActionStopTestRideExecute);
  connect(TimerRecording, &QTimer::timeout, this, &TFormMain::TimerRecordingTimer);
  connect(TimerAutoMode, &QTimer::timeout, this, &TFormMain::TimerAutoModeTimer);
  connect(TimerAutoModeStop, &QTimer::timeout, this, &TFormMain::TimerAutoModeStopTimer);
  for (QTimer* timer : TimerResult) connect(timer, &QTimer::timeout, this, &TFormMain::TimerResult1Timer);
  BuildSignalDisplayAndDoorTimers();
  TimerClock->start();

  installEventFilter(this);
}

void TFormMain::FitGridColumns() {
  // The font's widths, widened where a header (the current cell's is drawn in bold) or a usual
  // content needs more.
  for (int c = 0; c < ProtocolRowLen; ++c) StringGridCount->setColumnWidth(c, GridColWidth(c, fGridFontSize));
  // One sample for each grid column, in column order. The last is empty because the remarks column
  // has no usual content and is stretched afterwards.
  const std::u16string samples[ProtocolRowLen] = {u"999", SignalFileBaseName(1, 99999) + u".uff", u"00:00:00", u"00:00:00",
                                                  u"999.9 s", u"999", u"999", u"999", u"999", u""};
  FitGridColumnsToTexts(*StringGridCount, samples);
  // Taken before the stretching, because StretchRemarksColumn uses it as the lower bound. Read
  // afterwards, it would hold the stretched width and the column could not shrink again with the
  // window.
  fRemarksColWidth = StringGridCount->columnWidth(RemarksCol);
  StretchRemarksColumn();
}

void TFormMain::StretchRemarksColumn() {
  // "Remarks" takes the room the grid has beyond its columns, so that the grid uses whatever
  // width the window gives it.
  int others = 0;
  for (int c = 0; c < RemarksCol; ++c) others += StringGridCount->columnWidth(c);
  // With a viewport of 900, other columns of 700 and an own width of 150, the column gets 200.
  // With other columns of 800 only 100 would be left, so it keeps 150 and the columns together
  // become wider than the viewport.
  StringGridCount->setColumnWidth(RemarksCol, std::max(fRemarksColWidth, StringGridCount->viewport()->width() - others));
}

// Has to run after the language texts and the grid's headers are set, since every width here is
// measured from them.
void TFormMain::FitLayoutToTexts() {
  // The grid as wide as its columns.
  FitGridColumns();
  KeepGridAsWideAsItsColumns(*StringGridCount);
  // The door panels keep the room of the texts a ride gives them, so that no start widens the
  // window.
  for (size_t i = 0; i < 4; ++i) {
    // Each label is given both sample texts in turn and asked for its minimum size, which includes
    // its margins, unlike a plain text width. The widest of the four results counts, and the label
    // gets its own text back afterwards.
    int need = 0;
    for (QLabel* label : {LabelEC[i], LabelFA[i]}) {
      const QString shown = label->text();
      for (const std::u16string& sample : {fMsgs.GetMsg(18) + u"65535", fMsgs.GetMsg(89) + u"32"}) {
        label->setText(Q(sample));
        need = std::max(need, label->minimumSizeHint().width());
      }
      label->setText(shown);
    }
    // A strut sets the least size across the box's direction, which is the width where the labels
    // are stacked vertically.
    if (auto* box = qobject_cast<QBoxLayout*>(PanelDoor[i]->layout())) box->addStrut(need);
  }
  // The status label keeps the room of its longest text, so that no status moves the controls.
  int statusWidth = 0;
  // Messages 12 to 16 are the status texts measured here; a longer status under another number
  // would not be allowed for.
  for (int msgNo = 12; msgNo <= 16; ++msgNo)
    statusWidth = std::max(statusWidth, LabelStatus->fontMetrics().horizontalAdvance(Q(fMsgs.GetMsg(msgNo))));
  LabelStatus->setMinimumWidth(statusWidth);
  // The history list: its entries whole up to a bound, longer folders elided with a tool tip.
  KeepListFittingItsEntries(*ListBoxTestRides, 4);
  FitSignalDisplayToTexts();
}

void TFormMain::PlaceAtOpeningSize() {
  // The size of the original window, or the layout's minimum where the fonts in use need more.
  resize(QSize(892, 627).expandedTo(minimumSizeHint()));
  // The window's own centre is subtracted from the screen's to get the top left corner. On an
  // available area of 1920 by 1040 starting at 0, a window of 892 by 627 goes to 959 - 445 = 514
  // and 519 - 313 = 206.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

// Runs the start-up in an order its steps depend on: texts, expert and developer mode, offline or
// automatic mode with the ride folders, the grid, the ride list, the switches, then the query
// dialog and the sensor system. A standard exception in any step skips the rest and ends in the
// handler at the bottom, which asks the application to quit.
void TFormMain::FormCreate() {
  try {
    // Texts.
    InitMainMsgs();
    // Follows InitMainMsgs so that the built-in texts are already there under their numbers when
    // the language file is applied.
    LoadFormLanguageTexts(TavoIni->LanguageApplFilePath, this, nullptr, &fMsgs);
    // Expert and developer mode.
    fDeveloperMode = DeveloperModeSwitchGiven();
    fExpertMode = ExpertModeSwitchGiven();
    // With TAVOTessel set, the word form of each switch counts as well, asked for only when the
    // first form did not already turn the mode on.
    if (TavoIni->TAVOTessel) {
      if (!fDeveloperMode) fDeveloperMode = DeveloperWordSwitchGiven();
      if (!fExpertMode) fExpertMode = ExpertWordSwitchGiven();
    }
    // Developer mode includes expert mode, so code that tests for expert mode need not ask for
    // both.
    if (fDeveloperMode) fExpertMode = true;
    if (fExpertMode)
      setWindowTitle(Q(ExeName + u" " + (ExeVersionInfo ? ExeVersionInfo->ProductVersion() : std::u16string())));
    // Taken before the device name is appended to the caption. The log window's title therefore
    // lacks that suffix, while ApplicationTitle, set further down, has it.
    fProgramTitle = windowTitle().toStdU16String();
    fToUseConfigAndUpdateMode = !CmdLineSwitchOn(u"NOCONFIGANDUPDATEMODE");
    fSaveProtocolOnNewCountResRec = !CmdLineSwitchOn(u"NOSAVEPROTONNEWCOUNTRES");
    fUseUtf8 = false;
    // Offline mode.
    std::u16string offlinePath;
    // An offline file on the command line wins over the automatic run mode: fAutomaticMode is set
    // in the other branch only, so it stays false here.
    fOfflineMode = GetOfflineFileFromCmdLine(offlinePath, fOfflineModeCsv);
    if (fOfflineMode) {
      const size_t slash = offlinePath.find_last_of(u"/\\");
      // The folder keeps its trailing separator, because file names are appended to it directly.
      // "rides/r1/Protocol.plr" gives "rides/r1/", and a bare file name gives "./".
      fUffDDir = slash == std::u16string::npos ? std::u16string(u"./") : offlinePath.substr(0, slash + 1);
      if (fOfflineModeCsv) fReportFilePath = offlinePath;
    } else {
      // Nobody is at the screen: the caller answers every box unattended.
      fAutomaticMode = fRunMode == TRunMode::Automatic;
      if (fAutomaticMode) {
        fAutoModeParamsFilePath = ApplDataDDir + u"AutoParams.ini";
        // Comes before the root folder and the list entry are chosen, since both choices below
        // look at the automatic mode's own values.
        ReadAutoModeMainParams();
        WriteAutoModeRunning();
      }
      fUseDoorEventList = true;
      if (fDeveloperMode) {
        fDivideAdditionalCycles = CmdLineSwitchOn(u"DivideAdditionalCycles");
        if (CmdLineSwitchOn(u"NotUseDoorEventList")) fUseDoorEventList = false;
      }
      TavoIni->ValidateLastSignalFolder();
      // Developer mode goes on in the last signal folder, otherwise the user's documents folder is
      // the root. A folder given for the automatic mode replaces either, but an empty one does
      // not.
      fUffRootDDir = fDeveloperMode ? TavoIni->LastSignalFolder : UserDocsDDir;
      if (fAutomaticMode && !fAutoModeUffRootDDir.empty()) fUffRootDDir = fAutoModeUffRootDDir;
      fUffDDir = fUffRootDDir;
      setWindowTitle(windowTitle() + (TavoIni->TAVOTessel ? QStringLiteral(" - TAVO TESSEL") : QStringLiteral(" - TAVO 4")));
    }
    ApplicationTitle() = windowTitle().toStdU16String();
    CreateLogWindow(u"Log window of " + fProgramTitle, false, u"");
    if (TavoIni->ReadFromIniFile) AddIniFileToLog(TavoIni->IniFileName());
    // Captures the settings object and not the window, because the settings can be written after
    // the window is gone.
    TavoIni->TavoIniFileWriteProc = [settings = TavoIni.get()] { WriteIniSettings(*settings); };
    ShowStatusLabel(LabelStatus->text().toStdU16String(), 255);
    fApplProgNameAndVerStrPlr.clear();
    fOSVerAndNameStrPlr.clear();
    fComputerAndUserNamePlr.clear();
    fApplProgCmdLinePlr.clear();
    fApplProgStartDateTimeStrPlr.clear();
    ResetTestRideData();
    for (int n = 1; n <= 4; ++n) EnableDoorPanel(n, false);
    // The box stays in view, disabled until an analyzer ride enables it.
    CheckBoxSignalDisplayClick();
    // The count grid.
    fFirstEditableGridCol = 7;
    QStringList header;
    for (int i = 0; i <= 9; ++i) header << Q(fMsgs.GetMsg(i));
    StringGridCount->setHorizontalHeaderLabels(header);
    FitLayoutToTexts();
    // Must be taken before the grid is cleared, and counts the header as the other row counts of
    // the grid do: a table of 5 rows gives 6.
    fInitialRowCount = StringGridCount->rowCount() + 1; // with its header row
    ClearProtocolsAndGrid();
    fProtocolRowLen = StringGridCount->columnCount();
    fInitialRecTinv = TimerRecording->interval();
    TimerClockTimer();
    SetAllFAStatusStopped();
    // The test-ride list.
    ListBoxTestRides->clear();
    // In both modes entry 0 exists and is selected: the offline file's folder, or message 77 with
    // the stored history read in after it.
    if (fOfflineMode) {
      LEDLabelDate->setVisible(false);
      LEDLabelTime->setVisible(false);
      LabelStatusTitle->setVisible(false);
      LabelStatus->setVisible(false);
      LabelOffLineMode->setVisible(true);
      ListBoxTestRides->addItem(Q(fUffDDir));
      ListBoxTestRides->setCurrentRow(0);
    } else {
      LEDLabelDate->setVisible(true);
      LEDLabelTime->setVisible(true);
      ListBoxTestRides->addItem(Q(fMsgs.GetMsg(77)));
      ListBoxTestRides->setCurrentRow(0);
      ReadTestRideHistory();
    }
    // These names are fixed, unlike the grid's headers, which come from messages 0 to 9 and so
    // follow the language.
    fProtFileDoorEventItemNames = {u"No.",        u"File Name", u"Door open", u"Door closed", u"Period",
                                   u"TAVO In",    u"TAVO Out",  u"Manual In", u"Manual Out",  u"Remarks"};
    fUffFileExt = u".uff";
    ReadSwitches();
    fCountCategoryResolution = TavoIni->TAVOTessel && CmdLineSwitchOn(u"COUNTCATEGORYRESOLUTION");
    if (fAutomaticMode) TimerAutoMode->start();
    fMutex = std::make_unique<std::recursive_mutex>();
    // Checked only now that the list is filled. The default of -1 or an index past the last entry
    // leaves the selection as it is.
    if (fAutomaticMode && fAutoModeListBoxItemIndex >= 0 && fAutoModeListBoxItemIndex < ListBoxTestRides->count())
      ListBoxTestRides->setCurrentRow(fAutoModeListBoxItemIndex);
    // The analyzer query dialog, kept for the whole run.
    if (CreationProbe()) CreationProbe()();
    fFormAnaQueryOptions = std::make_unique<comm::TFormAnaQueryOptions>(
        this, !TavoIni->TAVOTessel, true, fAutomaticMode ? fAutoModeParamsFilePath : std::u16string(), fExpertMode,
        fDeveloperMode);
    // The sensor system.
    fTavo5Sys = &fRideThreads.Keep(TRideThreadsStage::Bridge,
                                   std::make_unique<sensorbridge::TTavo5Sys>(fRideOutcome, fExpertMode, fDeveloperMode,
                                                                             fToUseConfigAndUpdateMode, fUseUtf8));
    // The bridge gets the window's message target before Activate is called, so that the target is
    // known by the time it starts working. Without TAVOTessel the bridge is created but not
    // activated here.
    fTavo5Sys->AssignDestinationWindowHandle(fMessageTarget.get());
    if (TavoIni->TAVOTessel) {
      fTavo5Sys->Activate(false);
      ReadSensorExcludeList();
    }
    if (fDeveloperMode) {
      fControlCounterDoorClosed = 8;
      fControlCounterDoorOpened = 10;
      int32_t value = 0;
      // The defaults 8 and 10 stay unless the call reports a value. Given 12 for the closed
      // counter alone, the pair is 12 and 10. Outside developer mode both remain 0 and the control
      // timer switch is not read.
      if (CmdLineIntValue(u"CONTROLCOUNTERDOORCLOSED", value)) fControlCounterDoorClosed = value;
      if (CmdLineIntValue(u"CONTROLCOUNTERDOOROPENED", value)) fControlCounterDoorOpened = value;
      fUseTimerControl = CmdLineSwitchOn(u"USETIMERCONTROL");
    }
  } catch (const std::exception& e) {
    // The failure is also noted in the ride's outcome, so that an automatic run cannot end as "OK"
    // after it.
    const std::u16string text = u"FormMain.FormCreate: " + fromUtf8(e.what());
    AddLogLine(text);
    fRideOutcome.NoteFailure(text);
    ShowInformationBox(text);
    ProgramClosing = true;
    // ProgramClosing is already set when the terminator runs. The default quit is queued because
    // the window may be created before the event loop runs, and a direct quit would then have no
    // effect.
    if (ApplicationTerminator()) ApplicationTerminator()();
    else QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  }
  fFirstFormActivation = true;
}

// Derives the recording and door flags from the command line and brings the PC's address to one of
// its two values. It needs developer mode to be settled first, since CRANERUNWAYTEST counts only
// there.
void TFormMain::ReadSwitches() {
  const bool tessel = TavoIni->TAVOTessel;
  fUffRecording = !CmdLineSwitchOn(u"NOUFFRECORDING");
  // The bridge serves as the data source only with TAVOTessel and signal recording on;
  // NOUFFRECORDING therefore switches SenCount and FACount over to the analyzer as well.
  fUseVantel = tessel ? fUffRecording : false;
  fCraneRunwayTest = fDeveloperMode && CmdLineSwitchOn(u"CRANERUNWAYTEST");
  // Afterwards the address is either 254 or 252. Without TAVOTessel it becomes 254; with it 254 is
  // kept and any other value, say 10, becomes 252. The flag below is then simply whether the
  // address is 254.
  if (!tessel) TavoIni->ComOwnTAVOAddr = 254;
  else if (TavoIni->ComOwnTAVOAddr != 254) TavoIni->ComOwnTAVOAddr = 252;
  fUtpPcAddrUsage = TavoIni->ComOwnTAVOAddr == 254;
  fNoScan = tessel && CmdLineSwitchOn(u"NOSCAN");
  fFunctionAreaExclusion = tessel && CmdLineSwitchOn(u"FUNCTIONAREAEXCLUSION");
  // Door state control and door state recording exclude each other, and control wins when both
  // switches are given. Without signal recording, or in the crane runway test, both are off.
  // Control needs TAVOTessel, recording does not.
  if (!fUffRecording || fCraneRunwayTest) {
    fDoorStateControl = false;
    fDoorStateRecording = false;
  } else {
    fDoorStateControl = tessel && CmdLineSwitchOn(u"DOORSTATECONTROL");
    fDoorStateRecording = !fDoorStateControl && CmdLineSwitchOn(u"DOORSTATERECORDING");
  }
}

void TFormMain::ResetTestRideData() {
  fStartOfTestRide = TDateTime();
  fCraneRunwayTestRefInCounts.fill(0);
  fCraneRunwayTestRefOutCounts.fill(0);
  fCraneRunwayTestInitDirections.fill(crtdInOnly);
  fCraneRunwayTestNextDirections.fill(crtdInOnly);
  ResetRideState();
}

// ---- Properties ------------------------------------------------------------------------------

bool TFormMain::PreferNolf() const { return fTavo5Sys && fTavo5Sys->PreferNolf(); }
// These queries answer false while there is no bridge, which is the case until FormCreate has made
// it and again after StopRideThreads.
bool TFormMain::VantelNolfDriverIsActive() const { return fTavo5Sys && fTavo5Sys->NolfDriverIsActive(); }
bool TFormMain::VantelUdpDriverIsActive() const { return fTavo5Sys && fTavo5Sys->UdpDriverIsActive(); }
bool TFormMain::VantelCanDriverIsActive() const { return fTavo5Sys && fTavo5Sys->CanDriverIsActive(); }
bool TFormMain::VantelSerialDriverIsActive() const { return fTavo5Sys && fTavo5Sys->SerialDriverIsActive(); }

// Flag and address have to change together; the address goes straight into the settings object,
// with the same two values that ReadSwitches uses.
void TFormMain::SetUtpPcAddrUsage(bool value) {
  fUtpPcAddrUsage = value;
  TavoIni->ComOwnTAVOAddr = value ? 254 : 252;
}

// A count read from a file comes first, then the bridge, then the query dialog's analyzer; with no
// source the count is 0.
uint8_t TFormMain::SenCount() const {
  int32_t count = 0;
  if (fSenCountReadFromFile) count = fSenCount;
  else if (fUseVantel) count = fTavo5Sys ? fTavo5Sys->SensorCountFiltered() : 0;
  else if (const analyzer::TTavoAna* ana = QueryDialogAnalyzer()) count = ana->AnaSenCount();
  const int32_t cap = TavoIni->TAVOTessel ? 32 : 8;
  // A count above the limit is reported as 0 and not cut down to it: with TAVOTessel 32 stays 32,
  // but 33 gives 0. The check comes before the cast, which would otherwise wrap large values into
  // plausible ones.
  return count > cap ? 0 : static_cast<uint8_t>(count);
}

// From here on SenCount answers with this value and ignores the connected system, for as long as
// the flag stays set.
void TFormMain::SetSenCount(uint8_t value) {
  fSenCount = value;
  fSenCountReadFromFile = true;
}

// Chooses its source as SenCount does, with the count kept for CAN mode ahead of the analyzer's.
// Above the limit the result is 0 here too: without TAVOTessel 4 areas are reported, 5 give 0.
uint8_t TFormMain::FACount() const {
  int32_t count = 0;
  if (fFACountReadFromFile) count = fFACount;
  else if (fUseVantel) count = fTavo5Sys ? fTavo5Sys->FACount() : 0;
  else if (fCanMode) count = fCanFaCount;
  else if (const analyzer::TTavoAna* ana = QueryDialogAnalyzer()) count = ana->AnaFACount();
  const int32_t cap = TavoIni->TAVOTessel ? 16 : 4;
  return count > cap ? 0 : static_cast<uint8_t>(count);
}

void TFormMain::SetFACount(uint8_t value) {
  fFACount = value;
  fFACountReadFromFile = true;
}

// The number of door positions in use on the current page of four. With 10 areas an offset of 4
// leaves 6 and gives 4, an offset of 8 gives 2; an offset beyond the count gives 0.
uint8_t TFormMain::FACountGUI() const {
  const int count = static_cast<int>(FACount()) - fFANoOffsGUI;
  return static_cast<uint8_t>(std::clamp(count, 0, 4));
}

// Turns a door position into its function area number: position 2 at offset 4 is area 6. The
// result 0 means no area. It is not compared with FACount, so a position past the last area still
// gets a number.
uint8_t TFormMain::GetFANo(int position) const {
  return position >= 1 && position <= 4 ? static_cast<uint8_t>(position + fFANoOffsGUI) : 0;
}

uint8_t TFormMain::GetFANoSelected() const { return GetFANo(fFANoGUISelected); }

// The reverse of GetFANo. At offset 4 area 6 is position 2, while areas 4 and 9 are not on the
// page and give 0.
uint8_t TFormMain::GetFANoGUI(int faNo) const {
  const int position = faNo - fFANoOffsGUI;
  return position >= 1 && position <= 4 ? static_cast<uint8_t>(position) : 0;
}

// Doors count from 1 and the array from 0; a door outside 1 to 4 reads as 0 instead of reaching
// past the array.
uint16_t TFormMain::GetCraneRunwayTestRefInCount(int door) const {
  return door >= 1 && door <= 4 ? fCraneRunwayTestRefInCounts[door - 1] : 0;
}
uint16_t TFormMain::GetCraneRunwayTestRefOutCount(int door) const {
  return door >= 1 && door <= 4 ? fCraneRunwayTestRefOutCounts[door - 1] : 0;
}
TCraneRunwayTestDirection TFormMain::GetCraneRunwayTestInitDirection(int door) const {
  return door >= 1 && door <= 4 ? fCraneRunwayTestInitDirections[door - 1] : crtdInOnly;
}

namespace {

// The directory part with its trailing "/" and the last component, a trailing separator not
// counting as one; false when there is no directory part or no component.
bool SplitPathLast(const std::u16string& path, std::u16string& dir, std::u16string& last) {
  std::u16string p = path;
  while (!p.empty() && (p.back() == u'/' || p.back() == u'\\')) p.pop_back();
  const size_t slash = p.find_last_of(u"/\\");
  if (slash == std::u16string::npos || slash + 1 >= p.size()) return false;
  dir = p.substr(0, slash + 1);
  last = p.substr(slash + 1);
  return true;
}

} // namespace

// Takes the ride's folder and sets the root two levels above it: "/data/rides/r1/" gives the root
// "/data/". A value with fewer levels, such as "/r1/", changes neither path. The value is stored
// as given and must end with a separator, because ProtocolFilePath and ReportFilePath append to it
// directly.
void TFormMain::SetUffDDir(const std::u16string& value) {
  std::u16string dir1, last1, dir2, last2;
  if (!SplitPathLast(value, dir1, last1) || !SplitPathLast(dir1, dir2, last2)) return;
  fUffDDir = value;
  fUffRootDDir = dir2;
}

// ---- Message dialogs ---------------------------------------------------------------------------

void TFormMain::ErrorDlg(const std::u16string& text) { ShowErrorBox(text); }
void TFormMain::WarningDlg(const std::u16string& text) { ShowWarningBox(text); }
void TFormMain::InformationDlg(const std::u16string& text) { ShowInformationBox(text); }

// ---- Routines of the start-up that only this sequence calls --------------------------------------

void TFormMain::WarnFACountAboveFour() {
  // Can warn only with TAVOTessel, for 5 to 16 areas: without it FACount already reports anything
  // above 4 as 0.
  if (FACount() > 4)
    WarningDlg(fMsgs.GetMsg(123) + u"4" + fMsgs.GetMsg(124) + u"\r\n\r\n" + fMsgs.GetMsg(125));
}

void TFormMain::ReadSensorExcludeList() {
  if (!fTavo5Sys) return;
  const std::u16string path = ApplDataDDir + u"Pendlor_SensorFilterList.txt";
  int32_t count = 0;
  // Its result is not checked: without the file nothing is excluded. A file that is there but
  // cannot be used is told, since the sensors it names are then used.
  if (!fTavo5Sys->ReadSensorUrlExcludeList(path, count) && FileExists(path))
    WarningDlg(u"Sensor URL exclude list not used: " + fTavo5Sys->SensorUrlListError());
}

std::u16string TFormMain::ProtocolFilePath() const { return fUffDDir + u"Protocol.plr"; }

// The name comes from message 57, so it follows the texts in use and is not fixed as the
// protocol's name is.
std::u16string TFormMain::ReportFilePath() const { return fUffDDir + fMsgs.GetMsg(57) + u".csv"; }

namespace {

// True means the caller may go on to rewrite the file, either because a copy was made or because
// there was nothing to copy. False means the copy failed; the failure is then already noted,
// logged and shown.
bool BackupFile(TFormMain& form, const std::u16string& path, const std::u16string& suffix) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(toUtf8(path)), ec)) return true;
  std::u16string errorText;
  // The suffix goes before the extension, so "Protocol.plr" with "_old" is logged as
  // "Protocol_old.plr". An earlier copy with the same suffix is overwritten, so copies that must
  // both survive need different suffixes.
  if (CopyFileWithSuffix(path, suffix, TExistingTarget::Overwrite, errorText)) {
    const std::u16string name = ExtractFileName(path);
    AddLogLine(u"Backup \"" + ExtractFilePath(path) + FileNameWithoutExt(name) + suffix + ExtractFileExt(name) +
               u"\" made of \"" + path + u"\"");
    return true;
  }
  // The stored files are kept as they are: the ride misses the rewrite and ends in error.
  form.RideOutcome().NoteFailure(errorText);
  AddLogLine(errorText);
  form.ErrorDlg(errorText);
  return false;
}

} // namespace

bool TFormMain::BackupProtocolFile(const std::u16string& suffix) { return BackupFile(*this, ProtocolFilePath(), suffix); }

// When the program was opened on a csv list, that very file is the report to copy, whatever its
// name; otherwise it is the report in the ride's folder.
bool TFormMain::BackupReportFile(const std::u16string& suffix) {
  return BackupFile(*this, fOfflineModeCsv && !fReportFilePath.empty() ? fReportFilePath : ReportFilePath(), suffix);
}

} // namespace pendlor::windows
