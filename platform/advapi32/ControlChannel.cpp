/*
 * Turns control requests and replies into little-endian byte strings and back, and carries them
 * over Unix sequenced-packet sockets. On the client side, exchange connects, sends one encoded
 * request, waits for one reply and closes the connection. listenControl makes the listening side,
 * and the same codec, send and receive functions serve accepted connections. Both decoders accept
 * a message only when it is consumed exactly. Nothing is remembered between calls, and a
 * descriptor returned by connectControl or listenControl is the caller's to close.
 */
#include "platform/advapi32/ControlChannel.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zent::platform::advapi32 {

namespace {

void putU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Reads little-endian values from the front of a byte string; `ok` turns false on a short read.
class Reader {
public:
  // The reader keeps only a view, so the bytes must outlive it.
  explicit Reader(std::string_view bytes) : bytes(bytes) {}
  uint32_t u32() {
    // A short read consumes nothing and `ok` never turns true again, so a caller can read several
    // fields and test it once at the end.
    if (bytes.size() < 4) {
      ok = false;
      return 0;
    }
    uint32_t value = 0;
    // Starts with the highest byte: 01 02 00 00 gives 0x201, which is 513. The cast keeps bytes
    // above 0x7F from being sign-extended.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    bytes.remove_prefix(4);
    return value;
  }
  char16_t u16() {
    if (bytes.size() < 2) {
      ok = false;
      return 0;
    }
    auto value = static_cast<char16_t>(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8);
    bytes.remove_prefix(2);
    return value;
  }
  size_t remaining() const { return bytes.size(); }
  bool ok = true;

private:
  std::string_view bytes;
};

// The seven status fields in their order on the wire.
constexpr ADV_DWORD SERVICE_STATUS::*statusFields[] = {
    &SERVICE_STATUS::dwServiceType,   &SERVICE_STATUS::dwCurrentState,           &SERVICE_STATUS::dwControlsAccepted,
    &SERVICE_STATUS::dwWin32ExitCode, &SERVICE_STATUS::dwServiceSpecificExitCode, &SERVICE_STATUS::dwCheckPoint,
    &SERVICE_STATUS::dwWaitHint,
};

bool makeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must be shorter than the field, so that one zero from the memset remains as its
  // terminator.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

} // namespace

std::string encodeRequest(const ControlRequest& request) {
  std::string out;
  putU32(out, static_cast<uint32_t>(request.kind));
  putU32(out, request.control);
  putU32(out, static_cast<uint32_t>(request.args.size()));
  for (const auto& arg : request.args) {
    putU32(out, static_cast<uint32_t>(arg.size()));
    for (char16_t unit : arg) {
      out += static_cast<char>(unit & 0xFF);
      out += static_cast<char>(unit >> 8);
    }
  }
  return out;
}

std::optional<ControlRequest> decodeRequest(std::string_view bytes) {
  Reader reader(bytes);
  ControlRequest request;
  uint32_t kind = reader.u32();
  // An empty or short message reads as kind 0 and is refused here as well.
  if (kind < 1 || kind > 3) return std::nullopt;
  request.kind = static_cast<RequestKind>(kind);
  request.control = reader.u32();
  uint32_t count = reader.u32();
  for (uint32_t i = 0; reader.ok && i < count; ++i) {
    uint32_t length = reader.u32();
    // Checked before anything is appended, so a huge claimed length allocates nothing. Halving the
    // remainder, not doubling the length, avoids 32-bit overflow: with 5 bytes left, at most 2
    // units pass.
    if (!reader.ok || length > reader.remaining() / 2) return std::nullopt;
    std::u16string arg;
    for (uint32_t k = 0; k < length; ++k) arg += reader.u16();
    request.args.push_back(std::move(arg));
  }
  if (!reader.ok || reader.remaining() != 0) return std::nullopt;
  return request;
}

std::string encodeReply(const ControlReply& reply) {
  std::string out;
  putU32(out, reply.error);
  for (auto field : statusFields) putU32(out, reply.status.*field);
  return out;
}

std::optional<ControlReply> decodeReply(std::string_view bytes) {
  Reader reader(bytes);
  ControlReply reply;
  reply.error = reader.u32();
  for (auto field : statusFields) reply.status.*field = reader.u32();
  // A valid reply is exactly 32 bytes: the error and seven fields of 4 bytes each.
  if (!reader.ok || reader.remaining() != 0) return std::nullopt;
  return reply;
}

bool peerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel supplies these credentials, so a peer cannot claim another user id in its message.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials &&
         credentials.uid == ::geteuid();
}

int connectControl(const std::string& path) {
  sockaddr_un address;
  if (!makeAddress(path, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The user check comes before the descriptor is handed out, so no request reaches a server of
  // another user.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !peerIsSameUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenControl(const std::string& path) {
  sockaddr_un address;
  if (!makeAddress(path, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  // bind fails on an existing file, hence the unlink before it. The mode is narrowed before
  // listen, because connections are refused until then.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendMessage(int fd, std::string_view bytes) {
  ssize_t sent;
  do {
    // MSG_NOSIGNAL makes a vanished peer an ordinary error; otherwise SIGPIPE could end the
    // process.
    sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> receiveMessage(int fd, int timeoutMs, bool* timedOut) {
  if (timedOut != nullptr) *timedOut = false;
  pollfd waiting{fd, POLLIN, 0};
  int ready;
  do {
    // A negative time-out would make poll wait for ever, so it counts as 0: one look without
    // waiting.
    ready = ::poll(&waiting, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0 && timedOut != nullptr) *timedOut = true;
  if (ready <= 0) return std::nullopt;
  std::string buffer(maxMessageSize, '\0');
  ssize_t got;
  do {
    // With MSG_TRUNC the call returns the packet's real length. A packet of 70000 bytes gives
    // 70000, which exceeds the 65536-byte buffer and is refused below, not silently cut.
    got = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0 || static_cast<size_t>(got) > buffer.size()) return std::nullopt;
  buffer.resize(static_cast<size_t>(got));
  return buffer;
}

Exchange exchange(const std::string& path, const ControlRequest& request, int timeoutMs) {
  Exchange result;
  int fd = connectControl(path);
  if (fd < 0) return result;
  // Once connected, a failed send, a broken reply or a closed peer all end as Closed, unless a
  // reply or a time-out replaces it below.
  result.outcome = Exchange::Outcome::Closed;
  if (sendMessage(fd, encodeRequest(request))) {
    bool timedOut = false;
    auto bytes = receiveMessage(fd, timeoutMs, &timedOut);
    auto reply = bytes ? decodeReply(*bytes) : std::nullopt;
    if (reply) {
      result.outcome = Exchange::Outcome::Replied;
      result.reply = *reply;
    } else if (timedOut) {
      result.outcome = Exchange::Outcome::TimedOut;
    }
  }
  ::close(fd);
  return result;
}

} // namespace zent::platform::advapi32
