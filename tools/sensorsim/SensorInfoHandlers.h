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

// What a simulated sensor tells about itself: the application that holds it captured,
// configuration parameters by group and parameter id, the requests it knows and its older
// device information. Tests set it up and read it back under the mutex.
struct SensorInfoState {
  std::mutex mutex;
  // Empty while no application holds the sensor.
  std::string captureHolder;
  // The capture query answered with 'c' 0x10 '!'.
  bool refuseCaptureQuery = false;
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> parameters;
  // Type hashes of the requests that the support query answers with yes.
  std::set<uint32_t> supportedMessages;
  // Texts of the device-information request by its two selectors.
  std::map<std::pair<uint16_t, uint16_t>, std::string> deviceInfo;
  int captureReads = 0;
  int parameterReads = 0;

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

// Enters into the sensor's table, each reply on the level of its request:
// - 'c' 0x10 'g': 'c' 0x10 'G' with the holder's name length (16 bits) and name, or 'c' 0x10 '!';
// - 'K' 0x10 'g': 'K' 0x10 'G' from the state's parameters; a parameter that the state lacks
//   gets 'K' 0x10 '!' with group and parameter;
// - 'u' 0x10 's': 'u' 0x10 'S' echoing type, version and command, then 1 or 0;
// - 'I' 0x50 'g': 'I' 0x50 'G' with both selectors, the text's length and the text, or
//   'I' 0x50 '!' for selectors without a text.
// The parameters start as a LUMO600-E sensor with this sensor's serial number, application
// firmware "3.1.0", FPGA firmware 0x01A2, function area 0x0102 door 7, and its UTP address as
// its own address.
std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
