/*
 * Turns the broadcast options and the local bindings into one flat list of target addresses. build
 * appends each source in turn and lets exceptions from the parsing helpers through, so one bad
 * entry yields no list at all. Duplicates stay in.
 */
#include "vantel/drivers/udp/DestinationList.h"

#include <cstdlib>

#include <boost/tokenizer.hpp>

namespace zent::drivers::udp {

using boost::asio::ip::address_v4;

std::vector<address_v4> DestinationList::build(const Options& options,
                                               const std::list<NetworkInfo::Binding>& bindings) {
  std::vector<address_v4> destinations;
  if (!options.suppressLocalSubnetBroadcasts) {
    for (const NetworkInfo::Binding& binding : bindings) {
      // Bindings hold network byte order, while address_v4 takes its number in host order.
      destinations.push_back(address_v4(ntohl(binding.getBroadcastAddress())));
    }
  }
  if (!options.suppressGlobalBroadcast) destinations.push_back(address_v4::broadcast());
  if (options.additionalNetworks) {
    for (const std::string& token : splitList(*options.additionalNetworks)) {
      destinations.push_back(networkBroadcast(token));
    }
  }
  if (options.additionalHosts) {
    for (const std::string& token : splitList(*options.additionalHosts)) destinations.push_back(parseAddress(token));
  }
  return destinations;
}

std::vector<std::string> DestinationList::splitList(const std::string& value) {
  boost::tokenizer<boost::escaped_list_separator<char>> tokens(value);
  return {tokens.begin(), tokens.end()};
}

address_v4 DestinationList::parseAddress(const std::string& text) {
  boost::system::error_code error;
  const address_v4 address = boost::asio::ip::make_address_v4(text, error);
  if (error) throw boost::system::system_error(error);
  return address;
}

address_v4 DestinationList::networkBroadcast(const std::string& token) {
  const auto slash = token.find('/');
  const address_v4 network = parseAddress(token.substr(0, slash));
  const int bits = std::atoi(slash == std::string::npos ? token.c_str() : token.c_str() + slash + 1);
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : bits <= 0 ? 0u : ~(0xFFFFFFFFu >> bits);
  return address_v4(network.to_uint() | ~mask);
}

} // namespace zent::drivers::udp
