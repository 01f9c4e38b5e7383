#pragma once

#include <atomic>
#include <mutex>

#include "vantel/runtime/Export.h"

namespace zent::synchronization {

// A recursive mutex. Its constructor is constexpr so that a static Mutex is constant-initialised
// and usable before any constructor of the library has run.
class VANTEL_API Mutex {
public:
  constexpr Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex() = default;

  // Waits without limit while another thread owns the mutex; the owner may acquire it again.
  void acquire();
  // Called by the owner once for each acquire.
  void release();

private:
  std::mutex inner;
  std::atomic<const void*> owner{nullptr};
  unsigned depth = 0;
};

} // namespace zent::synchronization
