#include "vantel/signalfiles/QueuedChunkOutput.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zent::legacy {

namespace {

class SharedOutput : public ChunkOutput {
public:
  explicit SharedOutput(std::shared_ptr<QueuedChunkOutput> queue) : queue(std::move(queue)) {}
  bool append(const void* data, size_t size) override { return queue->append(data, size); }
  bool readAt(uint64_t position, void* data, size_t size) override { return queue->readAt(position, data, size); }
  bool writeAt(uint64_t position, const void* data, size_t size) override {
    return queue->writeAt(position, data, size);
  }
  bool flush() override { return queue->flush(); }
  uint64_t size() const override { return queue->size(); }
  bool close() override { return queue->close(); }

private:
  std::shared_ptr<QueuedChunkOutput> queue;
};

} // namespace

QueuedChunkOutput::QueuedChunkOutput(std::unique_ptr<ChunkOutput> innerOutput, size_t queueCapacity)
    : inner(std::move(innerOutput)), capacity(queueCapacity) {
  failed = !inner;
  writer = std::thread([this] { run(); });
}

QueuedChunkOutput::~QueuedChunkOutput() { (void)close(); }

std::unique_ptr<ChunkOutput> QueuedChunkOutput::share(const std::shared_ptr<QueuedChunkOutput>& queue) {
  return std::make_unique<SharedOutput>(queue);
}

void QueuedChunkOutput::run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (filling.empty() && stopping) return;
    // Small chunks are gathered for a moment, so that the producers seldom wake the writer.
    if (!stopping && !urgent && fillingBytes < batchBytes) {
      writerWaiting = true;
      work.wait_for(lock, linger, [this] { return stopping || urgent || fillingBytes >= batchBytes; });
      writerWaiting = false;
    }
    urgent = false;
    if (filling.empty()) continue;
    batch.swap(filling);
    fillingBytes = 0;
    writing = true;
    const bool skip = failed;
    lock.unlock();
    // After a failure the bytes behind it are of no use; they are let go so that nobody waits.
    bool written = true;
    size_t size = 0;
    for (const Block& block : batch) {
      written = written && (skip || inner->append(block.bytes.get(), block.used));
      size += block.used;
    }
    lock.lock();
    // Once the queue is empty the bytes go to the system, so that a crash loses only the queue.
    if (written && !skip && filling.empty()) {
      lock.unlock();
      written = inner->flush();
      lock.lock();
    }
    if (!written) failed = true;
    queued -= size;
    for (Block& block : batch) {
      if (spares.size() < sparesKept) spares.push_back({std::move(block.bytes), 0});
    }
    batch.clear();
    writing = false;
    room.notify_all();
  }
}

bool QueuedChunkOutput::append(const void* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex);
  if (failed || closed) return false;
  const auto* from = static_cast<const unsigned char*>(data);
  for (size_t left = size; left > 0;) {
    if (filling.empty() || filling.back().used == blockSize) {
      Block block;
      if (!spares.empty()) {
        block = std::move(spares.back());
        spares.pop_back();
      } else {
        block.bytes.reset(new (std::nothrow) unsigned char[blockSize]);
      }
      if (!block.bytes) {
        failed = true;
        return false;
      }
      filling.push_back(std::move(block));
    }
    Block& last = filling.back();
    const size_t n = std::min(left, blockSize - last.used);
    std::memcpy(last.bytes.get() + last.used, from, n);
    last.used += n;
    from += n;
    left -= n;
    queued += n;
    appended += n;
  }
  const size_t before = fillingBytes;
  fillingBytes += size;
  if (writerWaiting && before < batchBytes && fillingBytes >= batchBytes) work.notify_one();
  return true;
}

bool QueuedChunkOutput::admit(size_t bytes) {
  // Without the mutex: producers admitted at once may overfill it by a datum each.
  if (closed || fits(bytes)) return true;
  dropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void QueuedChunkOutput::waitForRoom(size_t bytes) {
  std::unique_lock<std::mutex> lock(mutex);
  if (fits(bytes)) return;
  hurry();
  room.wait(lock, [&] { return closed || failed || fits(bytes); });
}

void QueuedChunkOutput::hurry() {
  urgent = true;
  work.notify_one();
}

void QueuedChunkOutput::waitUntilWritten(std::unique_lock<std::mutex>& lock) {
  hurry();
  room.wait(lock, [this] { return closed || (filling.empty() && !writing); });
}

void QueuedChunkOutput::drain() {
  std::unique_lock<std::mutex> lock(mutex);
  waitUntilWritten(lock);
}

size_t QueuedChunkOutput::getQueuedBytes() const {
  std::lock_guard<std::mutex> lock(mutex);
  return queued;
}

uint64_t QueuedChunkOutput::size() const {
  std::lock_guard<std::mutex> lock(mutex);
  return appended;
}

bool QueuedChunkOutput::readAt(uint64_t position, void* data, size_t size) {
  std::unique_lock<std::mutex> lock(mutex);
  waitUntilWritten(lock);
  // The writer is idle and stays so while the mutex is held: nothing is queued.
  return inner && !closed && inner->readAt(position, data, size);
}

bool QueuedChunkOutput::writeAt(uint64_t position, const void* data, size_t size) {
  std::unique_lock<std::mutex> lock(mutex);
  waitUntilWritten(lock);
  if (!inner || closed || failed) return false;
  if (!inner->writeAt(position, data, size)) failed = true;
  return !failed;
}

bool QueuedChunkOutput::close() {
  std::unique_lock<std::mutex> lock(mutex);
  if (!closed) {
    waitUntilWritten(lock);
    stopping = true;
    work.notify_one();
    lock.unlock();
    if (writer.joinable()) writer.join();
    lock.lock();
    closed = true;
    kept = inner && inner->close();
    room.notify_all();
  }
  return kept && !failed && dropped == 0;
}

} // namespace zent::legacy
