#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "vantel/runtime/Export.h"

namespace zent::service {

class QtServiceControllerHandler;

// One control of the service manager on its way to the service's thread.
struct CustomEvent {
  uint32_t code;
};

// The application object of a program that runs as a service. A service makes one in its
// makeApplication and runs exec on its own thread; controls of the service manager arrive there
// as posted events, so that the service's virtual functions run on the program's thread.
class VANTEL_API CoreZentApplication {
public:
  // Sees each platform message first; true when it consumed the message (result then holds its
  // answer).
  using EventFilter = bool (*)(void* message, int32_t* result);

  CoreZentApplication() = default;
  CoreZentApplication(const CoreZentApplication&) = delete;
  CoreZentApplication& operator=(const CoreZentApplication&) = delete;
  virtual ~CoreZentApplication() = default;

  // Installs filter and returns the one set before.
  EventFilter setEventFilter(EventFilter filter);
  // Offers a platform message to the event filter; false when there is none.
  bool filterEvent(void* message, int32_t* result);

  // Queues event for receiver, handled in order by exec. False once exec has ended: nobody
  // would ever handle it.
  bool postEvent(QtServiceControllerHandler& receiver, CustomEvent event);
  // Handles posted events until exit is called (also before exec) and returns exit's code.
  // Events still queued then are dropped.
  int exec();
  void exit(int code);

  // The current application object, null when there is none.
  static CoreZentApplication* inst;

  EventFilter eventFilter = nullptr;

private:
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<QtServiceControllerHandler*, CustomEvent>> posted;
  bool exitRequested = false;
  bool ended = false;
  int exitCode = 0;
};

} // namespace zent::service
