#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// The value that DSP register address a holds on a simulated sensor, unless set otherwise.
constexpr uint32_t simulatedDspRegisterValue(uint32_t address) { return address ^ 0xA5A5A5A5u; }

// The sensor-wide state of a simulated sensor behind its DSP reset, status LED, revision,
// firmware features, exposure control, communication test and DSP registers. Tests set it up
// and read it back under the mutex.
struct DeviceState {
  // One DSP-register reply carries at most this many pairs, whatever count it repeats.
  static constexpr size_t maxDspRegistersPerReply = 187;

  std::mutex mutex;
  int dspResets = 0;
  uint8_t ledMode = 0;
  uint16_t revision = 0x0203;
  std::vector<uint8_t> features{1, 4, 9};
  bool exposureControl = false;
  int exposureRequests = 0;
  // The communication test: the number the sensor expects next (the last one plus 1, 0 after
  // a reset), and whether it refuses with '!'.
  uint32_t expectedMessageNumber = 0;
  bool refuseCommunicationTest = false;
  int counterResets = 0;
  int communicationTests = 0;
  std::map<uint32_t, uint32_t> dspRegisters;
  bool refuseDspRegisters = false;
};

// Enters the handlers of the sensor-wide requests into the sensor's table.
std::shared_ptr<DeviceState> addDeviceHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
