#pragma once

// Whether another thread of this process sleeps in the kernel on a lock, a condition or an event.
// A test that must show a call has not returned sees the caller's thread asleep there: no timing
// is involved, and the caller's own result then shows that it waited for the right thing.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/Eventually.h"

namespace zent::testing {

// The calling thread's id, as the kernel names it in /proc/self/task.
inline pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// True while the thread sleeps in a futex wait, the system call under every lock, condition
// variable and event wait. A running thread, one in another call and one that has ended give
// false.
inline bool sleepsInFutexWait(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return static_cast<bool>(file >> number) && number == SYS_futex;
}

// Until the thread, once it has named itself in `thread`, sleeps in a futex wait, or `returned`
// holds (the call came back without waiting: the caller's result shows the fault). False only at
// the generous deadline.
inline bool eventuallyAsleepOrReturned(const std::atomic<pid_t>& thread, const std::function<bool()>& returned) {
  return eventually([&] {
    const pid_t id = thread.load();
    return returned() || (id != 0 && sleepsInFutexWait(id));
  });
}

} // namespace zent::testing
