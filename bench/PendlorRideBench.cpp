// A test ride of the main window with 16 function areas of two sensors each, against the
// simulator as four processes of its own (one loopback host of eight sensors each), the sensors
// found through the include list:
//   BM_RideStart: the whole start, from the trigger through the sensor search, the function
//   areas, the directory and installation mode to "Waiting for door opening...", configuration
//   mode off;
//   BM_DoorOpeningToGridRow: from the door command to the simulator (its door message) to the
//   new row of the opened door, door after door over all 16: shown in the count grid for the
//   first four doors (selected in turn), in the protocol rows for the others, whose rows the
//   window shows only once paged to; counters p50, p99, max in ms.
// Run it in a private network namespace:
//   unshare --net bash -c 'ip link set lo up && build/release/bench/bench_PendlorRideBench'

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/UnitFormMain.h"
#include "pendlor/windows/UnitFormMetadata.h"
#include "platform/process/Utf16.h"
#include "tests/support/LogLines.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/ScriptedModalRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowMessagePump.h"
#include "tools/netns/ChildProcess.h"

namespace {

using namespace pendlor::foundation;
using namespace pendlor::windows;
using zent::platform::fromUtf8;

constexpr int hosts = 4;
constexpr int areasPerHost = 4; // two sensors each: UTP 2k+1 (the gateway) and 2k+2
constexpr int areas = hosts * areasPerHost;

std::string hostAddress(int host) { return "127.0.62." + std::to_string(host + 1); }

std::vector<std::string> simulatorArgv(int host) {
  std::vector<std::string> argv{SENSORSIM_PROGRAM, "--udp", hostAddress(host)};
  for (int k = 0; k < areasPerHost; ++k) {
    const std::string area = std::to_string(host * areasPerHost + k + 1);
    for (int s = 1; s <= 2; ++s) {
      const int utp = 2 * k + s;
      argv.insert(argv.end(), {"--sensor", std::to_string(utp) + ":" + std::to_string(51000000 + host * 100 + utp),
                               "--function-area", area + ":" + area, "--categories", "1"});
    }
  }
  for (int k = 0; k < areasPerHost; ++k)
    argv.insert(argv.end(), {"--group", std::to_string(2 * k + 1) + "," + std::to_string(2 * k + 2)});
  return argv;
}

// The program's folders, settings and main window, and the simulators, for one benchmark.
class RideBench {
public:
  RideBench() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    setenv("HOME", folder.path.c_str(), 1);
    setenv("ZENT_PIPE_DIR", folder.path.c_str(), 1);
    InitializeUnitZentSystem();
    ExeDDir = ApplDataDDir = fromUtf8(folder.path.string()) + u"/";
    UserDocsDDir = ApplDataDDir + u"docs/";
    ExeName = u"Pendlor";
    std::filesystem::create_directories(folder.path / "docs");
    {
      std::ofstream list(folder.path / "docs" / "Tavo5SensorIncludeList.txt", std::ios::binary);
      for (int h = 0; h < hosts; ++h)
        for (int utp = 1; utp <= 2 * areasPerHost; ++utp) list << "udp://" << hostAddress(h) << "#" << utp << "\r\n";
    }
    std::ofstream(folder.path / "Pendlor.ini", std::ios::binary)
        << "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nShowIntro=0\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\n"
           "InterrogateUDP=1\r\nInterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
           "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.62.0/29\r\n";
    for (int h = 0; h < hosts; ++h) {
      sims.push_back(std::make_unique<zent::netns::ChildProcess>(simulatorArgv(h), true));
      if (!sims.back()->waitForLine("sensorsim: running", 10000)) return;
    }
    // Configuration mode off: the search asks for no wait per sensor.
    SetCmdLineParams({u"/NOSCAN", u"/NOCONFIGANDUPDATEMODE"});
    TavoIni = std::make_unique<TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    CreateLogWindow(u"Log window of Pendlor", false, u"");
    modal.Answer(mrOk); // time balance
    modal.Answer(mrNo); // test-ride mode: the defaults
    form = std::make_unique<TFormMain>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    form->FormActivate();
  }
  ~RideBench() {
    if (form && !form->Stopped()) form->ActionStopTestRide->trigger();
    form.reset();
    for (auto& sim : sims) sim->stop();
    TavoIni.reset();
    CloseLogWindow();
    FinalizeUnitZentSystem();
  }

  bool ready() const { return form && form->UseVantel(); }

  // Starts a new ride; the metadata window is filled and confirmed.
  bool start() {
    modal.Work([this](QDialog& dialog) {
      auto& metadata = dynamic_cast<TFormMetadata&>(dialog);
      metadata.EditLocation->setText(QStringLiteral("Town"));
      metadata.EditCustomer->setText(QStringLiteral("Lines"));
      metadata.EditVehicleType->setText(QStringLiteral("Bus"));
      metadata.Model().SetUffRootDDir(ApplDataDDir + u"rides");
      metadata.done(mrOk);
    });
    form->ListBoxTestRides->setCurrentRow(0);
    form->ActionStartTestRide->trigger();
    return form->TestRideStartSuccessful() && form->FACount() == areas;
  }

  // A line to the simulator of the area's host, for the area's gateway sensor.
  void command(int faNo, const std::string& what) {
    const int host = (faNo - 1) / areasPerHost;
    const int gateway = 2 * ((faNo - 1) % areasPerHost) + 1;
    sims[static_cast<size_t>(host)]->writeLine(what.substr(0, what.find(' ')) + " " + std::to_string(gateway) +
                                               what.substr(what.find(' ')));
  }
  // Takes in what the simulators answered so far, so that their pipes never fill.
  void drain() {
    for (auto& sim : sims) sim->waitForLine("\x01", 1);
  }

  zent::testing::TempFolder folder{"ride-bench"};
  zent::testing::RecordingBoxes boxes;
  zent::testing::ScriptedModalRunner modal;
  std::vector<std::unique_ptr<zent::netns::ChildProcess>> sims;
  std::unique_ptr<TFormMain> form;
};

// Each start is the first of a program run: the program and the simulators are made anew
// (untimed), so that no earlier ride's sensors are cleared within the start.
void BM_RideStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<RideBench>();
    if (!bench->ready()) {
      state.SkipWithError("no simulator or no sensor library");
      break;
    }
    state.ResumeTiming();
    const bool started = bench->start();
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
    if (!started) {
      state.SkipWithError("the ride did not start with 16 function areas");
      break;
    }
  }
  state.counters["function_areas"] = areas;
}
BENCHMARK(BM_RideStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DoorOpeningToGridRow(benchmark::State& state) {
  RideBench bench;
  if (!bench.ready() || !bench.start()) {
    state.SkipWithError("the ride did not start with 16 function areas");
    return;
  }
  TFormMain& form = *bench.form;
  std::vector<double> latencies;
  int faNo = 0;
  for (auto _ : state) {
    faNo = faNo % areas + 1;
    // The grid shows one of the first four doors (the window pages through the others); the
    // handler that adds a row shows it there at once when its door is the selected one.
    const bool inGrid = faNo <= 4;
    if (inGrid) form.SelectDoorPosition(faNo);
    const int row = form.Rows().GetProtocolRowCount(faNo) + 1;
    const std::u16string rowNo = IntToStr(row);
    const auto rowThere = [&] {
      return inGrid ? form.GridCell(row, 0) == rowNo : form.Rows().GetProtocolRowCount(faNo) == row;
    };
    const auto sent = std::chrono::steady_clock::now();
    bench.command(faNo, "door 100 100");
    const bool shown = zent::testing::ProcessEventsUntil(rowThere, 5000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    state.SetIterationTime(seconds);
    if (!shown) {
      if (std::getenv("RIDE_BENCH_LOG")) std::fputs(zent::testing::LogLinesText(zent::testing::LogLinesFrom(0)).c_str(), stderr);
      state.SkipWithError(("no row " + std::to_string(row) + " of door " + std::to_string(faNo)).c_str());
      break;
    }
    latencies.push_back(seconds * 1000);
    // Closed, and the count result that ends its signal file, before the next door.
    bench.command(faNo, "door 0 0");
    bench.command(faNo, "result 1 1 0");
    const auto closedWithResult = [&] {
      const TProtocolRow* last = form.Rows().GetProtocolRowPtr(faNo, row);
      return last != nullptr && !(*last)[3].empty() && form.ResultRowNo(faNo) == 0;
    };
    if (!zent::testing::ProcessEventsUntil(closedWithResult, 5000)) {
      state.SkipWithError(("no result of door " + std::to_string(faNo)).c_str());
      break;
    }
    bench.drain();
  }
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_DoorOpeningToGridRow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(320);

} // namespace
