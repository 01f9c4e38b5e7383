/*
 * Defines the parameters of the communication group and the three operations that derive something
 * from its stored MAC address. The constructor passes a constant table to registerParameters, and
 * the typed accessors then address each value by the id in its row. Each derived operation reads
 * "macaddr" first and gives up with 0 when that read returns 0; two of them then write their
 * result back through an ordinary setter.
 */
#include "vantel/configuration/CommunicationGroup.h"

#include "vantel/configuration/ParameterTable.h"
#include "vantel/configuration/ConfigurationDefaults.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// Octets stand in dotted order, first one first. Three rows share this default: "ipaddr" and both
// fixed subscription server addresses, so a change here moves all three.
constexpr unsigned char address10_250_250_250[] = {0x0A, 0xFA, 0xFA, 0xFA};
constexpr unsigned char netMask255_0_0_0[] = {0xFF, 0x00, 0x00, 0x00};
constexpr unsigned char address10_0_0_1[] = {0x0A, 0x00, 0x00, 0x01};

// Ids, types and counts must agree with the accessors in the class, which repeat the ids as
// literals. The eight "sensormac" rows need consecutive ids because getSensorMac and setSensorMac
// compute theirs from 0x0301, and the maximum of "sensorcount" matches those eight rows.
constexpr ParameterTableRow parameters[] = {
    // id    name                          type         count update minimum maximum default
    {0x0000, "macaddr",                    UBYTE_ARRAY, 6,    0,     0,      0,      defaultMacAddress},
    {0x0100, "ipaddr",                     UBYTE_ARRAY, 4,    4,     0,      0,      address10_250_250_250},
    {0x0101, "netmask",                    UBYTE_ARRAY, 4,    4,     0,      0,      netMask255_0_0_0},
    {0x0102, "gateway",                    UBYTE_ARRAY, 4,    4,     0,      0,      address10_0_0_1},
    {0x0103, "port",                       USHORT,      1,    4,     1024,   65535,  34952},
    {0x0200, "dns",                        UBYTE_ARRAY, 4,    4,     0,      0,      0},
    {0x0201, "sntp1",                      UBYTE_ARRAY, 4,    4,     0,      0,      0},
    {0x0202, "sntp2",                      UBYTE_ARRAY, 4,    4,     0,      0,      0},
    {0x0203, "ipaddressconfiguration",     UBYTE,       1,    2,     0,      1,      0},
    {0x0300, "sensorcount",                UBYTE,       1,    4,     1,      8,      1},
    {0x0301, "sensormac1",                 UBYTE_ARRAY, 6,    4,     0,      0,      defaultMacAddress},
    {0x0302, "sensormac2",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0303, "sensormac3",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0304, "sensormac4",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0305, "sensormac5",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0306, "sensormac6",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0307, "sensormac7",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0308, "sensormac8",                 UBYTE_ARRAY, 6,    4,     0,      0,      0},
    {0x0400, "ownutpaddr",                 UBYTE,       1,    4,     1,      8,      1},
    {0x0402, "gatewayutpaddr",             UBYTE,       1,    4,     1,      8,      1},
    {0x0500, "canspeed",                   USHORT,      1,    4,     50,     250,    125},
    {0x0501, "canprotocol",                USHORT,      1,    4,     0,      3,      1},
    {0x0600, "canopenparam",               USHORT,      1,    4,     0,      65535,  0},
    {0x0700, "statusledmode",              UBYTE,       1,    2,     0,      6,      0},
    {0x0800, "ibisipport",                 USHORT,      1,    2,     1024,   65535,  47555},
    {0x0900, "fixedsubscriptionenable1",   BOOL,        1,    2,     0,      1,      0},
    {0x0901, "fixedsubscriptionserverip1", UBYTE_ARRAY, 4,    2,     0,      0,      address10_250_250_250},
    {0x0902, "fixedsubscriptionport1",     USHORT,      1,    2,     1,      65535,  1000},
    {0x0903, "fixedsubscriptionenable2",   BOOL,        1,    2,     0,      1,      0},
    {0x0904, "fixedsubscriptionserverip2", UBYTE_ARRAY, 4,    2,     0,      0,      address10_250_250_250},
    {0x0905, "fixedsubscriptionport2",     USHORT,      1,    2,     1,      65535,  1001},
};

} // namespace

// The group id and the parameter ids are separate number spaces: 0x0500 is this group and also
// "canspeed" inside it.
CommunicationGroup::CommunicationGroup() : ParameterGroup(0x0500, "communication") {
  registerParameters(*this, parameters);
}

// A failed read of "macaddr" yields 0 and writes nothing, rather than an address derived from
// an unread buffer.
uint32_t CommunicationGroup::getCanTavoAddress() const {
  unsigned char mac[6] = {};
  if (getMacAddr(mac) == 0) return 0;
  // The mask keeps two bits of mac[3], so the result never exceeds 0x3FFFF. A MAC ending in
  // 07:12:34 gives (3 << 16) | 0x1200 | 0x34 = 0x31234.
  return (static_cast<uint32_t>(mac[3] & 0x03) << 16) | (static_cast<uint32_t>(mac[4]) << 8) | mac[5];
}

// Returns 0 when the MAC cannot be read, leaving "ipaddr" untouched, and otherwise the result of
// setIpAddr. The netmask, gateway and address configuration stay as they are.
unsigned short CommunicationGroup::setIpAddrMac() {
  unsigned char mac[6] = {};
  if (getMacAddr(mac) == 0) return 0;
  // A MAC ending in 12:34 (hex) gives 10.3.18.52. Devices whose MACs differ only in the first four
  // bytes get the same address.
  const unsigned char address[4] = {10, 3, mac[4], mac[5]};
  return setIpAddr(address);
}

unsigned short CommunicationGroup::setSensorMacOwn() {
  unsigned char mac[6] = {};
  if (getMacAddr(mac) == 0) return 0;
  // Member 0 is "sensormac1"; the count in "sensorcount" is not changed.
  return setSensorMac(0, mac);
}

} // namespace zent::configuration
