#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/advapi32/Advapi32.h"

namespace zent::platform::advapi32 {

// Messages on a service's control socket (SOCK_SEQPACKET, one request and one reply per
// connection). All integers are 32-bit little-endian.
//   request: kind, control, argument count, then per argument its length in 16-bit units and the
//            units (little-endian)
//   reply:   error (0 or a platform error code), then the seven fields of SERVICE_STATUS
enum class RequestKind : uint32_t {
  Query = 1,   // the current status
  Control = 2, // deliver `control` to the service's handler, reply with the status after it
  Start = 3,   // the start arguments; sent once by StartServiceW, answered when the dispatcher runs
};

struct ControlRequest {
  RequestKind kind = RequestKind::Query;
  uint32_t control = 0;
  std::vector<std::u16string> args;
};

struct ControlReply {
  uint32_t error = 0;
  SERVICE_STATUS status{};
};

constexpr size_t maxMessageSize = 65536;

std::string encodeRequest(const ControlRequest& request);
std::optional<ControlRequest> decodeRequest(std::string_view bytes);
std::string encodeReply(const ControlReply& reply);
std::optional<ControlReply> decodeReply(std::string_view bytes);

// The socket side. Descriptors are close-on-exec.
// Connects to a service's socket; -1 when nobody serves it (the service is stopped) or when the
// server runs under another user.
int connectControl(const std::string& path);
// Binds and listens on path, replacing a stale socket file; the file gets mode 0600.
int listenControl(const std::string& path);
// True when the peer of a connected socket runs under our own user.
bool peerIsSameUser(int fd);
[[nodiscard]] bool sendMessage(int fd, std::string_view bytes);
// One message, waiting at most timeoutMs; nullopt on time-out (timedOut set), error or a closed peer.
std::optional<std::string> receiveMessage(int fd, int timeoutMs, bool* timedOut = nullptr);

// One request and its reply on a new connection.
struct Exchange {
  enum class Outcome {
    NotServed, // nobody listens: the service is stopped
    Replied,
    TimedOut,  // connected, but no reply in time: the service has not reached its dispatcher or is busy
    Closed,    // the service closed the connection or sent garbage: its process ended
  };
  Outcome outcome = Outcome::NotServed;
  ControlReply reply;
};
Exchange exchange(const std::string& path, const ControlRequest& request, int timeoutMs);

} // namespace zent::platform::advapi32
