/*
 * Lists the machine's IPv4 addresses with mask and broadcast address: getBindings obtains the
 * system's interface list, and bindingsOf copies plain numbers out of it, so the list can be freed
 * before returning.
 */
#include "vantel/drivers/udp/NetworkInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zent::drivers::udp {

std::list<NetworkInfo::Binding> NetworkInfo::getBindings() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {};
  std::list<Binding> bindings = bindingsOf(interfaces);
  freeifaddrs(interfaces);
  return bindings;
}

std::list<NetworkInfo::Binding> NetworkInfo::bindingsOf(const ifaddrs* interfaces) {
  std::list<Binding> bindings;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t local = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
    const uint32_t mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
    if ((mask & ~local) == 0) continue;
    bindings.emplace_back(local, mask, (local & mask) | ~mask);
  }
  return bindings;
}

} // namespace zent::drivers::udp
