// A test ride of the main window against the simulator as processes of its own (one loopback
// host of up to four function areas of two sensors each), the sensors found through the include
// list:
//   BM_RideStart: the whole start with 16 function areas, from the trigger through the sensor
//   search, the function areas, the directory and installation mode to "Waiting for door
//   opening...", configuration mode off;
//   BM_DoorAndResultToGridRow: door after door over all areas, each opened, closed and given its
//   count result; timed from the door command to the simulator to the new row (shown in the
//   count grid for the first four doors, selected in turn, in the protocol rows for the others,
//   which the window shows only once paged to) and from the result command to the result in its
//   row; with 1, 4 and 16 areas. A second process loads the disk with fsyncs all the while.
//   Counters in ms: door_p50/p99/max, result_p50/p99/max, late_door_p50 and late_result_p50 (the
//   last tenth of the openings), gui_max_gap (the longest the window's thread was away from its
//   event loop, the bench's door switches left out; gui_max_gap_with_switches with them,
//   gui_gaps_over_20 the gaps above 20 ms), switch_p50 and switch_max (the bench's door
//   switches, each a redraw of the door's rows); rss_mb and rss_growth_mb, the process's memory
//   at the end and what it grew by during the ride (the heap of the rows themselves:
//   rows_mb of PendlorRideFilesBench);
//   BM_LongRideOfOneDoor: the same with one door and 200, 1000, 3000 or 10000 openings (its
//   door cycles are the iterations), so that a result late in a long ride can be compared with
//   one early in it;
//   BM_HandOverToWriter: what a count result costs the window's thread for the two files, in a
//   ride started as above whose doors already hold the given rows: one row changes as a result
//   changes it and the files' content is handed to the writer thread (timed); each write is
//   waited for (untimed) and its protocol must hold the change, or the bench fails;
//   BM_RideEndWithSilentAreas: the end of a ride of 16 areas whose 32 sensors have all fallen
//   silent, from the stop to the closed window.
// Run it in a private network namespace:
//   unshare --net bash -c 'ip link set lo up && build/release/bench/bench_PendlorRideBench'

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr int maxAreasPerHost = 4; // two sensors each: UTP 2k+1 (the gateway) and 2k+2

std::string hostAddress(int host) { return "127.0.62." + std::to_string(host + 1); }

std::vector<std::string> simulatorArgv(int host, int areasOfHost) {
  std::vector<std::string> argv{SENSORSIM_PROGRAM, "--udp", hostAddress(host)};
  for (int k = 0; k < areasOfHost; ++k) {
    const std::string area = std::to_string(host * maxAreasPerHost + k + 1);
    for (int s = 1; s <= 2; ++s) {
      const int utp = 2 * k + s;
      argv.insert(argv.end(), {"--sensor", std::to_string(utp) + ":" + std::to_string(51000000 + host * 100 + utp),
                               "--function-area", area + ":" + area, "--categories", "1"});
    }
  }
  for (int k = 0; k < areasOfHost; ++k)
    argv.insert(argv.end(), {"--group", std::to_string(2 * k + 1) + "," + std::to_string(2 * k + 2)});
  return argv;
}

// A second process that writes and fsyncs a file in the folder over and over, until it goes.
class DiskLoad {
public:
  explicit DiskLoad(const std::filesystem::path& file) {
    const std::string path = file.string();
    pid = fork();
    if (pid != 0) return;
    // Only async-signal-safe calls in the child of a threaded process.
    static char block[1 << 16];
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (;;) {
      for (int i = 0; i < 16; ++i)
        if (::write(fd, block, sizeof block) < 0) _exit(1);
      (void)::fsync(fd);
      (void)::lseek(fd, 0, SEEK_SET);
    }
  }
  ~DiskLoad() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  DiskLoad(const DiskLoad&) = delete;
  DiskLoad& operator=(const DiskLoad&) = delete;

private:
  pid_t pid = -1;
};

// The longest time between two ticks of a short timer of the window's thread, less the interval:
// once with everything, once without the time that the bench itself spent in between (its door
// switches), which an automatic ride never spends.
class EventLoopGaps {
public:
  EventLoopGaps() {
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      if (ticked) {
        const double gap = std::chrono::duration<double, std::milli>(now - last).count() - 2;
        longestWithBench = std::max(longestWithBench, gap);
        longest = std::max(longest, gap - benchMs);
        if (gap > 20) ++over20;
      }
      last = now;
      benchMs = 0;
      ticked = true;
    });
    timer.start();
  }
  // The bench spent this long on the window's thread since the last tick.
  void exclude(double ms) { benchMs += ms; }
  double longestMs() const { return longest; }
  double longestWithBenchMs() const { return longestWithBench; }
  int gapsOver20Ms() const { return over20; }

private:
  QTimer timer;
  std::chrono::steady_clock::time_point last;
  bool ticked = false;
  double longest = 0, longestWithBench = 0, benchMs = 0;
  int over20 = 0;
};

// The program's folders, settings and main window, and the simulators, for one benchmark.
class RideBench {
public:
  explicit RideBench(int areaCount = 16) : areas(areaCount) {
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
      for (int h = 0; h < hosts(); ++h)
        for (int utp = 1; utp <= 2 * areasOfHost(h); ++utp) list << "udp://" << hostAddress(h) << "#" << utp << "\r\n";
    }
    std::ofstream(folder.path / "Pendlor.ini", std::ios::binary)
        << "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nShowIntro=0\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\n"
           "InterrogateUDP=1\r\nInterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
           "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=127.0.62.0/29\r\n";
    for (int h = 0; h < hosts(); ++h) {
      sims.push_back(std::make_unique<zent::netns::ChildProcess>(simulatorArgv(h, areasOfHost(h)), true));
      if (!sims.back()->waitForLine("sensorsim: running", 10000)) return;
    }
    // Configuration mode off: the search asks for no wait per sensor.
    SetCmdLineParams({u"/NOSCAN", u"/NOCONFIGANDUPDATEMODE"});
    TavoIni = std::make_unique<TTavoIni>();
    TavoIni->TavoIniFileWriteProc = nullptr;
    CreateLogWindow(u"Log window of Pendlor", false, u"");
    modal.Answer(mrOk); // time balance
    modal.Answer(mrNo); // test-ride mode: the defaults
    form = std::make_unique<TFormMain>(TRunMode::Attended);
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
  int hosts() const { return (areas + maxAreasPerHost - 1) / maxAreasPerHost; }
  int areasOfHost(int host) const { return std::min(maxAreasPerHost, areas - host * maxAreasPerHost); }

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
    const int host = (faNo - 1) / maxAreasPerHost;
    const int gateway = 2 * ((faNo - 1) % maxAreasPerHost) + 1;
    sims[static_cast<size_t>(host)]->writeLine(what.substr(0, what.find(' ')) + " " + std::to_string(gateway) +
                                               what.substr(what.find(' ')));
  }
  // Takes in what the simulators answered so far, so that their pipes never fill.
  void drain() {
    for (auto& sim : sims) (void)sim->discardOutput();
  }

  const int areas;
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
  state.counters["function_areas"] = 16;
}
BENCHMARK(BM_RideStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The end of a ride whose sensors have all fallen silent (they answer nothing and send
// nothing): from the stop to the window gone (the stop's two forms of ending installation mode
// and the closing), with 16 areas of two sensors each. Each run is a program run of its own.
void BM_RideEndWithSilentAreas(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<RideBench>();
    if (!bench->ready() || !bench->start()) {
      state.SkipWithError("the ride did not start with 16 function areas");
      break;
    }
    for (auto& sim : bench->sims) {
      for (int utp = 1; utp <= 2 * maxAreasPerHost; ++utp) {
        const std::string line = "fault " + std::to_string(utp) + " all:restart:600000";
        sim->writeLine(line);
        (void)sim->waitForLine("sensorsim: " + line + ": ok", 5000);
      }
    }
    const auto begun = Clock::now();
    state.ResumeTiming();
    bench->form->ActionStopTestRide->trigger();
    bench->form.reset();
    state.PauseTiming();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
    bench.reset();
    state.ResumeTiming();
  }
  state.counters["function_areas"] = 16;
  state.counters["silent_sensors"] = 32;
}
BENCHMARK(BM_RideEndWithSilentAreas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The value at quantile q of the sorted values.
double At(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))];
}

void Summarize(benchmark::State& state, const char* name, std::vector<double> values) {
  const std::string n(name);
  std::vector<double> late(values.end() - static_cast<std::ptrdiff_t>(values.size() / 10), values.end());
  std::sort(values.begin(), values.end());
  std::sort(late.begin(), late.end());
  state.counters[n + "_p50"] = At(values, 0.50);
  state.counters[n + "_p99"] = At(values, 0.99);
  state.counters[n + "_max"] = values.empty() ? 0 : values.back();
  state.counters["late_" + n + "_p50"] = At(late, 0.50);
}

// The process's resident memory in MiB (VmRSS of /proc/self/status).
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
  return 0;
}

void RideOfDoorsAndResults(benchmark::State& state, int areas) {
  RideBench bench(areas);
  if (!bench.ready() || !bench.start() || bench.form->FACount() != areas) {
    state.SkipWithError("the ride did not start");
    return;
  }
  const double startMiB = ResidentMiB();
  DiskLoad load(bench.folder.path / "disk-load");
  TFormMain& form = *bench.form;
  EventLoopGaps gaps;
  std::vector<double> doors, results, switches;
  int faNo = 0;
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); };
  for (auto _ : state) {
    faNo = faNo % areas + 1;
    // The grid shows one of the first four doors (the window pages through the others); the
    // handlers show a row there at once when its door is the selected one.
    const bool inGrid = faNo <= 4;
    if (inGrid && form.GetFANoSelected() != faNo) {
      const auto switched = Clock::now();
      form.SelectDoorPosition(faNo);
      switches.push_back(ms(switched));
      gaps.exclude(switches.back());
    }
    const int row = form.Rows().GetProtocolRowCount(faNo) + 1;
    const std::u16string rowNo = IntToStr(row);
    const auto rowThere = [&] {
      return inGrid ? form.GridCell(row, 0) == rowNo : form.Rows().GetProtocolRowCount(faNo) == row;
    };
    auto sent = Clock::now();
    bench.command(faNo, "door 100 100");
    if (!zent::testing::ProcessEventsUntil(rowThere, 5000)) {
      if (std::getenv("RIDE_BENCH_LOG")) std::fputs(zent::testing::LogLinesText(zent::testing::LogLinesFrom(0)).c_str(), stderr);
      state.SkipWithError(("no row " + std::to_string(row) + " of door " + std::to_string(faNo)).c_str());
      break;
    }
    doors.push_back(ms(sent));
    state.SetIterationTime(doors.back() / 1000);
    bench.command(faNo, "door 0 0");
    const auto closed = [&] { return form.ResultRowNo(faNo) == row; };
    if (!zent::testing::ProcessEventsUntil(closed, 5000)) {
      state.SkipWithError(("door " + std::to_string(faNo) + " did not close").c_str());
      break;
    }
    // The result ends the door's signal file and rewrites protocol and report.
    sent = Clock::now();
    // Each result differs from the one before, so that none is taken for a repetition.
    const int boarding = row % 50 + 1;
    bench.command(faNo, "result 1 " + std::to_string(boarding) + " 0");
    const std::u16string boardingText = IntToStr(boarding);
    const auto resultThere = [&] {
      return form.ResultRowNo(faNo) == 0 && (!inGrid || form.GridCell(row, 5) == boardingText);
    };
    if (!zent::testing::ProcessEventsUntil(resultThere, 5000)) {
      if (std::getenv("RIDE_BENCH_LOG")) std::fputs(zent::testing::LogLinesText(zent::testing::LogLinesFrom(0)).c_str(), stderr);
      state.SkipWithError(("no result of door " + std::to_string(faNo)).c_str());
      break;
    }
    results.push_back(ms(sent));
    bench.drain();
  }
  if (doors.empty() || results.empty()) return;
  // What the writer still has to write belongs to the ride's memory too.
  (void)form.RideFilesWriter().WaitForLast();
  state.counters["rss_mb"] = ResidentMiB();
  state.counters["rss_growth_mb"] = ResidentMiB() - startMiB;
  Summarize(state, "door", doors);
  Summarize(state, "result", results);
  state.counters["gui_max_gap"] = gaps.longestMs();
  state.counters["gui_max_gap_with_switches"] = gaps.longestWithBenchMs();
  state.counters["gui_gaps_over_20"] = gaps.gapsOver20Ms();
  if (!switches.empty()) {
    std::sort(switches.begin(), switches.end());
    state.counters["switch_p50"] = At(switches, 0.5);
    state.counters["switch_max"] = switches.back();
  }
}
void BM_DoorAndResultToGridRow(benchmark::State& state) { RideOfDoorsAndResults(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_DoorAndResultToGridRow)->ArgName("areas")->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DoorAndResultToGridRow)->ArgName("areas")->Arg(4)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DoorAndResultToGridRow)->ArgName("areas")->Arg(16)->Iterations(320)->Unit(benchmark::kMillisecond)->UseManualTime();

// A long ride of one door: one row per iteration.
void BM_LongRideOfOneDoor(benchmark::State& state) { RideOfDoorsAndResults(state, 1); }
BENCHMARK(BM_LongRideOfOneDoor)->ArgName("rows")->Arg(200)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LongRideOfOneDoor)->ArgName("rows")->Arg(1000)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LongRideOfOneDoor)->ArgName("rows")->Arg(3000)->Iterations(3000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LongRideOfOneDoor)->ArgName("rows")->Arg(10000)->Iterations(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(zent::platform::toUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_HandOverToWriter(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  const int totalRows = static_cast<int>(state.range(1));
  RideBench bench(areas);
  if (!bench.ready() || !bench.start() || bench.form->FACount() != areas) {
    state.SkipWithError("the ride did not start");
    return;
  }
  TFormMain& form = *bench.form;
  for (int i = 0; i < totalRows; ++i) {
    const int fa = 1 + i % areas;
    TProtocolRow* row = nullptr;
    form.Rows().AddProtocolRow(fa, false, nullptr, &row);
    const int k = form.Rows().GetProtocolRowCount(fa);
    *row = {IntToStr(k), SignalFileBaseName(static_cast<uint16_t>(fa), k), u"09:05:10", u"09:05:20", u"10.0 s",
            IntToStr(k % 7), IntToStr(k % 5), IntToStr(k % 6), IntToStr(k % 5), u""};
  }
  // The rows made above reach the writer first, untimed.
  form.QueueProtocolAndReportAndLog();
  (void)form.RideFilesWriter().WaitForLast();
  int result = 0;
  for (auto _ : state) {
    ++result;
    const int fa = 1 + result % areas;
    const std::u16string remark = u"result " + IntToStr(result);
    TProtocolRow* row = form.Rows().GetLastProtocolRow(fa);
    if (row == nullptr) {
      state.SkipWithError("no row to give a result");
      break;
    }
    (*row)[5] = IntToStr(result % 50);
    (*row)[RemarksCol] = remark;
    form.QueueProtocolAndReportAndLog();
    state.PauseTiming();
    const TRideFilesResult written = form.RideFilesWriter().WaitForLast();
    const bool there = FileBytes(form.ProtocolFilePath()).find(zent::platform::toUtf8(u"Remarks=" + remark + u"\r\n")) !=
                       std::string::npos;
    state.ResumeTiming();
    if (!written.Ok) {
      state.SkipWithError(zent::platform::toUtf8(written.ErrorText).c_str());
      break;
    }
    if (!there) {
      state.SkipWithError("nothing was handed over: the protocol lacks the result");
      break;
    }
  }
  QCoreApplication::processEvents();
}
// 1, 4 and 16 doors as the rides above, one door with as many rows as the long rides, and 16
// doors of 625 rows each.
BENCHMARK(BM_HandOverToWriter)
    ->ArgNames({"areas", "rows"})
    ->Args({1, 200})->Args({4, 200})->Args({16, 320})->Args({1, 1000})->Args({1, 3000})->Args({1, 10000})
    ->Args({16, 10000})->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
