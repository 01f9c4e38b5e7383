/*
 * Gives typed access to the communication parameters, so callers use C++ types instead of raw ids
 * and buffers. Each accessor forwards to a shared read or write helper with a fixed id, except the
 * sensor MAC pair, which computes its id from a member index. Array getters fill the caller's
 * buffer and return a status, while scalar getters return the value itself. The class holds no
 * fields; the constructor registers the parameters that these ids refer to, and three further
 * methods combine the accessors to derive values from the MAC address.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0500 "communication": how the sensor is reached: addresses, ports, sensor group, CAN.
class CommunicationGroup : public ParameterGroup {
public:
  // The address in "ipaddr", or one assigned by DHCP.
  enum class IpAddressConfiguration : unsigned char { Static = 0, Dhcp = 1 };
  // Values of "canprotocol", 0 to 3.
  enum class CanProtocol : unsigned short {};
  // Values of "statusledmode", 0 to 6.
  enum class StatusLedMode : unsigned char {};

  // Registers the whole parameter table, so the accessors can be used as soon as construction
  // ends.
  CommunicationGroup();

  // Returns 0 when the read fails, which the derived methods below test before using the bytes.
  // The reference to an array fixes the length at compile time: a pointer or an array of another
  // size does not compile.
  unsigned short getMacAddr(unsigned char (&value)[6]) const {
    return readParameterArray(*this, 0x0000, value);
  }
  // Changing the MAC does not refresh values derived from it earlier. Call setIpAddrMac and
  // setSensorMacOwn again if "ipaddr" and "sensormac1" should follow; getCanTavoAddress reads the
  // MAC on every call.
  unsigned short setMacAddr(const unsigned char (&value)[6]) {
    return writeParameterArray(*this, 0x0000, value);
  }
  // Octets are in dotted order, so value[0] is 10 for the default 10.250.250.250.
  unsigned short getIpAddr(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0100, value);
  }
  // Also the last step of setIpAddrMac, which therefore overwrites an address set here before.
  unsigned short setIpAddr(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0100, value);
  }
  unsigned short getNetMask(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0101, value);
  }
  unsigned short setNetMask(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0101, value);
  }
  unsigned short getGateway(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0102, value);
  }
  unsigned short setGateway(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0102, value);
  }
  // The result is the port, not a status as in the array getters, although both return unsigned
  // short. The table gives the range 1024 to 65535 and the default 34952.
  unsigned short getPort() const { return readParameter<unsigned short>(*this, 0x0103); }
  unsigned short setPort(unsigned short value) { return writeParameter(*this, 0x0103, value); }
  unsigned short getDns(unsigned char (&value)[4]) const { return readParameterArray(*this, 0x0200, value); }
  unsigned short setDns(const unsigned char (&value)[4]) { return writeParameterArray(*this, 0x0200, value); }
  unsigned short getSntp1(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0201, value);
  }
  unsigned short setSntp1(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0201, value);
  }
  unsigned short getSntp2(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0202, value);
  }
  unsigned short setSntp2(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0202, value);
  }
  // The enum's underlying unsigned char matches the UBYTE type of the row. The table default 0 is
  // Static.
  IpAddressConfiguration getIpAddressConfiguration() const {
    return readParameter<IpAddressConfiguration>(*this, 0x0203);
  }
  // Changes only the mode; the address in "ipaddr" is not rewritten here.
  unsigned short setIpAddressConfiguration(IpAddressConfiguration value) {
    return writeParameter(*this, 0x0203, value);
  }
  // The table allows 1 to 8. This is a count, whereas the member argument of getSensorMac starts
  // at 0, so with a count of 3 the members are 0, 1 and 2.
  unsigned char getSensorCount() const { return readParameter<unsigned char>(*this, 0x0300); }
  unsigned short setSensorCount(unsigned char value) { return writeParameter(*this, 0x0300, value); }
  // The member index starts at 0: member 0 is "sensormac1" at 0x0301 and member 7 is "sensormac8"
  // at 0x0308, the last one in the table.
  unsigned short getSensorMac(unsigned char member, unsigned char (&value)[6]) const {
    return readParameterArray(*this, indexedId(0x0301, 1, member), value);
  }
  // Writes one entry and leaves "sensorcount" alone, so a caller that adds a sensor has to set the
  // count separately.
  unsigned short setSensorMac(unsigned char member, const unsigned char (&value)[6]) {
    return writeParameterArray(*this, indexedId(0x0301, 1, member), value);
  }
  unsigned char getOwnUtpAddr() const { return readParameter<unsigned char>(*this, 0x0400); }
  unsigned short setOwnUtpAddr(unsigned char value) { return writeParameter(*this, 0x0400, value); }
  // The id is 0x0402, not the next one after "ownutpaddr"; the table has no row 0x0401.
  unsigned char getGatewayUtpAddr() const { return readParameter<unsigned char>(*this, 0x0402); }
  unsigned short setGatewayUtpAddr(unsigned char value) { return writeParameter(*this, 0x0402, value); }
  // The table range is 50 to 250 with a default of 125.
  unsigned short getCanSpeed() const { return readParameter<unsigned short>(*this, 0x0500); }
  unsigned short setCanSpeed(unsigned short value) { return writeParameter(*this, 0x0500, value); }
  // CanProtocol has no named values, so callers convert to and from its underlying unsigned short,
  // for example static_cast<CanProtocol>(1) for the table default.
  CanProtocol getCanProtocol() const { return readParameter<CanProtocol>(*this, 0x0501); }
  unsigned short setCanProtocol(CanProtocol value) { return writeParameter(*this, 0x0501, value); }
  unsigned short getCanOpenParam() const { return readParameter<unsigned short>(*this, 0x0600); }
  unsigned short setCanOpenParam(unsigned short value) { return writeParameter(*this, 0x0600, value); }
  StatusLedMode getStatusLedMode() const { return readParameter<StatusLedMode>(*this, 0x0700); }
  unsigned short setStatusLedMode(StatusLedMode value) { return writeParameter(*this, 0x0700, value); }
  unsigned short getIbisIpPort() const { return readParameter<unsigned short>(*this, 0x0800); }
  unsigned short setIbisIpPort(unsigned short value) { return writeParameter(*this, 0x0800, value); }
  // The two fixed subscriptions have the same layout of enable, server address and port. The
  // second set starts three ids later, so 0x0900 pairs with 0x0903.
  bool getFixedSubscriptionEnable1() const { return readParameter<bool>(*this, 0x0900); }
  unsigned short setFixedSubscriptionEnable1(bool value) { return writeParameter(*this, 0x0900, value); }
  unsigned short getFixedSubscriptionServerIp1(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0901, value);
  }
  unsigned short setFixedSubscriptionServerIp1(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0901, value);
  }
  // Unlike "port" and "ibisipport", the range of this port starts at 1, which admits the default
  // 1000.
  unsigned short getFixedSubscriptionPort1() const { return readParameter<unsigned short>(*this, 0x0902); }
  unsigned short setFixedSubscriptionPort1(unsigned short value) {
    return writeParameter(*this, 0x0902, value);
  }
  bool getFixedSubscriptionEnable2() const { return readParameter<bool>(*this, 0x0903); }
  unsigned short setFixedSubscriptionEnable2(bool value) { return writeParameter(*this, 0x0903, value); }
  unsigned short getFixedSubscriptionServerIp2(unsigned char (&value)[4]) const {
    return readParameterArray(*this, 0x0904, value);
  }
  unsigned short setFixedSubscriptionServerIp2(const unsigned char (&value)[4]) {
    return writeParameterArray(*this, 0x0904, value);
  }
  // The default is 1001, one above that of the first subscription, while both default to the same
  // server address.
  unsigned short getFixedSubscriptionPort2() const { return readParameter<unsigned short>(*this, 0x0905); }
  unsigned short setFixedSubscriptionPort2(unsigned short value) {
    return writeParameter(*this, 0x0905, value);
  }

  // Derived from "macaddr": the low 18 bits, the sensor's address on a CAN-TAVO bus.
  uint32_t getCanTavoAddress() const;
  // Writes "ipaddr" as 10.3.mac[4].mac[5].
  unsigned short setIpAddrMac();
  // Writes "macaddr" into "sensormac1".
  unsigned short setSensorMacOwn();
};

} // namespace zent::configuration
