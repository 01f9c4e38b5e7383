#include "pendlor/analyzer/UnitZentCRC.h"

#include <array>
#include <bit>
#include <cstring>

namespace pendlor::analyzer {

namespace {

static_assert(std::endian::native == std::endian::little, "the eight-byte step reads words little-endian");

// Table 0 is the standard byte table of the polynomial; table k advances a byte that lies k
// bytes further ahead, so that eight bytes are taken in one step.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables Tables = MakeTables();

} // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* buffer, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  const auto& t = Tables;
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t lo;
    uint32_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; length > 0; --length, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

} // namespace pendlor::analyzer
