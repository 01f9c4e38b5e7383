// The settings start-up as the program runs it: a full settings file, a command line of
// switches, one unit's language texts and one window of thirty widgets translated. Target:
// well under 50 ms in all.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

using namespace pendlor::foundation;

namespace {

struct Fixture {
  Fixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "settingsbenchXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern + "/";
    ApplDataDDir = ExeDDir = UserDocsDDir = zent::platform::fromUtf8(dir);
    ExeName = u"Pendlor";
    for (const char16_t* port : {u"COM1", u"COM2", u"COM3"}) pendlor::comm::ComPortNames.Add(port);
    FillComBaudRateStrs();
    { TTavoIni full; full.LanguageSelected = true; full.LanguageName = u"Deutsch"; } // writes every own key
    std::ofstream(dir + "Pendlor.ini", std::ios::app) << "[Ethernet]\r\nIPAddress=10.0.0.5\r\nIPAddNetworks=10.1.0.0/16\r\n"
                                                     << "[FA window]\r\nDefFAWinRange=3\r\n[GUI]\r\nFAGraphicsBackgrColorIdx=1\r\n";
    std::ofstream lib(dir + "LIB_Deutsch.ZLF", std::ios::binary);
    lib << "[UnitTavoLanguageConst]\r\n";
    for (int n = 0; n < 6; ++n) lib << "Msg" << n << "=Wort " << n << "\r\n";
    lib << "[UnitTavoLanguageMsgs]\r\nMsg0=Kein COM-Anschluss in diesem Rechner.\r\n";
    std::ofstream appl(dir + "Pendlor_Deutsch.ZLF", std::ios::binary);
    appl << "[FormMainCaps]\r\nFormMain=Testfahrt\r\n";
    form = new QWidget; // after the application
    form->setObjectName("FormMain");
    for (int n = 0; n < 30; ++n) {
      QWidget* w = n % 2 ? static_cast<QWidget*>(new QLabel(form)) : new QPushButton(form);
      w->setObjectName(QString("Widget%1").arg(n));
      appl << "Widget" << n << "=Beschriftung\\" << n << "\r\nWidget" << n << "Hint=Hinweis " << n << "\r\n";
    }
    SetCmdLineParams({u"/LDeutsch", u"/CANBAUD250", u"/COM1,3", u"/DMIN2", u"/DMAX8", u"/SIG/home/Op/Signale", u"/FAR2",
                      u"/BLUETOOTH19200", u"/SENDADDR=17", u"/TAVOTessel"});
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  QApplication* app;
  std::string dir;
  QWidget* form = nullptr;
};

void BM_SettingsStartUp(benchmark::State& state) {
  static Fixture fixture;
  for (auto _ : state) {
    TTavoIni settings;
    settings.TavoIniFileWriteProc = nullptr;
    InitializeUnitTavoLanguage(settings.LanguageLibFilePath);
    TranslateForm(settings.LanguageApplFilePath, fixture.form);
    benchmark::DoNotOptimize(settings.CANBaudRate);
  }
  if (StrYes != u"Wort 0" || fixture.form->windowTitle() != "Testfahrt") state.SkipWithError("language texts not applied");
}
BENCHMARK(BM_SettingsStartUp)->Unit(benchmark::kMillisecond);

} // namespace
