#include "pendlor/windows/UnitPendlor.h"

#include <QApplication>

#include <memory>

#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "pendlor/windows/UnitFormStatistics.h"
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

int PendlorMain() {
  // 2: the splash; it closes itself or the main window's first activation closes it.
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
  // 3.
  ApplicationTitle() = u"Pendlor";
  // 4: the main form, then the metadata and statistics windows over it.
  auto formMain = std::make_unique<TFormMain>();
  // An automatic run ends with the status of its result, written when the window goes.
  const bool automatic = formMain->AutomaticMode();
  if (ProgramClosing) {
    formMain.reset();
    return automatic ? TFormMain::AutomaticRunExitCode() : 1;
  }
  auto formMetadata = std::make_unique<TFormMetadata>(*formMain, formMain.get());
  auto formStatistics = std::make_unique<TFormStatistics>(*formMain, formMain.get());
  FormMetadata = formMetadata.get();
  FormStatistics = formStatistics.get();
  formMain->show();
  // 5.
  const int exitCode = QApplication::exec();
  FormStatistics = nullptr;
  FormMetadata = nullptr;
  formStatistics.reset();
  formMetadata.reset();
  formMain.reset();
  return automatic ? TFormMain::AutomaticRunExitCode() : exitCode;
}

} // namespace pendlor::windows
