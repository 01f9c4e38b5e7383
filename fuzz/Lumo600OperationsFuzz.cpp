// Random replies to the sensor object's DSP-register, firmware-feature, communication-test and
// FPGA-register requests. No read may leave the reply's payload, a DSP map may gain only the
// addresses asked for and only all of them at once, a communication test may pass only on an
// exact echo, and an output may change only with SENSOR_OK.
//
// Input: byte 0 picks the operation (low two bits) and whether the reply carries the error
// command (bit 2); byte 1 is an operation argument (address count, data count, register); the
// rest is the reply's payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <set>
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

// Answers each request at once, on the caller's thread, with the reply it was given.
class AnsweringDriver : public zent::drivers::Driver {
public:
  AnsweringDriver() : Driver("fuzz", "fuzz", "1", ipAddressPattern) { enableAddress(address, nullptr); }
  ~AnsweringDriver() override { disableAllAddresses(); }
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    const uint8_t type = message->getType();
    const uint8_t version = message->getVersion();
    const uint8_t command = errorReply ? '!' : static_cast<uint8_t>(message->getCommand() - 'a' + 'A');
    delete message;
    auto* self = const_cast<AnsweringDriver*>(this);
    self->dispatchMessage(level, address, new Utp20Message(252, 4, type, version, command,
                                                           static_cast<uint16_t>(payload.size()), payload.data()));
  }
  std::string payload;
  bool errorReply = false;
};

struct Setup {
  Setup() : object(*driver.getSensor(address)) {
    setFixedTimeoutScaleForTests(0.001);
    Lumo600Base::disableAutomaticRetries();
    object.setUtpTimeout(1);
  }
  AnsweringDriver driver;
  Lumo600 object;
};

void dspRegisters(Lumo600& object, uint8_t count) {
  std::list<uint32_t> addresses;
  for (uint32_t i = 0; i < count; ++i) addresses.push_back(i * 3);
  std::map<uint32_t, uint32_t> values{{0, 7}, {1000, 8}};
  const auto before = values;
  if (object.getDspRegisters(addresses, values) != SENSOR_OK) {
    require(values == before);
    return;
  }
  require(values.at(0) == 7 && values.at(1000) == 8);
  for (const auto& [a, v] : values) require(a == 1000 || (a % 3 == 0 && a / 3 < count));
}

void firmwareFeatures(Lumo600& object, const std::string& payload) {
  std::set<unsigned char> features{200};
  if (object.getFirmwareFeatures(features) != SENSOR_OK) {
    require(features == std::set<unsigned char>{200});
    return;
  }
  require(features.count(200) == 1);
  for (unsigned char f : features) {
    require(f == 200 || f == 0 || payload.find(static_cast<char>(f), 2) != std::string::npos);
  }
}

void communicationTest(Lumo600& object, uint8_t count, const std::string& payload) {
  const std::string data(count, 'q');
  uint32_t expected = 0xDEADBEEF;
  const auto result = object.sendCommunicationTestMessage(0x01020304, expected, count, data.data());
  if (result == SENSOR_OK) {
    require(expected == 0x01020304);
    require(payload.size() >= 10u + count && payload.compare(10, count, data) == 0);
  }
}

void fpgaRegister(Lumo600& object, uint8_t number) {
  unsigned char value = 0xA5;
  const auto reg = static_cast<FpgaController::FpgaRegister>(number);
  if (object.getFpgaRegister(reg, value) != SENSOR_OK) require(value == 0xA5);
  unsigned short word = 0x5A5A;
  if (object.getThresholdRegister(word) != SENSOR_OK) require(word == 0x5A5A);
  (void)object.setFpgaRegister(reg, number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup;
  if (size < 2) return 0;
  const uint8_t pick = data[0];
  const uint8_t argument = data[1];
  setup->driver.payload.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  setup->driver.errorReply = (pick & 4) != 0;
  Lumo600& object = setup->object;
  switch (pick & 3) {
  case 0:
    dspRegisters(object, argument);
    break;
  case 1:
    firmwareFeatures(object, setup->driver.payload);
    break;
  case 2:
    communicationTest(object, argument, setup->driver.payload);
    break;
  default:
    fpgaRegister(object, argument);
    break;
  }
  return 0;
}
