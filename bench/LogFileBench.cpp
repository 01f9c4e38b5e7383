// Cost of logging on the producer's thread, and how many entries per second reach the file,
// beside a single thread that writes the same records with stdio.
#include <unistd.h>

#include <chrono>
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

void putLittleEndian(uint64_t value, int bytes, uint8_t* out) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The yardstick: the same category record and entry records, stamped as they are written, by
// one thread through a stdio stream.
void writeWithStdio(const std::string& name, const LogCategory& category, const std::string& frame, int count) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return;
  const std::string categoryName = category.getName();
  uint8_t head[13] = {'C'};
  putLittleEndian(category.getId(), 2, head + 1);
  putLittleEndian(categoryName.size(), 2, head + 3);
  std::fwrite(head, 1, 5, file);
  std::fwrite(categoryName.data(), 1, categoryName.size(), file);
  head[0] = 'E';
  putLittleEndian(frame.size(), 2, head + 11);
  for (int i = 0; i < count; ++i) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    putLittleEndian(static_cast<uint64_t>(now), 8, head + 3);
    std::fwrite(head, 1, sizeof head, file);
    std::fwrite(frame.data(), 1, frame.size(), file);
  }
  std::fclose(file);
}

// The log (queue, write-back thread, file) and the stdio writer in turns, each from opening the
// file to its close; ratio is the log's entries per second over the stdio writer's.
void BM_SustainedWriteVersusStdio(benchmark::State& state) {
  const std::string name = benchFile();
  LogCategory category("TX Data");
  const std::string frame(static_cast<size_t>(state.range(0)), 'x');
  // One whole queue per round, so that opening and closing weigh little beside the entries.
  constexpr int perRound = LogEntryCache::capacity;
  double logSeconds = 0, stdioSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      LogEntryCache cache(name);
      for (int i = 0; i < perRound; ++i) {
        LogEntry* entry = category.createEntry(static_cast<uint16_t>(frame.size()), frame.data());
        if (!cache.putEntry(entry)) delete entry;
      }
      cache.close();
    }
    const auto logged = std::chrono::steady_clock::now();
    writeWithStdio(name, category, frame, perRound);
    const auto written = std::chrono::steady_clock::now();
    logSeconds += std::chrono::duration<double>(logged - start).count();
    stdioSeconds += std::chrono::duration<double>(written - logged).count();
    state.SetIterationTime(std::chrono::duration<double>(logged - start).count());
  }
  std::filesystem::remove(name);
  const double entries = static_cast<double>(state.iterations()) * perRound;
  state.SetItemsProcessed(state.iterations() * perRound);
  state.counters["log_eps"] = logSeconds > 0 ? entries / logSeconds : 0;
  state.counters["stdio_eps"] = stdioSeconds > 0 ? entries / stdioSeconds : 0;
  state.counters["ratio"] = logSeconds > 0 ? stdioSeconds / logSeconds : 0;
}

} // namespace

BENCHMARK(BM_PutEntry)->Arg(64)->Arg(1515);
BENCHMARK(BM_SustainedWrite)->Arg(64)->Arg(1515)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SustainedWriteVersusStdio)->Arg(64)->Arg(1515)->UseManualTime()->Unit(benchmark::kMillisecond);
