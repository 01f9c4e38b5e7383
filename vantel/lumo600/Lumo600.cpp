#include "vantel/lumo600/Lumo600.h"

#include "vantel/drivers/Sensor.h"

namespace zent::lumo600 {

namespace {
constexpr uint8_t spontaneousCommand = '*';
} // namespace

Lumo600::Lumo600(drivers::Sensor& sensor) : Lumo600Base(sensor) { sensor.setDispatchCallback(this, dispatchCallback); }

Lumo600::~Lumo600() {
  // Waits for a callback in flight, so none runs on this object once it is gone.
  getSensor()->setDispatchCallback(nullptr, nullptr);
}

bool Lumo600::dispatchCallback(drivers::Sensor& /*sensor*/, void* /*userData*/, int /*level*/,
                               const Utp20Message* message) {
  if (message == nullptr || message->getCommand() != spontaneousCommand) return false;
  // Spontaneous messages are never replies: they are consumed here, handled or not.
  delete message;
  return true;
}

} // namespace zent::lumo600
