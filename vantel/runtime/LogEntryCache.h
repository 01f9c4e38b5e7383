#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "vantel/runtime/LogEntry.h"
#include "vantel/runtime/LogFile.h"

namespace zent::utilities {

class WriteBackThread;

// The queue between producers of log entries and the low-priority thread that writes them to
// the file. Producers never wait for the writer: each entry is copied into a batch buffer, and
// the writer takes the whole batch at once.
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
  // Queues an entry of category with a copy of the bytes, stamped now, without making a
  // LogEntry: no heap allocation once the batch buffer has grown. False when closed or full.
  // The category must outlive the cache's close.
  bool putData(LogCategory& category, const void* data, uint16_t length);
  // The oldest queued entry, waiting at most ms milliseconds; null on time-out.
  LogEntry* getEntry(int ms);
  // Queued entries as a fraction of the capacity.
  double getFillLevel() const;

  // Refuses further entries, stops the writer, writes what is still queued and closes the file.
  void close();

private:
  friend class WriteBackThread;

  // How a queued entry sits in the batch buffer, followed by its bytes.
  struct Record {
    LogCategory* category;
    // Milliseconds since 1970, or for putData the raw system clock, which the writer converts.
    int64_t stamp;
    bool stampIsClock;
    uint16_t length;
  };

  // Milliseconds since 1970 of a queued record.
  static uint64_t timestampOf(const Record& record);
  bool queue(LogCategory& category, int64_t stamp, bool stampIsClock, const void* data, uint16_t length);
  // For the write-back thread: waits at most ms milliseconds for a batch worth waking up for,
  // then writes every queued entry into file.
  void writeBatch(LogFile& file, int ms);

  mutable std::mutex mutex;
  // Released by the producer that fills a batch while the writer waits, and by close.
  std::counting_semaphore<> batchReady{0};
  std::atomic<bool> writerWaiting{false};
  // Producers append here; the writer swaps it with draining and writes that outside the lock.
  std::vector<uint8_t> filling;
  std::vector<uint8_t> draining;
  // Where the oldest record of filling begins (getEntry takes records from the front).
  size_t fillingStart = 0;
  int fillingEntries = 0;
  // Accepted and not yet written: the entries of filling and of the batch being written.
  int queued = 0;
  bool stopping = false;
  bool isOpen = false;

  std::unique_ptr<LogFile> file;
  std::unique_ptr<WriteBackThread> writer;
};

} // namespace zent::utilities
