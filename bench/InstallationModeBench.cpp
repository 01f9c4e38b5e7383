// Pictures through the installation-mode assembly: in process into an Aggregator and a picture
// callback, and over UDP from four simulated sensors at 25 pictures a second each with the
// number of pictures lost. Beside it the Aggregator's memory and getDeviations time for long
// series. The UDP part uses 127.0.0.216-219 only, and the driver broadcasts nowhere.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/Aggregator.h"
#include "vantel/utp/UtpPictureTransferMessages.h"

namespace {

using namespace zent::lumo600;
using zent::metrology::Aggregator;
using SubType = zent::utp::TypedEnum<zent::utp::__sub_pic_type, unsigned char>;

void countPicture(void* context, Picture*, uint32_t, uint32_t) { ++*static_cast<std::atomic<int64_t>*>(context); }

// Both halves of a 16-bit picture through the handler, as the receive thread calls it.
void BM_PictureAssembly(benchmark::State& state) {
  zent::testing::InMemoryDriver driver;
  const std::string address = "10.0.0.9#4";
  driver.enableAddress(address, nullptr);
  driver.setDevice([&](zent::testing::InMemoryDriver& d, const zent::testing::InMemoryDriver::Sent&) {
    d.deliver(2, address, new Utp20Message(252, 4, 'Y', 0x20, 'E', 0, nullptr));
  });
  Lumo600 object(*driver.getSensor(address));
  Aggregator aggregator;
  std::atomic<int64_t> pictures{0};
  PictureSinkCallbackAdapter callback(countPicture, &pictures);
  object.PictureSource::attachSink(&aggregator);
  object.PictureSource::attachSink(&callback);
  object.disableInstallationModeRetrigger();
  if (object.enableInstallationMode(0, nullptr, nullptr, nullptr, 0, 0) != SENSOR_OK) {
    state.SkipWithError("no enable");
    return;
  }
  std::vector<uint16_t> pixels(500, 0x0123);
  uint32_t number = 0;
  for (auto _ : state) {
    ++number;
    const zent::utp::UtpSingleSubPictureTransferMessage first(252, 4, 1, 2, SubType('D'), number, number * 40ull,
                                                              pixels.data(), 0, nullptr);
    const zent::utp::UtpSingleSubPictureTransferMessage second(252, 4, 2, 2, SubType('A'), number, number * 40ull,
                                                               pixels.data(), 0, nullptr);
    InstallationModeController::handleSpontaneousPictureMessage30(&object, &first);
    InstallationModeController::handleSpontaneousPictureMessage30(&object, &second);
    // The aggregator keeps every picture; a long run would measure the allocator instead.
    if (number % 10000 == 0) aggregator.reset();
  }
  state.SetItemsProcessed(pictures.load());
  state.counters["pictures/s"] = benchmark::Counter(double(pictures.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PictureAssembly);

// Four sensors stream 8-bit full pictures, one message every 40 ms, for three seconds.
void BM_PicturesOverUdp(benchmark::State& state) {
  struct Streaming {
    explicit Streaming(const std::string& ip)
        : host(ip), simulated(host.addSensor(4, "SN")), mode(zent::sensorsim::addInstallationModeHandlers(host, simulated, 40)),
          address(host.sensorAddress(4)), driver(ip) {
      host.start();
      driver.enableAddress(address, nullptr);
      driver.startupDriver();
      object = std::make_unique<Lumo600>(*driver.getSensor(address));
      object->PictureSource::attachSink(&callback);
      object->disableInstallationModeRetrigger();
    }
    ~Streaming() { object.reset(); }
    zent::sensorsim::UdpSensorHost host;
    zent::sensorsim::SimulatedSensor& simulated;
    std::shared_ptr<zent::sensorsim::InstallationModeState> mode;
    std::string address;
    zent::testing::TestUdpDriver driver;
    std::atomic<int64_t> received{0};
    PictureSinkCallbackAdapter callback{countPicture, &received};
    std::unique_ptr<Lumo600> object;
  };
  std::vector<std::unique_ptr<Streaming>> sensors;
  for (int i = 216; i <= 219; ++i) sensors.push_back(std::make_unique<Streaming>("127.0.0." + std::to_string(i)));
  int64_t sent = 0;
  int64_t received = 0;
  for (auto _ : state) {
    for (auto& s : sensors) (void)s->object->enableInstallationMode(InstallationModeController::Full8, nullptr, nullptr, nullptr, 0, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (auto& s : sensors) (void)s->object->disableInstallationMode();
    // Pictures in flight at the stop still arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto& s : sensors) {
    std::lock_guard<std::mutex> guard(s->mode->mutex);
    sent += s->mode->picturesSent;
    received += s->received.load();
  }
  state.counters["sent"] = double(sent);
  state.counters["received"] = double(received);
  state.counters["dropped"] = double(sent - received);
  state.counters["pictures/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PicturesOverUdp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// getDeviations walks every kept picture once; the memory is what the kept copies cost.
void BM_AggregatorDeviations(benchmark::State& state) {
  const auto pictures = static_cast<int>(state.range(0));
  const size_t before = mallinfo2().uordblks;
  Aggregator aggregator;
  std::vector<uint16_t> pixels(1000);
  for (int p = 0; p < pictures; ++p) {
    for (int i = 0; i < 1000; ++i) pixels[i] = static_cast<uint16_t>((p * 13 + i) & 0x0FFF);
    aggregator.processPicture(pixels.data());
  }
  const size_t held = mallinfo2().uordblks - before;
  std::vector<double> deviations(1000);
  for (auto _ : state) {
    state.PauseTiming();
    aggregator.processPicture(pixels.data());  // invalidates the cache
    state.ResumeTiming();
    aggregator.getDeviations(deviations.data());
    benchmark::DoNotOptimize(deviations.data());
  }
  state.counters["MiB held"] = double(held) / (1024.0 * 1024.0);
  state.counters["bytes/picture"] = double(held) / pictures;
}
BENCHMARK(BM_AggregatorDeviations)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
