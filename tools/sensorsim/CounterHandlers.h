#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/utp/UtpCountingMessages.h"
#include "vantel/utp/UtpFunctionAreaStatusMessages.h"

namespace zent::sensorsim {

// What a simulated sensor counts and reports through its counting requests. Tests set it up
// and read it back under the mutex.
struct CounterState {
  std::mutex mutex;
  bool counting = false;
  int startBroadcasts = 0;
  int stopBroadcasts = 0;
  // By function area and counter type.
  std::map<std::pair<uint16_t, uint8_t>, std::vector<utp::_category_counts>> counts;
  std::vector<utp::_category> categories;
  std::vector<uint8_t> knownCategoryTypes{1, 2, 3};
  std::set<uint8_t> statuses;
  std::vector<utp::_functionAreaStatus> functionAreas;
};

// Enters the handlers of the counting requests into the sensor's table: count results read
// (and reset with the reset flag), set and reset, counting started and stopped (also by
// broadcast), categories, category types and their acceptance, sensor and function-area
// statuses. The handlers keep the returned state.
std::shared_ptr<CounterState> addCounterHandlers(SimulatedSensor& sensor);

// A spontaneous count message ('C' 0x60 '*') of the sensor to the PC address, made at the clock's
// picture (numbered as the sensor numbers it).
std::unique_ptr<Utp20Message> makeCountMessage(const SimulatedSensor& sensor, uint32_t clockPicture,
                                               uint8_t counterType, const std::vector<utp::_category_counts>& counts,
                                               uint16_t functionArea = 1);

} // namespace zent::sensorsim
