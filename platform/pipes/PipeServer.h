#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/pipes/PipeSocket.h"

namespace zent::platform::pipes {

// The server end of one pipe with a single instance: one client at a time. Further clients are
// told the pipe is busy and kept waiting until it is free again. Peers of another user are
// refused. The server is driven from its owner's poll loop: poll listenDescriptor() and call
// accept() when it is readable.
class PipeServer {
public:
  // Makes the socket NAME in the pipe directory; a stale socket file is replaced, a live one
  // (another server) fails. Throws std::system_error.
  explicit PipeServer(const std::string& name);
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  ~PipeServer();

  int listenDescriptor() const { return listener.descriptor(); }
  const std::filesystem::path& path() const { return socketPath; }

  // Takes one pending connection. True when it became the client (fills client); a busy answer
  // or a refusal gives false.
  bool accept(PipeSocket& client);
  // The client has gone (or was dropped): the pipe is free, and the waiting peers are told.
  void release();
  bool isBusy() const { return busy; }

private:
  bool peerAllowed(int fd) const;

  std::filesystem::path socketPath;
  uid_t directoryOwner = 0;
  PipeSocket listener;
  bool busy = false;
  std::vector<PipeSocket> waiting;
};

} // namespace zent::platform::pipes
