#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// What a simulated sensor tells about itself: the application that holds it captured, and
// configuration parameters by group and parameter id. Tests set it up and read it back under
// the mutex.
struct SensorInfoState {
  std::mutex mutex;
  // Empty while no application holds the sensor.
  std::string captureHolder;
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> parameters;
  int captureReads = 0;
  int parameterReads = 0;
};

// Enters the capture-state read and a configuration read ('K' 0x10 'g') that answers from the
// state's parameters into the sensor's table; a parameter that the state lacks gets no answer.
// The parameters start as a LUMO600-E sensor with this sensor's serial number, application
// firmware "3.1.0", FPGA firmware 0x01A2, function area 0x0102 door 7, and its UTP address as
// its own address.
std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
