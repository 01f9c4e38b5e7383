#pragma once

#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"

namespace zent::synchronization {

// Holds a Mutex from construction to destruction. A lock over a null mutex does nothing.
class VANTEL_API Lock {
public:
  explicit Lock(Mutex& mutex) : mutex(&mutex) { mutex.acquire(); }
  explicit Lock(Mutex* mutex) : mutex(mutex) {
    if (mutex != nullptr) mutex->acquire();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() {
    if (mutex != nullptr) mutex->release();
  }

private:
  Mutex* mutex;
};

} // namespace zent::synchronization
