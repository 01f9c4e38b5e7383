// The settings start-up as the program runs it: a full settings file, a command line of
// switches, one unit's language texts and one window of thirty widgets translated. Target:
// well under 50 ms in all. And the same readers on hostile files: a language file of 40,000
// keys read into a unit's table and into a window's captions, and a settings file with a
// value of 1 MiB. Target: each well under 100 ms.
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

// Building this sets process-wide state (folders, program name, port names, command line) that the
// benchmarks read later. The application and the form are never deleted; the destructor removes
// only the folder.
struct Fixture {
  Fixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of the constructor.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "settingsbenchXXXXXX").string();
    // mkdtemp replaces the six X in place, so afterwards pattern holds the name of the created
    // folder.
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern + "/";
    ApplDataDDir = ExeDDir = UserDocsDDir = zent::platform::fromUtf8(dir);
    ExeName = u"Pendlor";
    for (const char16_t* port : {u"COM1", u"COM2", u"COM3"}) pendlor::comm::ComPortNames.Add(port);
    FillComBaudRateStrs();
    { TTavoIni full; full.LanguageSelected = true; full.LanguageName = u"Deutsch"; } // writes every own key
    // Appending keeps the keys the settings object above has written; opening without app would
    // truncate them.
    std::ofstream(dir + "Pendlor.ini", std::ios::app) << "[Ethernet]\r\nIPAddress=10.0.0.5\r\nIPAddNetworks=10.1.0.0/16\r\n"
                                                     << "[FA window]\r\nDefFAWinRange=3\r\n[GUI]\r\nFAGraphicsBackgrColorIdx=1\r\n";
    // This stream and the ones below stay open until the constructor returns. Their destructors
    // flush the files, so they are complete before a benchmark reads them.
    std::ofstream lib(dir + "LIB_Deutsch.ZLF", std::ios::binary);
    lib << "[UnitTavoLanguageConst]\r\n";
    for (int n = 0; n < 6; ++n) lib << "Msg" << n << "=Wort " << n << "\r\n";
    lib << "[UnitTavoLanguageMsgs]\r\nMsg0=Kein COM-Anschluss in diesem Rechner.\r\n";
    std::ofstream appl(dir + "Pendlor_Deutsch.ZLF", std::ios::binary);
    appl << "[FormMainCaps]\r\nFormMain=Testfahrt\r\n";
    form = new QWidget; // after the application
    form->setObjectName("FormMain");
    for (int n = 0; n < 30; ++n) {
      // Odd numbers become labels and even ones buttons, so Widget29 is a QLabel, the type the
      // captions benchmark looks up.
      QWidget* w = n % 2 ? static_cast<QWidget*>(new QLabel(form)) : new QPushButton(form);
      w->setObjectName(QString("Widget%1").arg(n));
      // The file gets a single backslash before the number, as in Widget3=Beschriftung\3.
      appl << "Widget" << n << "=Beschriftung\\" << n << "\r\nWidget" << n << "Hint=Hinweis " << n << "\r\n";
    }
    std::ofstream huge(dir + "Huge.ZLF", std::ios::binary);
    for (const char* section : {"UnitTavoB47ClConst", "UnitTavoB47ClMsgs", "FormMainCaps"}) {
      huge << "[" << section << "]\r\n";
      // Integer division gives 13333 keys per section, numbered 0 to 13332, so 39999 in all. The
      // indexes checked later, 9999, 99 and 29, lie inside that range.
      for (int n = 0; n < 40000 / 3; ++n) huge << (section[0] == 'F' ? "Widget" : "Msg") << n << "=Text " << n << "\r\n";
    }
    std::ofstream bigValue(dir + "BigValue.ini", std::ios::binary);
    bigValue << "[Com interface interrogation]\r\nComBaudRatesInterrogationIBIS=";
    // Each pass adds 9 bytes, so 116509 passes reach 1048581 bytes. The numeric entries alone
    // exceed the 100000 that the benchmark asks for.
    for (size_t written = 0; written < (1u << 20); written += 9) bigValue << "9600,abc,";
    bigValue << "\r\n[CAN interface]\r\nCANBaudRate=250\r\n";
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

// One application and one folder for all benchmarks of the binary.
Fixture& sharedFixture() {
  // Built on the first call, inside whichever benchmark runs first but before its timed loop, and
  // destroyed at program exit.
  static Fixture fixture;
  return fixture;
}

void BM_SettingsStartUp(benchmark::State& state) {
  Fixture& fixture = sharedFixture();
  for (auto _ : state) {
    TTavoIni settings;
    // With no write procedure set, the object cannot call one to save the file when it goes out of
    // scope in each pass.
    settings.TavoIniFileWriteProc = nullptr;
    InitializeUnitTavoLanguage(settings.LanguageLibFilePath);
    TranslateForm(settings.LanguageApplFilePath, fixture.form);
    benchmark::DoNotOptimize(settings.CANBaudRate);
  }
  // Checked once after the loop: StrYes comes from Msg0 of the library file, the title from the
  // FormMain key of the program's file.
  if (StrYes != u"Wort 0" || fixture.form->windowTitle() != "Testfahrt") state.SkipWithError("language texts not applied");
}
BENCHMARK(BM_SettingsStartUp)->Unit(benchmark::kMillisecond);

void BM_LanguageFile40000KeysUnitTexts(benchmark::State& state) {
  Fixture& fixture = sharedFixture();
  const std::u16string path = zent::platform::fromUtf8(fixture.dir + "Huge.ZLF");
  TMsgs consts, msgs;
  for (auto _ : state) {
    msgs.Clear();
    // Each pass starts again from 100 built-in texts, so index 99, the last of them, proves that
    // the file's text replaced a default. The constants start empty, so their text 9999 can only
    // come from the file.
    for (int n = 0; n < 100; ++n) msgs.SetMsg(n, u"built-in");
    LoadUnitLanguageTexts(path, u"UnitTavoB47Cl", &consts, &msgs);
  }
  if (consts.GetMsg(9999) != u"Text 9999" || msgs.GetMsg(99) != u"Text 99") state.SkipWithError("texts not loaded");
}
BENCHMARK(BM_LanguageFile40000KeysUnitTexts)->Unit(benchmark::kMillisecond);

void BM_LanguageFile40000KeysWindowCaptions(benchmark::State& state) {
  Fixture& fixture = sharedFixture();
  const std::u16string path = zent::platform::fromUtf8(fixture.dir + "Huge.ZLF");
  TMsgs consts, msgs;
  for (auto _ : state) LoadFormLanguageTexts(path, fixture.form, &consts, &msgs);
  // The form is shared with the start-up benchmark, which gives this label another caption, so the
  // text must come from Huge.ZLF.
  if (fixture.form->findChild<QLabel*>("Widget29")->text() != "Text 29") state.SkipWithError("captions not applied");
}
BENCHMARK(BM_LanguageFile40000KeysWindowCaptions)->Unit(benchmark::kMillisecond);

void BM_SettingsFileWith1MiBValue(benchmark::State& state) {
  Fixture& fixture = sharedFixture();
  // Without the switches, the 250 checked below cannot come from /CANBAUD250. It has to be read
  // from the section after the long value.
  SetCmdLineParams({});
  // The program name selects the settings file, here BigValue.ini; it is set back after the loop
  // for code that expects Pendlor.ini.
  ExeName = u"BigValue";
  for (auto _ : state) {
    TTavoIni settings;
    settings.TavoIniFileWriteProc = nullptr;
    if (settings.CANBaudRate != 250 || settings.ComBaudRateStrsInterrogationIBIS.Count() < 100000)
      state.SkipWithError("settings not read");
  }
  ExeName = u"Pendlor";
}
BENCHMARK(BM_SettingsFileWith1MiBValue)->Unit(benchmark::kMillisecond);

} // namespace
