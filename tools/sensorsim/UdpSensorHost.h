#pragma once

#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "tools/sensorsim/SensorHost.h"

namespace zent::sensorsim {

// Simulated sensors behind one IPv4 address, speaking UTP over UDP as a Lumo600 does: one
// socket per level on port 0x8888 + level, one frame per datagram, replies sent from the
// port of their level to the requester. Each test gives its host its own 127.0.0.N.
class UdpSensorHost final : public SensorHost {
public:
  static constexpr uint16_t basePort = 0x8888;
  static constexpr int levels = 3;

  // Binds the level sockets at once; throws std::runtime_error when a port is taken. The
  // sockets bind to bindAddress when given, else to ipAddress; "0.0.0.0" lets a host that has a
  // network namespace to itself hear subnet broadcasts, which a socket bound to its unicast
  // address does not.
  explicit UdpSensorHost(std::string ipAddress, const std::string& bindAddress = {});
  ~UdpSensorHost() override;

  const std::string& getAddress() const { return ipAddress; }
  // The sensor address as the library writes it: "a.b.c.d#utp".
  std::string sensorAddress(uint8_t utpAddress) const;

  // Sends a message (for example a spontaneous one) count times to the last peer that sent
  // the host a request. False when no peer is known yet.
  bool sendToLastPeer(const Utp20Message& message, int level, int count = 1);

private:
  std::vector<int> descriptors() const override;
  void onReadable(size_t level) override;
  bool sendUnsolicited(const Utp20Message& message, int level) override { return sendToLastPeer(message, level); }
  void sendFrame(int level, const sockaddr_in& peer, const std::vector<uint8_t>& frame);

  const std::string ipAddress;
  int sockets[levels] = {-1, -1, -1};
  std::mutex peerMutex;  // guards havePeer and lastPeer
  bool havePeer = false;
  sockaddr_in lastPeer{};
};

} // namespace zent::sensorsim
