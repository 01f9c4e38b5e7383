// The analyzer memory image: its CRC-32 over a full 1 MiB beside zlib's, and a whole image read
// from and written to an Intel HEX file (16-byte records, about 2.9 MB of text). The read
// includes CleanUp and the image's CRC, as the program checks an image it has read.
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include "pendlor/analyzer/UnitZentMemCl.h"
#include "platform/process/Utf16.h"

namespace {

using namespace pendlor::analyzer;

// A full image of random bytes in one flash area.
const TZentMem& FullImage() {
  static const TZentMem* mem = [] {
    auto* m = new TZentMem;
    std::string bytes(B47MemSize, '\0');
    std::mt19937 generator(7);
    for (auto& b : bytes) b = static_cast<char>(generator());
    int32_t errorNo;
    m->CreateAndWriteMemArea(0, B47MemSize, ipmtFlashEPROM, bytes, errorNo);
    return m;
  }();
  return *mem;
}

std::string BenchFolder() {
  static const std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("pendlor_memimage_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  return folder;
}

void BM_CalcB47MemCRC32(benchmark::State& state) {
  const TZentMem& mem = FullImage();
  for (auto _ : state) benchmark::DoNotOptimize(mem.CalcB47MemCRC32(0, LastB47MemAddr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * B47MemSize);
}

void BM_ZlibCrc32(benchmark::State& state) {
  const uint8_t* data = FullImage().GetMemBytePtr(0);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data, B47MemSize));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * B47MemSize);
}

void BM_WriteToHexFile(benchmark::State& state) {
  const TZentMem& mem = FullImage();
  const auto path = zent::platform::fromUtf8(BenchFolder() + "/write.hex");
  uint32_t total;
  int32_t errorNo, ioErrorNo;
  for (auto _ : state)
    if (!mem.WriteToHexFile(path, 16, total, errorNo, ioErrorNo)) state.SkipWithError("writing failed");
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(BenchFolder() + "/write.hex"));
}

void BM_ReadFromHexFileCleanUpCrc(benchmark::State& state) {
  const auto path = zent::platform::fromUtf8(BenchFolder() + "/read.hex");
  uint32_t total;
  int32_t count, errorNo, ioErrorNo;
  if (!FullImage().WriteToHexFile(path, 16, total, errorNo, ioErrorNo)) state.SkipWithError("no file");
  TB47MemComponents comps;
  comps.B47MemCompAreas.Set(++comps.B47MemCompCnt, TB47MemArea{0, LastB47MemAddr, ipmtFlashEPROM});
  TZentMem mem;
  uint32_t crc = 0;
  for (auto _ : state) {
    mem.Clear();
    if (!mem.ReadFromHexFile(path, comps, count, errorNo, ioErrorNo)) state.SkipWithError("reading failed");
    mem.CleanUp();
    benchmark::DoNotOptimize(crc = mem.CalcB47MemCRC32(0, LastB47MemAddr));
  }
  if (crc != FullImage().CalcB47MemCRC32(0, LastB47MemAddr) || mem.MemAreaCnt() != 1) state.SkipWithError("wrong image");
}

BENCHMARK(BM_CalcB47MemCRC32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteToHexFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFromHexFileCleanUpCrc)->Unit(benchmark::kMillisecond);

} // namespace
