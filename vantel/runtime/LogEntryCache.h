#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "vantel/runtime/LogEntry.h"
#include "vantel/runtime/LogFile.h"
#include "vantel/runtime/MailBox.h"

namespace zent::utilities {

class WriteBackThread;

// The queue between producers of log entries and the low-priority thread that writes them to
// the file. Producers never wait.
class LogEntryCache {
public:
  static constexpr int capacity = 100000;

  // Opens the file for writing and starts the write-back thread.
  explicit LogEntryCache(const std::string& fileName);
  LogEntryCache(const LogEntryCache&) = delete;
  LogEntryCache& operator=(const LogEntryCache&) = delete;
  virtual ~LogEntryCache();

  // True when queued; the cache then owns the entry. False when closed or full, and the
  // caller keeps it.
  bool putEntry(LogEntry* entry);
  // The oldest queued entry, waiting at most ms milliseconds; null on time-out.
  LogEntry* getEntry(int ms);
  // Queued entries as a fraction of the capacity.
  double getFillLevel() const;

  // Refuses further entries, stops the writer, writes what is still queued and closes the file.
  void close();

private:
  MailBox queue;
  std::unique_ptr<LogFile> file;
  std::unique_ptr<WriteBackThread> writer;
  std::atomic<bool> isOpen{false};
  // putEntry calls between their check of isOpen and their put; close waits them out, so
  // that no entry slips in behind the final write.
  std::atomic<int> producersInside{0};
};

} // namespace zent::utilities
