#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "vantel/runtime/Export.h"

namespace zent::synchronization {

// A counting semaphore whose count never exceeds its maximum.
class VANTEL_API Semaphore {
public:
  Semaphore(uint32_t initial, uint32_t maximum);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore() = default;

  // Gives one unit back; at the maximum the count stays unchanged.
  void post();
  // Takes one unit, waiting at most ms milliseconds; 0 or less never blocks.
  bool pend(int ms);

private:
  std::mutex mutex;
  std::condition_variable condition;
  uint32_t count;
  uint32_t maximum;
};

} // namespace zent::synchronization
