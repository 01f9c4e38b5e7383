#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensorsim/HandlerSupport.h"
#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// What a simulated sensor tells about itself: the application that holds it, the values of
// its RAM configuration, the requests it knows and its older device information. Tests set it
// up and read it back under the mutex.
struct SensorInfoState {
  std::mutex mutex;
  // Empty while no application holds the sensor.
  std::string captureApplication;
  // The capture query answered with 'c' 0x10 '!'.
  bool refuseCaptureQuery = false;
  // Value bytes by group and parameter id; the serial number is there from the start.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> parameters;
  // Type hashes of the requests that the support query answers with yes.
  std::set<uint32_t> supportedMessages;
  // Texts of the device-information request by its two selectors.
  std::map<std::pair<uint16_t, uint16_t>, std::string> deviceInfo;

  void setText(uint16_t group, uint16_t parameter, const std::string& text) {
    parameters[{group, parameter}] = std::vector<uint8_t>(text.begin(), text.end());
  }
  // A little-endian value of its own width.
  template <typename T>
  void setValue(uint16_t group, uint16_t parameter, T value) {
    std::vector<uint8_t> bytes;
    putLittleEndian(bytes, value);
    parameters[{group, parameter}] = bytes;
  }
  void support(uint8_t type, uint8_t version, uint8_t command) {
    supportedMessages.insert(Utp20Message::getTypeHash(type, version, command));
  }
};

// Enters the handlers into the sensor's table, replacing its own parameter read:
// - 'c' 0x10 'g': 'c' 0x10 'G' with the name length (16 bits) and the name, or 'c' 0x10 '!';
// - 'K' 0x10 'g': 'K' 0x10 'G' with group, parameter, length and value, or 'K' 0x10 '!' for a
//   parameter that the sensor does not have;
// - 'u' 0x10 's': 'u' 0x10 'S' echoing type, version and command, then 1 or 0;
// - 'I' 0x50 'g': 'I' 0x50 'G' with both selectors, the text's length and the text, or
//   'I' 0x50 '!' for selectors without a text.
// Every reply goes out on the level of its request.
std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
