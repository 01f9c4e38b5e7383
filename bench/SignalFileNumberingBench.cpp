// The next signal-file number in a folder of 10 000 signal files.
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "pendlor/foundation/UnitTavoC.h"
#include "platform/process/Utf16.h"

namespace {

using namespace pendlor::foundation;

// Times GetNextSignalFileName on a folder filled once with 10 000 empty files; the folder name
// carries the process id, and filling and deleting stay outside the timed loop.
void BM_GetNextSignalFileName10000(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("numberingbench." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Names cycle through first arguments 1 to 4; n = 3 gives SignalFileBaseName(4, 3) with .SIG,
  // and two files in three get .UFF.
  for (int n = 1; n <= 10000; ++n)
    std::ofstream(folder / zent::platform::toUtf8(SignalFileBaseName(1 + n % 4, n) + (n % 3 ? u".UFF" : u".SIG")));
  const std::u16string dir = zent::platform::fromUtf8(folder.string());
  std::u16string fileName, numberStr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetNextSignalFileName(dir, UffFileExt, 2, fileName, numberStr));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GetNextSignalFileName10000)->Unit(benchmark::kMillisecond);

} // namespace
