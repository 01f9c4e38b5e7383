#pragma once

// The reflected CRC-32 of the analyzers' flash images (polynomial $EDB88320, the CRC of zlib
// and IEEE 802.3), as a bare update: the caller starts with $FFFFFFFF and inverts the result.

#include <cstdint>

namespace pendlor::analyzer {

// The CRC after the length bytes of the buffer; a length of 0 leaves it unchanged.
uint32_t UpdateCrc32(uint32_t crc, const void* buffer, uint32_t length);

} // namespace pendlor::analyzer
