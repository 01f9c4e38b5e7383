#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/utp/UtpDoorStatusMessages.h"

namespace zent::sensorsim {

// The doors and the hall sensor of a simulated sensor. Tests set them up and read them back
// under the mutex.
struct DoorSensorState {
  std::mutex mutex;
  // Left and right leaf by function area and door.
  std::map<std::pair<uint16_t, uint16_t>, std::pair<uint8_t, uint8_t>> doors;
  uint8_t hallStatus = 0;       // what the hall sensor reads: 0 or 1
  uint8_t manualStatus = 2;     // the last status set by hand; 2 leaves the reading to the sensor
  bool hallSensorEnabled = false;
  uint8_t hallFunction = 0;
  // A door that a set moved then reports its change on its own, as a real door does.
  bool reportsMoves = false;
  // The picture clock that reported moves take their picture number from (none: picture 0).
  std::function<uint32_t()> picture;
};

// Enters the handlers of the door requests into the sensor's table: door leaves set and read,
// the hall sensor's status set by hand (0 and 1 become its reading) and read, the hall sensor
// switched on and off, its function read and set. The handlers keep the returned state.
std::shared_ptr<DoorSensorState> addDoorHandlers(SimulatedSensor& sensor);

// A spontaneous door change ('D' 0x30 '*') of the sensor to the PC address, listing the doors given,
// made at the clock's picture (numbered as the sensor numbers it).
std::unique_ptr<Utp20Message> makeDoorStatusMessage(const SimulatedSensor& sensor, uint32_t clockPicture,
                                                    const std::vector<utp::_door_status_with_old>& doors);

// A spontaneous hall-sensor change ('D' 0x31 '*') of the sensor to the PC address.
std::unique_ptr<Utp20Message> makeHallSensorMessage(const SimulatedSensor& sensor, uint32_t clockPicture,
                                                    uint8_t oldStatus, uint8_t newStatus);

} // namespace zent::sensorsim
