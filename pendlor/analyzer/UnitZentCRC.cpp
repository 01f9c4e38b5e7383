#include "pendlor/analyzer/UnitZentCRC.h"

#include <array>
#include <bit>
#include <cstring>

namespace pendlor::analyzer {

namespace {

static_assert(std::endian::native == std::endian::little, "the sixteen-byte step reads words little-endian");

// Table 0 is the standard byte table of the polynomial; table k advances a byte that lies k
// bytes further ahead, so that sixteen bytes are taken in one step.
constexpr size_t StepBytes = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, StepBytes>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < StepBytes; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables Tables = MakeTables();

} // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* buffer, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  const auto& t = Tables;
  for (; length >= StepBytes; length -= StepBytes, p += StepBytes) {
    uint32_t w[4];
    std::memcpy(w, p, sizeof w);
    w[0] ^= crc;
    crc = 0;
    for (size_t i = 0; i < 4; ++i) {
      const size_t k = StepBytes - 1 - 4 * i; // the table of the word's first byte
      crc ^= t[k][w[i] & 0xFF] ^ t[k - 1][(w[i] >> 8) & 0xFF] ^ t[k - 2][(w[i] >> 16) & 0xFF] ^ t[k - 3][w[i] >> 24];
    }
  }
  for (; length > 0; --length, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

} // namespace pendlor::analyzer
