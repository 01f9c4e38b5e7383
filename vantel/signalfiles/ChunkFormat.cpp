/*
 * Decodes chunk headers from their bytes and widens stored 32-bit positions to 64 bits.
 */
#include "vantel/signalfiles/ChunkFormat.h"

#include <cstring>

namespace zent::legacy {

CHUNK_HEADER decodeChunkHeader(const unsigned char* source) {
  CHUNK_HEADER header{};
  std::memcpy(header.magic, source, 4);
  header.type = static_cast<uint32_t>(loadLittleEndian(source + 4, 4));
  header.payloadSize = static_cast<uint32_t>(loadLittleEndian(source + 8, 4));
  header.backlink = static_cast<uint32_t>(loadLittleEndian(source + 12, 4));
  return header;
}

std::vector<uint64_t> restorePositions(const uint32_t* lowHalves, size_t count, uint32_t highStart) {
  std::vector<uint64_t> positions;
  positions.reserve(count);
  uint64_t high = highStart;
  for (size_t k = 0; k < count; ++k) {
    // Low halves F0000000 and 10000000 from high half 0 give 0F0000000 and 110000000. Equal
    // neighbours keep the high half, and neighbours must lie less than 4 GiB apart.
    if (k > 0 && lowHalves[k] < lowHalves[k - 1]) ++high;
    positions.push_back(high << 32 | lowHalves[k]);
  }
  return positions;
}

} // namespace zent::legacy
