#pragma once

// The standard reflected CRC-32 (polynomial 0xEDB88320, register preset and final XOR
// 0xFFFFFFFF; the CRC of zlib and IEEE 802.3) of memory images, configuration images,
// firmware info blocks and signal-file chunks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zent::hexfiles {

class Crc32Calculator {
public:
  // Entry i: the register after eight reflected shifts of i.
  static const std::array<uint32_t, 256> crc32table;

  static unsigned int computeCrcByByte(const unsigned char* bytes, uint32_t length);
  // count 16-bit words, each fed low byte first.
  static unsigned int computeCRC(const uint16_t* words, uint32_t count);

  // Continues a CRC: update(update(0, a, n), b, m) is the CRC of a followed by b.
  static uint32_t update(uint32_t crc, const unsigned char* bytes, size_t length);
};

} // namespace zent::hexfiles
