// The log window over a long run: 100 000 lines added to the (hidden) window, and the log file
// written from them.
#include <QApplication>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace {

using namespace pendlor::foundation;

constexpr int Lines = 100000;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A folder for the log file, removed when the benchmarks end.
struct BenchFolder {
  BenchFolder() { std::filesystem::create_directories(path); }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("logbench." + std::to_string(::getpid()));
};

std::filesystem::path benchFolder() {
  static const BenchFolder folder;
  return folder.path;
}

std::u16string line(int i) {
  return u"12:34:56:789 COM1 request " + zent::platform::fromUtf8(std::to_string(i)) + u" answered\r\nwith 42 bytes";
}

// Into the hidden window (argument 0), and into the shown one, whose text control takes the
// lines at the next pass of the event loop (argument 1).
void BM_AddLogLine100000(benchmark::State& state) {
  ensureApplication();
  ApplDataDDir = zent::platform::fromUtf8(benchFolder().string()) + u"/";
  ExeName = u"Pendlor";
  for (auto _ : state) {
    CreateLogWindow(u"Log window", false, u"");
    if (state.range(0)) FormZentLog()->show();
    for (int i = 0; i < Lines; ++i) AddLogLine(line(i));
    QApplication::processEvents();
    state.PauseTiming();
    CloseLogWindow();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Lines);
}
BENCHMARK(BM_AddLogLine100000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteLogFile100000(benchmark::State& state) {
  ensureApplication();
  ApplDataDDir = zent::platform::fromUtf8(benchFolder().string()) + u"/";
  ExeName = u"Pendlor";
  CreateLogWindow(u"Log window", false, u"");
  for (int i = 0; i < Lines; ++i) AddLogLine(line(i));
  const auto path = benchFolder() / "Pendlor.log";
  for (auto _ : state) {
    std::filesystem::remove(path);
    FormZentLog()->WriteLogFile();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  CloseLogWindow();
}
BENCHMARK(BM_WriteLogFile100000)->Unit(benchmark::kMillisecond);

} // namespace
