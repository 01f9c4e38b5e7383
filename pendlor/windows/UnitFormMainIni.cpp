// The main window's part of writing the settings back. The settings object runs it at its own
// end, after the window is gone, so it reads nothing of the window: the window's files are
// never UTF-8.
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/windows/UnitFormMain.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

void WriteIniSettings() {
  if (!TavoIni) return;
  try {
    TZentIniFile ini(TavoIni->IniFileName(), false, false, MaxSettingsFileSize);
    try {
      TavoIni->WriteKeys(ini, IniWriterMain);
      ini.UpdateFile();
    } catch (...) {
      ini.SetReadOnly(true); // no second, silent attempt when the object goes
      throw;
    }
  } catch (const std::exception& e) {
    ShowInformationBox(zent::platform::fromUtf8(e.what()));
    return;
  }
  TavoIni->WrittenToIniFile = true;
}

} // namespace pendlor::windows
