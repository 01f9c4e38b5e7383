#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/nolf/RawEthernetSocket.h"
#include "tools/sensorsim/SensorHost.h"

namespace zent::sensorsim {

// Simulated sensors behind one Ethernet interface, speaking UTP in Nolf frames as a Lumo600
// does without IP: each frame carries the Nolf header and one UTP frame, the level travels in
// the header, replies go to the requester's MAC address. A request to the UTP broadcast address
// 255 reaches every sensor of the host. Runs only on an interface named by the caller (in tests
// one end of a veth pair inside a network namespace).
class EthernetSensorHost final : public SensorHost {
public:
  // Opens the interface at once; throws std::system_error.
  explicit EthernetSensorHost(const std::string& interfaceName);
  ~EthernetSensorHost() override;

  // The interface's MAC address as the library writes it, lower case.
  std::string getAddress() const;
  // The sensor address as the library writes it: "aa:bb:cc:dd:ee:ff#utp".
  std::string sensorAddress(uint8_t utpAddress) const;

  // Sends a message (for example a spontaneous one) count times to the last peer that sent
  // the host a request. False when no peer is known yet.
  bool sendToLastPeer(const Utp20Message& message, int level, int count = 1);

private:
  std::vector<int> descriptors() const override { return {port.descriptor()}; }
  void onReadable(size_t) override;
  void sendTo(const platform::nolf::MacAddress& peer, const Utp20Message& message, int level);

  platform::nolf::RawEthernetSocket port;
  std::mutex peerMutex;  // guards havePeer and lastPeer
  bool havePeer = false;
  platform::nolf::MacAddress lastPeer{};
};

} // namespace zent::sensorsim
