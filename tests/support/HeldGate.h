#pragma once

// Holds a thread at a point of its work until the test opens it, and lets the test wait until
// the thread is there.

#include <condition_variable>
#include <mutex>

namespace zent::testing {

class HeldGate {
public:
  // On the held thread: until opened.
  void Hold() {
    std::unique_lock<std::mutex> lock(fMutex);
    fEntered = true;
    fChanged.notify_all();
    fChanged.wait(lock, [this] { return fOpen; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(fMutex);
    fChanged.wait(lock, [this] { return fEntered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(fMutex);
    fOpen = true;
    fChanged.notify_all();
  }

private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  bool fEntered = false, fOpen = false;
};

} // namespace zent::testing
