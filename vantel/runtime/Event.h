#pragma once

#include <condition_variable>
#include <mutex>

#include "vantel/runtime/Export.h"

namespace zent::synchronization {

// A manual-reset event: once signalled it stays signalled until reset.
class VANTEL_API Event {
public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() = default;

  void signal();
  void reset();
  // True when the event is signalled now or within ms milliseconds; 0 or less never blocks.
  bool waitFor(int ms);

private:
  std::mutex mutex;
  std::condition_variable condition;
  bool signalled = false;
};

} // namespace zent::synchronization
