#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace zent::sensorsim {

// The replies that a host sends later (a sensor told to answer late): each with the moment it
// is due and how to send it. The host's receive loop waits at most until the next one is due.
class DelayedReplies {
public:
  using Clock = std::chrono::steady_clock;

  void add(Clock::time_point due, std::function<void()> send);
  // Milliseconds until the next reply is due, 0 when one is overdue, at most limitMs.
  int msUntilNext(int limitMs);
  // Sends every reply that is due, in the order they were added, without holding the lock.
  void sendDue();

private:
  struct Item {
    Clock::time_point due;
    std::function<void()> send;
  };
  std::mutex mutex;
  std::vector<Item> items;
};

} // namespace zent::sensorsim
