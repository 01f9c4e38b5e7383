#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensorsim/HandlerSupport.h"
#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// What a simulated sensor tells about itself: the application that holds it captured, and
// configuration parameters by group and parameter id. Tests set it up and read it back under
// the mutex. The message-support query and the older device information are the service
// handlers' (ServiceHandlers.h).
struct SensorInfoState {
  std::mutex mutex;
  // Empty while no application holds the sensor.
  std::string captureHolder;
  // The capture query answered with 'c' 0x10 '!'.
  bool refuseCaptureQuery = false;
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> parameters;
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
};

// Enters into the sensor's table, each reply on the level of its request:
// - 'c' 0x10 'g': 'c' 0x10 'G' with the holder's name length (16 bits) and name, or 'c' 0x10 '!';
// - 'K' 0x10 'g': 'K' 0x10 'G' from the state's parameters; a parameter that the state lacks
//   gets 'K' 0x10 '!' with group and parameter.
// The parameters start as a LUMO600-E sensor with this sensor's serial number, application
// firmware "3.1.0", FPGA firmware 0x01A2, function area 0x0102 door 7, and its UTP address as
// its own address.
std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
