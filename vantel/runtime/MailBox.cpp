/*
 * Pointers pass between threads through a ring of slots counted by two semaphores. put waits for a
 * free slot, stores under the mutex and posts a filled one; get does the reverse. Waiting comes
 * before locking, so a thread that blocks here does not hold the mutex.
 */
#include "vantel/runtime/MailBox.h"

#include "vantel/runtime/Lock.h"

namespace zent::utilities {

namespace {
uint32_t nonNegative(int value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }
} // namespace

MailBox::MailBox(int capacity)
    : capacity(capacity > 0 ? capacity : 0),
      slots(new void*[nonNegative(capacity) > 0 ? nonNegative(capacity) : 1]()),
      filledSlots(0, nonNegative(capacity)),
      freeSlots(nonNegative(capacity), nonNegative(capacity)) {}

MailBox::~MailBox() = default;

bool MailBox::put(void* item, int ms) {
  if (!freeSlots.pend(ms)) return false;
  {
    synchronization::Lock lock(mutex);
    slots[writeIndex] = item;
    // With capacity 3 the index goes 0, 1, 2, 0.
    writeIndex = (writeIndex + 1) % capacity;
    fillLevel.fetch_add(1, std::memory_order_relaxed);
  }
  filledSlots.post();
  return true;
}

bool MailBox::get(void*& item, int ms) {
  if (!filledSlots.pend(ms)) return false;
  {
    synchronization::Lock lock(mutex);
    item = slots[readIndex];
    readIndex = (readIndex + 1) % capacity;
    fillLevel.fetch_sub(1, std::memory_order_relaxed);
  }
  freeSlots.post();
  return true;
}

void MailBox::clear() {
  void* item = nullptr;
  while (get(item, 0)) {
  }
}

} // namespace zent::utilities
