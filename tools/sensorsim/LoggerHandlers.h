#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

struct SimulatedLogEntry {
  uint32_t messageId = 0;
  uint32_t timestamp = 0;
  uint32_t sensorStartCount = 0;
  uint8_t logLevel = 0;
  uint8_t supportLevel = 0;
  uint32_t infoCode = 0;
  std::string category;
  std::string text;
};

struct SimulatedUpdate {
  std::string id;  // at most 32 characters, as every version
  uint32_t timestamp = 0;
  uint8_t status = 0;
  // Application, FPGA 1, FPGA 2, configuration.
  uint8_t changed[4] = {0, 0, 0, 0};
  std::string versions[4];
  std::string url;
  std::string details;
};

// An error reply that a request kind gets instead of its answer.
struct SimulatedError {
  uint16_t code = 1;
  std::string details;
};

// The event log, the update history and the operation time counters of a simulated sensor,
// with the faults it can show. Tests set it up and read it back under the mutex.
struct LoggerState {
  static constexpr uint16_t noLogEntries = 0xFF95;

  std::mutex mutex;
  std::vector<SimulatedLogEntry> log;
  std::vector<SimulatedUpdate> history;
  // Operation time and number of events by counter.
  std::map<uint8_t, std::pair<uint64_t, uint32_t>> counters;
  int deletes = 0;
  // The entry message of this number (from 1) is left out of the next log or history read only.
  uint16_t loseEntryOnce = 0;
  // How long the sensor waits between two entry messages.
  int entryIntervalMs = 0;
  // Answers to the log requests (read and delete), the history read and the counter read.
  std::optional<SimulatedError> logError;
  std::optional<SimulatedError> historyError;
  std::optional<SimulatedError> counterError;
};

// Enters the handlers of the logger requests into the sensor's table: the log read (one
// message per entry, numbered from 1; an empty log answers the logger error 0xFF95) and
// deleted, the update history read the same way, and the operation time counters read (an
// unknown counter gets an error reply). The handlers keep the returned state.
std::shared_ptr<LoggerState> addLoggerHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
