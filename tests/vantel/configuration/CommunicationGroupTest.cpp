/*
 * Exercises the MAC, the addresses derived from it, the member MACs and the range-checked ports of
 * a CommunicationGroup. The fixture registers a new group for each test, so values do not carry
 * over. Writes reach the MAC only between unlockImmanentData and lockImmanentData, so tests go
 * through setMac before they derive anything from it.
 */
#include "vantel/configuration/CommunicationGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vantel/configuration/GroupTestSupport.h"
#include "vantel/configuration/ConfigurationDefaults.h"

namespace zent::configuration {
namespace {

using Mac = std::array<unsigned char, 6>;
using Names = std::vector<std::string>;

class CommunicationGroupTest : public ::testing::Test {
protected:
  // Locks again after the write, so a later direct setMacAddr is dropped as in the initial state.
  // ASSERT_EQ requires the void return type.
  void setMac(const Mac& mac) {
    unsigned char bytes[6];
    std::memcpy(bytes, mac.data(), 6);
    registered.configuration.unlockImmanentData();
    ASSERT_EQ(group.setMacAddr(bytes), 6);
    registered.configuration.lockImmanentData();
  }
  // N is deduced from the getter's array parameter, 4 for getIpAddr and 6 for getMacAddr. The
  // getter has to report exactly N bytes.
  template <size_t N>
  std::array<unsigned char, N> read(unsigned short (CommunicationGroup::*get)(unsigned char (&)[N]) const) {
    unsigned char bytes[N];
    EXPECT_EQ((group.*get)(bytes), N);
    std::array<unsigned char, N> out;
    std::memcpy(out.data(), bytes, N);
    return out;
  }

  testing::RegisteredGroup<CommunicationGroup> registered;
  CommunicationGroup& group = registered.group;
};

TEST_F(CommunicationGroupTest, AddressesDerivedFromTheMac) {
  setMac({0x02, 0x00, 0x00, 0x12, 0x34, 0x56});
  // The address is the low 18 bits of the MAC: 0x12 & 3 is 2, followed by 0x34 and 0x56.
  EXPECT_EQ(group.getCanTavoAddress(), 0x23456u);

  EXPECT_EQ(group.setIpAddrMac(), 4);
  EXPECT_EQ(read(&CommunicationGroup::getIpAddr), (std::array<unsigned char, 4>{10, 3, 0x34, 0x56}));

  EXPECT_EQ(group.setSensorMacOwn(), 6);
  unsigned char member[6];
  EXPECT_EQ(group.getSensorMac(0, member), 6);
  EXPECT_EQ(std::memcmp(member, Mac{0x02, 0x00, 0x00, 0x12, 0x34, 0x56}.data(), 6), 0);

  // Only the two low bits of the fourth byte reach the CAN address.
  setMac({0x02, 0x00, 0x00, 0xFF, 0x34, 0x56});
  EXPECT_EQ(group.getCanTavoAddress(), 0x33456u);
  setMac({0x02, 0x00, 0x00, 0x03, 0x34, 0x56});
  EXPECT_EQ(group.getCanTavoAddress(), 0x33456u);
}

TEST_F(CommunicationGroupTest, TheMacIsImmanentData) {
  const Mac original = read(&CommunicationGroup::getMacAddr);
  EXPECT_EQ(std::memcmp(original.data(), defaultMacAddress, 6), 0);
  // The AND is 0xFF only if all three bytes are 0xFF.
  EXPECT_EQ(defaultMacAddress[3] & defaultMacAddress[4] & defaultMacAddress[5], 0xFF);
  const unsigned char other[6] = {0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
  // Dropped while locked, yet reported as written.
  EXPECT_EQ(group.setMacAddr(other), 6);
  EXPECT_EQ(read(&CommunicationGroup::getMacAddr), original);
  setMac({0x02, 0x00, 0x00, 0x12, 0x34, 0x56});
  EXPECT_EQ(read(&CommunicationGroup::getMacAddr), (Mac{0x02, 0x00, 0x00, 0x12, 0x34, 0x56}));
}

TEST_F(CommunicationGroupTest, MemberMacsByIndex) {
  const unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
  for (unsigned char member = 0; member < 8; ++member) {
    // Index 0 is "sensormac1" at 0x0301 and index 7 is "sensormac8" at 0x0308, so the id is 0x0301
    // plus the index.
    EXPECT_EQ(testing::changedParameters(group, [&] { group.setSensorMac(member, mac); }),
              Names{"sensormac" + std::to_string(member + 1)});
  }
  EXPECT_EQ(group.getParamId("sensormac8"), 0x0308);
  unsigned char read[6] = {};
  EXPECT_EQ(group.getSensorMac(7, read), 6);
  EXPECT_EQ(std::memcmp(read, mac, 6), 0);
  // Member 9 would be "ownutpaddr"'s neighbour 0x0309, which the group does not hold.
  EXPECT_EQ(group.setSensorMac(8, mac), 0);
}

TEST_F(CommunicationGroupTest, PortsAndCountsKeepTheirRanges) {
  EXPECT_EQ(group.getPort(), 34952);
  EXPECT_EQ(group.getIbisIpPort(), 47555);
  // One below the minimum of 1024: the default comes back, not the nearest limit.
  group.setPort(1023);
  EXPECT_EQ(group.getPort(), 34952);
  group.setPort(1024);
  EXPECT_EQ(group.getPort(), 1024);
  group.setSensorCount(0);
  EXPECT_EQ(group.getSensorCount(), 1);
  group.setFixedSubscriptionPort2(0);
  EXPECT_EQ(group.getFixedSubscriptionPort2(), 1001);
  // The setters return the stored size in bytes, here 1 for a ubyte.
  EXPECT_EQ(group.setIpAddressConfiguration(CommunicationGroup::IpAddressConfiguration::Dhcp), 1);
  EXPECT_EQ(group.getUbyteValue("ipaddressconfiguration"), 1);
}

} // namespace
} // namespace zent::configuration
