#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"
#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpLoggerMessages.h"
#include "vantel/utp/UtpOperationTimeMessages.h"
#include "vantel/utp/UtpUpdateMessages.h"

namespace zent::lumo600 {

// One entry of the sensor's event log.
struct VANTEL_API LogMessage {
  uint32_t messageId = 0;
  uint32_t timestamp = 0;
  uint32_t sensorStartCount = 0;
  utp::TypedEnum<utp::__log_level_enumeration, unsigned char> logLevel;
  utp::TypedEnum<utp::__support_level_enumeration, unsigned char> supportLevel;
  utp::TypedEnum<utp::__log_info_code_enumeration, uint32_t> infoCode;
  std::string messageCategory;
  std::string messageText;
};

// One firmware update that the sensor records. The versions and the id hold at most 32
// characters; a changed flag is true only where the sensor wrote 1.
struct VANTEL_API UpdateHistoryEntry {
  std::string updateId;
  uint32_t updateTimestamp = 0;
  utp::TypedEnum<utp::__update_status_enumeration, unsigned char> updateStatus;
  bool componentApplicationVersionChanged = false;
  std::string componentApplicationVersion;
  bool componentFpga1VersionChanged = false;
  std::string componentFpga1Version;
  bool componentFpga2VersionChanged = false;
  std::string componentFpga2Version;
  bool componentConfigurationVersionChanged = false;
  std::string componentConfigurationVersion;
  std::string updateUrl;
  std::string updateDetails;
};

// By entry number.
using LogMap = std::map<uint16_t, LogMessage>;
using UpdateHistoryMap = std::map<uint16_t, UpdateHistoryEntry>;

// The sensor's event log, operation time counters and update history: read, and the log
// cleared. Every operation returns a SENSOR_RESULT; errorText receives the sensor's detail
// text of an error reply. The maps are never emptied: entries are added, and an entry of the
// same number is replaced.
class VANTEL_API LoggerController : public virtual Lumo600Base {
public:
  using OperationTimeCounter = utp::TypedEnum<utp::__operation_time_counter_enumeration, unsigned char>;
  using SupportLevel = utp::TypedEnum<utp::__support_level_enumeration, unsigned char>;

  static constexpr int operationTimeCounterTimeoutMs = 1000;
  static constexpr int firstHistoryEntryTimeoutMs = 1000;
  static constexpr int readAttempts = 3;

  explicit LoggerController(drivers::Sensor& sensor);
  ~LoggerController() override;

  int deleteAllLogEntries(std::string& errorText);
  int getOperationTimeCounter(OperationTimeCounter counter, uint64_t& operationTime, uint32_t& numberOfEvents,
                              std::string& errorText);

  // One exchange: the first entry and then one message per further entry, until the total
  // that the entries announce has come. An empty log is SENSOR_OK with total 0.
  int requestLogEntries(uint16_t numberOfEntries, SupportLevel supportLevel, uint16_t& total, LogMap& entries,
                        std::string& errorText);
  // Up to three exchanges, until one ends with the map holding as many entries as the sensor
  // announces. Each different error text is added once, joined by "; ".
  int getLogEntries(uint16_t numberOfEntries, SupportLevel supportLevel, LogMap& entries, std::string& errorText);

  int requestUpdateHistoryEntries(uint16_t numberOfEntries, uint16_t& total, UpdateHistoryMap& entries,
                                  std::string& errorText);
  int getUpdateHistoryEntries(uint16_t numberOfEntries, UpdateHistoryMap& entries, std::string& errorText);
};

} // namespace zent::lumo600
