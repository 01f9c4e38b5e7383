#include "vantel/runtime/Event.h"

#include <chrono>

namespace zent::synchronization {

void Event::signal() {
  // Wakes under the lock: a waiter may free the event as soon as it has the lock back.
  std::lock_guard<std::mutex> guard(mutex);
  if (signalled) return;
  signalled = true;
  condition.notify_all();
}

void Event::reset() {
  std::lock_guard<std::mutex> guard(mutex);
  signalled = false;
}

bool Event::waitFor(int ms) {
  std::unique_lock<std::mutex> guard(mutex);
  if (signalled) return true;
  if (ms <= 0) return false;
  // Waits on the flag itself, so a spurious wake-up never reports a signal.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return condition.wait_until(guard, deadline, [this] { return signalled; });
}

} // namespace zent::synchronization
