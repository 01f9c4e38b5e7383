#include "vantel/lumo600/Lumo600.h"

#include <cstdio>

#include "vantel/drivers/Sensor.h"

namespace zent::lumo600 {

namespace {

constexpr uint8_t spontaneousCommand = '*';

// Type and version only: the payload is the sensor's and stays out of the log.
void reportFailedHandler(const Utp20Message& message) {
  std::fprintf(stderr, "Lumo600: an exception ended the handling of spontaneous message type 0x%02x version 0x%02x\n",
               message.getType(), message.getVersion());
}

} // namespace

Lumo600::Lumo600(drivers::Sensor& sensor)
    : Lumo600Base(sensor), InstallationModeController(sensor), CounterController(sensor), DoorController(sensor),
      LoggerController(sensor) {
  sensor.setDispatchCallback(this, dispatchCallback);
}

Lumo600::~Lumo600() {
  // Waits for a callback in flight, so none runs on this object once it is gone.
  getSensor()->setDispatchCallback(nullptr, nullptr);
  // No pass of the request thread may reach this object while its parts go.
  leaveRequestThread();
}

bool Lumo600::dispatchCallback(drivers::Sensor& /*sensor*/, void* userData, int /*level*/,
                               const Utp20Message* message) {
  if (message == nullptr || message->getCommand() != spontaneousCommand) return false;
  auto* object = static_cast<Lumo600*>(userData);
  // A failing handler, sink or callback must not end the driver's receive thread.
  try {
    object->getSpontaneousHandlers().forward(message);
  } catch (...) {
    reportFailedHandler(*message);
  }
  delete message;
  return true;
}

} // namespace zent::lumo600
