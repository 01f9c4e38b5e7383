#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Semaphore.h"

namespace zent::utilities {

// A bounded first-in-first-out queue of pointers between threads. It never looks at or frees
// what the pointers refer to: whoever puts a pointer hands the object to whoever gets it.
class VANTEL_API MailBox {
public:
  explicit MailBox(int capacity);
  MailBox(const MailBox&) = delete;
  MailBox& operator=(const MailBox&) = delete;
  virtual ~MailBox();

  // False when no slot became free within ms milliseconds; the caller then keeps item.
  bool put(void* item, int ms);
  // False when nothing came within ms milliseconds; item is then unchanged.
  bool get(void*& item, int ms);
  // Drops every pointer held, without freeing the objects.
  void clear();

  int getCapacity() const { return capacity; }
  // A snapshot without locking.
  int getFillLevel() const { return fillLevel.load(std::memory_order_relaxed); }

private:
  int32_t capacity;
  std::atomic<int32_t> fillLevel{0};
  int32_t readIndex = 0;
  int32_t writeIndex = 0;
  std::unique_ptr<void*[]> slots;
  synchronization::Mutex mutex;
  synchronization::Semaphore filledSlots;
  synchronization::Semaphore freeSlots;
};

} // namespace zent::utilities
