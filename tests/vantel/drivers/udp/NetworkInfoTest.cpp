/*
 * Checks how NetworkInfo turns an interface list into bindings with an address, a mask and a
 * broadcast address. A hand-built ifaddrs chain goes to bindingsOf, so the filtering is tested
 * apart from the machine's own adapters, while one test looks at the real list through
 * getBindings. The fake list owns its nodes and addresses and must outlive the use of the pointer
 * from head.
 */
#include "vantel/drivers/udp/NetworkInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using zent::drivers::udp::NetworkInfo;

// An interface list as getifaddrs gives it, built from a table.
class FakeInterfaces {
public:
  struct Entry {
    const char* name;
    unsigned flags;
    int family;
    const char* address;
    const char* mask;  // null: no mask
  };

  explicit FakeInterfaces(const std::vector<Entry>& entries) {
    ifaddrs* previous = nullptr;
    for (const Entry& e : entries) {
      // A deque keeps references to earlier elements valid as it grows, which the links and
      // address pointers need. The new node is zeroed, so the last ifa_next stays null and ends
      // the list.
      ifaddrs& node = nodes.emplace_back();
      node.ifa_name = const_cast<char*>(e.name);
      node.ifa_flags = e.flags;
      node.ifa_addr = socketAddress(e.family, e.address);
      node.ifa_netmask = e.mask != nullptr ? socketAddress(e.family, e.mask) : nullptr;
      if (previous != nullptr) previous->ifa_next = &node;
      previous = &node;
    }
  }

  const ifaddrs* head() const { return nodes.empty() ? nullptr : &nodes.front(); }

private:
  sockaddr* socketAddress(int family, const char* text) {
    sockaddr_storage& storage = addresses.emplace_back();
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      inet_pton(AF_INET, text, &in->sin_addr);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      inet_pton(AF_INET6, text, &in6->sin6_addr);
    }
    return reinterpret_cast<sockaddr*>(&storage);
  }

  std::deque<ifaddrs> nodes;
  std::deque<sockaddr_storage> addresses;
};

std::string dotted(uint32_t networkOrder) {
  in_addr a{networkOrder};
  // The conversion to std::string copies the text out of the buffer that inet_ntoa reuses.
  return inet_ntoa(a);
}

TEST(NetworkInfoTest, OneBindingPerAdapterAddressWithoutLoopback) {
  const FakeInterfaces interfaces({
      {"lo", IFF_UP | IFF_LOOPBACK, AF_INET, "127.0.0.1", "255.0.0.0"},
      {"eth0", IFF_UP, AF_INET, "192.168.1.5", "255.255.255.0"},
      {"eth0", IFF_UP, AF_INET6, "fe80::1", "ffff:ffff:ffff:ffff::"},
      {"eth1", 0, AF_INET, "10.0.0.7", "255.0.0.0"},
      {"eth1", IFF_UP, AF_INET, "10.9.9.9", nullptr},
      {"tun0", IFF_UP, AF_INET, "0.0.0.0", "0.0.0.0"},
  });
  const auto bindings = NetworkInfo::bindingsOf(interfaces.head());
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(dotted(bindings.front().getLocalAddress()), "192.168.1.5");
  EXPECT_EQ(dotted(bindings.front().getNetworkMask()), "255.255.255.0");
  EXPECT_EQ(dotted(bindings.front().getBroadcastAddress()), "192.168.1.255");
  EXPECT_EQ(dotted(bindings.back().getLocalAddress()), "10.0.0.7");
  EXPECT_EQ(dotted(bindings.back().getBroadcastAddress()), "10.255.255.255");
}

TEST(NetworkInfoTest, TheMachinesListHasNoLoopbackAddress) {
  for (const auto& binding : NetworkInfo::getBindings()) {
    EXPECT_NE(ntohl(binding.getLocalAddress()) >> 24, 127u) << dotted(binding.getLocalAddress());
  }
}

TEST(NetworkInfoTest, AnEmptyListHasNoBindings) { EXPECT_TRUE(NetworkInfo::bindingsOf(nullptr).empty()); }

} // namespace
