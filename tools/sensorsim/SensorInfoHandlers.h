#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// The configuration parameters that a simulated sensor reports, by group and parameter id.
// Tests set them up and read them back under the mutex.
struct SensorInfoState {
  std::mutex mutex;
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> parameters;
  int parameterReads = 0;
};

// Enters a configuration read ('K' 0x10 'g') that answers from the state's parameters into the
// sensor's table; a parameter that the state lacks gets no answer.
// The parameters start as a LUMO600-E sensor with this sensor's serial number, application
// firmware "3.1.0", FPGA firmware 0x01A2, function area 0x0102 door 7, and its UTP address as
// its own address.
std::shared_ptr<SensorInfoState> addSensorInfoHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
