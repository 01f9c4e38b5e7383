#pragma once

#include <atomic>
#include <utility>

#include "vantel/runtime/Lock.h"
#include "vantel/runtime/Mutex.h"

namespace zent::drivers {

// A listener function with its user data, set and cleared as one pair. Setting or clearing
// waits for a call in flight on another thread, so the caller may free the old user data as
// soon as it returns; a listener may clear itself from within its own call.
template <typename Function>
class ListenerSlot {
public:
  void set(Function listener, void* data) {
    synchronization::Lock lock(mutex);
    userData = data;
    function.store(listener, std::memory_order_release);
  }
  void clear() { set(nullptr, nullptr); }

  template <typename... Args>
  void call(Args&&... args) const {
    // Receive paths pass here for every message: no lock while no listener is set.
    if (function.load(std::memory_order_acquire) == nullptr) return;
    synchronization::Lock lock(mutex);
    if (Function listener = function.load(std::memory_order_relaxed)) listener(userData, std::forward<Args>(args)...);
  }

private:
  mutable synchronization::Mutex mutex;
  std::atomic<Function> function{nullptr};
  void* userData = nullptr;
};

} // namespace zent::drivers
