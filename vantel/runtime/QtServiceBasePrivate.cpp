/*
 * Carries out the ways a service program can run. install registers the executable with the
 * service manager, run drives the application directly, and start lets a dispatcher thread find
 * out whether the manager launched this process. In that case the application runs here, on the
 * calling thread; otherwise the manager may be asked to start the service. The system part, sysd,
 * is shared with the dispatcher and its control handler, so its lock guards what they read, and it
 * may be freed only once the dispatcher has ended.
 */
#include "vantel/runtime/QtServiceBasePrivate.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/process/Utf16.h"
#include "vantel/runtime/CoreZentApplication.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/QtServiceSysPrivate.h"

namespace zent::service {

using synchronization::Lock;

namespace {

constexpr ADV_DWORD managerAllAccess = 0xF003F, serviceAllAccess = 0xF01FF;
constexpr ADV_DWORD ownProcess = 0x10, ownInteractiveProcess = 0x110;
constexpr ADV_DWORD autoStart = 2, demandStart = 3, errorNormal = 1, descriptionLevel = 1;
constexpr size_t modulePathUnits = 520;
constexpr int startedTimeoutMs = 20000, dispatcherEndTimeoutMs = 1000;

// Deletes the application object and clears the pointer to it, under the lock of the system
// part (if any) that the control handler reads it under.
void deleteApplication(QtServiceSysPrivate* sys) {
  CoreZentApplication* app = CoreZentApplication::inst;
  {
    Lock guard(sys != nullptr ? &sys->lock : nullptr);
    CoreZentApplication::inst = nullptr;
  }
  // Deleted after the lock is released, so the destructor does not run while holding it; whoever
  // takes the lock from now on finds null.
  delete app;
}

} // namespace

QtServiceBase* QtServiceBasePrivate::instance = nullptr;

QtServiceBasePrivate::QtServiceBasePrivate(QtServiceBase* owner, const std::u16string& name, const StringList& args)
    : q_ptr(owner), args(args), controller(name) {}

QtServiceBasePrivate::~QtServiceBasePrivate() { sysCleanup(); }

void QtServiceBasePrivate::startService() { q_ptr->start(); }

std::u16string QtServiceBasePrivate::filePath() const {
  std::error_code error;
  // With an error code given, a failed read yields an empty path instead of an exception.
  std::u16string path = platform::fromUtf8(std::filesystem::read_symlink("/proc/self/exe", error).string());
  // As much as the original's fixed buffer holds, with its closing zero.
  if (path.size() >= modulePathUnits) path.resize(modulePathUnits - 1);
  return path;
}

bool QtServiceBasePrivate::install(const std::u16string& account, const std::u16string& password) {
  if (!loadServiceApi()) return false;
  const ServiceFunctions& api = serviceApi();
  SC_HANDLE manager = api.OpenSCManagerW(nullptr, nullptr, managerAllAccess);
  if (manager == nullptr) return false;

  std::u16string user = account;
  // A bare name means an account of this machine: "bob" becomes ".\bob", while "DOMAIN\bob" stays
  // as it is. "LocalSystem" becomes ".\LocalSystem" and is thereby recognised as the system
  // account below.
  if (!user.empty() && user.find(u'\\') == std::u16string::npos) user = u".\\" + user;
  bool systemAccount = user.empty() || user.find(u"\\LocalSystem") != std::u16string::npos;
  const char16_t* accountName = systemAccount ? nullptr : user.c_str();
  const char16_t* secret = systemAccount || password.empty() ? nullptr : password.c_str();

  std::u16string name = controller.serviceName();
  std::u16string binary = filePath();
  SC_HANDLE service = api.CreateServiceW(manager, name.c_str(), name.c_str(), serviceAllAccess,
                                         systemAccount ? ownInteractiveProcess : ownProcess,
                                         startupType == QtServiceController::StartOnDemand ? demandStart : autoStart,
                                         errorNormal, binary.c_str(), nullptr, nullptr, nullptr, accountName, secret);
  if (service != nullptr) {
    if (!serviceDescription.empty()) {
      // The structure takes a pointer to writable text, so a local copy is handed over that lives
      // through the call. The outcome does not affect the result of install.
      std::u16string text = serviceDescription;
      SERVICE_DESCRIPTIONW description{text.data()};
      api.ChangeServiceConfig2W(service, descriptionLevel, &description);
    }
    api.CloseServiceHandle(service);
  }
  api.CloseServiceHandle(manager);
  return service != nullptr;
}

int QtServiceBasePrivate::run(bool asService, const StringList& arguments) {
  if (asService) sysInit();
  q_ptr->makeApplication(arguments);
  if (CoreZentApplication::inst == nullptr) {
    if (asService) sysCleanup();
    return -1;
  }
  if (asService) sysSetPath();
  startService();
  int result = q_ptr->runApplication();
  // Has to come before sysCleanup, because it takes the lock inside the system part. In a direct
  // run without one, the pointer is null.
  deleteApplication(sysd);
  if (asService) sysCleanup();
  return result;
}

bool QtServiceBasePrivate::start() {
  sysInit();
  if (!loadServiceApi()) {
    sysCleanup();
    return false;
  }
  QtServiceSysPrivate* sys = sysd;
  auto thread = std::make_unique<HandlerThread>();
  thread->start();

  // While the dispatcher may still call into the system part, neither it nor the thread object
  // is freed: both are left to the end of the process.
  auto abandon = [&] {
    (void)thread.release();
    // Cleared so that a later sysCleanup, the destructor's included, does not delete the part left
    // behind.
    sysd = nullptr;
  };
  if (!sys->started.pend(startedTimeoutMs)) {
    abandon();
    return false;
  }

  if (thread->calledOk()) {
    // The application gets the arguments received through the system part, not those of the
    // command line.
    q_ptr->makeApplication(sys->serviceArgs);
    CoreZentApplication* app = CoreZentApplication::inst;
    if (app == nullptr) {
      abandon();
      return false;
    }
    QtServiceSysPrivate::nextFilter = app->setEventFilter(myEventFilter);
    auto controllerHandler = std::make_unique<QtServiceControllerHandler>(sys);
    {
      Lock guard(sys->lock);
      sys->controllerHandler = controllerHandler.get();
    }
    // Posted only once the application and its controller handler both exist, so a thread waiting
    // for it can rely on them.
    sys->ready.post();
    int exitCode = q_ptr->runApplication();
    {
      Lock guard(sys->lock);
      // The exit code goes in before the state changes, so that the stopped status already carries
      // it.
      sys->status.dwWin32ExitCode = static_cast<uint32_t>(exitCode);
      sys->setStatus(servicestate::stopped);
      // Cleared under the lock before the handler is destroyed below, so nobody who reads the
      // pointer under that lock gets a dangling one.
      sys->controllerHandler = nullptr;
    }
    bool ended = thread->waitFor(dispatcherEndTimeoutMs);
    controllerHandler.reset();
    deleteApplication(sys);
    if (ended)
      sysCleanup();
    else
      abandon();
    // True means that the service ran, whatever its exit code was.
    return true;
  }

  // Read now because the thread object is gone by the time the answer is needed.
  bool console = thread->calledAsConsole();
  thread->waitFor(dispatcherEndTimeoutMs);
  thread.reset();
  sysCleanup();
  if (console) return controller.start(StringList(args));
  return false;
}

bool QtServiceBasePrivate::sysInit() {
  // Frees the part of an earlier call first, so repeated calls do not leak.
  sysCleanup();
  sysd = new QtServiceSysPrivate();
  sysd->status.dwControlsAccepted = QtServiceSysPrivate::serviceFlags(serviceFlags);
  return true;
}

void QtServiceBasePrivate::sysCleanup() {
  // Deleting null does nothing, so this may be called at any time, also twice in a row.
  delete sysd;
  sysd = nullptr;
}

void QtServiceBasePrivate::sysSetPath() {}

} // namespace zent::service
