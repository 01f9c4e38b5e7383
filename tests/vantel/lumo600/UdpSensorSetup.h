#pragma once

// A simulated sensor on its own loopback address and a started UDP driver that reaches it
// through "additionalHosts" with both broadcasts suppressed, for the end-to-end tests of the
// sensor object.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace zent::testing {

class UdpSensorSetup {
public:
  static constexpr uint8_t defaultUtp = 3;

  explicit UdpSensorSetup(const std::string& ip, uint8_t utp = defaultUtp)
      : host(ip), simulated(host.addSensor(utp, "SN-" + ip)), address(host.sensorAddress(utp)), driver(ip) {
    host.start();
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
  }

  drivers::Sensor& sensor() { return *driver.getSensor(address); }

  int requestsOf(uint8_t type, uint8_t version, uint8_t command) const {
    int n = 0;
    for (const auto& seen : simulated.seenRequests()) {
      n += seen.typeHash == Utp20Message::getTypeHash(type, version, command);
    }
    return n;
  }

  sensorsim::UdpSensorHost host;
  sensorsim::SimulatedSensor& simulated;
  const std::string address;
  TestUdpDriver driver;
};

// The kinds of the messages a driver has received, as they arrive and before they are delivered,
// for as long as it lives. It shows that a late reply has come, which nothing else shows short of
// taking it.
class ReceivedMessages {
public:
  explicit ReceivedMessages(drivers::Driver& driver) : driver(driver) { driver.setDebugListener(&note, this); }
  ReceivedMessages(const ReceivedMessages&) = delete;
  ReceivedMessages& operator=(const ReceivedMessages&) = delete;
  ~ReceivedMessages() { driver.clearDebugListener(); }

  int of(uint8_t type, uint8_t version, uint8_t command) const {
    const uint32_t hash = Utp20Message::getTypeHash(type, version, command);
    std::lock_guard<std::mutex> guard(mutex);
    int n = 0;
    for (uint32_t seen : hashes) n += seen == hash;
    return n;
  }

private:
  static void note(void* self, int, const std::string&, const Utp20Message* message) {
    auto* received = static_cast<ReceivedMessages*>(self);
    std::lock_guard<std::mutex> guard(received->mutex);
    received->hashes.push_back(message->getTypeHash());
  }

  drivers::Driver& driver;
  mutable std::mutex mutex;
  std::vector<uint32_t> hashes;
};

// Waits a bounded time for a condition that another thread makes true; the bound is generous,
// for a loaded machine, and a passing test never waits it out.
template <typename Condition>
bool eventually(Condition condition, int ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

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
