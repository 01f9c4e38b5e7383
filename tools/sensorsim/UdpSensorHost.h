#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// Simulated sensors behind one IPv4 address, speaking UTP over UDP as a Lumo600 does: one
// socket per level on port 0x8888 + level, one frame per datagram, replies sent from the
// port of their level to the requester. Each test gives its host its own 127.0.0.N.
class UdpSensorHost {
public:
  static constexpr uint16_t basePort = 0x8888;
  static constexpr int levels = 3;

  // Binds the level sockets at once; throws std::runtime_error when a port is taken. The
  // sockets bind to bindAddress when given, else to ipAddress; "0.0.0.0" lets a host that has a
  // network namespace to itself hear subnet broadcasts, which a socket bound to its unicast
  // address does not.
  explicit UdpSensorHost(std::string ipAddress, const std::string& bindAddress = {});
  UdpSensorHost(const UdpSensorHost&) = delete;
  UdpSensorHost& operator=(const UdpSensorHost&) = delete;
  ~UdpSensorHost();

  // Sensors are added before start; the host owns them.
  SimulatedSensor& addSensor(uint8_t utpAddress, std::string serialNumber);
  SimulatedSensor* findSensor(uint8_t utpAddress);

  void start();
  void stop();

  const std::string& getAddress() const { return ipAddress; }
  // The sensor address as the library writes it: "a.b.c.d#utp".
  std::string sensorAddress(uint8_t utpAddress) const;

  // Sends a message (for example a spontaneous one) count times to the last peer that sent
  // the host a request. False when no peer is known yet.
  bool sendToLastPeer(const Utp20Message& message, int level, int count = 1);

  uint64_t framesReceived() const { return received.load(); }
  uint64_t framesRejected() const { return rejected.load(); }

private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    int level;
    sockaddr_in peer;
    std::vector<uint8_t> frame;
  };

  void run();
  void receiveOn(int level);
  void sendFrame(int level, const sockaddr_in& peer, const std::vector<uint8_t>& frame);
  static std::vector<uint8_t> frameOf(const Utp20Message& message, int level);
  void wake();

  const std::string ipAddress;
  int sockets[levels] = {-1, -1, -1};
  int wakeFd = -1;
  std::vector<std::unique_ptr<SimulatedSensor>> sensors;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::mutex mutex;  // guards pending and lastPeer
  std::vector<Pending> pending;
  bool havePeer = false;
  sockaddr_in lastPeer{};
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> rejected{0};
};

} // namespace zent::sensorsim
