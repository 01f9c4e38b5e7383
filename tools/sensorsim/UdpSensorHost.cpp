#include "tools/sensorsim/UdpSensorHost.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vantel/utp/FrameCodec.h"

namespace zent::sensorsim {

UdpSensorHost::UdpSensorHost(std::string address, const std::string& bindAddress) : ipAddress(std::move(address)) {
  in_addr ip{};
  if (inet_pton(AF_INET, ipAddress.c_str(), &ip) != 1) throw std::runtime_error("not an IPv4 address: " + ipAddress);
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
      const std::string why = std::strerror(errno);
      for (int& s : sockets) {
        if (s >= 0) close(s);
        s = -1;
      }
      const std::string& boundTo = bindAddress.empty() ? ipAddress : bindAddress;
      throw std::runtime_error("bind " + boundTo + ":" + std::to_string(basePort + level) + ": " + why);
    }
  }
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

UdpSensorHost::~UdpSensorHost() {
  stop();
  for (int s : sockets) {
    if (s >= 0) close(s);
  }
  if (wakeFd >= 0) close(wakeFd);
}

SimulatedSensor& UdpSensorHost::addSensor(uint8_t utpAddress, std::string serialNumber) {
  sensors.push_back(std::make_unique<SimulatedSensor>(utpAddress, std::move(serialNumber)));
  return *sensors.back();
}

SimulatedSensor* UdpSensorHost::findSensor(uint8_t utpAddress) {
  for (auto& sensor : sensors) {
    if (sensor->getUtpAddress() == utpAddress) return sensor.get();
  }
  return nullptr;
}

std::string UdpSensorHost::sensorAddress(uint8_t utpAddress) const {
  return ipAddress + "#" + std::to_string(utpAddress);
}

void UdpSensorHost::start() {
  if (thread.joinable()) return;
  stopping = false;
  thread = std::thread([this] { run(); });
}

void UdpSensorHost::stop() {
  if (!thread.joinable()) return;
  stopping = true;
  wake();
  thread.join();
}

void UdpSensorHost::wake() {
  const uint64_t one = 1;
  ssize_t ignored = write(wakeFd, &one, sizeof one);
  (void)ignored;
}

std::vector<uint8_t> UdpSensorHost::frameOf(const Utp20Message& message, int level) {
  std::vector<char> body(message.getPayloadLen() + 1u);
  body[0] = static_cast<char>(message.getCommand());
  if (message.getPayloadLen() > 0) std::memcpy(body.data() + 1, message.getPayload(), message.getPayloadLen());
  std::vector<uint8_t> frame(body.size() + 14);
  const uint16_t length =
      makeFrame(reinterpret_cast<char*>(frame.data()), message.getReceiver(), message.getSender(), message.getType(),
                message.getVersion(), body.data(), static_cast<uint16_t>(body.size()), static_cast<uint8_t>(level + 1));
  frame.resize(length);
  return frame;
}

void UdpSensorHost::sendFrame(int level, const sockaddr_in& peer, const std::vector<uint8_t>& frame) {
  if (level < 0 || level >= levels) return;
  sendto(sockets[level], frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

bool UdpSensorHost::sendToLastPeer(const Utp20Message& message, int level, int count) {
  sockaddr_in peer{};
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (!havePeer) return false;
    peer = lastPeer;
  }
  const auto frame = frameOf(message, level);
  for (int i = 0; i < count; ++i) sendFrame(level, peer, frame);
  return true;
}

void UdpSensorHost::receiveOn(int level) {
  uint8_t datagram[2000];
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  const ssize_t size = recvfrom(sockets[level], datagram, sizeof datagram, MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*>(&peer), &peerLength);
  if (size <= 0) return;
  ++received;
  uint8_t rx = 0, tx = 0, type = 0, version = 0, frameLevel = 0;
  int16_t n = 0;
  char body[2000];
  if (!decodeFrame(datagram, static_cast<uint16_t>(size), &rx, &tx, &type, &version, body, &n, false, &frameLevel) ||
      n < 1) {
    ++rejected;
    return;
  }
  Utp20Message request(rx, tx, type, version, static_cast<uint8_t>(body[0]), static_cast<uint16_t>(n - 1), body + 1);
  request.setLevel(static_cast<uint8_t>(level));
  {
    std::lock_guard<std::mutex> guard(mutex);
    havePeer = true;
    lastPeer = peer;
  }
  SimulatedSensor* sensor = findSensor(rx);
  if (sensor == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  for (Reply& reply : sensor->handle(request, level)) {
    if (!reply.message) continue;
    Pending item{now + std::chrono::milliseconds(reply.delayMs), reply.level, peer, frameOf(*reply.message, reply.level)};
    if (reply.delayMs <= 0) {
      sendFrame(item.level, item.peer, item.frame);
    } else {
      std::lock_guard<std::mutex> guard(mutex);
      pending.push_back(std::move(item));
    }
  }
}

void UdpSensorHost::run() {
  while (!stopping) {
    int timeoutMs = 200;
    {
      std::lock_guard<std::mutex> guard(mutex);
      const auto now = std::chrono::steady_clock::now();
      for (const Pending& p : pending) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
        timeoutMs = std::min<int>(timeoutMs, left > 0 ? static_cast<int>(left) : 0);
      }
    }
    pollfd fds[levels + 1];
    for (int level = 0; level < levels; ++level) fds[level] = pollfd{sockets[level], POLLIN, 0};
    fds[levels] = pollfd{wakeFd, POLLIN, 0};
    poll(fds, levels + 1, timeoutMs);
    if (fds[levels].revents & POLLIN) {
      uint64_t value;
      ssize_t ignored = read(wakeFd, &value, sizeof value);
      (void)ignored;
    }
    for (int level = 0; level < levels; ++level) {
      if (fds[level].revents & POLLIN) receiveOn(level);
    }
    std::vector<Pending> due;
    {
      std::lock_guard<std::mutex> guard(mutex);
      const auto now = std::chrono::steady_clock::now();
      auto split = std::stable_partition(pending.begin(), pending.end(), [&](const Pending& p) { return p.due > now; });
      std::move(split, pending.end(), std::back_inserter(due));
      pending.erase(split, pending.end());
    }
    for (const Pending& p : due) sendFrame(p.level, p.peer, p.frame);
  }
}

} // namespace zent::sensorsim
