#include "pendlor/windows/UnitPendlor.h"

#include <QApplication>

#include <memory>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"

#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMainAutoParams.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
#include "pendlor/windows/WindowTexts.h"
#include "pendlor/windows/UnitFormTavoSplashWin.h"
#include "pendlor/windows/UnitFormTavoSplashWinTavoTessel.h"
#include "pendlor/windows/WindowTexts.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

bool GetOfflineFileFromCmdLine(std::u16string& path, bool& isCsv) {
  path.clear();
  isCsv = false;
  std::u16string ext, found;
  if (!FindCmdLineFileByExt({u".plr", u".csv"}, ext, found, TCmdLineFileOrder::FirstMatch)) return false;
  if (ext == u".csv") {
    isCsv = true;
  } else {
    const size_t slash = found.find_last_of(u"/\\");
    const std::u16string name = slash == std::u16string::npos ? found : found.substr(slash + 1);
    if (name != u"Protocol.plr") return false;
  }
  path = found;
  return true;
}

bool GetOfflineFilePath(std::u16string& path) {
  bool isCsv = false;
  return GetOfflineFileFromCmdLine(path, isCsv);
}

bool OfflineFileGiven() {
  std::u16string path;
  return GetOfflineFilePath(path);
}

TRunMode RunModeFromCmdLine() {
  return CmdLineExactSwitch(u"auto") && !OfflineFileGiven() ? TRunMode::Automatic : TRunMode::Attended;
}

namespace {

struct TTermination {
  int SignalNumber = 0;
  std::u16string SignalName;
  std::unique_ptr<TUnattendedBoxes> Boxes;
};

TTermination& Termination() {
  static TTermination termination;
  return termination;
}

} // namespace

void TerminationRequested(int signalNumber, const std::u16string& signalName) {
  TTermination& t = Termination();
  if (t.SignalNumber != 0) return;
  t.SignalNumber = signalNumber;
  t.SignalName = signalName;
  AddLogLine(TimestampedText(u" " + signalName + u" received: the program closes"));
  if (!t.Boxes) t.Boxes = std::make_unique<TUnattendedBoxes>(&AddLogLine);
  // Every loop on the stack returns first; a modal dialog's ends as Cancel. Before the main loop
  // runs this does nothing, and PendlorMain does not start it.
  QCoreApplication::exit(1);
}

void TerminationLastWords(const std::u16string& signalName) {
  (void)WriteAutoModeLastWords(u"The program was ended at once by a second " + signalName + u", while it was closing.");
}

void EndTerminationRequest() { Termination().Boxes.reset(); }

int PendlorMain(TRunMode runMode) {
  // The splash; it closes itself or the main window's first activation closes it.
  if (TavoIni->ShowIntro) {
    std::u16string offlinePath;
    if (GetOfflineFilePath(offlinePath)) {
      auto* splash = new TFormTavoSplashWinTavoTessel;
      splash->AdaptToOfflineMode(offlinePath);
      splash->Show();
    } else if (TavoIni->TAVOTessel) {
      (new TFormTavoSplashWinTavoTessel)->Show();
    } else {
      (new TFormTavoSplashWin)->Show();
    }
  }
  ApplicationTitle() = u"Pendlor";
  // The main form, then the metadata and statistics windows over it.
  auto formMain = std::make_unique<TFormMain>(runMode);
  // An automatic run ends with the status of its result, written at the window's end.
  const bool automatic = formMain->AutomaticMode();
  if (ProgramClosing) {
    const int status = formMain->EndRun();
    formMain.reset();
    return automatic ? status : 1;
  }
  auto formMetadata = std::make_unique<TFormMetadata>(*formMain, formMain.get());
  auto formStatistics = std::make_unique<TFormStatistics>(*formMain, formMain.get());
  FormMetadata = formMetadata.get();
  FormStatistics = formStatistics.get();
  formMain->show();
  int exitCode = Termination().SignalNumber == 0 ? QApplication::exec() : 0;
  // Out of every handler and wait: the close runs as the user's does.
  if (Termination().SignalNumber != 0) {
    formMain->CloseOnTerminationRequest(Termination().SignalName);
    exitCode = 128 + Termination().SignalNumber;
  }
  FormStatistics = nullptr;
  FormMetadata = nullptr;
  formStatistics.reset();
  formMetadata.reset();
  const int status = formMain->EndRun();
  formMain.reset();
  return automatic ? status : exitCode;
}

} // namespace pendlor::windows
