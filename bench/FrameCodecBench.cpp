// Frame encode and decode throughput, with a plain copy of the same bytes for scale.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantel/utp/FrameCodec.h"

namespace {

// Needs the whole frame length, not the body's, so that bytes per second compare across the three
// benchmarks.
void setCounters(benchmark::State& state, size_t bytesPerFrame) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerFrame));
}

void BM_MakeFrame(benchmark::State& state) {
  const auto n = static_cast<uint16_t>(state.range(0));
  // A frame takes 14 bytes more than its body, so the largest argument, 1500, needs 1514.
  std::vector<char> body(n, 'x'), frame(n + 14);
  for (auto _ : state) {
    benchmark::DoNotOptimize(makeFrame(frame.data(), 5, 252, 'C', 0x60, body.data(), n, 3));
    // Makes the compiler treat the frame's bytes as read, so it can't drop the writes.
    benchmark::ClobberMemory();
  }
  setCounters(state, frame.size());
}

void BM_DecodeFrame(benchmark::State& state) {
  const auto n = static_cast<uint16_t>(state.range(0));
  std::vector<char> body(n, 'x'), frame(n + 14), destination(n + 14);
  // Encoded once before the loop, so only decoding is timed; the returned length is both the
  // decoder's input size and the byte count.
  const uint16_t length = makeFrame(frame.data(), 5, 252, 'C', 0x60, body.data(), n, 3);
  uint8_t rx, tx, type, version, level;
  int16_t decoded;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decodeFrame(reinterpret_cast<const uint8_t*>(frame.data()), length, &rx, &tx, &type,
                                         &version, destination.data(), &decoded, false, &level));
    benchmark::ClobberMemory();
  }
  setCounters(state, length);
}

void BM_Memcpy(benchmark::State& state) {
  // Adds the same 14 bytes, so argument 1016 copies 1030 bytes, as many as the frame made for that
  // argument.
  const auto n = static_cast<size_t>(state.range(0)) + 14;
  std::vector<char> from(n, 'x'), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  setCounters(state, n);
}

} // namespace

BENCHMARK(BM_MakeFrame)->Arg(1)->Arg(64)->Arg(1016)->Arg(1500);
BENCHMARK(BM_DecodeFrame)->Arg(1)->Arg(64)->Arg(1016)->Arg(1500);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(64)->Arg(1016)->Arg(1500);
