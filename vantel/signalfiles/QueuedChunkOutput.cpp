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
    if (stopping && pending() == 0) return;
    // Small chunks are gathered for a moment, so that the appender seldom wakes the writer.
    if (!stopping && !urgent && pending() < batchBytes) {
      writerWaiting = true;
      work.wait_for(lock, linger, [this] { return stopping || urgent || pending() >= batchBytes; });
      writerWaiting = false;
    }
    urgent = false;
    const uint64_t from = consumed.load(std::memory_order_relaxed);
    const uint64_t to = produced.load(std::memory_order_acquire);
    if (from == to) continue;
    // The bytes below `to` are whole and stay where they are until this thread lets them go.
    pieces.clear();
    for (uint64_t at = from; at < to;) {
      const uint64_t index = (at - blocksStart) / blockSize;
      const uint64_t offset = (at - blocksStart) % blockSize;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize - offset, to - at));
      pieces.emplace_back(blocks[static_cast<size_t>(index)].get() + offset, n);
      at += n;
    }
    writing = true;
    const bool skip = failed;
    lock.unlock();
    // After a failure the bytes behind it are of no use; they are let go so that nobody waits.
    bool written = true;
    for (const auto& [bytes, n] : pieces) written = written && (skip || inner->append(bytes, n));
    // Once the queue is empty the bytes go to the system, so that a crash loses only the queue.
    if (written && !skip && produced.load(std::memory_order_acquire) == to) written = inner->flush();
    lock.lock();
    if (!written) failed = true;
    consumed.store(to, std::memory_order_release);
    // Blocks wholly written are behind the appender, which never returns to a block it filled.
    while (!blocks.empty() && blocksStart + blockSize <= to) {
      if (spares.size() < sparesKept) spares.push_back(std::move(blocks.front()));
      blocks.pop_front();
      blocksStart += blockSize;
    }
    writing = false;
    room.notify_all();
  }
}

bool QueuedChunkOutput::nextBlock() {
  std::lock_guard<std::mutex> lock(mutex);
  Block block;
  if (!spares.empty()) {
    block = std::move(spares.back());
    spares.pop_back();
  } else {
    block.reset(new (std::nothrow) unsigned char[blockSize]);
  }
  if (!block) return false;
  if (blocks.empty()) blocksStart = currentEnd;
  current = block.get();
  blocks.push_back(std::move(block));
  currentEnd += blockSize;
  return true;
}

bool QueuedChunkOutput::append(const void* data, size_t size) {
  if (failed.load(std::memory_order_relaxed) || closed.load(std::memory_order_relaxed)) return false;
  const auto* from = static_cast<const unsigned char*>(data);
  const uint64_t start = produced.load(std::memory_order_relaxed);
  uint64_t at = start;
  for (size_t left = size; left > 0;) {
    if (at == currentEnd && !nextBlock()) {
      failed = true;
      return false;
    }
    const size_t room = static_cast<size_t>(currentEnd - at);
    const size_t n = std::min(left, room);
    std::memcpy(current + (blockSize - room), from, n);
    from += n;
    left -= n;
    at += n;
  }
  produced.store(at, std::memory_order_release);
  // The writer is woken once a batch has gathered; a wake-up missed here costs one linger.
  if (writerWaiting.load(std::memory_order_relaxed)) {
    const uint64_t now = at - consumed.load(std::memory_order_relaxed);
    if (now >= batchBytes && now - size < batchBytes) work.notify_one();
  }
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
  room.wait(lock, [this] { return closed || (pending() == 0 && !writing); });
}

void QueuedChunkOutput::drain() {
  std::unique_lock<std::mutex> lock(mutex);
  waitUntilWritten(lock);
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
