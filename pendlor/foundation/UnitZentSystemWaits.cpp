#include "pendlor/foundation/UnitZentSystemWaits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::foundation {

namespace {

void ProcessPendingEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One pass: handles what is pending, else blocks until the next event or until the wait's
// end is due, so that a waiting thread burns no core and a queued event is seen at once.
void ProcessEventsUntilNextOrDue(QTimer& due, uint32_t remainingMs) {
  if (!QCoreApplication::instance()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(remainingMs, 1)));
    return;
  }
  due.start(static_cast<int>(std::min<uint32_t>(remainingMs, 0x7FFFFFFF)));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  due.stop();
}

// Runs passes while the elapsed time since start is at most ms, or until stop says so.
void RunPasses(uint32_t ms, const std::function<bool()>& stop, uint32_t start) {
  QTimer due;
  due.setSingleShot(true);
  due.setTimerType(Qt::PreciseTimer);
  for (uint32_t elapsed = TicksSince(start); elapsed <= ms; elapsed = TicksSince(start)) {
    ProcessEventsUntilNextOrDue(due, ms - elapsed + 1);
    if (stop()) return;
  }
}

uint32_t WaitFor(const std::function<bool()>& isSet, uint32_t timeoutMs, bool& timedOut) {
  timedOut = false;
  if (timeoutMs == 0) return 0;
  ProcessPendingEvents();
  timedOut = true;
  const uint32_t start = GetTickCount();
  if (!isSet()) RunPasses(timeoutMs, isSet, start);
  if (isSet()) timedOut = false;
  return TicksSince(start);
}

} // namespace

void DelayWithMessages(uint32_t ms) {
  if (ms == 0) return;
  ProcessPendingEvents();
  RunPasses(ms, [] { return false; }, GetTickCount());
}

uint32_t WaitForFlag(const bool& flag, uint32_t timeoutMs, bool& timedOut) {
  return WaitFor([&flag] { return flag; }, timeoutMs, timedOut);
}

uint32_t WaitForFlag(const std::atomic<bool>& flag, uint32_t timeoutMs, bool& timedOut) {
  return WaitFor([&flag] { return flag.load(); }, timeoutMs, timedOut);
}

} // namespace pendlor::foundation
