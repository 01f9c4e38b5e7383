/*
 * Carries the requests and replies of simulated sensors over UDP, with one socket per level on
 * consecutive ports. onReadable takes one datagram, decodes it, remembers where it came from and
 * passes the request to each sensor it is addressed to; the replies go back to that peer through
 * sendFrame. Messages that answer no request go out through sendToLastPeer, which needs a valid
 * frame to have arrived first. The remembered peer is guarded by peerMutex and is shared by all
 * levels.
 */
#include "tools/sensorsim/UdpSensorHost.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "vantel/utp/FrameCodec.h"

namespace zent::sensorsim {

namespace {
constexpr uint8_t utpBroadcast = 255;
} // namespace

UdpSensorHost::UdpSensorHost(std::string address, const std::string& bindAddress) : ipAddress(std::move(address)) {
  in_addr ip{};
  if (inet_pton(AF_INET, ipAddress.c_str(), &ip) != 1) throw std::runtime_error("not an IPv4 address: " + ipAddress);
  // Parsing the bind address overwrites ip, so the sockets bind to it when it is given, while
  // ipAddress remains the address that sensorAddress reports.
  if (!bindAddress.empty() && inet_pton(AF_INET, bindAddress.c_str(), &ip) != 1) {
    throw std::runtime_error("not an IPv4 address: " + bindAddress);
  }
  for (int level = 0; level < levels; ++level) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockets[level] = fd;
    // No SO_REUSEADDR: two hosts on one address must collide loudly, not share datagrams.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = ip;
    local.sin_port = htons(static_cast<uint16_t>(basePort + level));
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      // The reason is saved first because close may change errno. The sockets opened so far are
      // closed here since the destructor does not run for an object whose constructor throws.
      const std::string why = std::strerror(errno);
      for (int& s : sockets) {
        if (s >= 0) close(s);
        s = -1;
      }
      const std::string& boundTo = bindAddress.empty() ? ipAddress : bindAddress;
      throw std::runtime_error("bind " + boundTo + ":" + std::to_string(basePort + level) + ": " + why);
    }
  }
}

UdpSensorHost::~UdpSensorHost() {
  stop();
  for (int s : sockets) {
    if (s >= 0) close(s);
  }
}

// Listed in level order, matching onReadable, which takes its index as the level.
std::vector<int> UdpSensorHost::descriptors() const { return std::vector<int>(sockets, sockets + levels); }

std::string UdpSensorHost::sensorAddress(uint8_t utpAddress) const {
  return ipAddress + "#" + std::to_string(utpAddress);
}

void UdpSensorHost::sendFrame(int level, const sockaddr_in& peer, const std::vector<uint8_t>& frame) {
  // Reply levels can be arbitrary, as the WrongLevel fault sets them freely; one without a socket
  // is dropped here without an error.
  if (level < 0 || level >= levels) return;
  sendto(sockets[level], frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

bool UdpSensorHost::sendToLastPeer(const Utp20Message& message, int level, int count) {
  sockaddr_in peer{};
  {
    std::lock_guard<std::mutex> guard(peerMutex);
    if (!havePeer) return false;
    peer = lastPeer;
  }
  // The frame is encoded once, so all copies are identical. The peer was copied under the lock,
  // which is not held while sending.
  const auto frame = frameOf(message, level);
  for (int i = 0; i < count; ++i) sendFrame(level, peer, frame);
  return true;
}

void UdpSensorHost::onReadable(size_t index) {
  const int level = static_cast<int>(index);
  uint8_t datagram[2000];
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  // MSG_DONTWAIT keeps the call from blocking when no datagram is waiting after all. Errors and
  // empty datagrams return below without being counted.
  const ssize_t size = recvfrom(sockets[level], datagram, sizeof datagram, MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*>(&peer), &peerLength);
  if (size <= 0) return;
  ++received;
  uint8_t rx = 0, tx = 0, type = 0, version = 0, frameLevel = 0;
  int16_t n = 0;
  char body[2000];
  // The body's first byte is the command, so a frame needs at least one; a body of 5 bytes gives a
  // command and 4 payload bytes. A rejected datagram counts as received too, but does not become
  // the last peer.
  if (!decodeFrame(datagram, static_cast<uint16_t>(size), &rx, &tx, &type, &version, body, &n, false, &frameLevel) ||
      n < 1) {
    ++rejected;
    return;
  }
  Utp20Message request(rx, tx, type, version, static_cast<uint8_t>(body[0]), static_cast<uint16_t>(n - 1), body + 1);
  // The level is that of the socket the datagram came in on, not the one decoded from the frame.
  request.setLevel(static_cast<uint8_t>(level));
  {
    std::lock_guard<std::mutex> guard(peerMutex);
    havePeer = true;
    lastPeer = peer;
  }
  // A UTP broadcast (receiver 255) reaches every sensor of the host.
  for (const auto& sensor : allSensors()) {
    if (rx != utpBroadcast && rx != sensor->getUtpAddress()) continue;
    // The peer is captured by value, so a reply goes to the one who asked even if lastPeer has
    // changed by then. A reply may leave on another level than its request, as the discovery
    // answer does on level 0.
    answer(*sensor, request, level, [this, peer](const Utp20Message& reply, int replyLevel) {
      sendFrame(replyLevel, peer, frameOf(reply, replyLevel));
    });
  }
}

} // namespace zent::sensorsim
