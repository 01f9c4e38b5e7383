// The texts that the sensor simulator takes from its command line and option files: a
// configuration value, a list of categories, a scripted fault and a ride, for one whole sensor
// that then answers a ping and a configuration read. A text it cannot take is refused with
// std::invalid_argument and changes nothing else; no text may crash it or make it write
// outside a buffer.
//
// Input: the four texts separated by newlines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tools/sensorsim/RideScript.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "tools/sensorsim/WholeSensor.h"

namespace {

using namespace zent::sensorsim;

struct Fixture {
  Fixture() : host("127.0.45.9"), whole(addWholeSensor(host, 1, "SN-FUZZ", {2, 0, 0, 0, 0, 1})) {}
  UdpSensorHost host;
  WholeSensor whole;
};

template <typename Take>
void attempt(Take take) {
  try {
    take();
  } catch (const std::invalid_argument&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh sensor now and then: a sensor keeps every request it has seen.
  static std::unique_ptr<Fixture> fresh;
  static unsigned runs = 0;
  if (runs++ % 10000 == 0) {
    fresh.reset();
    fresh = std::make_unique<Fixture>();
  }
  Fixture& fixture = *fresh;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  const std::string parameter = input.substr(0, first);
  const std::string categories = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
  const size_t third = second == std::string::npos ? std::string::npos : input.find('\n', second + 1);
  const std::string fault = second == std::string::npos ? std::string() : input.substr(second + 1, third - second - 1);
  const std::string ride = third == std::string::npos ? std::string() : input.substr(third + 1);
  SimulatedSensor& sensor = *fixture.whole.sensor;
  attempt([&] { setParameter(fixture.whole, parameter); });
  attempt([&] { setCategories(fixture.whole, categories); });
  attempt([&] { setFault(sensor, fault); });
  attempt([&] {
    const RideSpec spec = parseRideSpec(ride);
    // A ride taken keeps within its bounds.
    if (spec.openings < 0 || spec.openings > 100000 || spec.singles < 0 || spec.singles > 1000 || spec.stepMs < 1 ||
        spec.stepMs > 60000 || spec.pauseMs < 0 || spec.pauseMs > 600000)
      __builtin_trap();
  });
  const char ping[] = {1, 2, 3, 4};
  (void)sensor.handle(Utp20Message(1, 252, 'p', 0x10, 'p', sizeof ping, ping), 2);
  const char read[] = {0x00, 0x03, 0x01, 0x05};
  (void)sensor.handle(Utp20Message(1, 252, 'K', 0x10, 'g', sizeof read, read), 2);
  sensor.clearFaults();
  return 0;
}
