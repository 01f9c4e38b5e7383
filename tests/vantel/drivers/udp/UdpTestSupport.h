#pragma once

// What the UDP driver tests share: a driver that never broadcasts beyond the hosts it is
// given, a bare UDP endpoint standing in for a sensor port, and a reader of the traffic log.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantel/drivers/udp/UdpDriver.h"
#include "vantel/runtime/LogFile.h"

namespace zent::testing {

using Bytes = std::vector<uint8_t>;

// No subnet or global broadcast: broadcasts go to the additional hosts only. Addresses still
// enabled are disabled when the driver goes.
class TestUdpDriver : public drivers::udp::UdpDriver {
public:
  using UdpDriver::setStopTimeout;

  explicit TestUdpDriver(const std::string& additionalHosts = "") {
    setOption(SuppressGlobalBroadcastOptionName, "true");
    setOption(SuppressLocalSubnetBroadcastsOptionName, "true");
    if (!additionalHosts.empty()) setOption(AdditionalHostsOptionName, additionalHosts);
  }
  ~TestUdpDriver() override {
    shutdownDriver();
    disableAllAddresses();
  }
};

// A bare UDP socket bound to one address and port.
class RawEndpoint {
public:
  RawEndpoint(const std::string& ip, uint16_t port) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = endpoint(ip, port);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      throw std::runtime_error("cannot bind " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno));
    }
  }
  RawEndpoint(const RawEndpoint&) = delete;
  RawEndpoint& operator=(const RawEndpoint&) = delete;
  ~RawEndpoint() { close(fd); }

  static sockaddr_in endpoint(const std::string& ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    return address;
  }

  // The next datagram, remembering its source as the peer; empty after timeoutMs.
  Bytes receive(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    uint8_t buffer[4000];
    socklen_t length = sizeof peer;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
    return Bytes(buffer, buffer + (n > 0 ? n : 0));
  }

  void sendToPeer(const Bytes& datagram) {
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  }

  std::string peerAddress() const {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return text;
  }
  uint16_t peerPort() const { return ntohs(peer.sin_port); }

private:
  int fd = -1;
  sockaddr_in peer{};
};

struct LoggedEntry {
  std::string category;
  Bytes data;
  uint64_t timestamp;
};

inline std::vector<LoggedEntry> readTrafficLog(const std::string& fileName) {
  utilities::LogFile file(fileName, false);
  std::vector<LoggedEntry> entries;
  while (std::unique_ptr<utilities::LogEntry> entry{file.readEntry()}) {
    const auto* bytes = entry->getData().getData();
    entries.push_back({entry->getCategory()->getName(), Bytes(bytes, bytes + entry->getData().getDataLen()),
                       entry->getTimestamp()});
  }
  return entries;
}

} // namespace zent::testing
