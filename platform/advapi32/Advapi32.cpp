/*
 * Implements the service-manager calls on top of a record store, a control socket and a
 * dispatcher. A manager-side call turns its opaque handle into a live entry of a shared set,
 * checks the rights kept there, then loads the service's record anew, since a handle keeps only
 * its kind, rights and name. Whether a service runs is not stored but judged from how its socket
 * answers. Service-side calls pass straight to the dispatcher, and event-log calls only check
 * their handle. Failures return zero or null and leave their code in a per-thread variable.
 */
#include "platform/advapi32/Advapi32.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/advapi32/CommandLine.h"
#include "platform/advapi32/ControlChannel.h"
#include "platform/advapi32/Dispatcher.h"
#include "platform/advapi32/ServiceStore.h"
#include "platform/process/Process.h"

using namespace zent::platform::advapi32;

namespace {

// Written on failure only: a successful call leaves the older code in place, so the value means
// something only right after a call has failed.
thread_local ADV_DWORD lastError = 0;

// Access rights checked against the handle a call is made on.
constexpr ADV_DWORD managerCreateService = 0x2;
// ControlService and the calls that go through openService each name one of these bits, which must
// have been asked for when the handle was made.
constexpr ADV_DWORD serviceQueryConfig = 0x1, serviceChangeConfig = 0x2, serviceQueryStatus = 0x4,
                    serviceStart = 0x10, serviceStop = 0x20, servicePauseContinue = 0x40, serviceInterrogate = 0x80,
                    serviceUserDefined = 0x100, serviceDelete = 0x10000;
constexpr ADV_DWORD stateStopped = 1, stateStartPending = 2;
// A status query on a process that has not reached its dispatcher blocks for this long before it
// counts as start-pending.
constexpr int queryTimeoutMs = 1000;
// As long as the original platform waits for a service's handler.
constexpr int controlTimeoutMs = 30000;

// What an SC_HANDLE points to. Access holds the rights exactly as the caller asked for them; they
// are tested when the handle is used, not when it is opened.
struct Handle {
  enum class Kind { Manager, Service } kind;
  ADV_DWORD access;
  std::u16string name; // services only: the name as installed
};

// Guards the set below. A pointer is a valid handle just as long as it is in the set, which lets a
// closed or foreign pointer be refused without reading through it.
std::mutex handlesMutex;
std::set<Handle*> handles;

// The new handle belongs to the set until CloseServiceHandle takes it out and deletes it.
SC_HANDLE newHandle(Handle::Kind kind, ADV_DWORD access, std::u16string name = {}) {
  auto* handle = new Handle{kind, access, std::move(name)};
  std::lock_guard lock(handlesMutex);
  handles.insert(handle);
  return handle;
}

// Sets the error and hands back the caller's failure value, so that a check can fail in a single
// return statement whether the function gives a handle or a BOOL.
template <typename Result>
Result fail(ADV_DWORD error, Result result) {
  lastError = error;
  return result;
}

ADV_BOOL fail(ADV_DWORD error) { return fail<ADV_BOOL>(error, 0); }

// The handle behind h when it is live and of that kind; else sets ADV_ERROR_INVALID_HANDLE.
const Handle* lookup(SC_HANDLE h, Handle::Kind kind) {
  std::lock_guard lock(handlesMutex);
  auto* handle = static_cast<Handle*>(h);
  // The set is asked first: only a pointer found there may be read for its kind. Null is never in
  // it and so fails the same way.
  if (handles.count(handle) == 0 || handle->kind != kind) {
    lastError = ADV_ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return handle;
}

// Here and in text16 null counts as an empty text, so optional arguments need no null check of
// their own.
size_t length16(const char16_t* text) { return text == nullptr ? 0 : std::char_traits<char16_t>::length(text); }

std::u16string text16(const char16_t* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// What a call on a service handle works on: the store and the installed record.
struct ServiceContext {
  // Both are filled once openService has returned true; after a false neither may be relied on.
  // The record is a working copy, and changes to it last only when saved through the store.
  std::optional<ServiceStore> store;
  std::optional<ServiceRecord> record;
};

// Checks the handle and its access right, opens the store and loads the record; false with the
// error set when one of them fails.
bool openService(SC_HANDLE h, ADV_DWORD right, ServiceContext& context) {
  const Handle* handle = lookup(h, Handle::Kind::Service);
  if (handle == nullptr) return false;
  // Every bit of the wanted right must be present. A right of 0 would pass on any handle, which is
  // why ControlService sorts out such controls before it comes here.
  if ((handle->access & right) != right) return fail(ADV_ERROR_ACCESS_DENIED);
  ADV_DWORD error = 0;
  context.store = ServiceStore::open(error);
  if (!context.store) return fail(error);
  // Loaded on every call, so that changes saved through another handle or by another process are
  // seen.
  context.record = context.store->load(handle->name);
  if (!context.record) return fail(ADV_ERROR_SERVICE_DOES_NOT_EXIST);
  return true;
}

SERVICE_STATUS stoppedStatus(const ServiceRecord& record) { return SERVICE_STATUS{record.serviceType, stateStopped, 0, 0, 0, 0, 0}; }

// Works out the state from the socket: an answer gives the service's own status, silence means it
// is still starting, and no connection or a dropped one means it is stopped. Only the service type
// comes from the record in the last two cases.
SERVICE_STATUS currentStatus(const ServiceContext& context) {
  auto result = exchange(context.store->socketPath(context.record->name), ControlRequest{RequestKind::Query, 0, {}},
                         queryTimeoutMs);
  switch (result.outcome) {
  case Exchange::Outcome::Replied:
    return result.reply.status;
  case Exchange::Outcome::TimedOut:
    // Connected but not yet answered: the process has not reached its dispatcher.
    return SERVICE_STATUS{context.record->serviceType, stateStartPending, 0, 0, 0, 0, 0};
  default:
    return stoppedStatus(*context.record);
  }
}

ADV_DWORD spawnError(int error) {
  return error == ENOENT || error == ENOTDIR ? ADV_ERROR_FILE_NOT_FOUND
         : error == EACCES || error == EPERM ? ADV_ERROR_ACCESS_DENIED
                                             : ADV_ERROR_PROCESS_ABORTED;
}

// Lets splitCommandLine ask whether an unquoted path with blanks names one file. Links are
// followed and folders do not count. The execute permission is not looked at here; a program that
// cannot be run shows up as an error of the spawn.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Serialises starts of one service across processes.
class RecordLock {
public:
  // The lock waits until the current holder is done and goes away with the descriptor. O_CLOEXEC
  // matters: a started service that inherited the descriptor would keep the lock for as long as it
  // ran.
  explicit RecordLock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd >= 0) ::flock(fd, LOCK_EX);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock() {
    if (fd >= 0) ::close(fd);
  }

private:
  int fd;
};

// Lays texts out behind a record in a caller's buffer; the first pass only counts.
class BufferLayout {
public:
  // The offset leaves room for the fixed record at the front. With a null buffer put returns null
  // and writes nothing, but size grows just the same.
  BufferLayout(uint8_t* buffer, size_t offset) : buffer(buffer), used(offset) {}
  char16_t* put(std::u16string_view text, bool doubleTerminated = false) {
    // The text "abc" takes 4 units, or 8 bytes; an empty text with double termination takes 2
    // units, or 4 bytes.
    size_t units = text.size() + (doubleTerminated ? 2 : 1);
    char16_t* at = buffer == nullptr ? nullptr : reinterpret_cast<char16_t*>(buffer + used);
    if (at != nullptr) {
      std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
      std::memset(at + text.size(), 0, (units - text.size()) * sizeof(char16_t));
    }
    used += units * sizeof(char16_t);
    return at;
  }
  size_t size() const { return used; }

private:
  uint8_t* buffer;
  size_t used;
};

// Used for both passes, so that the size told to the caller and the bytes written cannot differ.
// With 64-bit pointers the record takes 64 bytes; path "/a", account "LocalSystem" and display
// name "A" add 6 + 2 + 4 + 24 + 4, which makes 104.
size_t configLayout(const ServiceRecord& record, uint8_t* buffer, QUERY_SERVICE_CONFIGW* config) {
  BufferLayout layout(buffer, sizeof(QUERY_SERVICE_CONFIGW));
  char16_t* binaryPath = layout.put(record.binaryPath);
  char16_t* group = layout.put(u"");
  char16_t* dependencies = layout.put(u"", true);
  char16_t* account = layout.put(record.account);
  char16_t* displayName = layout.put(record.displayName);
  if (config != nullptr)
    *config = QUERY_SERVICE_CONFIGW{record.serviceType, record.startType, record.errorControl, binaryPath, group, 0,
                                    dependencies, account, displayName};
  return layout.size();
}

} // namespace

ADVAPI32_API ADV_DWORD GetLastError(void) { return lastError; }

ADVAPI32_API SC_HANDLE OpenSCManagerW(const char16_t* machine, const char16_t* database, ADV_DWORD access) {
  // Only the local machine is served, given as null or as an empty text.
  if (length16(machine) != 0) return fail<SC_HANDLE>(ADV_ERROR_INVALID_PARAMETER, nullptr);
  if (length16(database) != 0 && text16(database) != u"ServicesActive")
    return fail<SC_HANDLE>(ADV_ERROR_INVALID_NAME, nullptr);
  ADV_DWORD error = 0;
  // Opened just to find out early whether the store can be used; later calls open it again for
  // themselves.
  if (!ServiceStore::open(error)) return fail<SC_HANDLE>(error, nullptr);
  return newHandle(Handle::Kind::Manager, access);
}

ADVAPI32_API SC_HANDLE OpenServiceW(SC_HANDLE manager, const char16_t* name, ADV_DWORD access) {
  if (lookup(manager, Handle::Kind::Manager) == nullptr) return nullptr;
  if (name == nullptr) return fail<SC_HANDLE>(ADV_ERROR_INVALID_PARAMETER, nullptr);
  if (!ServiceStore::isValidName(name)) return fail<SC_HANDLE>(ADV_ERROR_INVALID_NAME, nullptr);
  ADV_DWORD error = 0;
  auto store = ServiceStore::open(error);
  if (!store) return fail<SC_HANDLE>(error, nullptr);
  auto record = store->load(name);
  if (!record) return fail<SC_HANDLE>(ADV_ERROR_SERVICE_DOES_NOT_EXIST, nullptr);
  // The handle takes the name as installed, not as the caller spelled it, because the socket path
  // is built from it and names may differ in case.
  return newHandle(Handle::Kind::Service, access, record->name);
}

// The password is accepted for the original's signature and dropped unread: services run under the
// calling user, and nothing may keep it.
ADVAPI32_API SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* name, const char16_t* displayName,
                                      ADV_DWORD access, ADV_DWORD serviceType, ADV_DWORD startType,
                                      ADV_DWORD errorControl, const char16_t* binaryPath, const char16_t*,
                                      ADV_DWORD* tagId, const char16_t*, const char16_t* account, const char16_t*) {
  const Handle* handle = lookup(manager, Handle::Kind::Manager);
  if (handle == nullptr) return nullptr;
  if ((handle->access & managerCreateService) == 0) return fail<SC_HANDLE>(ADV_ERROR_ACCESS_DENIED, nullptr);
  // The type must be 0x10 or 0x20, with or without the 0x100 flag: 0x110 passes, while 0x30 does
  // not. Start types run from 0 to 4, where 4 is the disabled one that StartServiceW refuses.
  if (name == nullptr || length16(binaryPath) == 0 || startType > 4 || errorControl > 3 ||
      ((serviceType & ~0x100u) != 0x10 && (serviceType & ~0x100u) != 0x20))
    return fail<SC_HANDLE>(ADV_ERROR_INVALID_PARAMETER, nullptr);
  if (!ServiceStore::isValidName(name)) return fail<SC_HANDLE>(ADV_ERROR_INVALID_NAME, nullptr);
  ADV_DWORD error = 0;
  auto store = ServiceStore::open(error);
  if (!store) return fail<SC_HANDLE>(error, nullptr);
  if (store->load(name)) return fail<SC_HANDLE>(ADV_ERROR_SERVICE_EXISTS, nullptr);

  ServiceRecord record;
  record.name = name;
  record.displayName = length16(displayName) != 0 ? text16(displayName) : record.name;
  record.binaryPath = binaryPath;
  record.account = length16(account) != 0 ? text16(account) : u"LocalSystem";
  record.serviceType = serviceType;
  record.startType = startType;
  record.errorControl = errorControl;
  if (!store->save(record)) return fail<SC_HANDLE>(ADV_ERROR_ACCESS_DENIED, nullptr);
  // Load order groups are not kept, so there is no tag to give out.
  if (tagId != nullptr) *tagId = 0;
  return newHandle(Handle::Kind::Service, access, record.name);
}

ADVAPI32_API ADV_BOOL CloseServiceHandle(SC_HANDLE h) {
  std::lock_guard lock(handlesMutex);
  auto* handle = static_cast<Handle*>(h);
  // Taken out of the set before the delete, so no later lookup can find it. Handles of both kinds
  // are closed here, and a second close of the same handle fails.
  if (handles.erase(handle) == 0) return fail(ADV_ERROR_INVALID_HANDLE);
  delete handle;
  return 1;
}

ADVAPI32_API ADV_BOOL DeleteService(SC_HANDLE service) {
  ServiceContext context;
  if (!openService(service, serviceDelete, context)) return 0;
  // Asked before the record is removed, as the answer decides whether the socket file goes too.
  // Start-pending counts as running.
  bool running = currentStatus(context).dwCurrentState != stateStopped;
  if (!context.store->remove(context.record->name)) return fail(ADV_ERROR_ACCESS_DENIED);
  // A running service keeps its socket so that it can still be stopped through an open handle.
  if (!running) ::unlink(context.store->socketPath(context.record->name).c_str());
  return 1;
}

ADVAPI32_API ADV_BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  ServiceContext context;
  if (!openService(service, serviceQueryStatus, context)) return 0;
  if (status == nullptr) return fail(ADV_ERROR_INVALID_PARAMETER);
  *status = currentStatus(context);
  return 1;
}

// Callers usually call twice: once with no buffer to learn the size, then with one that is large
// enough. The needed size is set in both cases, and a buffer that is too small is left untouched.
ADVAPI32_API ADV_BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, ADV_DWORD size,
                                          ADV_DWORD* needed) {
  ServiceContext context;
  if (!openService(service, serviceQueryConfig, context)) return 0;
  if (needed == nullptr) return fail(ADV_ERROR_INVALID_PARAMETER);
  size_t total = configLayout(*context.record, nullptr, nullptr);
  *needed = static_cast<ADV_DWORD>(total);
  if (config == nullptr || size < total) return fail(ADV_ERROR_INSUFFICIENT_BUFFER);
  configLayout(*context.record, reinterpret_cast<uint8_t*>(config), config);
  return 1;
}

ADVAPI32_API ADV_BOOL QueryServiceConfig2W(SC_HANDLE service, ADV_DWORD level, uint8_t* buffer, ADV_DWORD size,
                                           ADV_DWORD* needed) {
  ServiceContext context;
  if (!openService(service, serviceQueryConfig, context)) return 0;
  if (level != 1) return fail(ADV_ERROR_INVALID_LEVEL);
  if (needed == nullptr) return fail(ADV_ERROR_INVALID_PARAMETER);
  const std::u16string& description = context.record->description;
  // An empty description takes only the record, with a null pointer in it; "abc" adds 4 units, or
  // 8 bytes.
  size_t total = sizeof(SERVICE_DESCRIPTIONW) + (description.empty() ? 0 : (description.size() + 1) * sizeof(char16_t));
  *needed = static_cast<ADV_DWORD>(total);
  if (buffer == nullptr || size < total) return fail(ADV_ERROR_INSUFFICIENT_BUFFER);
  BufferLayout layout(buffer, sizeof(SERVICE_DESCRIPTIONW));
  SERVICE_DESCRIPTIONW result{description.empty() ? nullptr : layout.put(description)};
  // The buffer is plain bytes with no promised alignment, so the record is copied in and not
  // written through a cast pointer.
  std::memcpy(buffer, &result, sizeof result);
  return 1;
}

ADVAPI32_API ADV_BOOL ChangeServiceConfig2W(SC_HANDLE service, ADV_DWORD level, void* info) {
  ServiceContext context;
  if (!openService(service, serviceChangeConfig, context)) return 0;
  if (level != 1) return fail(ADV_ERROR_INVALID_LEVEL);
  if (info == nullptr) return fail(ADV_ERROR_INVALID_PARAMETER);
  const char16_t* description = static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription;
  // Null means leave the description as it is; an empty text clears it.
  if (description == nullptr) return 1;
  context.record->description = description;
  if (!context.store->save(*context.record)) return fail(ADV_ERROR_ACCESS_DENIED);
  return 1;
}

ADVAPI32_API ADV_BOOL StartServiceW(SC_HANDLE service, ADV_DWORD argc, const char16_t** argv) {
  ServiceContext context;
  if (!openService(service, serviceStart, context)) return 0;
  const ServiceRecord& record = *context.record;
  if (record.startType == 4) return fail(ADV_ERROR_SERVICE_DISABLED);
  if (argc > 0 && argv == nullptr) return fail(ADV_ERROR_INVALID_PARAMETER);

  // Held until the return, so also while waiting for the service's answer. A second caller waits
  // here and then finds the service running, where otherwise both could start a process.
  RecordLock lock(context.store->recordPath(record.name));
  if (currentStatus(context).dwCurrentState != stateStopped) return fail(ADV_ERROR_SERVICE_ALREADY_RUNNING);

  std::vector<std::string> command = splitCommandLine(record.binaryPath, isExecutableFile);
  // A path of blanks alone gets past CreateServiceW, which refuses only an empty one, and gives no
  // words here.
  if (command.empty()) return fail(ADV_ERROR_FILE_NOT_FOUND);
  std::string socketPath = context.store->socketPath(record.name);
  // The socket listens before the process exists, so the start request below can connect at once
  // and wait until the dispatcher takes it up.
  int listenFd = listenControl(socketPath);
  if (listenFd < 0) return fail(ADV_ERROR_ACCESS_DENIED);
  zent::platform::SpawnRequest request;
  request.argv = command;
  request.environment = {"ZENT_SERVICE_CONTROL_FD=3"};
  request.passFd = listenFd;
  int spawned = zent::platform::spawnDetached(request);
  ::close(listenFd);
  // This process has closed its own copy of the listening socket by now. Were it kept, a service
  // that died would still accept connections, and queries would time out as start-pending when
  // they should find it stopped.
  if (spawned != 0) {
    ::unlink(socketPath.c_str());
    return fail(spawnError(spawned));
  }

  // The service's main function gets the service name first, then the caller's arguments.
  ControlRequest start{RequestKind::Start, 0, {record.name}};
  // A null entry is passed on as an empty argument, so the positions of the others hold.
  for (ADV_DWORD i = 0; i < argc; ++i) start.args.push_back(text16(argv[i]));
  // Success needs the service's own answer, not just a running process. On a timeout the process
  // is not ended here.
  auto result = exchange(socketPath, start, dispatcher::startTimeoutMs);
  if (result.outcome == Exchange::Outcome::TimedOut) return fail(ADV_ERROR_SERVICE_REQUEST_TIMEOUT);
  if (result.outcome != Exchange::Outcome::Replied) return fail(ADV_ERROR_PROCESS_ABORTED);
  if (result.reply.error != 0) return fail(result.reply.error);
  return 1;
}

ADVAPI32_API ADV_BOOL ControlService(SC_HANDLE service, ADV_DWORD control, SERVICE_STATUS* status) {
  ADV_DWORD right = control == 1                       ? serviceStop
                    : control == 2 || control == 3     ? servicePauseContinue
                    : control == 4                     ? serviceInterrogate
                    : control >= 128 && control <= 255 ? serviceUserDefined
                                                       : 0;
  // Controls without a right never reach the service: 5 gives invalid control, 0 and 300 give
  // invalid parameter. The handle is still checked first, so a bad one is reported as such.
  if (right == 0) {
    if (lookup(service, Handle::Kind::Service) == nullptr) return 0;
    return fail(control == 0 || control > 255 ? ADV_ERROR_INVALID_PARAMETER : ADV_ERROR_INVALID_SERVICE_CONTROL);
  }
  ServiceContext context;
  if (!openService(service, right, context)) return 0;
  if (status == nullptr) return fail(ADV_ERROR_INVALID_PARAMETER);
  auto result = exchange(context.store->socketPath(context.record->name), ControlRequest{RequestKind::Control, control, {}},
                         controlTimeoutMs);
  switch (result.outcome) {
  // Nobody listens on the socket, so the service is stopped, and the caller gets that status along
  // with the error.
  case Exchange::Outcome::NotServed:
    *status = stoppedStatus(*context.record);
    return fail(ADV_ERROR_SERVICE_NOT_ACTIVE);
  case Exchange::Outcome::TimedOut:
    return fail(ADV_ERROR_SERVICE_REQUEST_TIMEOUT);
  case Exchange::Outcome::Closed:
    // The process ended before it answered.
    *status = currentStatus(context);
    return fail(status->dwCurrentState == stateStopped ? ADV_ERROR_SERVICE_NOT_ACTIVE : ADV_ERROR_PROCESS_ABORTED);
  case Exchange::Outcome::Replied:
    break;
  }
  *status = result.reply.status;
  // The status is filled in even when the control was refused, so the caller can see the state
  // reported with the refusal.
  return result.reply.error == 0 ? 1 : fail(result.reply.error);
}

ADVAPI32_API ADV_BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  ADV_DWORD error = 0;
  ADV_BOOL result = dispatcher::run(table, error);
  // The error is taken over on failure only, which keeps the last code unchanged after a success.
  if (!result) lastError = error;
  return result;
}

ADVAPI32_API SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(const char16_t*, LPHANDLER_FUNCTION handler) {
  ADV_DWORD error = 0;
  SERVICE_STATUS_HANDLE handle = dispatcher::registerHandler(handler, error);
  if (handle == nullptr) lastError = error;
  return handle;
}

ADVAPI32_API ADV_BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status) {
  ADV_DWORD error = 0;
  ADV_BOOL result = dispatcher::setStatus(handle, status, error);
  if (!result) lastError = error;
  return result;
}

namespace {
// Only its address is used, as the one handle shared by all event sources. Nothing is allocated,
// so deregistering has nothing to free and the handle stays usable.
char eventSource;
}

ADVAPI32_API ADV_HANDLE RegisterEventSourceW(const char16_t*, const char16_t*) { return &eventSource; }

ADVAPI32_API ADV_BOOL DeregisterEventSource(ADV_HANDLE source) {
  return source == &eventSource ? 1 : fail(ADV_ERROR_INVALID_HANDLE);
}

ADVAPI32_API ADV_BOOL ReportEventW(ADV_HANDLE source, uint16_t, uint16_t, ADV_DWORD, void*, uint16_t, ADV_DWORD,
                                   const char16_t**, void*) {
  return source == &eventSource ? 1 : fail(ADV_ERROR_INVALID_HANDLE);
}
