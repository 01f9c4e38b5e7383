// Bytes per second through the serial frame hunter, for a stream of whole frames and for a
// stream of line noise. The line itself carries 3840 bytes/s at 38400 baud.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantel/drivers/serial/UtpCommunicator.h"

namespace {

using zent::drivers::serial::UtpCommunicator;

class Sink : public UtpCommunicator::Receiver {
public:
  void messageCallback(int, const std::string&, Utp20Message* message) override {
    std::unique_ptr<Utp20Message> owned(message);
    ++count;
  }
  int64_t count = 0;
};

std::vector<char> framesOf(uint16_t payloadLength, bool form20) {
  Sink sink;
  UtpCommunicator writer(&sink);
  writer.setForceUtp20(form20);
  std::vector<char> payload(payloadLength, 'x');
  Utp20Message message(252, 1, 'A', 0x60, '*', payloadLength, payload.data());
  std::vector<char> stream;
  std::vector<char> frame(payloadLength + UtpCommunicator::frameOverhead);
  while (stream.size() < 64 * 1024) {
    const int n = writer.makeFrame(&message, frame.data(), 1);
    stream.insert(stream.end(), frame.begin(), frame.begin() + n);
  }
  return stream;
}

void run(benchmark::State& state, const std::vector<char>& stream, int chunk) {
  Sink sink;
  UtpCommunicator hunter(&sink);
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += chunk) {
      const int n = static_cast<int>(std::min<size_t>(chunk, stream.size() - at));
      hunter.processBytes(stream.data(), static_cast<int>(at), n);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(sink.count), benchmark::Counter::kIsRate);
}

void BM_HuntFrames(benchmark::State& state) {
  static const auto small = framesOf(16, false);
  static const auto large = framesOf(1400, true);
  run(state, state.range(0) == 0 ? small : large, static_cast<int>(state.range(1)));
}

void BM_HuntNoise(benchmark::State& state) {
  static const auto noise = [] {
    std::mt19937 random(7);
    std::vector<char> bytes(64 * 1024);
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
  }();
  run(state, noise, static_cast<int>(state.range(0)));
}

} // namespace

// Frame stream (0: 16-byte payloads in the short form, 1: 1400-byte payloads in the 2.0 form)
// and chunk size of each read.
BENCHMARK(BM_HuntFrames)->Args({0, 1})->Args({0, 2000})->Args({1, 1})->Args({1, 2000});
BENCHMARK(BM_HuntNoise)->Arg(1)->Arg(2000);
