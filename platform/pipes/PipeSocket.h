#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace zent::platform::pipes {

// The one-byte messages with which a pipe server answers a new connection, before any data.
inline constexpr char answerConnected = 'A';  // the connection is the pipe's client now
inline constexpr char answerBusy = 'B';       // another client holds the pipe; wait on this connection
inline constexpr char answerFree = 'F';       // sent to waiting connections when the pipe became free

enum class ConnectResult { Connected, Busy, Missing, Failed };

// One end of a pipe connection: a SOCK_SEQPACKET socket, so every send is one message and
// every receive takes one message. Owns its descriptor.
class PipeSocket {
public:
  PipeSocket() = default;
  explicit PipeSocket(int fd) : fd(fd) {}
  PipeSocket(PipeSocket&& other) noexcept : fd(other.release()) {}
  PipeSocket& operator=(PipeSocket&& other) noexcept;
  PipeSocket(const PipeSocket&) = delete;
  PipeSocket& operator=(const PipeSocket&) = delete;
  ~PipeSocket() { close(); }

  bool isOpen() const { return fd >= 0; }
  int descriptor() const { return fd; }
  int release();

  // Sends one message whole; false on any failure. dontWait: give up instead of blocking when
  // the peer does not read.
  bool send(const void* data, size_t size, bool dontWait = false);
  // Sends one message whole, waiting at most ms milliseconds for the peer to make room.
  bool sendWithin(const void* data, size_t size, int ms);
  // Receives one message into buffer. Returns its length (a longer message is cut to size and
  // the rest discarded; truncated then tells so), 0 when the peer has gone, -1 on a fault.
  ssize_t receive(void* buffer, size_t size, bool* truncated = nullptr);
  // Waits at most ms milliseconds for a message or the peer's end; false after the time.
  bool waitReadable(int ms) const;
  // Wakes a receive blocked on another thread; the descriptor stays valid until close.
  void shutdown();
  void close();

private:
  int fd = -1;
};

// Connects to the pipe NAME of the pipe directory. Connected: socket is the client end.
// Busy: socket is a waiting connection for waitUntilFree. Missing: nobody serves the name.
ConnectResult connectPipe(const std::string& name, PipeSocket& socket, int answerTimeoutMs = 5000);

// Waits at most ms milliseconds on a waiting connection until the server says the pipe is
// free or goes away, then closes the waiting connection. True when the server said free.
bool waitUntilFree(PipeSocket& waiting, int ms);

} // namespace zent::platform::pipes
