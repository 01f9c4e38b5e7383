// The main window's part of writing the settings back. The settings object runs it at its own
// end, after the window is gone (and after the global settings pointer is cleared), so it reads
// nothing of the window and works on the object it is given: the window's files are never UTF-8.
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/windows/UnitFormMain.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

void WriteIniSettings(TTavoIni& settings) {
  try {
    TZentIniFile ini(settings.IniFileName(), false, false, MaxSettingsFileSize);
    try {
      settings.WriteKeys(ini, IniWriterMain);
      ini.UpdateFile();
    } catch (...) {
      ini.SetReadOnly(true); // no second, silent attempt when the object goes
      throw;
    }
  } catch (const std::exception& e) {
    ShowInformationBox(zent::platform::fromUtf8(e.what()));
    return;
  }
  settings.WrittenToIniFile = true;
}

} // namespace pendlor::windows
