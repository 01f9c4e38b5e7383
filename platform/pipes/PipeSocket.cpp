/*
 * Wraps a socket descriptor as a pipe end and carries out the client's side of the opening
 * handshake. connectPipe connects, waits for the server's one-byte answer and moves the connection
 * to the caller only when the answer is connected or busy. After busy, waitUntilFree uses up that
 * connection, and the caller has to run connectPipe again, which may find the pipe busy once more.
 * A descriptor of -1 means closed, and the send, receive and wait methods fail on it at once.
 */
#include "platform/pipes/PipeSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/pipes/PipeDirectory.h"

namespace zent::platform::pipes {

// Without the self check, close would drop the descriptor before release could hand it over.
PipeSocket& PipeSocket::operator=(PipeSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd = other.release();
  }
  return *this;
}

int PipeSocket::release() {
  const int old = fd;
  fd = -1;
  return old;
}

bool PipeSocket::send(const void* data, size_t size, bool dontWait) {
  if (fd < 0) return false;
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a vanished peer into a plain error instead of a SIGPIPE that could end
    // the process.
    sent = ::send(fd, data, size, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
  } while (sent < 0 && errno == EINTR);
  return sent >= 0 && static_cast<size_t>(sent) == size;
}

bool PipeSocket::sendWithin(const void* data, size_t size, int ms) {
  if (fd < 0) return false;
  // A fixed end time keeps repeated waits within one budget: with ms 100 and 30 already spent, the
  // next poll gets about 70.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<size_t>(sent) == size;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd writable{fd, POLLOUT, 0};
    // A poll that times out is no failure yet: the loop tries one more send, and only then does
    // the spent time end it.
    if (::poll(&writable, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
}

// Uses recvmsg because its flags tell of a cut message: 10 bytes received into a buffer of 4
// return 4 with truncated set, and the other 6 are lost.
ssize_t PipeSocket::receive(void* buffer, size_t size, bool* truncated) {
  if (fd < 0) return -1;
  iovec part{buffer, size};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  ssize_t got;
  do {
    got = recvmsg(fd, &header, 0);
  } while (got < 0 && errno == EINTR);
  if (truncated) *truncated = got > 0 && (header.msg_flags & MSG_TRUNC) != 0;
  return got;
}

bool PipeSocket::waitReadable(int ms) const {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    // A negative time would make poll wait without end, so it is turned into an immediate check.
    ready = poll(&p, 1, ms < 0 ? 0 : ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void PipeSocket::shutdown() {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void PipeSocket::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

ConnectResult connectPipe(const std::string& name, PipeSocket& socket, int answerTimeoutMs) {
  socket.close();
  const auto path = pipePath(name);
  if (!path) return ConnectResult::Missing;
  PipeSocket candidate(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!candidate.isOpen()) return ConnectResult::Failed;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
  if (connect(candidate.descriptor(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // ENOENT means there is no socket file, ECONNREFUSED a file that nobody listens on; both count
    // as nobody serving the name.
    return errno == ENOENT || errno == ECONNREFUSED ? ConnectResult::Missing : ConnectResult::Failed;
  }
  // A server that refuses our user closes without an answer.
  char answer = 0;
  if (!candidate.waitReadable(answerTimeoutMs) || candidate.receive(&answer, 1) != 1) return ConnectResult::Failed;
  if (answer == answerConnected) {
    socket = std::move(candidate);
    return ConnectResult::Connected;
  }
  if (answer == answerBusy) {
    socket = std::move(candidate);
    return ConnectResult::Busy;
  }
  return ConnectResult::Failed;
}

bool waitUntilFree(PipeSocket& waiting, int ms) {
  char answer = 0;
  // A server that goes away makes the socket readable too, but receive then gives 0, so the result
  // is false.
  const bool free = waiting.waitReadable(ms) && waiting.receive(&answer, 1) == 1 && answer == answerFree;
  waiting.close();
  return free;
}

} // namespace zent::platform::pipes
