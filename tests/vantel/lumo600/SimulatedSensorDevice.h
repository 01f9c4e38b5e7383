#pragma once

#include <string>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::testing {

// A simulated sensor behind the in-memory driver: every request goes through the sensor's
// handler table and faults, and its replies come back to the PC at once on their level.
inline InMemoryDriver::Device simulatedSensorDevice(sensorsim::SimulatedSensor& sensor, const std::string& address) {
  constexpr uint8_t pcAddress = 252;
  return [&sensor, address](InMemoryDriver& driver, const InMemoryDriver::Sent& sent) {
    for (const sensorsim::Reply& reply : sensor.handle(sent.message, sent.level)) {
      if (!reply.message) continue;
      const Utp20Message& m = *reply.message;
      driver.deliver(reply.level, address,
                     new Utp20Message(pcAddress, m.getSender(), m.getType(), m.getVersion(), m.getCommand(),
                                      m.getPayloadLen(), m.getPayload()));
    }
  };
}

} // namespace zent::testing
