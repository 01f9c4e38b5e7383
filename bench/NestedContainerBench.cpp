// Reading the application version of a container whose version lies in a nested container of
// 12 MiB: unpacking the LZMA stream, writing the temporary file and opening it. Peak memory is
// reported as the process's high-water mark after the runs.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tools/lzmaenc/LzmaPack.h"
#include "vantel/lumo600/FirmwareController.h"

namespace {

using namespace zent::testing;

std::string scratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()))).string();
}

// The outer container, made once per process: its nested container holds a 12 MiB loader.
const std::string& outer() {
  static const std::string path = [] {
    const std::string inner = scratch("nested-inner.l6fc");
    std::vector<unsigned char> image(12u * 1024u * 1024u - 4096u);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    writeContainer(inner, {false, {{"Lumo_Application_2.ldr", image}}});
    const auto bytes = fileBytes(inner);
    std::remove(inner.c_str());
    const std::string path = scratch("nested-outer.l6fc");
    writeContainer(path, {false, {}, {lzmaPacked(bytes)}});
    return path;
  }();
  return path;
}

void BM_VersionFromNestedContainer(benchmark::State& state) {
  const std::string& path = outer();
  for (auto _ : state) {
    unsigned int version = 0;
    if (!zent::lumo600::FirmwareController::getApplicationVersionFromFile(path, version) || version != 2) {
      state.SkipWithError("version not read");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 12 * 1024 * 1024);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_VersionFromNestedContainer)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
