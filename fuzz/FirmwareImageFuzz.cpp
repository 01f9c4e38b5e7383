// HEX text into the firmware controller's image passes (the update's and the verification's,
// up to the first flash request) and into the fit check's version reading, and arbitrary
// bytes into the FPGA slot preparation. An accepted image must lie inside its area (and for
// an update below the info block); nothing may be read or written outside the buffers. Run
// with -malloc_limit_mb=16: no buffer may exceed the area's size.
//
// Input: byte 0 picks the operation (its value modulo 6: update of the application, of the
// boot loader, verification of either, the fit check's version, the FPGA slot); the rest is
// the text or the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/SensorObjectFuzzSupport.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/runtime/MemoryHexFileReader.h"

namespace {

using namespace zent::lumo600;
using zent::fuzzing::require;

// Shows the image pass's results.
class ImageController : public FirmwareController {
public:
  explicit ImageController(zent::drivers::Sensor& sensor) : Lumo600Base(sensor), FirmwareController(sensor) {}
  bool hasImage() const { return firmwareImage != nullptr; }
  uint32_t lowest() const { return minHexFileAddress; }
  uint32_t highest() const { return maxHexFileAddress; }
};

struct World {
  zent::fuzzing::OneSensorDriver driver;
  ImageController controller{*driver.getSensor(zent::fuzzing::sensorAddress)};
};

void imagePass(World& world, const char* text, uint32_t size, bool application, bool verification) {
  zent::hexfiles::MemoryHexFileReader reader(text, size, nullptr, nullptr);
  ImageController& c = world.controller;
  const SENSOR_RESULT result = c.prepareFirmwareImage(reader, application, verification, nullptr, nullptr);
  require(result == SENSOR_OK || result == SENSOR_ERROR);
  require(c.hasImage() == (result == SENSOR_OK));
  if (result != SENSOR_OK) return;
  const uint32_t end = verification ? (application ? FirmwareController::APPLICATION_LIMIT
                                                   : FirmwareController::BOOTLOADER_LIMIT)
                                    : (application ? FirmwareController::START_FIRMWARE_INFO_APPL
                                                   : FirmwareController::START_FIRMWARE_INFO_BOOT);
  require(c.highest() < end && (c.highest() & 3) == 3 && c.lowest() <= c.highest() && (c.lowest() & 3) == 0);
  require(verification || c.lowest() == 0);
  bool found = false;
  c.findBootloaderWatermark(found);
  require(found != application);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1 || size > (1u << 20)) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<uint32_t>(size - 1);
  switch (data[0] % 6) {
  case 0:
  case 1:
  case 2:
  case 3:
    imagePass(world, text, length, data[0] % 2 == 0, data[0] % 6 >= 2);
    break;
  case 4: {
    zent::hexfiles::MemoryHexFileReader reader(text, length, nullptr, nullptr);
    uint16_t version = 0;
    const auto result = FirmwareController::readApplicationVersion(reader, "fw_Application_3.ldr", version);
    require(result == FirmwareController::FIT_OK || result == FirmwareController::FIT_HEX_DECODE_FAILED ||
            result == FirmwareController::FIT_NO_IMAGE_DATA || result == FirmwareController::FIT_OUT_OF_MEMORY);
    require(FirmwareController::releaseInfoFirmware == nullptr);
    break;
  }
  default: {
    std::vector<unsigned char> slot;
    uint32_t slotBytes = 0;
    if (FirmwareController::prepareFpgaSlot(data + 1, length, slot, slotBytes)) {
      require(slot.size() == 0x20000 && slotBytes >= 8 && slotBytes <= slot.size() && slotBytes % 4 == 0);
      const uint32_t n = slot[0] | slot[1] << 8 | slot[2] << 16 | uint32_t{slot[3]} << 24;
      require(n + 4 == slotBytes);
    }
    break;
  }
  }
  return 0;
}
