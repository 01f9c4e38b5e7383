#pragma once

#include <bitset>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "vantel/runtime/LogCategory.h"
#include "vantel/runtime/LogEntry.h"

namespace zent::utilities {

// A binary log file of category and entry records, opened either for writing or for reading.
class LogFile {
public:
  // For writing the file is created owner-only, or emptied if it exists. A file that cannot be
  // opened leaves the stream failed: writes then have no effect and reads give null.
  LogFile(const std::string& fileName, bool forWriting);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  virtual ~LogFile();

  void close();

  // Writes the category record before the first entry of each category, then the entry, and
  // deletes the entry. False, with the entry untouched, when closed, reading or entry is null.
  bool writeEntry(LogEntry* entry);
  // The same records for an entry that was never made as a LogEntry. False when closed or
  // reading.
  bool writeRecord(const LogCategory& category, uint64_t timestamp, const void* data, uint16_t length);

  // The next entry, owned by the caller, or null at the end of the file. position receives the
  // offset at which this call began to read. A record cut short by the end of the file is left
  // for a later call, when the file may have grown. Entries refer to categories that live as
  // long as the process.
  LogEntry* readEntry(int64_t& position);
  LogEntry* readEntry();
  LogEntry* readEntryAt(int64_t position);

private:
  // Records are gathered here and handed to the stream in large blocks, whatever their size.
  static constexpr size_t pendingCapacity = 1 << 18;
  void writePending();

  std::unique_ptr<char[]> pending;
  size_t pendingLength = 0;

  // False, with the stream back at recordStart, when the record is cut short.
  bool completeOrRewind(std::streamoff recordStart);

  std::unique_ptr<std::filebuf> buffer;
  std::iostream stream;
  bool forWriting;
  bool isOpen = true;
  std::bitset<65536> writtenIds;
  std::map<int, LogCategory*> categories;
};

} // namespace zent::utilities
