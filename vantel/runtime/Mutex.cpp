#include "vantel/runtime/Mutex.h"

namespace zent::synchronization {

namespace {
// A per-thread address serves as the owner's identity; it is never null.
const void* currentThreadTag() {
  static thread_local char tag;
  return &tag;
}
} // namespace

void Mutex::acquire() {
  const void* self = currentThreadTag();
  // Only the owner can see its own tag here, so a relaxed read is enough to detect recursion.
  if (owner.load(std::memory_order_relaxed) == self) {
    ++depth;
    return;
  }
  inner.lock();
  owner.store(self, std::memory_order_relaxed);
  depth = 1;
}

void Mutex::release() {
  if (--depth == 0) {
    owner.store(nullptr, std::memory_order_relaxed);
    inner.unlock();
  }
}

} // namespace zent::synchronization
