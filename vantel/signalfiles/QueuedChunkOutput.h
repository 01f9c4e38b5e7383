#pragma once

// An output whose appends only copy the bytes into a bounded queue in memory; a writer thread
// of its own hands them on to the inner output in order, so that a slow or stalled disk never
// holds up the threads that produce the chunks. Producers that must not wait ask for room
// first and drop their datum when there is none (counted); others wait for room. Reading back
// and patching, as the close of a file does, first waits until the queue is empty.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vantel/signalfiles/ChunkOutput.h"

namespace zent::legacy {

class QueuedChunkOutput : public ChunkOutput {
public:
  QueuedChunkOutput(std::unique_ptr<ChunkOutput> inner, size_t capacity);
  QueuedChunkOutput(const QueuedChunkOutput&) = delete;
  QueuedChunkOutput& operator=(const QueuedChunkOutput&) = delete;
  ~QueuedChunkOutput() override;

  // An output for a builder that forwards to the shared queue, which outlives the builder's
  // hold as long as its other holders keep it.
  static std::unique_ptr<ChunkOutput> share(const std::shared_ptr<QueuedChunkOutput>& queue);

  // Never waits: the bytes are queued whatever the room. Appends, reads, patches and the close
  // come from one thread at a time (the file builder's mutex serialises them), so that an
  // append takes no lock unless it needs a new block.
  bool append(const void* data, size_t size) override;
  bool readAt(uint64_t position, void* data, size_t size) override;
  bool writeAt(uint64_t position, const void* data, size_t size) override;
  uint64_t size() const override { return produced.load(std::memory_order_acquire); }
  // Writes what is queued, ends the writer thread and closes the inner output; false when a
  // write failed or any datum was dropped.
  bool close() override;

  // True when bytes more fit into the queue (or it is empty, or closed); otherwise counts a
  // dropped datum and gives false. Never waits; any thread.
  bool admit(size_t bytes);
  // Counts a datum dropped because another one that belongs with it was; any thread.
  void countDropped() { dropped.fetch_add(1, std::memory_order_relaxed); }
  // Waits until bytes more fit (or the queue is empty, closed or failed); any thread.
  void waitForRoom(size_t bytes);
  // Waits until everything queued so far has reached the inner output.
  void drain();

  uint64_t getDroppedCount() const { return dropped.load(std::memory_order_relaxed); }
  size_t getCapacity() const { return capacity; }
  size_t getQueuedBytes() const { return static_cast<size_t>(pending()); }

private:
  // The queue is kept in blocks, so that it grows without moving what it holds. Every block
  // but the last is full, so a position finds its block by arithmetic.
  static constexpr size_t blockSize = size_t(1) << 20;
  static constexpr size_t sparesKept = 4;
  // The writer wakes for this much, or after the linger with whatever there is.
  static constexpr size_t batchBytes = size_t(64) << 10;
  static constexpr std::chrono::milliseconds linger{5};
  using Block = std::unique_ptr<unsigned char[]>;

  void run();
  // Bytes appended and not yet handed to the inner output.
  uint64_t pending() const {
    return produced.load(std::memory_order_acquire) - consumed.load(std::memory_order_acquire);
  }
  bool fits(size_t bytes) const {
    const uint64_t now = pending();
    return now == 0 || now + bytes <= capacity;
  }
  // The appender's next block, at the end of the last one; false without memory.
  bool nextBlock();
  // Wakes the writer for what is queued now. With the mutex held.
  void hurry();
  // Until the writer has nothing left and is idle.
  void waitUntilWritten(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<ChunkOutput> inner;
  const size_t capacity;
  mutable std::mutex mutex;
  std::condition_variable work;  // to the writer: bytes queued, or the end
  std::condition_variable room;  // from the writer: bytes written
  // Under the mutex: the blocks from the one holding the first unwritten byte, where the
  // first of them starts, and blocks kept for reuse.
  std::deque<Block> blocks;
  uint64_t blocksStart = 0;
  std::vector<Block> spares;
  // The writer's pieces of its batch, outside the mutex.
  std::vector<std::pair<const unsigned char*, size_t>> pieces;
  bool urgent = false;
  bool writing = false;
  bool stopping = false;
  bool kept = false;  // the inner output's close
  std::atomic<bool> writerWaiting{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> closed{false};
  std::atomic<uint64_t> dropped{0};
  // Changed by the writer only: the bytes handed to the inner output (or let go after a failure).
  alignas(64) std::atomic<uint64_t> consumed{0};
  // Changed by the appender only: the bytes appended, published once an append is whole, and
  // the block it fills with the position where that block ends.
  alignas(64) std::atomic<uint64_t> produced{0};
  unsigned char* current = nullptr;
  uint64_t currentEnd = 0;
  std::thread writer;
};

} // namespace zent::legacy
