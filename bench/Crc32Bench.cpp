// CRC-32 throughput beside zlib's crc32 over the same buffers.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "vantel/runtime/Crc32Calculator.h"

namespace {

// 64 MiB of random bytes; the 1 MiB runs use its start.
const unsigned char* randomData() {
  // Built on the first call and shared by both benchmarks. They fetch it before their loops, so
  // making the bytes is not timed, and the fixed seed gives both the same input in every run.
  static const std::vector<unsigned char> data = [] {
    // 67,108,864 bytes, exactly the largest argument registered below; a larger argument would
    // read past the end.
    std::vector<unsigned char> b(64u << 20);
    std::mt19937 generator(7);
    for (auto& x : b) x = static_cast<unsigned char>(generator());
    return b;
  }();
  return data.data();
}

void BM_Crc32Calculator(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const unsigned char* data = randomData();
  for (auto _ : state) benchmark::DoNotOptimize(zent::hexfiles::Crc32Calculator::computeCrcByByte(data, n));
  // Widened to 64 bits before multiplying: 100 passes over 64 MiB already exceed 32 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_ZlibCrc32(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const unsigned char* data = randomData();
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data, n));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

} // namespace

BENCHMARK(BM_Crc32Calculator)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(1 << 20)->Arg(64 << 20);
