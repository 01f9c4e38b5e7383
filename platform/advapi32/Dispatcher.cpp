/*
 * Runs the service side of the control protocol around one global state guarded by its mutex. run
 * takes the inherited listening socket and starts a server thread, which answers queries and the
 * start request itself and queues permitted controls. After the start request, run launches the
 * service main function on a detached thread and passes queued controls to the handler until the
 * service reports that it has stopped. The service's own code changes the same state through
 * registerHandler and setStatus; a handler can be registered only once the start request has
 * arrived.
 */
#include "platform/advapi32/Dispatcher.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/advapi32/ControlChannel.h"

namespace zent::platform::advapi32::dispatcher {

namespace {

constexpr ADV_DWORD stateStopped = 1, stateStartPending = 2, stateStopPending = 3;
constexpr ADV_DWORD acceptStop = 1, acceptPauseContinue = 2;
constexpr int requestTimeoutMs = 1000;

// The connection stays open while its control is queued. Whoever removes the entry must answer it,
// which also closes the descriptor.
struct PendingControl {
  int fd;
  ADV_DWORD control;
};

// One service per process, as on the original platform for own-process services.
struct State {
  std::mutex mutex;
  // Notified when the start request arrives, a control is queued or the status changes; run waits
  // on it for all three.
  std::condition_variable changed;
  bool active = false;
  bool startReceived = false;
  std::vector<std::u16string> startArgs;
  LPHANDLER_FUNCTION handler = nullptr;
  SERVICE_STATUS status{};
  std::deque<PendingControl> controls;
};

State state;

// Takes over the descriptor and closes it even when sending fails, so it must not be used
// afterwards.
void reply(int fd, ADV_DWORD error, const SERVICE_STATUS& status) {
  (void)sendMessage(fd, encodeReply(ControlReply{error, status}));
  ::close(fd);
}

// The error a control gets in the current state, 0 when the handler is to be called.
ADV_DWORD controlError(ADV_DWORD control) {
  // The caller must hold the state's mutex, as both the status and the handler are read here.
  const SERVICE_STATUS& s = state.status;
  if (s.dwCurrentState == stateStopped) return ADV_ERROR_SERVICE_NOT_ACTIVE;
  if (state.handler == nullptr) return ADV_ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  // These controls need no accept bit and also pass while a start or stop is pending.
  if (control == 4 || (control >= 128 && control <= 255)) return 0;
  bool pending = s.dwCurrentState == stateStartPending || s.dwCurrentState == stateStopPending;
  // The accept bit is tested before the pending state. During a pending start, control 1 gives
  // INVALID_SERVICE_CONTROL with accepted controls 0, but CANNOT_ACCEPT_CTRL with accepted
  // controls 1.
  if (control == 1) return !(s.dwControlsAccepted & acceptStop) ? ADV_ERROR_INVALID_SERVICE_CONTROL
                           : pending                            ? ADV_ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                                                                : 0;
  if (control == 2 || control == 3)
    return !(s.dwControlsAccepted & acceptPauseContinue) ? ADV_ERROR_INVALID_SERVICE_CONTROL
           : pending                                     ? ADV_ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                                                         : 0;
  return ADV_ERROR_INVALID_SERVICE_CONTROL;
}

void serveConnection(int fd) {
  if (!peerIsSameUser(fd)) {
    ::close(fd);
    return;
  }
  // Connections are served one after another on this thread, so the wait for a request has to be
  // bounded.
  auto bytes = receiveMessage(fd, requestTimeoutMs);
  auto request = bytes ? decodeRequest(*bytes) : std::nullopt;
  if (!request) {
    ::close(fd);
    return;
  }
  // Locked only after the request is in, so that a slow client does not hold up setStatus or the
  // dispatcher.
  std::unique_lock lock(state.mutex);
  switch (request->kind) {
  case RequestKind::Query:
    reply(fd, 0, state.status);
    return;
  case RequestKind::Start:
    // Only the first start request counts; a later one leaves the stored arguments unchanged.
    if (state.startReceived) {
      reply(fd, ADV_ERROR_SERVICE_ALREADY_RUNNING, state.status);
      return;
    }
    state.startReceived = true;
    state.startArgs = std::move(request->args);
    reply(fd, 0, state.status);
    state.changed.notify_all();
    return;
  case RequestKind::Control:
    if (ADV_DWORD error = controlError(request->control); error != 0) {
      reply(fd, error, state.status);
      return;
    }
    // No reply yet: the client waits until the dispatcher thread has run the handler, and so gets
    // the status that results from it.
    state.controls.push_back({fd, request->control});
    state.changed.notify_all();
    return;
  }
}

// Accepts connections until woken through wakeFd.
void serve(int listenFd, int wakeFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Nothing reads the wake descriptor, so it stays readable once written. Connections waiting at
    // that moment are left to the loop after this one.
    if (fds[1].revents != 0) break;
    // The listening socket is non-blocking, so a client that gave up after poll yields -1 here and
    // cannot block the thread.
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) serveConnection(fd);
  }
  // Callers already queued get the stopped state rather than a reset connection.
  int fd;
  while ((fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) serveConnection(fd);
}

// The descriptor that StartServiceW handed over, or -1 when this process was not started so.
int handedOverSocket() {
  const char* text = std::getenv("ZENT_SERVICE_CONTROL_FD");
  if (text == nullptr) return -1;
  char* end = nullptr;
  long fd = std::strtol(text, &end, 10);
  // The whole text must be a number from 0 to 1024; "7x" is refused, not read as 7.
  if (end == text || *end != '\0' || fd < 0 || fd > 1024) return -1;
  int listening = 0;
  socklen_t length = sizeof listening;
  // A number that does not name a listening socket is refused. The descriptor had to survive exec
  // to get here; from now on it is closed in programs that the service starts.
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening)
    return -1;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

// The arguments are this thread's own copy, so the pointers in argv hold until the service main
// function returns.
void runServiceMain(LPSERVICE_MAIN_FUNCTIONW serviceMain, std::vector<std::u16string> args) {
  std::vector<char16_t*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The closing null is not counted: two arguments give a count of 2 and three pointers.
  argv.push_back(nullptr);
  serviceMain(static_cast<ADV_DWORD>(args.size()), argv.data());
}

} // namespace

ADV_BOOL run(const SERVICE_TABLE_ENTRYW* table, ADV_DWORD& error) {
  if (table == nullptr || table[0].lpServiceProc == nullptr) {
    error = ADV_ERROR_INVALID_PARAMETER;
    return 0;
  }
  int listenFd = handedOverSocket();
  if (listenFd < 0) {
    error = ADV_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    return 0;
  }
  int wakeFd = ::eventfd(0, EFD_CLOEXEC);
  {
    std::lock_guard lock(state.mutex);
    if (state.active || wakeFd < 0) {
      if (wakeFd >= 0) ::close(wakeFd);
      error = ADV_ERROR_SERVICE_ALREADY_RUNNING;
      return 0;
    }
    state.active = true;
    state.startReceived = false;
    state.handler = nullptr;
    // This is what queries see until the first setStatus. It is set before the server thread
    // starts, since a query can arrive at once.
    state.status = SERVICE_STATUS{0x10, stateStartPending, 0, 0, 0, 0, 0};
  }
  ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL) | O_NONBLOCK);
  std::thread server(serve, listenFd, wakeFd);

  std::unique_lock lock(state.mutex);
  // Waiting releases the mutex, which the server thread needs to store the request. The condition
  // is tested first, so a request that came earlier is not missed.
  bool started = state.changed.wait_for(lock, std::chrono::milliseconds(startTimeoutMs),
                                        [] { return state.startReceived; });
  if (started) {
    // The main function may outlive the dispatcher, as on the original platform.
    std::thread(runServiceMain, table[0].lpServiceProc, state.startArgs).detach();
    for (;;) {
      state.changed.wait(lock, [] { return !state.controls.empty() || state.status.dwCurrentState == stateStopped; });
      // Controls already queued still reach the handler after a stopped status; the loop ends only
      // with an empty queue.
      if (state.controls.empty()) break;
      PendingControl pending = state.controls.front();
      state.controls.pop_front();
      // Copied under the lock but called without it: a handler that calls setStatus would
      // otherwise deadlock on the same mutex. It is not null, because controlError lets nothing
      // into the queue before a handler is registered.
      LPHANDLER_FUNCTION handler = state.handler;
      lock.unlock();
      handler(pending.control);
      lock.lock();
      reply(pending.fd, 0, state.status);
    }
  }
  // Also reached when no start request came in time, so that clients still waiting are told that
  // the service has stopped.
  state.status.dwCurrentState = stateStopped;
  // The server thread may need the mutex to finish a connection, so joining it with the lock held
  // could deadlock.
  lock.unlock();

  uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
  server.join();
  ::close(wakeFd);
  ::close(listenFd);

  lock.lock();
  // The server thread has ended and can add nothing more, so each control still queued gets its
  // answer here.
  for (auto& pending : state.controls) reply(pending.fd, ADV_ERROR_SERVICE_NOT_ACTIVE, state.status);
  state.controls.clear();
  state.handler = nullptr;
  state.active = false;
  if (!started) {
    error = ADV_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    return 0;
  }
  return 1;
}

SERVICE_STATUS_HANDLE registerHandler(LPHANDLER_FUNCTION handler, ADV_DWORD& error) {
  std::lock_guard lock(state.mutex);
  if (!state.active || !state.startReceived) {
    error = ADV_ERROR_SERVICE_NOT_IN_EXE;
    return nullptr;
  }
  if (handler == nullptr) {
    error = ADV_ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  state.handler = handler;
  // The address of the state serves as the handle, and setStatus compares against it.
  return &state;
}

ADV_BOOL setStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status, ADV_DWORD& error) {
  std::lock_guard lock(state.mutex);
  if (handle != &state || !state.active) {
    error = ADV_ERROR_INVALID_HANDLE;
    return 0;
  }
  if (status == nullptr || status->dwCurrentState < 1 || status->dwCurrentState > 7) {
    error = ADV_ERROR_INVALID_PARAMETER;
    return 0;
  }
  // Reached only with a state from 1 to 7; a refused status leaves the last one in place. The
  // notification lets run notice a stop.
  state.status = *status;
  state.changed.notify_all();
  return 1;
}

} // namespace zent::platform::advapi32::dispatcher
