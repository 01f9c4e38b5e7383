// The main window with an analyzer over COM or CAN: the query dialog's analyzer, the ride's start
// with its firmware checks, the function areas' signal windows, the door and count events' analyzer
// parts, the polls of the verification counting and the stop.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QStatusBar>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <mutex>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/comm/UnitFormAnaQueryOptions.h"
#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"
#include "pendlor/comm/UnitTavoCANClRing.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"
#include "pendlor/foundation/VersionInfo.h"
#include "pendlor/sensorbridge/UnitTavo5ClWindowMessages.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMainAutoParams.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/WindowColors.h"
#include "pendlor/windows/WindowTexts.h"

namespace pendlor::windows {

using namespace foundation;

namespace {

const std::u16string CrLf = u"\r\n";
const std::u16string LfCr = u"\n\r";
// In CAN mode a lower version refuses the ride; over COM it only brings a warning.
constexpr TVersion2Byte MinCantuVer{5, 90};
// Stricter floor for CAN devices without LUMO4 firmware, and for COM analyzers with fIsB47COrCL
// set while developer mode is on.
constexpr TVersion2Byte MinCantuVerWithoutLumo4{5, 93};
constexpr uint32_t PrePostPeriod = 3000000;
constexpr uint32_t StopWaitTickMs = 1000;
constexpr int StreamWatchMs = 1000;
constexpr int32_t AddBytesPerSecondUff = 280;
constexpr char16_t CanPortName[] = u"CAN1";

// Here a result of 0 from CompareVersion2Byte stands for "lower", not for "equal" as in a
// three-way compare. All firmware checks of the start rest on this reading.
bool Below(const TVersion2Byte& version, const TVersion2Byte& minimum) { return CompareVersion2Byte(version, minimum) == 0; }

// Cuts at the last dot only, so "a.b.exe" gives "a.b"; a name without a dot comes back whole.
std::u16string ExeNameWithoutExtension() {
  const auto dot = ExeName.rfind(u'.');
  return dot == std::u16string::npos ? ExeName : ExeName.substr(0, dot);
}

// Without version info the signal files get an empty version text.
std::u16string ProductVersion() { return ExeVersionInfo ? ExeVersionInfo->ProductVersion() : std::u16string(); }

std::u16string Text(std::string_view bytes) { return AnsiToText(bytes); }

} // namespace

// The answer follows fCanMode, which the ride's start sets once the dialog is accepted; until then
// it still reflects the earlier choice. Null if there is no dialog.
const analyzer::TTavoAna* TFormMain::QueryDialogAnalyzer() const {
  if (!fFormAnaQueryOptions) return nullptr;
  if (fCanMode) return fFormAnaQueryOptions->TavoAnaCan();
  return fFormAnaQueryOptions->TavoAnaCom();
}

// ---- The start -----------------------------------------------------------------------------------

bool TFormMain::StartTestRideWithAnalyzer(bool resume, bool sameProtocol, uint8_t rememberedPosition) {
  comm::TFormAnaQueryOptions* dialog = fFormAnaQueryOptions.get();
  // Logs and shows the reason and gives back false, so that each check can end the start with a
  // single return.
  auto refuse = [this](const std::u16string& text) {
    AddLogLine(text);
    ErrorDlg(text);
    return false;
  };
  // Nothing of the earlier ride is touched until the dialog is accepted: a cancelled dialog leaves
  // the ride's state and the port mode as they were.
  if (!dialog || windows::ShowModal(*dialog) != mrOk) return false;
  ResetRideState();
  for (QTimer* timer : TimerResult) timer->setInterval(500);
  // Must be set before the steps below: the index table, the window lookup and the recording's
  // start all branch on it.
  fCanMode = dialog->CanPortSelected();
  analyzer::TTavoB47* ana = nullptr;
  if (fCanMode) {
    comm::TTavoAnaCan* can = dialog->TavoAnaCan();
    ana = can;
    if (can) {
      const TVersion2Byte version = can->TavoCantuVer();
      // First of two floors for CAN. Version 5.89 is refused here whatever the firmware; 5.91
      // passes here and then goes on only with LUMO4 firmware, since without it the second check
      // asks for 5.93.
      if (Below(version, MinCantuVer))
        return refuse(fMsgs.GetMsg(38) + Version2ByteToStr(version) + fMsgs.GetMsg(39) + CrLf + fMsgs.GetMsg(40) + CrLf +
                      fMsgs.GetMsg(41) + Version2ByteToStr(MinCantuVer) + fMsgs.GetMsg(42));
      if (can->HasLUMO4Firmware()) {
        // Only a warning, the ride goes on. It shows the operator the ini section and key
        // concerned.
        if (!TavoIni->SuppressLUMO4IdleState)
          ShowWarningBox(fMsgs.GetMsg(43) + CrLf + u"[CAN interface]" + CrLf + u"..." + CrLf + u"SuppressLUMO4IdleState=0" + CrLf +
                         u"..." + CrLf + fMsgs.GetMsg(44) + CrLf + fMsgs.GetMsg(45));
      } else if (Below(version, MinCantuVerWithoutLumo4)) {
        return refuse(fMsgs.GetMsg(46) + Version2ByteToStr(version) + fMsgs.GetMsg(47) + CrLf + fMsgs.GetMsg(48) + CrLf +
                      fMsgs.GetMsg(49) + Version2ByteToStr(MinCantuVerWithoutLumo4) + fMsgs.GetMsg(50));
      }
    }
  } else {
    // An analyzer that echoes what it is sent cannot be ridden.
    if (comm::TTavoB47ComPort* port = dialog->TavoB47ComPort(); port && port->LocalEchoExpected())
      return refuse(fMsgs.GetMsg(24) + CrLf + fMsgs.GetMsg(25));
    comm::TTavoAnaCom* com = dialog->TavoAnaCom();
    ana = com;
    // Decides which of the COM checks below apply. A missing analyzer gives false, and the version
    // checks are then skipped as well.
    fIsB47COrCL = com && analyzer::IsB47COrCLProductName(com->B47ProductName().Str());
    if (com) {
      const TVersion2Byte version = com->TavoCantuVer();
      // With these analyzers signal recording is kept to developer mode; a ride without signal
      // recording passes.
      if (fIsB47COrCL && fUffRecording && !fDeveloperMode) return refuse(fMsgs.GetMsg(31) + CrLf + fMsgs.GetMsg(32));
      // Developer mode asks for 5.93 even when no signals are recorded. So 5.91 is refused here in
      // developer mode, but outside it rides without a warning.
      if (fIsB47COrCL && fDeveloperMode && Below(version, MinCantuVerWithoutLumo4))
        return refuse(fMsgs.GetMsg(26) + Version2ByteToStr(version) + fMsgs.GetMsg(27) + CrLf + fMsgs.GetMsg(28) + CrLf +
                      fMsgs.GetMsg(29) + Version2ByteToStr(MinCantuVerWithoutLumo4) + fMsgs.GetMsg(30));
      // Unlike over CAN, a version below 5.90 does not stop the ride here: 5.89 outside developer
      // mode is warned about and then continues.
      if (Below(version, MinCantuVer))
        ShowWarningBox(fMsgs.GetMsg(33) + Version2ByteToStr(version) + fMsgs.GetMsg(34) + CrLf + fMsgs.GetMsg(35) + CrLf +
                       fMsgs.GetMsg(36) + Version2ByteToStr(MinCantuVer) + fMsgs.GetMsg(37));
    }
  }
  BuildFAListIndices();
  // Has to come before the metadata is filled in: the form still holds the interrupted ride's
  // analyzer. Afterwards the analyzer would be compared with its own data and a different device
  // would go unnoticed.
  if (resume && !SameAnalyzerAsMetadata()) return refuse(fMsgs.GetMsg(81));
  MetadataForm().FillInTavoB47Metadata(ana);
  // The remembered position counts only if the same protocol is continued; otherwise reading
  // begins at 1.
  ReadFAData(sameProtocol ? rememberedPosition : 1);
  if (!PrepareTestRideDirectory(resume)) return false;
  DetermineSignalFileNumberOffsets();
  EnableRideButtonsAndStartingStatus();
  dialog->repaint();
  // Comes after the directory and the file number offsets, because creating the signal windows may
  // already open signal files.
  if (!StartAnalyzerRecording()) return false;
  EnableCountGrid();
  return true;
}

void TFormMain::BuildFAListIndices() {
  // Cleared first, so that a ride with fewer function areas keeps no index from the one before.
  fFaListIndices.fill(0);
  fCanFaCount = 0;
  if (fCanMode) {
    // Slot 0 of the list is passed over, and the first empty slot ends the count. With slots 1 to
    // 3 filled, 4 empty and 5 filled, fCanFaCount becomes 3 and slot 5 is not used.
    for (int entry = 1; entry <= MaxFACount && entry < static_cast<int>(analyzer::GlobalTavoFAList.size()); ++entry) {
      if (!analyzer::GlobalTavoFAList[static_cast<size_t>(entry)]) break;
      fFaListIndices[entry] = entry;
      ++fCanFaCount;
    }
    return;
  }
  // Over COM the function areas are taken from slot 31 downwards: 1 gives 31, 2 gives 30, 4 gives
  // 28.
  for (int n = 1; n <= FACount(); ++n) fFaListIndices[n] = 32 - n;
}

void TFormMain::ReadAnalyzerFAData(int faNo) {
  // An index outside the list and an empty slot end alike: address and sensor count 0, empty
  // description, null table. This way nothing from an earlier analyzer stays behind. The table
  // pointer is taken over as it is, not copied.
  const int32_t entry = FaListIndex(faNo);
  analyzer::TTavoFA* fa =
      entry >= 0 && entry < static_cast<int32_t>(analyzer::GlobalTavoFAList.size()) ? analyzer::GlobalTavoFAList[static_cast<size_t>(entry)] : nullptr;
  fFAAddrs[faNo] = fa ? fa->FAAddr() : 0;
  fFASenCnts[faNo] = fa ? fa->FASenCount() : 0;
  fElemCombNames[faNo] = fa ? fa->FACycleTabDesc() : std::u16string();
  fFACycleTabPtrs[faNo] = fa ? fa->FACycleTab() : nullptr;
}

bool TFormMain::SameAnalyzerAsMetadata() const {
  // Resuming asks for product name, device number and firmware name to match exactly. Without an
  // analyzer or a metadata form the answer is false, and the start then refuses to resume.
  const analyzer::TTavoB47* ana = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47() : nullptr;
  TFormMetadata* metadata = MetadataFormOrNull();
  if (!ana || !metadata) return false;
  const TMetadataModel& model = metadata->Model();
  return Text(ana->B47ProductName().Str()) == model.EditAnalyzerProdName &&
         Text(ana->B47DevNoStr().Str()) == model.EditB47DevNo && Text(ana->B47AdaptFirmwName().Str()) == model.EditFirmware;
}

// ---- The signal windows --------------------------------------------------------------------------

analyzer::TFormTavoFAWinRingBuffer* TFormMain::GetFormTavoFAWinRingBuffer(int faNo) {
  // Searches by function area class, port name and number instead of reading fFAWins. The caller
  // gets a plain pointer and does not own the window; null is reported in the status bar and has
  // to be handled.
  analyzer::TFormTavoFAWinRingBuffer* win = nullptr;
  if (faNo >= 1 && faNo <= MaxFACount) {
    const auto number = static_cast<uint8_t>(faNo);
    if (fCanMode) {
      win = analyzer::FindFAWinRingBuffer(analyzer::TTavoFAClass::Of<comm::TTavoFACan>(), CanPortName, number);
    } else {
      const comm::TTavoB47ComPort* port = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47ComPort() : nullptr;
      win = analyzer::FindFAWinRingBuffer(analyzer::TTavoFAClass::Of<comm::TTavoFACom>(), comm::B47ComPortName(port), number);
    }
  }
  if (!win) StatusBar->showMessage(QString::fromStdU16String(u"GetFormTavoFAWinRingBuffer(" + IntToStr(faNo) + u") = nil"));
  return win;
}

bool TFormMain::CreateFAWinRingBuffers() {
  // On failure the windows made so far stay in fFAWins; StartAnalyzerRecording clears them away
  // through CloseFAWinRingBuffers.
  const std::u16string location = MetadataFormOrNull() ? MetadataFormOrNull()->Model().Location() : u"unknown";
  for (int i = 1; i <= FACount(); ++i) {
    const int32_t entry = FaListIndex(i);
    if (entry < 0 || entry >= static_cast<int32_t>(analyzer::GlobalTavoFAList.size())) return false;
    // The cast gives null both for an empty slot and for a function area of another class, so one
    // test covers the two.
    auto* fa = dynamic_cast<analyzer::TTavoFAB47*>(analyzer::GlobalTavoFAList[static_cast<size_t>(entry)]);
    if (!fa) return false;
    auto win = analyzer::TFormTavoFAWinRingBuffer::Create(fa, fRideOutcome, nullptr, fUseDoorEventList, fMessageTarget.get(),
                                                          sensorbridge::DoorStatusChangeMessageNo,
                                                          sensorbridge::CountResultRecMessageNo, PrePostPeriod,
                                                          fDivideAdditionalCycles);
    if (!win) return false;
    // The function area keeps a plain pointer to the window. It stays valid when ownership moves
    // to fFAWins below, because only the owner changes, not the window's address.
    fa->SetFAWin(win.get());
    win->SetFAConsiderDoorSignal(!fDoorStateRecording);
    fFAWins[i] = std::move(win);
    // Door state recording opens its file now, with file number 1, before any processing is
    // enabled, instead of waiting for a door to open.
    if (fDoorStateRecording) {
      analyzer::TUffHandle handle = nullptr;
      fFAWins[i]->OpenSignalFileAndEnableProcessing(TextToAnsi(SignalFilePath(i, 1)), TextToAnsi(ExeNameWithoutExtension()),
                                                    TextToAnsi(ProductVersion()), TextToAnsi(location), handle);
    }
  }
  return true;
}

void TFormMain::CloseFAWinRingBuffers() {
  std::unique_lock<std::recursive_mutex> lock;
  // The lock is taken only if the mutex exists, so closing also works without one.
  if (fMutex) lock = std::unique_lock(*fMutex);
  for (auto& win : fFAWins) {
    if (!win) continue;
    // The link is cut before the window is destroyed; otherwise the function area would keep a
    // pointer to a window that is gone. Empty places are skipped, so a second call does nothing.
    win->CutFALinkAndClose();
    win.reset();
  }
}

bool TFormMain::StartAnalyzerRecording() {
  comm::TFormAnaQueryOptions* dialog = fFormAnaQueryOptions.get();
  if (!dialog) return false;
  // Doubles as the failure flag: while it is empty the start has succeeded. Any text leads to the
  // common way out below, which closes the windows before the error is shown.
  std::u16string text;
  if (!CreateFAWinRingBuffers()) {
    text = fMsgs.GetMsg(54);
  } else {
    {
      // Processing is enabled before the analyzer is told to send, so that the first data meets
      // windows ready to take it. The lock is released before the start command goes out.
      std::lock_guard lock(*fMutex);
      for (auto& win : fFAWins)
        if (win) win->EnableProcessing();
    }
    // Only COM needs a start command here. Signal recording uses the installation mode, a ride
    // without it the door state scan together with TimerRecording.
    if (!fCanMode) {
      int32_t errorNo = 0;
      if (fUffRecording) {
        if (!dialog->StartUTPInstMode(AddBytesPerSecondUff, true, errorNo))
          text = fMsgs.GetMsg(51) + LfCr + fMsgs.GetMsg(52) + IntToHexMin(errorNo);
      } else {
        if (!dialog->StartUTPDoorStateScan(true, errorNo))
          text = fMsgs.GetMsg(87) + LfCr + fMsgs.GetMsg(52) + IntToHexMin(errorNo);
        // Set anew for each ride, because StopAnalyzerRide leaves this timer at its own waiting
        // interval.
        TimerRecording->setInterval(fInitialRecTinv);
        TimerRecording->start();
      }
    }
  }
  if (!text.empty()) {
    CloseFAWinRingBuffers();
    AddLogLine(text);
    ErrorDlg(text);
    return false;
  }
  WatchAnalyzerStream(true);
  SetAllFAStatusWaiting();
  ActionStopTestRide->setEnabled(true);
  TimerSignalDisplay->start();
  CheckBoxSignalDisplay->setEnabled(true);
  if (fAutomaticMode) StartAutoModeStopTimer(0, AutoModeStopIntervalMs(fAutoModeTimeout));
  return true;
}

// ---- Door and count events -------------------------------------------------------------------------

bool TFormMain::AcceptAnalyzerEvent(uint8_t faNo, TAnalyzerEvent event) {
  // Results also need a protocol row to go into. A door change for number 5 is refused, while a
  // result for number 5 is accepted if its window exists and fResultRowNos[5] is above 0. Each
  // refusal is logged.
  const bool door = event == TAnalyzerEvent::DoorChange;
  // Door changes come only from the four shown doors' windows; results from any of the 16.
  const bool inRange = faNo >= 1 && faNo <= (door ? 4 : MaxFACount);
  // The range is tested first, so that a number out of range neither starts a lookup nor indexes
  // fResultRowNos in the test below.
  analyzer::TFormTavoFAWinRingBuffer* win = inRange ? GetFormTavoFAWinRingBuffer(faNo) : nullptr;
  if (inRange && win && (door || fResultRowNos[faNo] > 0)) return true;
  // Only the low 32 bits of the pointer go to the log: enough to tell a missing window, shown as
  // 0, from a found one.
  const std::u16string ref =
      u", _FormTavoFAWinRingBuffer = " + LongWordToHex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(win) & 0xFFFFFFFFu));
  const std::u16string head = u"Door " + IntToStr(faNo) + u": ";
  if (door)
    AddLogLine(head + u"door state update event not processed at " + NowTimeStampMs() + ref);
  else
    AddLogLine(head + u"counting result event not processed at " + NowTimeStampMs() + u", fResultRowNos[" + IntToStr(faNo) +
               u"] = " + IntToStr(faNo <= MaxFACount ? fResultRowNos[faNo] : 0) + ref);
  return false;
}

bool TFormMain::AnalyzerDoorOpenRecording(int faNo, const std::u16string& path, const std::u16string& location,
                                          int32_t& errorNo) {
  // Stays 0 on every path, so a false result carries no error number. Without signal recording
  // there is nothing to open, and that counts as success.
  errorNo = 0;
  if (!fUffRecording) return true;
  analyzer::TFormTavoFAWinRingBuffer* win = GetFormTavoFAWinRingBuffer(faNo);
  if (!win) return false;
  return win->DoorOpenEvent(TextToAnsi(path), TextToAnsi(ExeNameWithoutExtension()), TextToAnsi(ProductVersion()),
                            TextToAnsi(location));
}

void TFormMain::AnalyzerDoorClosed(uint8_t faNo) {
  analyzer::TFormTavoFAWinRingBuffer* closing = GetFormTavoFAWinRingBuffer(faNo);
  // A closing that the stream's stop made: the row says so, beside what the operator noted.
  if (closing && closing->TakeOpeningCut())
    if (TProtocolRow* row = fRows.GetLastProtocolRow(faNo)) {
      std::u16string& remarks = (*row)[RemarksCol];
      // Appended, never overwritten: a remark "rain" becomes "rain; Opening cut: the signal stream
      // stopped".
      remarks += (remarks.empty() ? u"" : u"; ") + std::u16string(u"Opening cut: the signal stream stopped");
    }
  if (fUffRecording)
    if (analyzer::TFormTavoFAWinRingBuffer* win = GetFormTavoFAWinRingBuffer(faNo)) win->DoorCloseEvent();
  // The steps from here on ask a COM analyzer for its counts or let its scan go on; CAN needs
  // neither.
  if (fCanMode) return;
  if (fUffRecording) {
    // Doors count from 1, the timers from 0. The delay is the 500 ms set at the ride's start.
    if (faNo >= 1 && faNo <= 4) TimerResult[faNo - 1u]->start();
    return;
  }
  if (comm::TTavoB47ComPort* port = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47ComPort() : nullptr)
    if (port->Protocol()) port->Protocol()->ContDoorStateScan();
  // Both counters are set under the mutex, so that no other holder of it sees one new and one old
  // value.
  std::lock_guard lock(*fMutex);
  fDesWaitIntvCnt = fWaitIntvCnt = TavoIni->TAVOTessel ? 10 : 5;
}

void TFormMain::TakeAnalyzerCounts(uint8_t faNo, uint32_t& boarding, uint32_t& alighting) {
  {
    // If the window is missing, the last stored counts are kept and handed out again instead of
    // zeros.
    std::lock_guard lock(*fMutex);
    if (analyzer::TFormTavoFAWinRingBuffer* win = GetFormTavoFAWinRingBuffer(faNo)) {
      fInCount[faNo] = win->InCount();
      fOutCount[faNo] = win->OutCount();
    }
  }
  boarding = fInCount[faNo];
  alighting = fOutCount[faNo];
}

void TFormMain::AnalyzerResultTimer(int tag) {
  // The tag is the function area's number, starting at 1, and picks the address the counts are
  // requested for.
  if (fCanMode || tag < 1 || tag > MaxFACount) return;
  if (comm::TTavoB47ComPort* port = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47ComPort() : nullptr)
    port->SetInstModeCountsRequest(static_cast<uint8_t>(fFAAddrs[tag]));
}

bool TFormMain::PollAnalyzerOnTick(bool pollNow, int32_t& errorNo) {
  // True means that no request failed, which includes the cases with nothing to poll: another
  // mode, no port or no protocol.
  errorNo = 0;
  if (!ComWithoutUffRecording()) return true;
  comm::TTavoB47ComPort* port = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47ComPort() : nullptr;
  comm::TUniversalTavoProtocol* receiver = port ? port->Protocol() : nullptr;
  if (!receiver) return true;
  // The count request goes out only if the status request succeeded, so errorNo belongs to the
  // first request that failed.
  if (pollNow)
    return receiver->DoorAndCountDataStatusRequestSended(255, errorNo) && receiver->CountResultRequestSended(0, 0, 255, errorNo);
  return receiver->DoorStatusRequestSended(255, errorNo);
}

// ---- The stop ----------------------------------------------------------------------------------------

void TFormMain::SetAnalyzerWindowsStopped() {
  for (auto& win : fFAWins)
    if (win) win->SetStopped(true);
}

void TFormMain::StopAnalyzerRide() {
  // The windows write their post-data and close their files; about a second at most.
  TimerRecording->setInterval(StopWaitTickMs);
  TimerRecording->start();
  // Cleared before the wait: a flag left over from an earlier stop would end it at once. The wait
  // hands on messages, so timers keep firing while it runs.
  fTimeoutOnStoppingTestRide = false;
  auto anyFileOpen = [this] {
    for (auto& win : fFAWins)
      if (win && win->SignalFileOpen()) return true;
    return false;
  };
  while (anyFileOpen() && !fTimeoutOnStoppingTestRide) DelayWithMessages(10);
  // A timeout does not break off the stop; files still open are closed further down.
  if (fTimeoutOnStoppingTestRide) AddLogLine(u"Timeout on stopping test ride");
  // Switched off before the analyzer is stopped, so that the silence that follows is not taken for
  // a lost line or a stopped stream.
  WatchAnalyzerStream(false);
  {
    std::lock_guard lock(*fMutex);
    for (auto& win : fFAWins) {
      if (!win) continue;
      // A file still waiting for its post-data holds its opening: it is kept as it is.
      win->CloseSignalFileAtStop();
      win->DisableProcessing();
    }
  }
  std::u16string text;
  if (fCanMode) {
    // The request is set before the interface closes, so that whoever checks it learns of the stop
    // first.
    comm::SetCanStopRequested(true);
    comm::CloseCanInterface();
  } else if (fFormAnaQueryOptions) {
    int32_t errorNo = 0;
    // Has to match the branch taken at the start: installation mode for signal recording, door
    // state scan otherwise. fUffRecording must therefore not change during a ride.
    if (fUffRecording) {
      if (!fFormAnaQueryOptions->StopUTPInstMode(errorNo))
        text = fMsgs.GetMsg(53) + LfCr + fMsgs.GetMsg(52) + IntToHexMin(errorNo);
    } else if (!fFormAnaQueryOptions->StopUTPDoorStateScan(errorNo)) {
      text = fMsgs.GetMsg(88) + LfCr + fMsgs.GetMsg(52) + IntToHexMin(errorNo);
    }
  }
  // The windows are closed even if the stop command failed, and before the warning, which would
  // otherwise hold the closing back until it is answered.
  CloseFAWinRingBuffers();
  if (!text.empty()) {
    AddLogLine(text);
    WarningDlg(text);
  }
}

// ---- The stream's watch ------------------------------------------------------------------------

void TFormMain::WatchAnalyzerStream(bool on) {
  if (!on) {
    // Switching off clears both kinds of watch whatever the mode; the timer exists only if a CAN
    // ride has been watched before.
    if (TimerAnalyzerStreamWatch) TimerAnalyzerStreamWatch->stop();
    if (comm::TTavoB47ComPort* port = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47ComPort() : nullptr)
      port->OnLineLost = nullptr;
    return;
  }
  if (fCanMode) {
    // COM's installation mode watches its own stream; CAN's cycles are watched here.
    if (!TimerAnalyzerStreamWatch) {
      // Made once and used again for later rides; connecting it at each start would run the check
      // several times per tick. The form is its parent and deletes it.
      TimerAnalyzerStreamWatch = new QTimer(this);
      TimerAnalyzerStreamWatch->setInterval(StreamWatchMs);
      connect(TimerAnalyzerStreamWatch, &QTimer::timeout, this, &TFormMain::CanStreamWatchTimer);
    }
    TimerAnalyzerStreamWatch->start();
    return;
  }
  if (comm::TTavoB47ComPort* port = fFormAnaQueryOptions ? fFormAnaQueryOptions->TavoB47ComPort() : nullptr) {
    // The port keeps the callback and may outlive the form. The guarded pointer turns null when
    // the form is destroyed, and the call then does nothing.
    QPointer<TFormMain> self(this);
    port->OnLineLost = [self](const std::u16string& text) {
      if (self) self->AnalyzerLineLost(text);
    };
  }
}

void TFormMain::CanStreamWatchTimer() {
  if (fStopped || ProgramClosing) return;
  // Frames not yet dispatched are no stopped stream, only a busy thread.
  for (comm::TCANBuffer* ring : {comm::CanReceiveRing(), comm::CanDispatchRing()})
    if (ring && !ring->IsEmpty()) return;
  // Each window is judged by itself, so one door's stopped stream leaves the other doors' openings
  // alone.
  for (int n = 1; n <= FACount(); ++n) {
    analyzer::TFormTavoFAWinRingBuffer* win = fFAWins[static_cast<size_t>(n)].get();
    if (!win || !win->StreamStoppedSinceLastLook()) continue;
    const std::u16string text = u"Door " + IntToStr(n) + u": CAN signal stream stopped";
    AddLogLine(text);
    // The failure is noted for the whole ride, although only this door's window is told to stop.
    fRideOutcome.NoteFailure(text);
    // As a stopped COM stream: an open file keeps its cycles, an open door's opening is cut.
    std::u16string message = u"01";
    win->ProcessMessage(analyzer::TavoMsgStreamStopped, message);
  }
}

void TFormMain::AnalyzerLineLost(const std::u16string& text) {
  AddLogLine(text);
  fRideOutcome.NoteFailure(text);
  for (auto& win : fFAWins) {
    // Built anew for each window, so that none depends on what the one before did with the text.
    std::u16string message = u"01";
    if (win) win->ProcessMessage(analyzer::TavoMsgStreamStopped, message);
  }
  // Nothing more comes over the line: the ride ends, once the port has finished its hang-up.
  QTimer::singleShot(0, this, [this] {
    // Tested when the call runs, not when the line was lost: the operator may have stopped the
    // ride in between.
    if (fStopped || !ActionStopTestRide->isEnabled()) return;
    AddLogLine(TimestampedText(u" Test ride stopped"));
    ActionStopTestRideExecute();
  });
}

// ---- The signal display ----------------------------------------------------------------------------

void TFormMain::DrawAnalyzerSignalCell(QPainter& painter, int faNo, int col, int row, const QRect& rect) {
  // Expects a function area whose cycle table ReadAnalyzerFAData has found; the pointer is used
  // straight away.
  const analyzer::TTavoCycleTab* tab = fFACycleTabPtrs[static_cast<size_t>(faNo)];
  const int elemCount = tab->ElemCount();
  // Turns the order around, so the highest view index stands at the top: with 8 elements, row 1
  // asks for view index 8 and row 8 for 1. Rows that lead to no element are left undrawn.
  const int element = tab->ElemIdxForViewIdx(elemCount - row + 1);
  if (element < 0 || element >= elemCount) return;
  if (col == 0) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromStdU16String(tab->GetElemName(element)));
    return;
  }
  const analyzer::TFormTavoFAWinRingBuffer* win = fFAWins[static_cast<size_t>(faNo)].get();
  if (!win) return;
  // The scale depends on the sensor combination's name, so the same value gives a much longer bar
  // with LUMO4 than without.
  const int32_t fullScale = fElemCombNames[static_cast<size_t>(faNo)].find(u"LUMO4") != std::u16string::npos ? 255 : 4095;
  // A cycle has at most 256 values; a value above full scale fills the column and no more.
  const int32_t value = element < analyzer::MaxCycleValues ? win->Values()[static_cast<size_t>(element)] : 0;
  // Multiplied before dividing, as whole numbers. In a cell 200 wide with full scale 4095, a value
  // of 1000 gives 48; 5000 would give 244 and is cut to 200.
  const int width = std::min(rect.width(), static_cast<int>(value * rect.width() / fullScale));
  const QRect band = rect.adjusted(0, 2, 0, -2);
  painter.fillRect(QRect(band.left(), band.top(), width, band.height()), TColorToQColor(tab->GetElemColor(element)));
  // The rest of the band is painted too; otherwise a shrinking value would leave the end of the
  // longer bar standing.
  painter.fillRect(QRect(band.left() + width, band.top(), band.width() - width, band.height()), palette().color(QPalette::Base));
}

} // namespace pendlor::windows
