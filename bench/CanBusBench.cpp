// Recombined messages and CAN frames per second between the CAN driver, through the Softing
// adapter library and the virtual bus, and a simulated sensor in a second process: batches of
// pings go out, their echoes come back whole.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/platform/softing/PrivateBus.h"
#include "tests/tools/sensorsim/SensorsimProcess.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/can/CanDriver.h"
#include "vantel/drivers/can/UtpCanSegmenter.h"

namespace {

using zent::drivers::can::CanDriver;

struct Setup {
  PrivateBus bus{"bench"};
  SensorsimProcess simulator{SENSORSIM_PROGRAM, {"--can", "bench", "--bitrate", "1000", "--sensor", "00001:SN"}};
  CanDriver driver;
  zent::drivers::Sensor* sensor = nullptr;

  Setup() {
    driver.setOption("busSpeed", "1000");
    driver.startupDriver();
    driver.enableAddress("00001#1", nullptr);
    sensor = driver.getSensor("00001#1");
  }
  ~Setup() {
    driver.shutdownDriver();
    driver.disableAllAddresses();
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_PingBatches(benchmark::State& state) {
  const auto payloadLength = static_cast<uint16_t>(state.range(0));
  const int batch = static_cast<int>(state.range(1));
  zent::drivers::Sensor& sensor = *setup().sensor;
  std::vector<char> payload(payloadLength, 0x5A);
  const int framesPerMessage = (payloadLength + 6 + zent::drivers::can::UtpCanSegmenter::chunkSize - 1) /
                               zent::drivers::can::UtpCanSegmenter::chunkSize;
  int64_t messages = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      sensor.sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', payloadLength, payload.data()));
    }
    for (int i = 0; i < batch; ++i) {
      std::unique_ptr<Utp20Message> echo(sensor.receiveMessage(2, 5000));
      if (!echo || echo->getPayloadLen() != payloadLength) {
        state.SkipWithError("an echo did not come back whole");
        return;
      }
      ++messages;
    }
  }
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  // Both ways: the requests and their echoes.
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(2 * messages * framesPerMessage), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PingBatches)->Args({0, 32})->Args({100, 32})->Args({1497, 8})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
