#include "vantel/runtime/LogEntryCache.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "vantel/runtime/WriteBackThread.h"

namespace zent::utilities {

namespace {

constexpr int stopTimeoutMs = 30000;
// The writer is woken once this much is queued; below it, its own poll picks the batch up.
constexpr int wakeEntries = 256;
constexpr size_t wakeBytes = 1 << 17;
constexpr size_t initialBatchBytes = 1 << 18;

int64_t clockTicks() { return std::chrono::system_clock::now().time_since_epoch().count(); }

} // namespace

uint64_t LogEntryCache::timestampOf(const Record& record) {
  if (!record.stampIsClock) return static_cast<uint64_t>(record.stamp);
  const std::chrono::system_clock::duration sinceEpoch(record.stamp);
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

LogEntryCache::LogEntryCache(const std::string& fileName)
    : file(std::make_unique<LogFile>(fileName, true)), writer(std::make_unique<WriteBackThread>(*this, *file)) {
  filling.reserve(initialBatchBytes);
  draining.reserve(initialBatchBytes);
  writer->start();
  (void)writer->waitForStart();
  std::lock_guard<std::mutex> lock(mutex);
  isOpen = true;
}

LogEntryCache::~LogEntryCache() { close(); }

bool LogEntryCache::putEntry(LogEntry* entry) {
  if (entry == nullptr) {
    // Taken as before, and there is nothing to write.
    std::lock_guard<std::mutex> lock(mutex);
    return isOpen && queued < capacity;
  }
  const BinaryData& data = entry->getData();
  if (!queue(*entry->getCategory(), static_cast<int64_t>(entry->getTimestamp()), false, data.getData(),
             data.getDataLen())) {
    return false;
  }
  delete entry;
  return true;
}

bool LogEntryCache::putData(LogCategory& category, const void* data, uint16_t length) {
  return queue(category, clockTicks(), true, data, data != nullptr ? length : 0);
}

bool LogEntryCache::queue(LogCategory& category, int64_t stamp, bool stampIsClock, const void* data,
                          uint16_t length) {
  std::unique_lock<std::mutex> lock(mutex);
  if (!isOpen || queued >= capacity) return false;
  const Record record{&category, stamp, stampIsClock, length};
  const auto* head = reinterpret_cast<const uint8_t*>(&record);
  filling.insert(filling.end(), head, head + sizeof record);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (length > 0) filling.insert(filling.end(), bytes, bytes + length);
  ++fillingEntries;
  ++queued;
  const bool worthWaking = fillingEntries >= wakeEntries || filling.size() - fillingStart >= wakeBytes;
  lock.unlock();
  // One wake-up per batch: the producers after this one find the writer already called.
  if (worthWaking && writerWaiting.exchange(false)) batchReady.release();
  return true;
}

// Producers signal batches, not single entries, so a waiting reader looks again every millisecond.
LogEntry* LogEntryCache::getEntry(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (fillingEntries > 0) {
        Record record;
        std::memcpy(&record, filling.data() + fillingStart, sizeof record);
        const uint8_t* bytes = filling.data() + fillingStart + sizeof record;
        auto* entry = new LogEntry(*record.category, timestampOf(record), record.length, bytes);
        fillingStart += sizeof record + record.length;
        --fillingEntries;
        --queued;
        if (fillingEntries == 0) {
          filling.clear();
          fillingStart = 0;
        }
        return entry;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void LogEntryCache::writeBatch(LogFile& target, int ms) {
  // The writer waits apart from the producers' lock, which it takes only to swap the buffers.
  writerWaiting = true;
  bool worthWaking = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    worthWaking = fillingEntries >= wakeEntries || filling.size() - fillingStart >= wakeBytes || stopping;
  }
  if (!worthWaking && ms > 0) (void)batchReady.try_acquire_for(std::chrono::milliseconds(ms));
  writerWaiting = false;
  size_t start = 0;
  int entries = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (fillingEntries == 0) return;
    filling.swap(draining);
    start = fillingStart;
    entries = fillingEntries;
    fillingStart = 0;
    fillingEntries = 0;
  }
  for (size_t at = start; at < draining.size();) {
    Record record;
    std::memcpy(&record, draining.data() + at, sizeof record);
    (void)target.writeRecord(*record.category, timestampOf(record), draining.data() + at + sizeof record,
                             record.length);
    at += sizeof record + record.length;
  }
  draining.clear();
  std::lock_guard<std::mutex> lock(mutex);
  queued -= entries;
}

double LogEntryCache::getFillLevel() const {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<double>(queued) / capacity;
}

void LogEntryCache::close() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!isOpen || !file || !writer) return;
    isOpen = false;
    // A writer waiting for a batch sees the stop at once.
    stopping = true;
  }
  writer->terminate();
  batchReady.release();
  if (!writer->waitFor(stopTimeoutMs)) {
    // The writer may still be inside the file: leave both alive rather than pull them away,
    // and drop what is queued.
    std::fprintf(stderr, "log write-back thread did not stop; its file is left open\n");
    (void)writer.release();
    (void)file.release();
    std::lock_guard<std::mutex> lock(mutex);
    filling.clear();
    fillingStart = 0;
    fillingEntries = 0;
    queued = 0;
    return;
  }
  // A normal stop keeps the log's tail: what is still queued goes into the file first.
  writeBatch(*file, 0);
  file.reset();
  writer.reset();
}

} // namespace zent::utilities
