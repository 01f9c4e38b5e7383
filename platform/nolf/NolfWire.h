#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/nolf/RawEthernetSocket.h"
#include "vantel/drivers/nolf/NolfFrame.h"

namespace zent::platform::nolf {

// The EtherType of Nolf frames on the wire: the IEEE 802 "local experimental" type 1, which no
// registered protocol uses.
inline constexpr uint16_t nolfEtherType = 0x88B5;

// On the wire a record travels as an Ethernet frame: its two addresses as the frame's, the
// EtherType, then the record's bytes from offset 16 (header and UTP frame) as the payload.
inline constexpr size_t maxWirePayload = sizeof(drivers::nolf::NolfFrame) - drivers::nolf::NolfFrame::headerOffset;

// The payload of a record: the used length it announces (offset 12). False when that length
// reaches past the record.
[[nodiscard]] bool wirePayloadOf(const drivers::nolf::NolfFrame& record, const uint8_t*& payload, size_t& size);

// A record of a received frame: both addresses, the payload behind offset 16 (cut at the
// record's end), everything else zero.
void recordFromWire(drivers::nolf::NolfFrame& record, const MacAddress& destination, const MacAddress& source,
                    const uint8_t* payload, size_t size);

} // namespace zent::platform::nolf
