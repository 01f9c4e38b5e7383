#pragma once

#include <cstdint>
#include <list>

#include "vantel/runtime/Export.h"

struct ifaddrs;

namespace zent::drivers::udp {

// The IPv4 addresses configured on the machine's network adapters.
class VANTEL_API NetworkInfo {
public:
  // One configured address; all three values in network byte order.
  class VANTEL_API Binding {
  public:
    Binding(uint32_t localAddress, uint32_t networkMask, uint32_t broadcastAddress)
        : localAddress(localAddress), networkMask(networkMask), broadcastAddress(broadcastAddress) {}

    uint32_t getLocalAddress() const { return localAddress; }
    uint32_t getNetworkMask() const { return networkMask; }
    uint32_t getBroadcastAddress() const { return broadcastAddress; }

  private:
    uint32_t localAddress;
    uint32_t networkMask;
    uint32_t broadcastAddress;
  };

  // One binding per IPv4 address of the adapters, in the system's order; empty when the list
  // cannot be read.
  static std::list<Binding> getBindings();

  // The bindings of an interface list as getifaddrs gives it. Loopback interfaces are left
  // out, and so is every address whose mask has no bit outside the address (0.0.0.0/0).
  static std::list<Binding> bindingsOf(const ifaddrs* interfaces);
};

} // namespace zent::drivers::udp
