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

  // Never waits: the bytes are queued whatever the room.
  bool append(const void* data, size_t size) override;
  bool readAt(uint64_t position, void* data, size_t size) override;
  bool writeAt(uint64_t position, const void* data, size_t size) override;
  uint64_t size() const override;
  // Writes what is queued, ends the writer thread and closes the inner output; false when a
  // write failed or any datum was dropped.
  bool close() override;

  // True when bytes more fit into the queue (or it is empty, or closed); otherwise counts a
  // dropped datum and gives false. Never waits.
  bool admit(size_t bytes);
  // Waits until bytes more fit (or the queue is empty, closed or failed).
  void waitForRoom(size_t bytes);
  // Waits until everything queued so far has reached the inner output.
  void drain();

  uint64_t getDroppedCount() const { return dropped.load(std::memory_order_relaxed); }
  size_t getCapacity() const { return capacity; }
  size_t getQueuedBytes() const;

private:
  // The queue is kept in blocks, so that it grows without moving what it holds.
  static constexpr size_t blockSize = size_t(1) << 20;
  static constexpr size_t sparesKept = 4;
  // The writer wakes for this much, or after the linger with whatever there is.
  static constexpr size_t batchBytes = size_t(64) << 10;
  static constexpr std::chrono::milliseconds linger{5};
  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    size_t used = 0;
  };

  void run();
  bool fits(size_t bytes) const {
    const size_t now = queued.load(std::memory_order_relaxed);
    return now == 0 || now + bytes <= capacity;
  }
  // Wakes the writer for what is queued now. With the mutex held.
  void hurry();
  // Until the writer has nothing left and is idle.
  void waitUntilWritten(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<ChunkOutput> inner;
  const size_t capacity;
  mutable std::mutex mutex;
  std::condition_variable work;  // to the writer: bytes queued, or the end
  std::condition_variable room;  // from the writer: bytes written
  std::deque<Block> filling;  // appended since the writer last took a batch, in order
  std::deque<Block> batch;    // the writer's, outside the mutex
  std::vector<Block> spares;
  // Filling and the batch being written; changed under the mutex, read by admit without it.
  std::atomic<size_t> queued{0};
  size_t fillingBytes = 0;
  uint64_t appended = 0;
  bool writerWaiting = false;
  bool urgent = false;
  bool writing = false;
  bool stopping = false;
  bool failed = false;
  std::atomic<bool> closed{false};
  bool kept = false;  // the inner output's close
  std::atomic<uint64_t> dropped{0};
  std::thread writer;
};

} // namespace zent::legacy
