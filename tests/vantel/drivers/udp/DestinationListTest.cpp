/*
 * Checks which addresses DestinationList::build yields from the adapters and the four options, and
 * in which order. The two list options go through splitList, and each host entry has to be a plain
 * dotted address. The tests cover that path from both ends: the finished lists, the splitting and
 * address parsing on their own, and the exceptions that leave build when a value is bad.
 */
#include "vantel/drivers/udp/DestinationList.h"

#include <arpa/inet.h>

#include <optional>
#include <string>
#include <vector>

#include <boost/token_functions.hpp>
#include <gtest/gtest.h>

namespace {

using zent::drivers::udp::DestinationList;
using zent::drivers::udp::NetworkInfo;
using Strings = std::vector<std::string>;

NetworkInfo::Binding binding(const char* local, const char* mask) {
  const uint32_t l = inet_addr(local);
  const uint32_t m = inet_addr(mask);
  return NetworkInfo::Binding(l, m, (l & m) | ~m);
}

Strings build(const DestinationList::Options& options, const std::list<NetworkInfo::Binding>& bindings) {
  Strings out;
  for (const auto& address : DestinationList::build(options, bindings)) out.push_back(address.to_string());
  return out;
}

const std::list<NetworkInfo::Binding> twoAdapters{binding("192.168.1.5", "255.255.255.0"),
                                                  binding("10.0.0.7", "255.0.0.0")};

TEST(DestinationListTest, DestinationsInTheirOrder) {
  struct Case {
    const char* what;
    bool suppressLocal;
    bool suppressGlobal;
    std::optional<std::string> networks;
    std::optional<std::string> hosts;
    Strings expected;
  };
  const Case cases[] = {
      {"defaults", false, false, {}, {}, {"192.168.1.255", "10.255.255.255", "255.255.255.255"}},
      {"no subnets", true, false, {}, {}, {"255.255.255.255"}},
      {"no global broadcast", false, true, {}, {}, {"192.168.1.255", "10.255.255.255"}},
      {"both suppressed", true, true, {}, {}, {}},
      {"networks", true, true, "172.16.0.0/12,192.168.7.0/24", {}, {"172.31.255.255", "192.168.7.255"}},
      {"a network without a slash is a host", true, true, "192.168.7.9", {}, {"192.168.7.9"}},
      {"no mask bits", true, true, "10.1.2.3/0", {}, {"255.255.255.255"}},
      {"a negative count is no mask bits", true, true, "10.1.2.3/-4", {}, {"255.255.255.255"}},
      {"more than 32 mask bits", true, true, "10.1.2.3/40", {}, {"10.1.2.3"}},
      {"a quoted network", true, true, "\"10.0.0.0/8\"", {}, {"10.255.255.255"}},
      {"hosts", true, true, {}, "127.0.0.60,127.0.0.61", {"127.0.0.60", "127.0.0.61"}},
      {"an empty option adds nothing", true, true, "", "", {}},
      {"everything, in order",
       false,
       false,
       "172.16.0.0/12",
       "127.0.0.62",
       {"192.168.1.255", "10.255.255.255", "255.255.255.255", "172.31.255.255", "127.0.0.62"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestinationList::Options options;
    options.suppressLocalSubnetBroadcasts = c.suppressLocal;
    options.suppressGlobalBroadcast = c.suppressGlobal;
    options.additionalNetworks = c.networks;
    options.additionalHosts = c.hosts;
    EXPECT_EQ(build(options, twoAdapters), c.expected);
  }
}

TEST(DestinationListTest, EscapedListTokens) {
  struct Case {
    const char* value;
    Strings tokens;
  };
  // Blanks are kept, which is why a host with a leading blank fails in the next test. A trailing
  // comma yields an empty last token, but an empty string yields no token at all, so an empty
  // option is harmless while an empty entry is an error.
  const Case cases[] = {
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {" a , b", {" a ", " b"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"a\\,b", {"a,b"}},
      {"a\\\\b\\\"c\\nd", {"a\\b\"c\nd"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DestinationList::splitList(c.value), c.tokens);
  }
}

TEST(DestinationListTest, BadValuesFailWithTheirTexts) {
  struct Case {
    const char* what;
    std::optional<std::string> networks;
    std::optional<std::string> hosts;
    const char* text;  // null: a system error for a text that is not an address
  };
  const Case cases[] = {
      {"a host list ending in an escape", {}, "127.0.0.60\\", "cannot end with escape"},
      {"a network list ending in an escape", "10.0.0.0/8\\", {}, "cannot end with escape"},
      {"an unknown escape", {}, "127.0.0.60\\x", "unknown escape sequence"},
      {"a host that is no address", {}, "sensor.local", nullptr},
      {"a host with a blank", {}, " 127.0.0.60", nullptr},
      {"an empty entry", {}, "127.0.0.60,,127.0.0.61", nullptr},
      {"a network that is no address", "10.0.0/8", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestinationList::Options options;
    // With both broadcasts suppressed and no bindings, the option values are all that build has to
    // work on.
    options.suppressLocalSubnetBroadcasts = true;
    options.suppressGlobalBroadcast = true;
    options.additionalNetworks = c.networks;
    options.additionalHosts = c.hosts;
    if (c.text != nullptr) {
      // EXPECT_THROW cannot compare the text of the exception, so it is caught by hand.
      // ADD_FAILURE reports the case in which build returns normally.
      try {
        (void)DestinationList::build(options, {});
        ADD_FAILURE() << "no error";
      } catch (const boost::escaped_list_error& e) {
        EXPECT_STREQ(e.what(), c.text);
      }
    } else {
      EXPECT_THROW((void)DestinationList::build(options, {}), boost::system::system_error);
    }
  }
}

TEST(DestinationListTest, AddressesAreStrictlyDotted) {
  EXPECT_EQ(DestinationList::parseAddress("192.168.0.10").to_string(), "192.168.0.10");
  // Three parts, a byte above 255, a suffix, an empty text and a host name must all be refused
  // with the same code. Names are not resolved, not even localhost.
  for (const char* bad : {"192.168.0", "192.168.0.256", "192.168.0.10#1", "", "localhost"}) {
    SCOPED_TRACE(bad);
    try {
      (void)DestinationList::parseAddress(bad);
      ADD_FAILURE() << "accepted";
    } catch (const boost::system::system_error& e) {
      EXPECT_EQ(e.code(), boost::asio::error::invalid_argument);
    }
  }
}

} // namespace
