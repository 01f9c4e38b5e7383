/*
 * Connects a client to its pipe and hands the connected socket to the endpoint. Only a busy pipe
 * leads to another attempt; every other failure ends the call at once.
 */
#include "vantel/drivers/nolf/PipeClient.h"

#include <sched.h>

#include "platform/pipes/PipeDirectory.h"

namespace zent::drivers::nolf {

using platform::pipes::ConnectResult;

bool PipeClient::openPipe() {
  const auto name = platform::pipes::localPipeName(pipeName);
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    // A call on an open client drops the old connection first, even when the new one then fails.
    if (handle.isOpen()) closePipe();
    if (!name) return false;
    platform::pipes::PipeSocket socket;
    const ConnectResult result = platform::pipes::connectPipe(*name, socket);
    if (result == ConnectResult::Connected) {
      // The socket keeps message boundaries in both directions: no read mode to set.
      adopt(std::move(socket));
      return true;
    }
    if (result != ConnectResult::Busy) return false;
    sched_yield();
    platform::pipes::waitUntilFree(socket, busyWaitMs);
  }
  return false;
}

} // namespace zent::drivers::nolf
