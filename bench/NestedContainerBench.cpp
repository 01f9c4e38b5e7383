// Reading the application version of a container whose version lies in a nested container of
// 12 MiB: unpacking the LZMA stream, writing the temporary file and opening it. The peak memory
// of one read is that of a fresh process of this program that does nothing else.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

constexpr char childVariable[] = "NESTED_CONTAINER_BENCH_READ";

// The high-water mark in MiB of a child process that reads the version once.
double peakOfOneRead(const std::string& path) {
  std::string variable = std::string(childVariable) + "=" + path;
  char* argv[] = {const_cast<char*>("nested-read"), nullptr};
  char* envp[] = {variable.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// In the child: one read, then out before the benchmark library starts.
const bool childRead = [] {
  const char* path = std::getenv(childVariable);
  if (path == nullptr) return false;
  unsigned int version = 0;
  std::_Exit(zent::lumo600::FirmwareController::getApplicationVersionFromFile(path, version) && version == 2 ? 0 : 1);
}();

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
  state.counters["peak_MiB_one_read"] = peakOfOneRead(path);
}
BENCHMARK(BM_VersionFromNestedContainer)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
