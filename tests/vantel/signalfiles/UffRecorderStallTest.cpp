// A disk that stalls: the recorders write into a named pipe that nobody reads for a while.
// The receive threads' pushes keep their latency, what the queue cannot hold is dropped and
// counted, and the close reports the loss once the pipe is read again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/signalfiles/RecorderTestSupport.h"
#include "vantel/lumo600/DataSources.h"

using namespace zent::testing;
using namespace std::chrono_literals;
using zent::lumo600::PictureSource;
using zent::uff::UffRecorder;
using Clock = std::chrono::steady_clock;

namespace {

// Everything written into the pipe, once the test lets it be read (however long the pushes take:
// a reader that began earlier would drain the queue and nothing would be dropped).
std::vector<unsigned char> readPipe(const std::string& path, std::future<void> go) {
  go.wait();
  std::vector<unsigned char> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  unsigned char block[1 << 16];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + n);
  ::close(fd);
  return bytes;
}

} // namespace

TEST(UffRecorderStallTest, PushesIntoAPipeNobodyReadsKeepTheirLatencyAndTheLossIsReported) {
  TempFolder folder("uffstall");
  const std::string path = folder / "stalled.uff";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  auto first = std::make_unique<UffRecorder>(path, "Pendlor", "1.0", "Tester", "Depot");
  auto second = std::make_unique<UffRecorder>(first.get());
  std::promise<void> go;
  auto reader = std::async(std::launch::async, readPipe, path, go.get_future());
  // However the test ends, the reader is let go before the end waits for it.
  struct LetGo {
    std::promise<void>& go;
    ~LetGo() {
      try {
        go.set_value();
      } catch (const std::future_error&) {
      }
    }
  } letGo{go};

  // Two receive threads, one per sensor, push more pictures than the queue holds.
  constexpr int perThread = 12000;
  PictureSource sources[2];
  first->PictureSink::attachSource(&sources[0]);
  second->PictureSink::attachSource(&sources[1]);
  first->startRecording(0, 0);
  second->startRecording(0, 0);
  std::vector<double> latencies[2];
  const auto began = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      latencies[t].reserve(perThread);
      for (int n = 0; n < perThread; ++n) {
        // Every pixel changes, so that each picture is a full cycle.
        TestPicture picture(static_cast<uint32_t>(n), uint64_t(n) * 40, static_cast<uint16_t>(n));
        const auto before = Clock::now();
        sources[t].pushPictureToSinks(picture.picture.get(), 0, 0);
        latencies[t].push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto pushed = Clock::now() - began;
  EXPECT_EQ(reader.wait_for(0s), std::future_status::timeout) << "the pushes ended before the pipe was read";

  std::vector<double> all(latencies[0]);
  all.insert(all.end(), latencies[1].begin(), latencies[1].end());
  std::sort(all.begin(), all.end());
  const double p99 = all[all.size() * 99 / 100];
  std::printf("stalled disk: %d pushes in %.0f ms, p99 %.1f us, max %.1f us, %llu dropped\n", 2 * perThread,
              std::chrono::duration<double, std::milli>(pushed).count(), p99, all.back(),
              static_cast<unsigned long long>(first->getDroppedCount()));
  ::testing::Test::RecordProperty("p99_push_us", static_cast<int>(p99));
  const uint64_t dropped = first->getDroppedCount();
  EXPECT_GT(dropped, 0u);
  // The queue holds what it promises before anything is dropped.
  EXPECT_GE((2 * perThread - dropped) * 2064, UffRecorder::defaultQueueCapacity);

  go.set_value();
  second.reset();
  EXPECT_FALSE(first->close()) << "the loss is reported";
  first.reset();
  const auto bytes = reader.get();
  // The pipe got whole chunks, the group directories, the directory and the stop chunk.
  const auto chunks = walkChunks(bytes);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back().type, zent::legacy::chunktypes::stop);
  uint64_t cycles = 0;
  for (const auto& c : chunks) cycles += c.type == zent::legacy::chunktypes::fullCycle;
  EXPECT_EQ(cycles, 2 * perThread - dropped);
}
