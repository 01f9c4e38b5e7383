/*
 * Converts between the fixed-size record and the payload that travels in an Ethernet frame. Both
 * directions count the used length from headerOffset and hold it to maxWirePayload, but an
 * oversized record is refused while an oversized received payload is cut.
 */
#include "platform/nolf/NolfWire.h"

#include <algorithm>
#include <cstring>

namespace zent::platform::nolf {

using drivers::nolf::NolfFrame;

bool wirePayloadOf(const NolfFrame& record, const uint8_t*& payload, size_t& size) {
  const uint32_t used = drivers::nolf::getLe32(record.usedLength);
  if (used > maxWirePayload) return false;
  // Borrowed from the record, so valid no longer than it.
  payload = reinterpret_cast<const uint8_t*>(&record) + NolfFrame::headerOffset;
  size = used;
  return true;
}

void recordFromWire(NolfFrame& record, const MacAddress& destination, const MacAddress& source,
                    const uint8_t* payload, size_t size) {
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.destinationMac, destination.data(), 6);
  std::memcpy(record.sourceMac, source.data(), 6);
  size = std::min(size, maxWirePayload);
  drivers::nolf::putLe32(record.usedLength, static_cast<uint32_t>(size));
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + NolfFrame::headerOffset, payload, size);
}

} // namespace zent::platform::nolf
