/*
 * Keeps appended bytes in memory and lets a test hold an appending thread at a chosen moment. The
 * test owns the State, which must outlive the output; one mutex guards it, and one condition
 * variable serves both the appender waiting for the gate and the test waiting for the appender.
 */
#pragma once

// A memory output whose appends wait while its gate is shut: a disk that has stalled. It can
// also be told to fail its appends.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "vantel/signalfiles/ChunkOutput.h"

namespace zent::testing {

class GatedChunkOutput : public legacy::ChunkOutput {
public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool failAppends = false;
    int appendsWaiting = 0;
    std::vector<unsigned char> bytes;

    void setOpen(bool value) {
      std::lock_guard<std::mutex> lock(mutex);
      open = value;
      // Wakes all, since appenders and awaitBlockedAppend share the condition.
      changed.notify_all();
    }
    size_t written() {
      std::lock_guard<std::mutex> lock(mutex);
      return bytes.size();
    }
    // Until an append waits at the shut gate.
    void awaitBlockedAppend() {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return appendsWaiting > 0; });
    }
  };

  explicit GatedChunkOutput(State& state) : state(state) {}

  bool append(const void* data, size_t size) override {
    std::unique_lock<std::mutex> lock(state.mutex);
    ++state.appendsWaiting;
    state.changed.notify_all();
    // Waiting releases the mutex, so reads and patches go on while an append is stalled. With the
    // gate open the lock is kept throughout, and awaitBlockedAppend does not see the raised count.
    state.changed.wait(lock, [this] { return state.open; });
    --state.appendsWaiting;
    // Checked after the gate, so a stalled append can still be made to fail.
    if (state.failAppends) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    state.bytes.insert(state.bytes.end(), p, p + size);
    return true;
  }
  bool readAt(uint64_t position, void* data, size_t size) override {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (position + size > state.bytes.size()) return false;
    std::memcpy(data, state.bytes.data() + position, size);
    return true;
  }
  bool writeAt(uint64_t position, const void* data, size_t size) override {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Patches existing bytes without growing: 4 bytes at 8 of 10 are refused.
    if (position + size > state.bytes.size()) return false;
    std::memcpy(state.bytes.data() + position, data, size);
    return true;
  }
  uint64_t size() const override {
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.bytes.size();
  }
  bool close() override { return true; }

private:
  State& state;
};

} // namespace zent::testing
