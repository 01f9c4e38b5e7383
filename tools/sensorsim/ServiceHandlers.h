#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/utp/UtpMessageSupportMessages.h"

namespace zent::sensorsim {

// What a simulated sensor tells about itself. Tests set it up and read it back under the mutex.
struct ServiceState {
  std::mutex mutex;
  std::string capturedBy;  // empty: not captured
  uint8_t workingMode = 'N';
  // Texts by their two selectors; other selectors are answered with an empty text.
  std::map<std::pair<uint16_t, uint16_t>, std::string> deviceInfo;
  std::vector<utp::_messageTypeDef> supported;
  // Neighbours that answer every ping, and the average time reported for them.
  std::set<uint8_t> neighbours;
  uint16_t neighbourAverageMs = 2;
  // When set, the neighbour ping's reply names this address instead of the one asked for.
  uint8_t answeringNeighbour = 0;
};

// Enters the handlers of the service requests into the sensor's table: capture state,
// capture and release on the stack level, the device information ('I' 0x50), the working
// mode, the message-support check and list, and the neighbour ping (the ping itself is the
// sensor's own). The handlers keep the returned state.
std::shared_ptr<ServiceState> addServiceHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
