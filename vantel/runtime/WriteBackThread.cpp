#include "vantel/runtime/WriteBackThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "vantel/runtime/LogEntryCache.h"
#include "vantel/runtime/LogFile.h"

namespace zent::utilities {

namespace {

constexpr int startTimeoutMs = 10000;
// Bounds the time the thread needs to notice terminate.
constexpr int pollMs = 100;

// Two steps below normal, as a nice value of this thread only; lowering never needs a privilege.
void lowerOwnPriority() {
  const id_t self = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, self);
  if (current == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, self, current + 2);
}

} // namespace

WriteBackThread::WriteBackThread(LogEntryCache& cache, LogFile& file)
    : Thread(nullptr, "WriteBackThread"), cache(cache), file(file) {}

WriteBackThread::~WriteBackThread() = default;

bool WriteBackThread::waitForStart() { return started.waitFor(startTimeoutMs); }

int WriteBackThread::execute() {
  lowerOwnPriority();
  started.signal();
  // Each pass writes whatever the producers queued, as one batch.
  while (!isTerminated()) cache.writeBatch(file, pollMs);
  return 0;
}

} // namespace zent::utilities
