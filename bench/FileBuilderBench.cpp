// Writing signal files: small records and 2000-byte picture cycles through the delta-cycle
// encoder, to memory and to a file; and the close (checksum pass) of a 1 GB file.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"

namespace {

using zent::legacy::CHANNEL_INFO;
using zent::legacy::FileBuilder;
using zent::legacy::GROUP_CHANNEL;
using zent::legacy::GROUP_INFO;

std::string scratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(::getpid()))).string();
}

// One builder per run, on memory or on a file. Memory runs start a new image every few
// million records so that the bytes kept stay bounded; the vector keeps its capacity, so that
// the figures are the writer's and not the kernel's page faults.
class Target {
public:
  explicit Target(bool toFile) : path(toFile ? scratchFile("filebuilderbench.uff") : "") {}
  ~Target() {
    builder.reset();
    if (!path.empty()) std::filesystem::remove(path);
  }

  FileBuilder& open() {
    builder.reset();
    bytes.clear();
    builder = std::make_unique<FileBuilder>();
    builder->disableAutomaticInfo();
    bool opened = path.empty() ? builder->open(std::make_unique<zent::legacy::MemoryChunkOutput>(bytes), "bench.uff", 1,
                                               0, true, "bench", "1", nullptr, nullptr)
                               : builder->open(path.c_str(), 1, 0, true, "bench", "1", nullptr, nullptr);
    if (!opened) std::abort();
    return *builder;
  }

  std::unique_ptr<FileBuilder> builder;
  std::vector<unsigned char> bytes;
  std::string path;
};

// The picture group of a Lumo600 movie: two channels of 25 x 20 two-byte values.
void declarePictureGroup(FileBuilder& b) {
  char distance[] = "VOSKA distance", amplitude[] = "VOSKA amplitude", group[] = "VOSKA";
  CHANNEL_INFO d{1, 0, distance, 1, 1, 2, 0, 4095, 2, 25000, 25, 20, 2, 0xFF0000, 0xFF, 0};
  CHANNEL_INFO a{2, 0, amplitude, 1, 2, 7, 0, 4095, 2, 25000, 25, 20, 2, 0xFF0000, 0xFF, 0};
  GROUP_CHANNEL entries[] = {{1, 0, 0}, {2, 0, 20}};
  GROUP_INFO g{1, 0, group, 2, entries};
  if (!b.writeChannelInfo(&d) || !b.writeChannelInfo(&a) || !b.writeGroupInfo(&g)) std::abort();
}

constexpr int64_t recordsPerImage = 1 << 20;

void BM_SmallRecords(benchmark::State& state) {
  Target target(state.range(0) != 0);
  // Room for a whole image beforehand, so that memory measures the writer, not the vector's growth.
  target.bytes.reserve(static_cast<size_t>(recordsPerImage) * 48);
  FileBuilder* b = &target.open();
  const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int64_t n = 0;
  for (auto _ : state) {
    if (!b->writeDebugMessage(n, 7, "", sizeof data, data)) state.SkipWithError("write failed");
    if (++n % recordsPerImage == 0) {
      state.PauseTiming();
      b = &target.open();
      state.ResumeTiming();
    }
  }
  // Chunk of 16 + 24 bytes.
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 40);
}

enum class Picture { still, onePixel, noisy };

void BM_PictureCycles(benchmark::State& state) {
  Target target(state.range(0) != 0);
  const auto kind = static_cast<Picture>(state.range(1));
  FileBuilder* b = &target.open();
  declarePictureGroup(*b);
  // Noise is made beforehand: 16 pictures of random values, used in turn.
  std::vector<std::vector<unsigned char>> noise(16, std::vector<unsigned char>(2000));
  std::mt19937 random(3);
  for (auto& picture : noise) {
    for (auto& byte : picture) byte = static_cast<unsigned char>(random());
  }
  std::vector<unsigned char> cycle(2000, 0);
  int64_t n = 0;
  for (auto _ : state) {
    unsigned char* picture = cycle.data();
    if (kind == Picture::onePixel) cycle[size_t(n % 1000) * 2] ^= 1;
    if (kind == Picture::noisy) picture = noise[size_t(n % 16)].data();
    if (!b->writeCycle(1, static_cast<int>(n), n * 40, picture)) state.SkipWithError("write failed");
    if (++n % (recordsPerImage / 64) == 0) {
      state.PauseTiming();
      b = &target.open();
      declarePictureGroup(*b);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(cycle.size()));
}

// Writes 1 GB of noisy picture cycles to a file, then times the close alone.
void BM_CloseOneGigabyteFile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Target target(true);
    FileBuilder& b = target.open();
    declarePictureGroup(b);
    std::vector<unsigned char> cycle(2000);
    std::mt19937 random(5);
    for (int64_t written = 0, n = 0; written < (int64_t(1) << 30); written += 2032, ++n) {
      for (size_t i = 0; i < cycle.size(); i += 4) {
        const uint32_t r = random();
        std::memcpy(&cycle[i], &r, 4);
      }
      if (!b.writeCycle(1, static_cast<int>(n), n, cycle.data())) state.SkipWithError("write failed");
    }
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    state.ResumeTiming();
    if (!b.close()) state.SkipWithError("close failed");
    state.PauseTiming();
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    state.counters["peak_rss_MiB"] = static_cast<double>(after.ru_maxrss) / 1024;
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(target.path)) / (1 << 20);
    state.ResumeTiming();
  }
}

} // namespace

BENCHMARK(BM_SmallRecords)->ArgName("file")->Arg(0)->Arg(1);
BENCHMARK(BM_PictureCycles)->ArgNames({"file", "picture"})->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(BM_CloseOneGigabyteFile)->Iterations(1)->Unit(benchmark::kMillisecond);
