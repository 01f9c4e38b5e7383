#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>

#include "vantel/runtime/BinaryData.h"
#include "vantel/runtime/LogCategory.h"

namespace zent::utilities {

// One logged block with its category and the time it was logged.
class LogEntry {
public:
  // The category of entries whose id had no category record in the file being read.
  static LogCategory dummy;

  // Stamped with TimeSource::currentTime; the bytes are copied.
  LogEntry(LogCategory& category, uint16_t length, const void* data);
  LogEntry(LogCategory& category, const BinaryData& data);
  // An entry stamped earlier, as the cache hands back what it queued.
  LogEntry(LogCategory& category, uint64_t timestamp, uint16_t length, const void* data);
  // Reads an entry record whose tag has been read already. The entry refers to the category
  // that categories holds for its id, else to dummy. On a short read the stream fails.
  LogEntry(std::istream& in, std::map<int, LogCategory*>& categories);
  LogEntry(const LogEntry&) = delete;
  LogEntry& operator=(const LogEntry&) = delete;
  virtual ~LogEntry();

  const BinaryData& getData() const { return data; }
  uint64_t getTimestamp() const { return timestamp; }
  LogCategory* getCategory() const { return category; }

  static constexpr char recordTag = 'E';

private:
  uint64_t timestamp = 0;
  LogCategory* category;
  BinaryData data;
};

// The whole entry record, tag included.
std::ostream& operator<<(std::ostream& out, const LogEntry& entry);

} // namespace zent::utilities
