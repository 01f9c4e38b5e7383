// A whole application image from HEX text through the firmware controller over the UDP driver
// against a simulated sensor's flash on loopback (127.0.12.200 only): update (16 erases, the
// 1024-byte writes and the info block) and verification, in seconds per image; and the HEX
// decoding of the image passes alone, in bytes of text per second (both passes). The image fills the area
// up to its info block, 2 MiB less 336 bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/HexText.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/runtime/MemoryHexFileReader.h"

namespace {

using namespace zent::lumo600;

// Shows whether the image pass made its buffer.
class ImageController : public FirmwareController {
public:
  explicit ImageController(zent::drivers::Sensor& sensor) : Lumo600Base(sensor), FirmwareController(sensor) {}
  bool hasImage() const { return firmwareImage != nullptr; }
};

std::string imageText() {
  std::vector<uint8_t> image(FirmwareController::START_FIRMWARE_INFO_APPL);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + 3) % 253);
  return zent::testing::hexText({{0, image}});
}

struct ImageBench {
  ImageBench() : setup("127.0.12.200"), flash(zent::sensorsim::addFlashHandlers(setup.simulated)), text(imageText()) {
    controller = std::make_unique<ImageController>(setup.sensor());
  }
  zent::testing::UdpSensorSetup setup;
  std::shared_ptr<zent::sensorsim::FlashState> flash;
  std::unique_ptr<ImageController> controller;
  std::string text;
};

ImageBench& bench() {
  static ImageBench instance;
  return instance;
}

void BM_UpdateAndVerifyApplicationImage(benchmark::State& state) {
  ImageBench& b = bench();
  for (auto _ : state) {
    std::string text = b.text;
    if (b.controller->performApplicationFirmwareUpdate(text.data(), text.size(), "app.hex", "", nullptr, nullptr) !=
            SENSOR_OK ||
        b.controller->performApplicationFirmwareVerification(text.data(), text.size(), nullptr, nullptr) != SENSOR_OK) {
      state.SkipWithError("update or verification failed");
      break;
    }
  }
  state.counters["text_MB"] = static_cast<double>(b.text.size()) / 1e6;
}
BENCHMARK(BM_UpdateAndVerifyApplicationImage)->UseRealTime()->Unit(benchmark::kSecond)->MinTime(5.0);

void BM_DecodeApplicationImagePasses(benchmark::State& state) {
  ImageBench& b = bench();
  for (auto _ : state) {
    zent::hexfiles::MemoryHexFileReader reader(b.text.data(), static_cast<uint32_t>(b.text.size()), nullptr, nullptr);
    if (b.controller->prepareFirmwareImage(reader, true, false, nullptr, nullptr) != SENSOR_OK || !b.controller->hasImage()) {
      state.SkipWithError("image pass failed");
      break;
    }
  }
  // Text turned into an image: each byte is decoded twice, by the range pass and the copy pass.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.text.size()));
}
BENCHMARK(BM_DecodeApplicationImagePasses)->Unit(benchmark::kMillisecond);

} // namespace
