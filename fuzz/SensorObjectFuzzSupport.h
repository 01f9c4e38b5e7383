#pragma once

// What the fuzz targets of the sensor object share: a check that stops the run, one sensor on
// a driver without transport whose subclass answers the requests, and the input cut into
// chunks of one kind byte, a 16-bit little-endian length and that many bytes (fewer where
// the input ends first), at most 64 chunks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"

namespace zent::fuzzing {

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

inline const std::string sensorAddress = "10.0.0.9#4";

// The sensor at sensorAddress; a subclass answers in sendMessage, on the caller's thread.
class OneSensorDriver : public drivers::Driver {
public:
  OneSensorDriver() : Driver("fuzz", "fuzz", "1", ipAddressPattern) { enableAddress(sensorAddress, nullptr); }
  ~OneSensorDriver() override { disableAllAddresses(); }
};

// The library drops a spontaneous message that the wire delivered twice: the same picture,
// stamp and payload as one it took before. A message that carries data and is not delivered
// must be delivered once it has a stamp never sent before; this gives such stamps (the stamp
// follows the 32-bit picture number in the payload).
class FreshStamps {
public:
  std::string restamped(std::string payload) {
    ++next;
    for (size_t i = 0; i < 8 && 4 + i < payload.size(); ++i) payload[4 + i] = static_cast<char>(next >> (8 * i));
    return payload;
  }

private:
  uint64_t next = 0xF5E5'0000'0000'0000ull;
};

struct Chunk {
  uint8_t kind;
  std::string payload;
};

// maxLength cuts every payload further.
inline std::vector<Chunk> chunksOf(const uint8_t* data, size_t size,
                                   size_t maxLength = std::numeric_limits<size_t>::max()) {
  std::vector<Chunk> chunks;
  size_t at = 0;
  while (at + 3 <= size && chunks.size() < 64) {
    const uint8_t kind = data[at];
    const size_t announced = data[at + 1] | size_t{data[at + 2]} << 8;
    at += 3;
    const size_t length = std::min(announced, size - at);
    chunks.push_back({kind, std::string(reinterpret_cast<const char*>(data + at), std::min(length, maxLength))});
    at += length;
  }
  return chunks;
}

} // namespace zent::fuzzing
