#pragma once

// A simulated sensor on its own loopback address and a started UDP driver that reaches it,
// for the tests of the sensor object's parts over a real transport.

#include <cstdint>
#include <string>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace zent::testing {

class UdpSensorFixture {
public:
  static constexpr uint8_t utp = 5;

  explicit UdpSensorFixture(const std::string& ip)
      : host(ip), simulated(host.addSensor(utp, "SN-" + ip)), address(host.sensorAddress(utp)), driver(ip) {}

  // After the handlers are in place.
  void start() {
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
  }

  drivers::Sensor& sensor() { return *driver.getSensor(address); }

  int requestsOf(uint8_t type, uint8_t version, uint8_t command) const {
    int n = 0;
    for (const auto& seen : simulated.seenRequests()) n += seen.typeHash == Utp20Message::getTypeHash(type, version, command);
    return n;
  }

  sensorsim::UdpSensorHost host;
  sensorsim::SimulatedSensor& simulated;
  const std::string address;
  TestUdpDriver driver;
};

// The process-wide retry switch off for as long as it lives: a test that waits for late
// replies must not have a retried request take them.
class AutomaticRetriesOff {
public:
  AutomaticRetriesOff() { lumo600::Lumo600Base::disableAutomaticRetries(); }
  AutomaticRetriesOff(const AutomaticRetriesOff&) = delete;
  AutomaticRetriesOff& operator=(const AutomaticRetriesOff&) = delete;
  ~AutomaticRetriesOff() { lumo600::Lumo600Base::enableAutomaticRetries(); }
};

} // namespace zent::testing
