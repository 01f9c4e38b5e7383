/*
 * Counts units under a mutex and lets pend sleep until post adds one or its deadline passes.
 */
#include "vantel/runtime/Semaphore.h"

#include <chrono>

namespace zent::synchronization {

Semaphore::Semaphore(uint32_t initial, uint32_t maximum) : count(initial), maximum(maximum) {}

void Semaphore::post() {
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (count < maximum) ++count;
  }
  condition.notify_all();
}

bool Semaphore::pend(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  std::unique_lock<std::mutex> guard(mutex);
  while (count == 0) {
    if (ms <= 0 || condition.wait_until(guard, deadline) == std::cv_status::timeout) {
      // A timeout can coincide with a post, so the count decides: a unit that arrived is still
      // taken.
      if (count == 0) return false;
    }
  }
  --count;
  return true;
}

} // namespace zent::synchronization
