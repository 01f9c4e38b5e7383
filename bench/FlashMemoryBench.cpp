// 1024-byte memory writes and reads through the flash controller over the UDP driver against a
// simulated sensor on loopback (127.0.8.200 only; the driver broadcasts nowhere). Each write
// goes to erased flash: the sector is erased again, outside the timing, when the writes reach
// its end. The counter "image_2MiB_s" gives the time that a 2 MiB image's 2048 writes take at
// the measured rate.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "vantel/lumo600/FlashController.h"

namespace {

using namespace zent::lumo600;
using zent::sensorsim::FlashState;

constexpr uint16_t blockSize = 1024;
constexpr double imageBlocks = 2048;

struct FlashBench {
  FlashBench() : setup("127.0.8.200"), flash(zent::sensorsim::addFlashHandlers(setup.simulated)) {
    controller = std::make_unique<FlashController>(setup.sensor());
  }
  zent::testing::UdpSensorSetup setup;
  std::shared_ptr<FlashState> flash;
  std::unique_ptr<FlashController> controller;
  // Where the next write goes; kept across the runs of the benchmark.
  uint32_t writeOffset = 0;
};

FlashBench& bench() {
  static FlashBench instance;
  return instance;
}

void BM_WriteMemory1024(benchmark::State& state) {
  FlashBench& b = bench();
  const std::vector<uint8_t> block(blockSize, 0x5A);
  uint32_t& offset = b.writeOffset;
  for (auto _ : state) {
    if (offset + blockSize > FlashState::sectorSize) {
      state.PauseTiming();
      std::lock_guard<std::mutex> guard(b.flash->mutex);
      std::fill_n(&b.flash->at(FlashState::base), FlashState::sectorSize, FlashState::erased);
      offset = 0;
      state.ResumeTiming();
    }
    if (b.controller->writeMemory(FlashState::base + offset, block.data(), blockSize, false) != SENSOR_OK) {
      state.SkipWithError("write failed");
      break;
    }
    offset += blockSize;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
  state.counters["writes_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["image_2MiB_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / imageBlocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteMemory1024)->UseRealTime()->MinTime(2.0);

void BM_ReadMemory1024(benchmark::State& state) {
  FlashBench& b = bench();
  std::vector<uint8_t> buffer(blockSize);
  uint32_t offset = 0;
  for (auto _ : state) {
    if (b.controller->readMemory(FlashState::base + offset, buffer.data(), blockSize) != SENSOR_OK) {
      state.SkipWithError("read failed");
      break;
    }
    offset = (offset + blockSize) % FlashState::size;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
  state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMemory1024)->UseRealTime()->MinTime(2.0);

} // namespace
