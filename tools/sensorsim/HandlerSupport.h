#pragma once

// What the request handlers of the simulated sensor share: a single reply, and payloads
// written field by field in the message byte order.

#include <cstdint>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

inline std::vector<Reply> singleReply(SimulatedSensor& sensor, const Utp20Message& request, int level, uint8_t type,
                                      uint8_t version, uint8_t command, const std::vector<uint8_t>& payload = {}) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0,
                          sensor.makeReply(request, type, version, command, payload.data(),
                                           static_cast<uint16_t>(payload.size()))});
  return replies;
}

// Little-endian, as every multi-byte field of a message.
template <typename T>
void putLittleEndian(std::vector<uint8_t>& out, T value) {
  for (unsigned i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

inline std::vector<uint8_t> payloadOf(const Utp20Message& message) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.getPayload());
  return std::vector<uint8_t>(bytes, bytes + message.getPayloadLen());
}

} // namespace zent::sensorsim
