#pragma once

#include <cstdint>

#include "vantel/drivers/nolf/NolfFrame.h"

namespace zent::drivers::nolf {

// The messages on the two pipes between the driver and the helper service: a 32-bit
// little-endian kind, then the body.
namespace pipemessage {

inline constexpr const char* outboundPipeName = "nolf_outbound";  // driver to helper
inline constexpr const char* inboundPipeName = "nolf_inbound";    // helper to driver

// Kinds written by the driver's side into "nolf_outbound".
inline constexpr uint32_t adapterListRequest = 0;
inline constexpr uint32_t outboundFrame = 2;      // a record to send
inline constexpr uint32_t adapterSelection = 5;   // UTF-16 adapter name, zero-terminated
inline constexpr uint32_t adapterMacRequest = 7;
// Kinds written by the helper service into "nolf_inbound".
inline constexpr uint32_t adapterList = 1;        // UTF-16 names, each zero-terminated
inline constexpr uint32_t inboundFrame = 3;       // a received record
inline constexpr uint32_t adapterSelected = 6;    // 32-bit: 1 when the name was taken, else 0
inline constexpr uint32_t adapterMac = 8;         // six bytes

inline constexpr int kindSize = 4;
inline constexpr int recordOffset = kindSize;
// Size of the written envelope: the kind and a body area of 2057 bytes.
inline constexpr int envelopeSize = 2061;
inline constexpr int bodySize = envelopeSize - kindSize;
// The most a reader takes in one message.
inline constexpr int readSize = 3000;
// A message that carries a whole record.
inline constexpr int recordMessageSize = kindSize + static_cast<int>(sizeof(NolfFrame));
// UTF-16 characters of an adapter name that fit the body with their terminator.
inline constexpr int maxAdapterNameLength = bodySize / 2 - 1;

} // namespace pipemessage
} // namespace zent::drivers::nolf
