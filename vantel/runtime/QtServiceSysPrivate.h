#pragma once

#include <atomic>
#include <cstdint>

#include "platform/advapi32/Advapi32.h"
#include "vantel/runtime/CoreZentApplication.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/QtServiceBase.h"
#include "vantel/runtime/Semaphore.h"
#include "vantel/runtime/ServiceApi.h"
#include "vantel/runtime/Thread.h"

namespace zent::service {

class QtServiceSysPrivate;

// Service states and controls of the service manager.
namespace servicestate {
constexpr uint32_t stopped = 1, startPending = 2, stopPending = 3, running = 4, continuePending = 5,
                   pausePending = 6, paused = 7;
}
namespace servicecontrol {
constexpr uint32_t stop = 1, pause = 2, resume = 3, shutdown = 5, firstUser = 128, lastUser = 255,
                   // not the manager's: sent by serviceMain once the handler is registered
                   start = 256;
}

// The event codes that the control handler posts for the service's thread.
namespace serviceevent {
constexpr uint32_t stop = 1025, pause = 1026, resume = 1027, firstUserCommand = 1152, lastUserCommand = 1279,
                   start = 1280;
}

// Receives the controls as posted events on the application's thread.
class QtServiceControllerHandler {
public:
  explicit QtServiceControllerHandler(QtServiceSysPrivate* sys) : sys(sys) {}
  void customEvent(CustomEvent* event);

private:
  QtServiceSysPrivate* sys;
};

// Runs the service control dispatcher, which blocks until the service has stopped.
class HandlerThread : public threads::Thread {
public:
  HandlerThread() : Thread(nullptr, nullptr) {}

  bool calledOk() const { return success.load(); }
  // The process was not started by the service manager.
  bool calledAsConsole() const { return console.load(); }

protected:
  int execute() override;

private:
  std::atomic<bool> success{true};
  std::atomic<bool> console{false};
};

// A window message of the original platform, as the event filter sees it.
struct PlatformMessage {
  void* window;
  uint32_t message;
  uint32_t wParam;
  int32_t lParam;
};

// The part of a service that exists while it runs under the service manager.
class QtServiceSysPrivate {
public:
  QtServiceSysPrivate();
  QtServiceSysPrivate(const QtServiceSysPrivate&) = delete;
  QtServiceSysPrivate& operator=(const QtServiceSysPrivate&) = delete;
  ~QtServiceSysPrivate();

  // Both report to the service manager when its functions are resolved.
  void setStatus(uint32_t state);
  void setServiceFlags(QtServiceBase::ServiceFlags flags);
  static uint32_t serviceFlags(QtServiceBase::ServiceFlags flags);

  static void serviceMain(ADV_DWORD argc, char16_t** argv);
  static void handler(ADV_DWORD control);
  void handleCustomEvent(CustomEvent* event);

  SERVICE_STATUS status;
  SERVICE_STATUS_HANDLE serviceStatus = nullptr;
  StringList serviceArgs;
  synchronization::Event handled;
  // Guards the status and the hand-over of controls.
  synchronization::Mutex lock;
  synchronization::Semaphore started{0, 100};
  synchronization::Semaphore ready{0, 100};
  QtServiceControllerHandler* controllerHandler = nullptr;

  static QtServiceSysPrivate* instance;
  static CoreZentApplication::EventFilter nextFilter;

private:
  void report();

  // Held by the control handler for a whole control.
  synchronization::Mutex controlLock;
};

// The application's event filter while the service runs: keeps a user's log-off from ending the
// service.
bool myEventFilter(void* message, int32_t* result);

} // namespace zent::service
