/*
 * Builds entries from live data or from a stored record, and writes them as tag, two-byte category
 * id, eight-byte timestamp and data. An entry only points to its category, which must therefore
 * outlive it.
 */
#include "vantel/runtime/LogEntry.h"

#include "vantel/runtime/StreamLittleEndian.h"
#include "vantel/runtime/TimeSource.h"

namespace zent::utilities {

// The first category made in the process, so it has id 0.
LogCategory LogEntry::dummy("***DUMMY***");

LogEntry::LogEntry(LogCategory& category, uint16_t length, const void* data)
    : timestamp(TimeSource::getInstance()->currentTime()), category(&category), data(length, data) {}

LogEntry::LogEntry(LogCategory& category, const BinaryData& data)
    : timestamp(TimeSource::getInstance()->currentTime()), category(&category), data(data) {}

LogEntry::LogEntry(LogCategory& category, uint64_t timestamp, uint16_t length, const void* data)
    : timestamp(timestamp), category(&category), data(length, data) {}

// Starting at dummy keeps the category pointer set even when the read stops early.
LogEntry::LogEntry(std::istream& in, std::map<int, LogCategory*>& categories) : category(&dummy) {
  uint16_t id = 0;
  if (!readLittleEndian(in, id)) return;
  // The id read is not kept: an entry left at dummy is written again with dummy's id. Category
  // records must be in the map before the entries that use them.
  if (auto known = categories.find(id); known != categories.end()) category = known->second;
  if (!readLittleEndian(in, timestamp)) return;
  data = BinaryData(in);
}

LogEntry::~LogEntry() = default;

std::ostream& operator<<(std::ostream& out, const LogEntry& entry) {
  out.put(LogEntry::recordTag);
  writeLittleEndian(out, entry.getCategory()->getId(), 2);
  writeLittleEndian(out, entry.getTimestamp(), 8);
  return out << entry.getData();
}

} // namespace zent::utilities
