/*
 * Queries and controls one installed service by name through the functions of ServiceApi. The
 * methods share no open state: d_ptr keeps the name, and an OpenedService made with the access
 * rights for one task lives until that task is done. A failure to open or query comes back as
 * false, an empty string or a default startup type, so a caller cannot tell a missing service from
 * a refused right. install differs: it opens nothing here and starts the service program with its
 * own command line instead.
 */
#include "vantel/runtime/QtServiceController.h"

#include <algorithm>
#include <vector>

#include "platform/process/Process.h"
#include "platform/process/Utf16.h"
#include "vantel/runtime/Thread.h"

namespace zent::service {

struct QtServiceControllerPrivate {
  std::u16string serviceName;
  QtServiceController* q_ptr;
};

namespace {

// Access rights and controls of the service manager.
constexpr ADV_DWORD managerConnect = 0x1, managerAllAccess = 0xF003F;
constexpr ADV_DWORD serviceQueryConfig = 0x1, serviceQueryStatus = 0x4, serviceStart = 0x10,
                    serviceStopAndQuery = 0x20 | 0x4, servicePauseContinue = 0x40, serviceUserDefined = 0x100,
                    serviceDelete = 0x10000;
constexpr ADV_DWORD controlStop = 1, controlPause = 2, controlContinue = 3, firstUserControl = 128;
constexpr ADV_DWORD stateStopped = 1, demandStart = 3;
constexpr ADV_DWORD configBufferSize = 8192, descriptionBufferSize = 8096;
constexpr size_t maxStartArguments = 99;
constexpr int stopPolls = 10, stopPollIntervalMs = 200;

// The manager and the service opened for one call, closed again at its end.
class OpenedService {
public:
  // Both handles start as null, so a failed step leaves nothing extra to close, and a manager
  // opened without its service is still closed. The boolean test looks at the service handle
  // alone.
  OpenedService(const std::u16string& name, ADV_DWORD managerAccess, ADV_DWORD serviceAccess) {
    if (!loadServiceApi()) return;
    const ServiceFunctions& api = serviceApi();
    manager = api.OpenSCManagerW(nullptr, nullptr, managerAccess);
    if (manager != nullptr) service = api.OpenServiceW(manager, name.c_str(), serviceAccess);
  }
  OpenedService(const OpenedService&) = delete;
  OpenedService& operator=(const OpenedService&) = delete;
  ~OpenedService() {
    if (service != nullptr) serviceApi().CloseServiceHandle(service);
    if (manager != nullptr) serviceApi().CloseServiceHandle(manager);
  }
  explicit operator bool() const { return service != nullptr; }
  SC_HANDLE get() const { return service; }

private:
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
};

// A buffer of the given size, aligned for the records the manager writes into it.
std::vector<uint64_t> recordBuffer(ADV_DWORD bytes) { return std::vector<uint64_t>((bytes + 7) / 8); }

// The service's configuration in buffer, or null when it cannot be read.
const QUERY_SERVICE_CONFIGW* queryConfig(const std::u16string& name, std::vector<uint64_t>& buffer) {
  OpenedService service(name, 0, serviceQueryConfig);
  buffer = recordBuffer(configBufferSize);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  ADV_DWORD needed = 0;
  // The service test comes first so that a null handle is not passed on. A configuration larger
  // than 8192 bytes fails the query and gives null, as there is no second try with the size in
  // needed.
  if (!service || !serviceApi().QueryServiceConfigW(service.get(), config, configBufferSize, &needed)) return nullptr;
  // The strings of the record point into buffer, so the caller must keep buffer alive while it
  // uses the result; the service handle is closed on return.
  return config;
}

// True means that the manager took the control, not that the service has reached the new state;
// stop does its own polling for that.
bool control(const std::u16string& name, ADV_DWORD serviceAccess, ADV_DWORD code) {
  OpenedService service(name, managerConnect, serviceAccess);
  SERVICE_STATUS status{};
  return service && serviceApi().ControlService(service.get(), code, &status) != 0;
}

} // namespace

QtServiceController::QtServiceController(const std::u16string& name)
    : d_ptr(new QtServiceControllerPrivate{name, this}) {}

// Defined here, where QtServiceControllerPrivate is complete: the header only declares it, and
// unique_ptr needs the full type to delete it.
QtServiceController::~QtServiceController() = default;

std::u16string QtServiceController::serviceName() const { return d_ptr->serviceName; }

bool QtServiceController::isInstalled() const {
  return static_cast<bool>(OpenedService(d_ptr->serviceName, 0, serviceQueryConfig));
}

bool QtServiceController::isRunning() const {
  OpenedService service(d_ptr->serviceName, 0, serviceQueryStatus);
  SERVICE_STATUS status{};
  return service && serviceApi().QueryServiceStatus(service.get(), &status) != 0 &&
         status.dwCurrentState != stateStopped;
}

std::u16string QtServiceController::serviceFilePath() const {
  std::vector<uint64_t> buffer;
  const QUERY_SERVICE_CONFIGW* config = queryConfig(d_ptr->serviceName, buffer);
  if (config == nullptr || config->lpBinaryPathName == nullptr) return {};
  return config->lpBinaryPathName;
}

std::u16string QtServiceController::serviceDescription() const {
  OpenedService service(d_ptr->serviceName, 0, serviceQueryConfig);
  auto buffer = recordBuffer(descriptionBufferSize);
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  ADV_DWORD needed = 0;
  if (!service || !serviceApi().QueryServiceConfig2W(service.get(), 1, bytes, descriptionBufferSize, &needed))
    return {};
  const char16_t* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(bytes)->lpDescription;
  // The service may have no description; a string must not be built from the null pointer that
  // stands for it.
  return description != nullptr ? description : std::u16string();
}

QtServiceController::StartupType QtServiceController::startupType() const {
  std::vector<uint64_t> buffer;
  const QUERY_SERVICE_CONFIGW* config = queryConfig(d_ptr->serviceName, buffer);
  // An unreadable configuration counts as StartOnDemand; any start type other than 3 gives
  // StartAutomatic.
  return config == nullptr || config->dwStartType == demandStart ? StartOnDemand : StartAutomatic;
}

// The program gets the four elements of the original command line: program, "-i", account and
// password, the last always empty. A password is handed over on standard input, marked by
// ZENT_SERVICE_PASSWORD_STDIN=1, so that it never shows in the process list.
bool QtServiceController::install(const std::u16string& programPath, const std::u16string& account,
                                  const std::u16string& password) {
  std::string program = platform::toUtf8(programPath);
  std::replace(program.begin(), program.end(), '\\', '/');
  platform::SpawnRequest request;
  request.argv = {program, "-i", platform::toUtf8(account), ""};
  request.keepOutput = true;
  if (!password.empty()) {
    request.stdinData = platform::toUtf8(password);
    request.environment = {"ZENT_SERVICE_PASSWORD_STDIN=1"};
  }
  return platform::spawnDetached(request) == 0;
}

bool QtServiceController::uninstall() {
  OpenedService service(d_ptr->serviceName, managerAllAccess, serviceDelete);
  return service && serviceApi().DeleteService(service.get()) != 0;
}

bool QtServiceController::start() { return start(StringList()); }

bool QtServiceController::start(const StringList& arguments) {
  if (arguments.size() > maxStartArguments) return false;
  OpenedService service(d_ptr->serviceName, managerConnect, serviceStart);
  if (!service) return false;
  std::vector<const char16_t*> argv;
  // Only pointers are stored, so arguments must stay unchanged until StartServiceW returns. The
  // null added after them is not part of the count passed.
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return serviceApi().StartServiceW(service.get(), static_cast<ADV_DWORD>(arguments.size()), argv.data()) != 0;
}

bool QtServiceController::stop() {
  OpenedService service(d_ptr->serviceName, managerConnect, serviceStopAndQuery);
  if (!service) return false;
  SERVICE_STATUS status{};
  if (!serviceApi().ControlService(service.get(), controlStop, &status)) {
    qErrnoWarning(u"stopping");
    return false;
  }
  // ControlService has already filled status, so a service stopped by then returns without
  // sleeping. Otherwise up to 10 sleeps of 200 ms follow, 2000 ms in all, and the state read after
  // the tenth is still tested before poll == 10 gives up.
  for (int poll = 0; status.dwCurrentState != stateStopped; ++poll) {
    if (poll == stopPolls) return false;
    threads::Thread::sleep(stopPollIntervalMs);
    if (!serviceApi().QueryServiceStatus(service.get(), &status)) return false;
  }
  return true;
}

bool QtServiceController::pause() { return control(d_ptr->serviceName, servicePauseContinue, controlPause); }

bool QtServiceController::resume() { return control(d_ptr->serviceName, servicePauseContinue, controlContinue); }

bool QtServiceController::sendCommand(int code) {
  if (code < 0 || code > 127 || !isRunning()) return false;
  // Code 5 goes out as control 133 and code 127 as 255, the top of the user range. The range test
  // above keeps the cast from wrapping a negative code.
  return control(d_ptr->serviceName, serviceUserDefined, firstUserControl + static_cast<ADV_DWORD>(code));
}

} // namespace zent::service
