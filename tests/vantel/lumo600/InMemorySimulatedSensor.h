#pragma once

// A simulated sensor behind the in-memory driver: every request goes through the sensor's
// handler table and faults, and its replies come back in order, delays left out.

#include <memory>
#include <string>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/drivers/Sensor.h"

namespace zent::testing {

class InMemorySimulatedSensor {
public:
  static constexpr uint8_t pcAddress = 252;

  explicit InMemorySimulatedSensor(uint8_t utpAddress = 3, const std::string& serial = "SN-MEM")
      : address("10.0.0.7#" + std::to_string(utpAddress)), simulated(utpAddress, serial) {
    driver.enableAddress(address, nullptr);
    driver.setDevice([this](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      // The transports send from a PC address, which the sensor answers.
      const Utp20Message& request = sent.message;
      const Utp20Message fromPc(request.getReceiver(), pcAddress, request.getType(), request.getVersion(),
                                request.getCommand(), request.getPayloadLen(), request.getPayload());
      for (auto& reply : simulated.handle(fromPc, sent.level)) {
        if (reply.message) d.deliver(reply.level, address, reply.message.release());
      }
    });
  }
  ~InMemorySimulatedSensor() { driver.setDevice(nullptr); }

  drivers::Sensor& sensor() { return *driver.getSensor(address); }
  // Requests of one kind that the sensor has seen.
  int requests(uint8_t type, uint8_t version, uint8_t command) const {
    int n = 0;
    for (const auto& seen : simulated.seenRequests()) n += seen.typeHash == Utp20Message::getTypeHash(type, version, command);
    return n;
  }

  const std::string address;
  sensorsim::SimulatedSensor simulated;
  InMemoryDriver driver;
};

} // namespace zent::testing
