// Random replies to the flash controller's requests. No check may read outside a reply's
// payload, no copy may pass the caller's buffer or the requested length, a read that does not
// succeed leaves the buffer alone, and only the documented results come back.
//
// Input: byte 0 picks the operation (eight of them); byte 1 picks the reply's codes: bit 0 set
// takes the accepted codes of the operation, else bytes 2 to 4 give type, version and command;
// bytes 5 and 6 give the requested length (at most 2048). The rest is the reply's payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FlashController.h"

namespace {

using namespace zent::lumo600;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string address = "10.0.0.9#4";

// Answers each request at once, on the caller's thread, with the reply it was given.
class AnsweringDriver : public zent::drivers::Driver {
public:
  AnsweringDriver() : Driver("fuzz", "fuzz", "1", ipAddressPattern) { enableAddress(address, nullptr); }
  ~AnsweringDriver() override { disableAllAddresses(); }
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    delete message;
    if (next != nullptr) const_cast<AnsweringDriver*>(this)->dispatchMessage(level, address, next);
    next = nullptr;
  }
  mutable Utp20Message* next = nullptr;
};

struct World {
  AnsweringDriver driver;
  FlashController controller{*driver.getSensor(address)};
  World() {
    Lumo600Base::disableAutomaticRetries();
    controller.setUtpTimeout(0);
  }
};

World& world() {
  static World* w = new World;
  return *w;
}

constexpr uint8_t accepted[][3] = {{'M', 0x20, 'E'}, {'M', 0x20, 'W'}, {'M', 0x20, 'V'}, {'M', 0x20, 'R'},
                                   {'M', 0x30, 'R'}, {'M', 0x30, 'W'}, {'M', 0x30, 'E'}, {'M', 0x30, 'S'}};
constexpr uint8_t guard = 0xC5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  World& w = world();
  const unsigned operation = data[0] % 8;
  const uint8_t* codes = (data[1] & 1) != 0 ? accepted[operation] : data + 2;
  const uint16_t length = static_cast<uint16_t>((data[5] | data[6] << 8) % 2049);
  const size_t payloadLength = std::min<size_t>(size - 7, Utp20Message::capacity);
  w.driver.next = new Utp20Message(252, 4, codes[0], codes[1], codes[2], static_cast<uint16_t>(payloadLength),
                                   reinterpret_cast<const char*>(data + 7));

  // The buffer holds exactly the requested bytes, with guard bytes behind them.
  std::vector<uint8_t> buffer(length + 16u, guard);
  const FlashController::FirmwareType types[] = {1, 2, 3};
  SENSOR_RESULT result = SENSOR_OK;
  bool reads = false;
  switch (operation) {
    case 0: result = w.controller.eraseMemory(0x20000000); break;
    case 1: result = w.controller.writeMemory(0x20000000, buffer.data(), length, false); break;
    case 2: result = w.controller.writeMemory(0x20000000, buffer.data(), length, true); break;
    case 3: result = w.controller.readMemory(0x20000000, buffer.data(), length); reads = true; break;
    case 4: result = w.controller.readFirmware(1, 2, 3, 4, buffer.data(), length); reads = true; break;
    case 5: result = w.controller.writeFirmware(1, 2, 4, buffer.data(), length); break;
    case 6: result = w.controller.eraseFirmware(2); break;
    default: result = w.controller.switchFirmware(0x0102030405060708u, 3, types); break;
  }
  require(result == SENSOR_OK || result == SENSOR_ERROR || result == SENSOR_UNEXPECTED_REPLY ||
          result == SENSOR_NO_REPLY || result == SENSOR_INCONSISTENT_REPLY || result == SENSOR_CHECK_FAILED);
  for (size_t i = length; i < buffer.size(); ++i) require(buffer[i] == guard);
  if (reads && result != SENSOR_OK) {
    for (size_t i = 0; i < length; ++i) require(buffer[i] == guard);
  }
  // A reply that was not taken must not wait for the next request.
  delete w.driver.next;
  w.driver.next = nullptr;
  while (Utp20Message* late = w.driver.getSensor(address)->receiveMessage(2, 0)) delete late;
  return 0;
}
