#pragma once

// Packs bytes as the nested container of a firmware container carries them: 5 property bytes,
// the size as a 64-bit little-endian number (all FF when the stream ends with its end mark
// instead), then the LZMA stream, with lc 3, lp 0, pb 2 and a dictionary of 32768 bytes.

#include <cstdint>
#include <vector>

namespace zent::testing {

std::vector<unsigned char> lzmaPacked(const std::vector<unsigned char>& raw, bool sizeUnknown = false);

} // namespace zent::testing
