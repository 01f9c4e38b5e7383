// Cost of logging on the producer's thread, and how many entries per second reach the file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "vantel/runtime/LogCategory.h"
#include "vantel/runtime/LogEntryCache.h"

namespace {

using zent::utilities::LogCategory;
using zent::utilities::LogEntry;
using zent::utilities::LogEntryCache;

std::string benchFile() {
  return (std::filesystem::temp_directory_path() / ("LogFileBench." + std::to_string(::getpid()) + ".bin")).string();
}

// A frame-sized entry made and queued while the write-back thread drains the queue.
void BM_PutEntry(benchmark::State& state) {
  const std::string name = benchFile();
  LogCategory category("RX Data");
  const std::string frame(static_cast<size_t>(state.range(0)), 'x');
  int64_t refused = 0;
  {
    LogEntryCache cache(name);
    for (auto _ : state) {
      LogEntry* entry = category.createEntry(static_cast<uint16_t>(frame.size()), frame.data());
      if (!cache.putEntry(entry)) {
        delete entry;
        ++refused;
      }
    }
    // Outside the timed loop: the writer's backlog is not the producer's cost.
    cache.close();
  }
  std::filesystem::remove(name);
  state.SetItemsProcessed(state.iterations());
  state.counters["refused"] = static_cast<double>(refused);
}

// Entries queued and then written out by close, which waits until the file has them all.
void BM_SustainedWrite(benchmark::State& state) {
  const std::string name = benchFile();
  LogCategory category("TX Data");
  const std::string frame(static_cast<size_t>(state.range(0)), 'x');
  constexpr int perRound = 20000;
  for (auto _ : state) {
    LogEntryCache cache(name);
    for (int i = 0; i < perRound; ++i) {
      LogEntry* entry = category.createEntry(static_cast<uint16_t>(frame.size()), frame.data());
      if (!cache.putEntry(entry)) delete entry;
    }
    cache.close();
  }
  std::filesystem::remove(name);
  state.SetItemsProcessed(state.iterations() * perRound);
  state.SetBytesProcessed(state.iterations() * perRound * static_cast<int64_t>(frame.size() + 13));
}

} // namespace

BENCHMARK(BM_PutEntry)->Arg(64)->Arg(1515);
BENCHMARK(BM_SustainedWrite)->Arg(64)->Arg(1515)->Unit(benchmark::kMillisecond);
