/*
 * Passes events from posting threads to the thread in exec through a queue under one mutex.
 * postEvent adds at the back, and exec takes from the front and calls the receiver's customEvent.
 * exit sets a flag that exec tests before each event, so it overtakes whatever is still queued.
 */
#include "vantel/runtime/CoreZentApplication.h"

#include "vantel/runtime/QtServiceSysPrivate.h"

namespace zent::service {

CoreZentApplication* CoreZentApplication::inst = nullptr;

CoreZentApplication::EventFilter CoreZentApplication::setEventFilter(EventFilter filter) {
  return std::exchange(eventFilter, filter);
}

bool CoreZentApplication::filterEvent(void* message, int32_t* result) {
  return eventFilter != nullptr && eventFilter(message, result);
}

bool CoreZentApplication::postEvent(QtServiceControllerHandler& receiver, CustomEvent event) {
  std::lock_guard lock(mutex);
  if (ended) return false;
  posted.emplace_back(&receiver, event);
  changed.notify_all();
  return true;
}

int CoreZentApplication::exec() {
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return exitRequested || !posted.empty(); });
    if (exitRequested) break;
    auto [receiver, event] = posted.front();
    posted.pop_front();
    // The handler runs unlocked on its own copy of the event, so it may call postEvent or exit,
    // which take this mutex.
    lock.unlock();
    receiver->customEvent(&event);
    lock.lock();
  }
  ended = true;
  posted.clear();
  return exitCode;
}

void CoreZentApplication::exit(int code) {
  std::lock_guard lock(mutex);
  exitRequested = true;
  exitCode = code;
  changed.notify_all();
}

} // namespace zent::service
