// The UFF recorder: records per second through its handlers for pictures, counts and door
// states, to memory and to a file; push latencies of four sensors on four receive threads
// into one file; and four sensors streaming at their picture rate while the disk stalls for 2 s.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/vantel/signalfiles/GatedChunkOutput.h"
#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"
#include "vantel/signalfiles/UffRecorder.h"

namespace {

using namespace zent::lumo600;
using zent::uff::UffRecorder;
using Clock = std::chrono::steady_clock;

std::string scratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(::getpid()))).string();
}

// A recorder per run on memory or a file, started; memory runs begin a new one every so many
// records, so that the bytes kept stay bounded.
class Target {
public:
  // The memory is touched beforehand and kept from run to run, so that the figures are the
  // recorder's and not those of a growing vector and the kernel's page faults.
  explicit Target(bool toFile) : path(toFile ? scratchFile("uffrecorderbench.uff") : "") {
    if (toFile) return;
    bytes.resize(size_t(80) << 20);
    bytes.clear();
  }
  ~Target() {
    recorder.reset();
    if (!path.empty()) std::filesystem::remove(path);
  }
  UffRecorder& open() {
    recorder.reset();
    bytes.clear();
    recorder = path.empty() ? std::make_unique<UffRecorder>(std::make_unique<zent::legacy::MemoryChunkOutput>(bytes),
                                                            "bench.uff", "bench", "1", "u", "", nullptr,
                                                            UffRecorder::defaultQueueCapacity)
                            : std::make_unique<UffRecorder>(path, "bench", "1", "u", "");
    recorder->startRecording(0, 0);
    return *recorder;
  }

  std::unique_ptr<UffRecorder> recorder;
  std::vector<unsigned char> bytes;
  std::string path;
};

enum Kind { pictures, counts, doors };
constexpr int64_t recordsPerFile = 1 << 21;

void BM_RecorderRecords(benchmark::State& state) {
  Target target(state.range(0) != 0);
  const auto kind = static_cast<Kind>(state.range(1));
  UffRecorder* r = &target.open();
  std::vector<uint16_t> pixels(1000, 0);
  uint32_t n = 0;
  for (auto _ : state) {
    switch (kind) {
      case pictures: {
        pixels[n % 1000] ^= 1;  // a moving scene: delta cycles
        Picture picture(n, n * 40ULL, pixels.data(), false);
        r->processNewPicture(&picture, 0, 0);
        break;
      }
      case counts: {
        CountResult count(n, n * 40ULL, 1, 1, 0);
        if (n & 1) count.markAsSingleEvent();
        r->processNewCountResult(&count, 0, 0);
        break;
      }
      case doors: {
        DoorState door(n, n * 40ULL, 1, 1, static_cast<uint8_t>((n >> 4) & 1 ? 100 : 0), 0);
        r->processNewDoorState(&door, 0, 0);
        break;
      }
    }
    if (++n % (kind == pictures ? recordsPerFile / 32 : recordsPerFile) == 0) {
      state.PauseTiming();
      r = &target.open();
      state.ResumeTiming();
    }
  }
  state.counters["dropped"] = static_cast<double>(r->getDroppedCount());
  state.SetItemsProcessed(state.iterations());
}

double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(static_cast<double>(values.size()) * p))];
}

// Four sensors, one receive thread each, into one file; full pictures at a given rate per
// thread (0: as fast as they go).
void pushFromFourThreads(benchmark::State& state, UffRecorder& first, int perThread, int intervalUs) {
  std::vector<std::unique_ptr<UffRecorder>> further;
  for (int i = 0; i < 3; ++i) further.push_back(std::make_unique<UffRecorder>(&first));
  PictureSource sources[4];
  UffRecorder* recorders[4] = {&first, further[0].get(), further[1].get(), further[2].get()};
  for (int i = 0; i < 4; ++i) {
    recorders[i]->PictureSink::attachSource(&sources[i]);
    recorders[i]->startRecording(0, 0);
  }
  std::vector<double> latencies[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint16_t> pixels(1000);
      latencies[t].reserve(static_cast<size_t>(perThread));
      auto next = Clock::now();
      for (int n = 0; n < perThread; ++n) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>((n + i) & 0xFFF);
        Picture picture(static_cast<uint32_t>(n), uint64_t(n) * 40, pixels.data(), false);
        if (intervalUs > 0) std::this_thread::sleep_until(next += std::chrono::microseconds(intervalUs));
        const auto before = Clock::now();
        sources[t].pushPictureToSinks(&picture, 0, 0);
        latencies[t].push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  state.counters["p50_us"] = percentile(all, 0.50);
  state.counters["p99_us"] = percentile(all, 0.99);
  state.counters["max_us"] = percentile(all, 1.0);
  state.counters["dropped"] = static_cast<double>(first.getDroppedCount());
  further.clear();
}

void BM_FourSensorsIntoOneFile(benchmark::State& state) {
  const std::string path = scratchFile("uffrecorderfour.uff");
  for (auto _ : state) {
    UffRecorder first(path, "bench", "1", "u", "");
    pushFromFourThreads(state, first, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  }
  std::filesystem::remove(path);
}

// A disk that stalls for a while in the middle of a ride: four sensors stream at a picture rate
// (a picture and its register values every period) into one file for stall + 1 s, while the
// disk takes nothing for the first `stall` milliseconds. Counters: the records dropped, the
// bytes the queue had to hold at the stall's end against its bound, and the push latencies.
void BM_StalledDisk(benchmark::State& state) {
  const int picturesPerSecond = static_cast<int>(state.range(0));
  const auto stall = std::chrono::milliseconds(state.range(1));
  const auto ride = stall + std::chrono::seconds(1);
  for (auto _ : state) {
    zent::testing::GatedChunkOutput::State disk;
    disk.setOpen(false);
    UffRecorder first(std::make_unique<zent::testing::GatedChunkOutput>(disk), "bench.uff", "bench", "1", "u", "",
                      nullptr, UffRecorder::defaultQueueCapacity);
    std::vector<std::unique_ptr<UffRecorder>> further;
    for (int i = 0; i < 3; ++i) further.push_back(std::make_unique<UffRecorder>(&first));
    UffRecorder* recorders[4] = {&first, further[0].get(), further[1].get(), further[2].get()};
    PictureSource pictures[4];
    RegisterValuesSource registers[4];
    for (int i = 0; i < 4; ++i) {
      recorders[i]->PictureSink::attachSource(&pictures[i]);
      recorders[i]->RegisterValuesSink::attachSource(&registers[i]);
      recorders[i]->startRecording(0, 0);
    }
    const auto began = Clock::now();
    std::vector<double> latencies[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        std::vector<uint16_t> pixels(1000);
        const uint16_t numbers[2] = {1, 2};
        const auto period = std::chrono::microseconds(1000000 / picturesPerSecond);
        auto next = began;
        for (uint32_t n = 0; Clock::now() - began < ride; ++n) {
          std::this_thread::sleep_until(next += period);
          for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>((n + i) & 0xFFF);
          Picture picture(n, uint64_t(n) * 40, pixels.data(), false);
          const uint16_t values[2] = {static_cast<uint16_t>(n & 0xFF), 30};
          RegisterValues registerValues(n, uint64_t(n) * 40, 2, numbers, values);
          const auto before = Clock::now();
          pictures[t].pushPictureToSinks(&picture, 0, 0);
          registers[t].pushRegisterValuesToSinks(&registerValues, 0, 0);
          latencies[t].push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        }
      });
    }
    std::this_thread::sleep_until(began + stall);
    // What the queue holds once the disk wakes: everything the stall brought.
    const size_t held = first.getQueuedBytes();
    disk.setOpen(true);
    for (auto& thread : threads) thread.join();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    state.counters["dropped"] = static_cast<double>(first.getDroppedCount());
    state.counters["held_MiB"] = static_cast<double>(held) / (1 << 20);
    state.counters["bound_MiB"] = static_cast<double>(UffRecorder::defaultQueueCapacity) / (1 << 20);
    state.counters["p99_us"] = percentile(all, 0.99);
    state.counters["max_us"] = percentile(all, 1.0);
    further.clear();
  }
}

} // namespace

BENCHMARK(BM_RecorderRecords)->ArgNames({"file", "kind"})->ArgsProduct({{0, 1}, {pictures, counts, doors}});
BENCHMARK(BM_FourSensorsIntoOneFile)
    ->ArgNames({"perThread", "intervalUs"})
    ->Args({5000, 0})
    ->Args({500, 40000 / 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// 25 pictures a second is the sensors' rate; 100 shows the margin of the queue's bound.
BENCHMARK(BM_StalledDisk)
    ->ArgNames({"picturesPerSecond", "stallMs"})
    ->Args({25, 2000})
    ->Args({100, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
