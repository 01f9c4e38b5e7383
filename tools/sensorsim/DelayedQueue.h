#pragma once

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <vector>

namespace zent::sensorsim {

// Replies that a simulated sensor sends late, each due at its own time. The host's loop
// waits no longer than the time to the next one and then sends what has come due.
template <typename Item>
class DelayedQueue {
public:
  using Clock = std::chrono::steady_clock;

  void push(int delayMs, Item item) {
    std::lock_guard<std::mutex> guard(mutex);
    pending.push_back(Entry{Clock::now() + std::chrono::milliseconds(delayMs), std::move(item)});
  }

  // How long the loop may wait, at most cap milliseconds.
  int waitMs(int cap) const {
    std::lock_guard<std::mutex> guard(mutex);
    const auto now = Clock::now();
    for (const Entry& e : pending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(e.due - now).count();
      cap = std::min<int>(cap, left > 0 ? static_cast<int>(left) : 0);
    }
    return cap;
  }

  // The items due now, in the order they were pushed.
  std::vector<Item> takeDue() {
    std::vector<Item> due;
    std::lock_guard<std::mutex> guard(mutex);
    const auto now = Clock::now();
    auto split = std::stable_partition(pending.begin(), pending.end(), [&](const Entry& e) { return e.due > now; });
    for (auto it = split; it != pending.end(); ++it) due.push_back(std::move(it->item));
    pending.erase(split, pending.end());
    return due;
  }

private:
  struct Entry {
    Clock::time_point due;
    Item item;
  };
  mutable std::mutex mutex;
  std::vector<Entry> pending;
};

} // namespace zent::sensorsim
