#pragma once

#include "vantel/runtime/Event.h"
#include "vantel/runtime/Thread.h"

namespace zent::utilities {

class LogEntryCache;
class LogFile;

// Drains a log entry cache into its file at the lowest thread priority.
class WriteBackThread : public threads::Thread {
public:
  WriteBackThread(LogEntryCache& cache, LogFile& file);
  ~WriteBackThread() override;

  // True when the thread has begun within 10 seconds.
  bool waitForStart();

protected:
  int execute() override;

private:
  LogEntryCache& cache;
  LogFile& file;
  synchronization::Event started;
};

} // namespace zent::utilities
