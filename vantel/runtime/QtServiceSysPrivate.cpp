/*
 * Runs a service under the service manager and carries its controls to the application's thread.
 * HandlerThread enters the dispatcher, which calls serviceMain; that posts started, waits for
 * ready, registers handler and sends it the start control itself. handler reports a pending state
 * where there is one, posts an event and waits on handled, while handleCustomEvent calls the
 * service function on the other thread and signals back. The static callbacks get no context
 * argument and find their object through instance.
 */
#include "vantel/runtime/QtServiceSysPrivate.h"

#include "vantel/runtime/Lock.h"

namespace zent::service {

using synchronization::Lock;

namespace {

constexpr uint32_t ownInteractiveProcess = 0x110;
constexpr uint32_t acceptStop = 1, acceptPauseContinue = 2, acceptShutdown = 4;
constexpr ADV_DWORD notStartedByManager = ADV_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
constexpr int readyTimeoutMs = 100000, handledTimeoutMs = 100000;
constexpr uint32_t endSession = 22, logOff = 0x80000000u;

// What the handler does for one control: the state reported before and after the service has
// handled the event, 0 for none.
struct ControlAction {
  uint32_t before;
  uint32_t event;
  uint32_t after;
};

// A pause control, for example, reports pausePending, posts 1026 and then reports paused. A
// control that is not known gives all zeros and posts nothing.
ControlAction actionFor(ADV_DWORD control) {
  using namespace servicestate;
  switch (control) {
  case servicecontrol::stop: return {stopPending, serviceevent::stop, 0};
  case servicecontrol::shutdown: return {0, serviceevent::stop, 0};
  case servicecontrol::pause: return {pausePending, serviceevent::pause, paused};
  case servicecontrol::resume: return {continuePending, serviceevent::resume, running};
  case servicecontrol::start: return {startPending, serviceevent::start, running};
  default: break;
  }
  // Control 133 becomes event 1157, from which handleCustomEvent takes 1152 to get user command 5.
  if (control >= servicecontrol::firstUser && control <= servicecontrol::lastUser) return {0, control + 1024, 0};
  return {0, 0, 0};
}

} // namespace

QtServiceSysPrivate* QtServiceSysPrivate::instance = nullptr;
CoreZentApplication::EventFilter QtServiceSysPrivate::nextFilter = nullptr;

void QtServiceControllerHandler::customEvent(CustomEvent* event) { sys->handleCustomEvent(event); }

int HandlerThread::execute() {
  QtServiceSysPrivate* sys = QtServiceSysPrivate::instance;
  QtServiceBase* service = QtServiceBase::instance();
  std::u16string name = service->serviceName();
  // The table points into name, so name must outlive the blocking dispatcher call; the null entry
  // ends the table.
  SERVICE_TABLE_ENTRYW table[] = {{name.c_str(), QtServiceSysPrivate::serviceMain}, {nullptr, nullptr}};
  const ServiceFunctions& api = serviceApi();
  if (api.StartServiceCtrlDispatcherW(table)) return 0;
  // Both flags are settled before started is posted, so that a thread woken by it reads the final
  // outcome. On success the posting is left to serviceMain.
  success = false;
  if (api.GetLastError != nullptr && api.GetLastError() == notStartedByManager)
    console = true;
  else
    service->logMessage(u"The Service failed to start", QtServiceBase::Error);
  sys->started.post();
  return 0;
}

QtServiceSysPrivate::QtServiceSysPrivate() : status{ownInteractiveProcess, servicestate::stopped, 0, 0, 0, 0, 0} {
  instance = this;
}

QtServiceSysPrivate::~QtServiceSysPrivate() {
  if (instance == this) instance = nullptr;
}

void QtServiceSysPrivate::report() {
  if (serviceApi().SetServiceStatus != nullptr) serviceApi().SetServiceStatus(serviceStatus, &status);
}

void QtServiceSysPrivate::setStatus(uint32_t state) {
  // handler calls this while it already holds lock, so the mutex has to let its owner lock it
  // again.
  Lock guard(lock);
  if (serviceApi().SetServiceStatus == nullptr) return;
  status.dwCurrentState = state;
  report();
}

void QtServiceSysPrivate::setServiceFlags(QtServiceBase::ServiceFlags flags) {
  Lock guard(lock);
  if (serviceApi().SetServiceStatus == nullptr) return;
  status.dwControlsAccepted = serviceFlags(flags);
  report();
}

uint32_t QtServiceSysPrivate::serviceFlags(QtServiceBase::ServiceFlags flags) {
  uint32_t accepted = 0;
  // Stop is accepted unless refused: no flags give 1, FlagPauseResume with FlagStopAtShutdown
  // gives 7, and FlagNoStop alone gives 0.
  if (!flags.testFlag(QtServiceBase::FlagNoStop)) accepted |= acceptStop;
  if (flags.testFlag(QtServiceBase::FlagPauseResume)) accepted |= acceptPauseContinue;
  if (flags.testFlag(QtServiceBase::FlagStopAtShutdown)) accepted |= acceptShutdown;
  return accepted;
}

void QtServiceSysPrivate::serviceMain(ADV_DWORD argc, char16_t** argv) {
  QtServiceSysPrivate* sys = instance;
  QtServiceBase* service = QtServiceBase::instance();
  if (sys == nullptr || service == nullptr) return;
  for (ADV_DWORD i = 0; i < argc; ++i) sys->serviceArgs.emplace_back(argv[i]);
  // Posted once the arguments are complete, so that a woken thread can read them. The wait that
  // follows has its result ignored: after 100 seconds registration goes on anyway.
  sys->started.post();
  sys->ready.pend(readyTimeoutMs);
  std::u16string name = service->serviceName();
  SERVICE_STATUS_HANDLE handle = serviceApi().RegisterServiceCtrlHandlerW(name.c_str(), handler);
  {
    Lock guard(sys->lock);
    sys->serviceStatus = handle;
  }
  // The handle is stored first because the start control at once reports startPending through it.
  if (handle != nullptr) handler(servicecontrol::start);
}

void QtServiceSysPrivate::handler(ADV_DWORD control) {
  QtServiceSysPrivate* sys = instance;
  if (sys == nullptr) return;
  ControlAction action = actionFor(control);
  // The framework's own start control comes on another thread than the manager's controls; one
  // waits for the other, so that each state is reported after its own service function ran.
  Lock oneAtATime(sys->controlLock);
  sys->lock.acquire();
  if (action.before != 0) sys->setStatus(action.before);
  if (action.event != 0) {
    CoreZentApplication* app = CoreZentApplication::inst;
    // An event that no loop will handle is not waited for.
    if (sys->controllerHandler != nullptr && app != nullptr &&
        app->postEvent(*sys->controllerHandler, CustomEvent{action.event})) {
      // Still signalled from the previous control; ours cannot be handled before we give up
      // the lock.
      sys->handled.reset();
      // handleCustomEvent needs lock to signal; keeping it here would make the wait last until its
      // 100 seconds ran out.
      sys->lock.release();
      sys->handled.waitFor(handledTimeoutMs);
      sys->lock.acquire();
    }
  }
  if (action.after != 0) sys->setStatus(action.after);
  sys->lock.release();

  // Taken again so that this report cannot overtake the stopped state that the service's own
  // thread reports once the application has ended.
  Lock guard(sys->lock);
  if (sys->status.dwCurrentState != servicestate::stopped && serviceApi().SetServiceStatus != nullptr) sys->report();
}

void QtServiceSysPrivate::handleCustomEvent(CustomEvent* event) {
  QtServiceBase* service = QtServiceBase::instance();
  uint32_t code = event->code;
  if (service != nullptr) {
    if (code == serviceevent::stop)
      service->stop();
    else if (code == serviceevent::pause)
      service->pause();
    else if (code == serviceevent::resume)
      service->resume();
    else if (code == serviceevent::start)
      service->start();
    else if (code >= serviceevent::firstUserCommand && code <= serviceevent::lastUserCommand)
      service->processCommand(static_cast<int>(code - serviceevent::firstUserCommand));
  }
  // Waits until handler has reset handled and let go of lock; a signal before the reset would be
  // lost. An unknown code is signalled too, so that handler does not sit out its timeout.
  Lock guard(lock);
  handled.signal();
}

bool myEventFilter(void* message, int32_t* result) {
  auto* msg = static_cast<const PlatformMessage*>(message);
  CoreZentApplication::EventFilter next = QtServiceSysPrivate::nextFilter;
  // The log-off bit is the sign bit of lParam, so the value is made unsigned before the mask.
  if (msg != nullptr && msg->message == endSession && (static_cast<uint32_t>(msg->lParam) & logOff) != 0) {
    if (next != nullptr) next(message, result);
    // Set after the next filter has run, so that its answer cannot replace this one.
    if (result != nullptr) *result = 1;
    return true;
  }
  return next != nullptr && next(message, result);
}

} // namespace zent::service
