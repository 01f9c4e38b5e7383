#include "vantel/runtime/LogEntryCache.h"

#include <cstdio>
#include <thread>

#include "vantel/runtime/WriteBackThread.h"

namespace zent::utilities {

namespace {
constexpr int stopTimeoutMs = 30000;
}

LogEntryCache::LogEntryCache(const std::string& fileName)
    : queue(capacity), file(std::make_unique<LogFile>(fileName, true)),
      writer(std::make_unique<WriteBackThread>(*this, *file)) {
  writer->start();
  (void)writer->waitForStart();
  isOpen = true;
}

LogEntryCache::~LogEntryCache() { close(); }

bool LogEntryCache::putEntry(LogEntry* entry) {
  producersInside.fetch_add(1);
  const bool queued = isOpen.load() && queue.put(entry, 0);
  producersInside.fetch_sub(1);
  return queued;
}

LogEntry* LogEntryCache::getEntry(int ms) {
  void* item = nullptr;
  if (!queue.get(item, ms)) return nullptr;
  return static_cast<LogEntry*>(item);
}

double LogEntryCache::getFillLevel() const { return static_cast<double>(queue.getFillLevel()) / capacity; }

void LogEntryCache::close() {
  if (!isOpen.exchange(false) || !file || !writer) return;
  while (producersInside.load() != 0) std::this_thread::yield();

  writer->terminate();
  if (!writer->waitFor(stopTimeoutMs)) {
    // The writer may still be inside the file: leave both alive rather than pull them away,
    // and drop what is queued.
    std::fprintf(stderr, "log write-back thread did not stop; its file is left open\n");
    (void)writer.release();
    (void)file.release();
    while (LogEntry* entry = getEntry(0)) delete entry;
    return;
  }
  // A normal stop keeps the log's tail: what is still queued goes into the file first.
  while (LogEntry* entry = getEntry(0)) file->writeEntry(entry);
  file.reset();
  writer.reset();
}

} // namespace zent::utilities
