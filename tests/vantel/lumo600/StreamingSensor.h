#pragma once

// A simulated sensor on its own loopback address that streams installation-mode pictures and
// counts, with a UDP driver that reaches it. The bounded wait comes with the sensor setup.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"

namespace zent::testing {

class StreamingSensor {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint8_t utp = 4;
  // One message every 20 ms: 25 full 16-bit pictures a second.
  static constexpr int messageIntervalMs = 20;

  explicit StreamingSensor(const std::string& ip)
      : host(ip), simulated(host.addSensor(utp, "SN-" + ip)),
        mode(sensorsim::addInstallationModeHandlers(host, simulated, messageIntervalMs)),
        counter(sensorsim::addCounterHandlers(simulated)), address(host.sensorAddress(utp)), driver(ip) {
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
  }

  drivers::Sensor& sensor() { return *driver.getSensor(address); }

  std::vector<Clock::time_point> requestTimes(uint8_t type, uint8_t version, uint8_t command) const {
    std::vector<Clock::time_point> times;
    for (const auto& seen : simulated.seenRequests()) {
      if (seen.typeHash == Utp20Message::getTypeHash(type, version, command)) times.push_back(seen.at);
    }
    return times;
  }

  sensorsim::UdpSensorHost host;
  sensorsim::SimulatedSensor& simulated;
  std::shared_ptr<sensorsim::InstallationModeState> mode;
  std::shared_ptr<sensorsim::CounterState> counter;
  const std::string address;
  TestUdpDriver driver;
};

} // namespace zent::testing
