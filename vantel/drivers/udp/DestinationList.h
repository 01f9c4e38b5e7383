#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "vantel/drivers/udp/NetworkInfo.h"
#include "vantel/runtime/Asio.h"

namespace zent::drivers::udp {

// The addresses that a broadcast message goes to: the local subnets' broadcast addresses, the
// global broadcast address and the networks and hosts that the driver's options add.
class DestinationList {
public:
  struct Options {
    bool suppressLocalSubnetBroadcasts = false;
    bool suppressGlobalBroadcast = false;
    // Absent when the option is not set.
    std::optional<std::string> additionalNetworks;
    std::optional<std::string> additionalHosts;
  };

  // In the order: subnets (in the order of bindings), 255.255.255.255, additional networks,
  // additional hosts. Throws boost::system::system_error for a text that is not a dotted IPv4
  // address and boost::escaped_list_error for a list that ends with or holds a bad escape.
  static std::vector<boost::asio::ip::address_v4> build(const Options& options,
                                                        const std::list<NetworkInfo::Binding>& bindings);

  // A comma list in which quoted text may hold commas and a backslash escapes n, ", "," and
  // itself. Blanks stay part of a token.
  static std::vector<std::string> splitList(const std::string& value);

  // A dotted IPv4 address; anything else throws boost::system::system_error.
  static boost::asio::ip::address_v4 parseAddress(const std::string& text);

  // The broadcast address of a network written as address "/" mask bits. A token without "/"
  // is read whole both as the address and as the number of bits.
  static boost::asio::ip::address_v4 networkBroadcast(const std::string& token);
};

} // namespace zent::drivers::udp
