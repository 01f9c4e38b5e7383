// The program's start from the creation of the main window to the end of its first
// activation, with the Tessel generation (the library's default drivers are activated), no
// splash, and the activation's dialogs answered at once. Run it inside a private network
// namespace: unshare --net bash -c 'ip link set lo up && bench_PendlorStartupBench'.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "platform/process/Utf16.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/ScriptedModalRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using namespace pendlor::windows;

void BM_MainWindowCreationAndFirstActivation(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  zent::testing::TempFolder folder("startup-bench");
  setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
  setenv("HOME", folder.path.c_str(), 1);
  setenv("ZENT_PIPE_DIR", folder.path.c_str(), 1);
  InitializeUnitZentSystem();
  ApplDataDDir = UserDocsDDir = zent::platform::fromUtf8(folder.path.string()) + u"/";
  ExeName = u"Pendlor";
  std::ofstream(folder / "Pendlor.ini", std::ios::binary) << "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nShowIntro=0\r\n";
  zent::testing::RecordingBoxes boxes;
  zent::testing::ScriptedModalRunner modal;
  for (auto _ : state) {
    TavoIni = std::make_unique<TTavoIni>();
    modal.Answer(mrOk); // time balance
    modal.Answer(mrNo); // test-ride mode: the defaults
    auto form = std::make_unique<TFormMain>(TRunMode::Attended);
    form->FormActivate();
    benchmark::DoNotOptimize(form->UseVantel());
    state.PauseTiming();
    if (!form->Tavo5Sys() || !form->Tavo5Sys()->Activated()) state.SkipWithError("activation failed");
    form.reset();
    TavoIni->TavoIniFileWriteProc = nullptr;
    TavoIni.reset();
    state.ResumeTiming();
  }
  CloseLogWindow();
  FinalizeUnitZentSystem();
}
BENCHMARK(BM_MainWindowCreationAndFirstActivation)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
