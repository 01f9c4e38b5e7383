// Reading signal files: opening and reading every chunk of a 100 MB file, opening a file of
// 100 000 cycles with and without group directories, random access to cycles.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/FileDecoder.h"

namespace {

using zent::legacy::CHANNEL_INFO;
using zent::legacy::FileBuilder;
using zent::legacy::FileDecoder;
using zent::legacy::GROUP_CHANNEL;
using zent::legacy::GROUP_INFO;

// The process id in the name keeps two runs at the same time from writing to or removing each
// other's files.
std::string scratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()))).string();
}

// Files made once per process and removed at its end.
struct Files {
  // The order matters: cycles has to be written and closed before source opens it for the copy.
  // INT64_MAX switches off one of the two limits of write, so large ends by its bytes and cycles
  // by its count.
  Files() {
    write(large, 100 << 20, INT64_MAX);
    write(cycles, INT64_MAX, 100000);
    // The same cycles without group directories: a copy that leaves them out.
    FileDecoder source;
    FileBuilder copy;
    // The steps run left to right and stop at the first failure, and close counts as one of them.
    // Aborting keeps the benchmarks from timing a missing or partial file.
    if (!source.reset(cycles.c_str()) ||
        !copy.openAsCopy(scanned.c_str(), &source, [](int type, int, const void*) { return type != 0x20004; }) ||
        !copy.close()) {
      std::abort();
    }
  }
  ~Files() {
    for (const auto& f : {large, cycles, scanned}) std::filesystem::remove(f);
  }

  // Picture cycles of one group (20 pixels changing, every 21st picture noisy) until the file
  // holds about bytes or has maxCycles.
  static void write(const std::string& path, int64_t bytes, int64_t maxCycles) {
    FileBuilder b;
    b.disableAutomaticInfo();
    char name[] = "VOSKA";
    CHANNEL_INFO d{1, 0, name, 1, 1, 2, 0, 4095, 2, 25000, 25, 20, 2, 0, 0, 0};
    CHANNEL_INFO a{2, 0, name, 1, 2, 7, 0, 4095, 2, 25000, 25, 20, 2, 0, 0, 0};
    GROUP_CHANNEL entries[] = {{1, 0, 0}, {2, 0, 20}};
    GROUP_INFO g{1, 0, name, 2, entries};
    if (!b.open(path.c_str(), 1, 0, true, "bench", "1", nullptr, nullptr) || !b.writeChannelInfo(&d) ||
        !b.writeChannelInfo(&a) || !b.writeGroupInfo(&g)) {
      std::abort();
    }
    // The fixed seed gives the same pictures in each run, so timings of different runs can be
    // compared.
    std::mt19937 random(9);
    std::vector<unsigned char> picture(2000);
    for (int64_t n = 0, written = 0; written < bytes && n < maxCycles; ++n) {
      // The picture carries over from cycle to cycle, so neighbours differ in 20 bytes at most;
      // fewer if a position is drawn twice.
      for (int k = 0; k < 20; ++k) picture[random() % 2000] = static_cast<unsigned char>(random());
      // True for n = 0 too, so the first picture is noise and not the zeros the vector starts
      // with.
      if (n % 21 == 0) {
        for (auto& p : picture) p = static_cast<unsigned char>(random());
      }
      if (!b.writeCycle(1, static_cast<int>(n), 40 * n, picture.data())) std::abort();
      // An estimate, not the real file size: 21 cycles count 2032 + 20 * 197 = 5972 bytes, so the
      // 104857600 bytes of large are reached after 368719 cycles.
      written += n % 21 == 0 ? 2032 : 32 + 125 + 40;
    }
    if (!b.close()) std::abort();
  }

  // These initialisers run before the constructor's body, which already needs the paths.
  std::string large = scratch("decoderbench-large.uff");
  std::string cycles = scratch("decoderbench-cycles.uff");
  std::string scanned = scratch("decoderbench-scanned.uff");
};

// Built at the first call, all three files together. The benchmarks call this before their timed
// loops, so making the files is never measured.
Files& files() {
  static Files f;
  return f;
}

void BM_OpenAndReadEveryChunk(benchmark::State& state) {
  const std::string& path = files().large;
  std::vector<unsigned char> payload(1 << 16);
  int64_t bytes = 0;
  for (auto _ : state) {
    FileDecoder d;
    if (!d.reset(path.c_str())) state.SkipWithError("open failed");
    zent::legacy::ChunkDecoder& c = *d.getChunkDecoder();
    long long position = 0;
    // Chunks are walked by position alone: each starts 16 bytes plus the payload size after the
    // previous one, so a payload of 2000 moves position by 2016.
    for (int n = 0; n < d.getTotalChunkCount(); ++n) {
      if (!c.reset(&d, position)) {
        state.SkipWithError("chunk failed");
        break;
      }
      // Payloads larger than the buffer are read in pieces: 150000 bytes take 65536, 65536 and
      // 18928. An empty chunk reads nothing.
      for (int left = c.getSize(); left > 0;) {
        const int piece = std::min(left, 1 << 16);
        if (!c.readBytes(payload.data(), piece)) state.SkipWithError("read failed");
        left -= piece;
      }
      position += 16 + c.getSize();
    }
    bytes += static_cast<int64_t>(d.getFileSize());
  }
  state.SetBytesProcessed(bytes);
}

void BM_OpenCycles(benchmark::State& state) {
  const std::string& path = state.range(0) ? files().cycles : files().scanned;
  for (auto _ : state) {
    FileDecoder d;
    // The count is checked for both files, so the one without group directories must still yield
    // all its cycles to pass.
    if (!d.reset(path.c_str()) || d.getCycleCount(1) != 100000) state.SkipWithError("open failed");
  }
}

void BM_FullyDecodedCycle(benchmark::State& state) {
  // Opened once, outside the loop, so that only the access to a cycle is timed.
  FileDecoder d;
  if (!d.reset(files().cycles.c_str())) state.SkipWithError("open failed");
  std::vector<unsigned char> cycle(2000);
  std::mt19937 random(4);
  int image = 0;
  long long time = 0;
  for (auto _ : state) {
    const int index = static_cast<int>(random() % 100000);
    if (!d.getFullyDecodedCycle(1, index, &image, &time, cycle.data())) state.SkipWithError("decode failed");
  }
}

void BM_NearestCyclePos(benchmark::State& state) {
  FileDecoder d;
  if (!d.reset(files().cycles.c_str())) state.SkipWithError("open failed");
  std::mt19937 random(5);
  long long found = 0;
  int index = 0;
  // Cycle n was written with time 40 * n, so the draws from 0 to 3999999 span the whole file and
  // mostly fall between two cycles: 1010 lies between cycle 25 at 1000 and cycle 26 at 1040.
  for (auto _ : state) benchmark::DoNotOptimize(d.getNearestCyclePos(1, random() % (40 * 100000), &found, &index));
}

} // namespace

BENCHMARK(BM_OpenAndReadEveryChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCycles)->ArgName("groupdirs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullyDecodedCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestCyclePos)->Unit(benchmark::kMicrosecond);
