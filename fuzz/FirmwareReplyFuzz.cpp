// Random replies to the requests of a sensor object's flash and firmware controllers.
// Flash: no check may read outside a reply's payload, no copy may pass the caller's buffer or
// the requested length, a read that does not succeed leaves the buffer alone, and only the
// documented results come back. Sensor information, firmware version and update methods: no
// read may pass its buffer, whatever lengths the replies announce, and every text stays within
// the field it came from.
//
// Input: byte 0 picks the operation. The eight flash operations: byte 1 picks the reply's
// codes: bit 0 set takes the accepted codes of the operation, else bytes 2 to 4 give type,
// version and command; bytes 5 and 6 give the requested length (at most 2048); the rest is
// the reply's payload. The queries: chunks of a selector byte (bit 0 set: the request's type
// and version with its command in upper case, else with the selector as command), a length
// byte and that many payload bytes, one chunk per request in order; requests beyond them get
// no reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/Lumo600.h"

namespace {

using namespace zent::lumo600;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string address = "10.0.0.9#4";

struct Chunk {
  uint8_t selector;
  std::string payload;
};

// Answers each request at once, on the caller's thread: with the reply it was given, else with
// one built from the next chunk of the script.
class AnsweringDriver : public zent::drivers::Driver {
public:
  AnsweringDriver() : Driver("fuzz", "fuzz", "1", ipAddressPattern) { enableAddress(address, nullptr); }
  ~AnsweringDriver() override { disableAllAddresses(); }
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    Utp20Message* reply = next;
    next = nullptr;
    if (reply == nullptr && !script.empty()) {
      const Chunk c = script.front();
      script.pop_front();
      const uint8_t command = (c.selector & 1) != 0 ? static_cast<uint8_t>(message->getCommand() & ~0x20) : c.selector;
      reply = new Utp20Message(252, 4, message->getType(), message->getVersion(), command,
                               static_cast<uint16_t>(c.payload.size()), c.payload.data());
    }
    delete message;
    if (reply != nullptr) const_cast<AnsweringDriver*>(this)->dispatchMessage(level, address, reply);
  }
  mutable Utp20Message* next = nullptr;
  mutable std::deque<Chunk> script;
};

struct World {
  AnsweringDriver driver;
  Lumo600 controller{*driver.getSensor(address)};
  World() {
    Lumo600Base::disableAutomaticRetries();
    // A reply that the sensor object takes as spontaneous leaves an erase waiting: 1 ms then.
    setFixedTimeoutScaleForTests(0.00001);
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

void queries(World& w, unsigned which, const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 2 <= size && w.driver.script.size() < 64;) {
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    w.driver.script.push_back({data[at], std::string(reinterpret_cast<const char*>(data + at + 2), length)});
    at += 2 + length;
  }
  if (which == 0) {
    const SensorInfo info = w.controller.getSensorInfo(true);
    require(info.getSerial().size() <= 16 && info.getTypeName().size() <= 64);
    require(info.getUsage().size() <= std::string("Currently in use:\n").size() + 99);
    require(info.getFirmwareName().size() <= 99 && info.getFirmwareVersion().size() < Utp20Message::capacity);
    require(info.getFpgaFirmwareVersion().size() <= 4);
  } else if (which == 1) {
    unsigned int v[4] = {};
    (void)FirmwareController::getFirmwareVersion(w.controller, v[0], v[1], v[2], v[3]);
  } else {
    FirmwareController::Lumo600List list{&w.controller, &w.controller};
    FirmwareController::UpdateMethodSet methods;
    (void)FirmwareController::getSupportedUpdateMethodsForSensors(list, methods);
    require(methods.size() == 1 || methods.size() == 2);
  }
  w.driver.script.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& w = world();
  if (data[0] % 11 >= 8) {
    queries(w, data[0] % 11 - 8, data + 1, size - 1);
    while (Utp20Message* late = w.driver.getSensor(address)->receiveMessage(0, 0)) delete late;
    while (Utp20Message* late = w.driver.getSensor(address)->receiveMessage(2, 0)) delete late;
    return 0;
  }
  if (size < 7) return 0;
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
