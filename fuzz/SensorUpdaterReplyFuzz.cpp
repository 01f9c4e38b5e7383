// Random replies to the sensor updater's steps: every update-family reply code, error replies
// with lying lengths, short and long payloads. No read may leave the payload: an id is never
// longer than its 32-byte field, an error reply is logged with exactly the details that its
// payload holds up to its length field, and every step ends with a result code and a state of
// the table.
//
// Input: byte 0 picks the step; byte 1 the reply's code (of a small table, or raw when high);
// byte 2 the command letter of a raw reply; the rest is the payload. The reply answers every
// request of the step.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/SensorObjectFuzzSupport.h"
#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/firmware/FirmwareSleep.h"
#include "vantel/lumo600/SensorUpdater.h"

namespace {

using namespace zent::lumo600;

using zent::fuzzing::require;
using zent::fuzzing::sensorAddress;

// Answers each request at once, on the caller's thread, with a copy of the reply it was given.
class AnsweringDriver : public zent::fuzzing::OneSensorDriver {
public:
  void sendMessage(int level, const std::string&, const Utp20Message* message) const override {
    delete message;
    if (reply) {
      const_cast<AnsweringDriver*>(this)->dispatchMessage(
          level, sensorAddress,
          new Utp20Message(reply.get(), reply->getType(), reply->getVersion(), reply->getCommand()));
    }
  }
  std::unique_ptr<Utp20Message> reply;
};

struct World {
  AnsweringDriver driver;
  World() {
    Lumo600Base::disableAutomaticRetries();
    zent::firmware::setSleeper([](int) {});
  }
};

struct Code {
  uint8_t type, version, command;
};
constexpr Code codes[] = {
    {'W', 0x20, 'S'}, {'W', 0x20, 'F'}, {'W', 0x20, 'I'}, {'W', 0x10, '!'}, {'W', 0x10, 'R'}, {'p', 0x10, 'P'},
    {'K', 0x10, 'G'},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 3) return 0;
  const Code code = data[1] < std::size(codes) ? codes[data[1]] : Code{'W', static_cast<uint8_t>(data[1] & 0x30), data[2]};
  const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size - 3, Utp20Message::capacity));
  world.driver.reply = std::make_unique<Utp20Message>(252, 1, code.type, code.version, code.command, length,
                                                      reinterpret_cast<const char*>(data + 3));
  SensorUpdater updater(*world.driver.getSensor(sensorAddress));
  updater.setFileUri("http://127.0.0.1/x.l6fc");
  int result = 0;
  switch (data[0] % 5) {
    case 0: result = updater.checkUnfinalizedUpdate(); break;
    case 1: result = updater.finalizeUnfinalizedUpdate(); break;
    case 2: result = updater.requestInstallUpdate(); break;
    case 3: result = updater.waitDuringInstallation(); break;
    default: result = updater.finalizeInstallation(); break;
  }
  require(result >= 0 && result <= 3);
  require(updater.m_unfinalizedUpdateId.size() <= 32);
  require(updater.m_state >= UPDATER_STATE_START && updater.m_state <= UPDATER_STATE_FAILED);
  // An error reply is the step's last line, its details cut to what the payload holds.
  const uint8_t* payload = data + 3;
  if (code.type == 'W' && code.version == 0x10 && code.command == '!' && length >= 5) {
    const unsigned errorCode = payload[1] | payload[2] << 8;
    const size_t announced = payload[3] | payload[4] << 8;
    const std::string details(reinterpret_cast<const char*>(payload) + 5, std::min<size_t>(announced, length - 5));
    require(updater.m_updateLog.ends_with("\tUpdate error, code=" + std::to_string(errorCode) + " details=\"" +
                                          details + "\"\n"));
  }
  world.driver.reply.reset();
  return 0;
}
