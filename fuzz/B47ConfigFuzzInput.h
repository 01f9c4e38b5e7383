#pragma once

// A B47 configuration record from fuzz input: with the first byte's bit 0 clear, the remaining
// bytes as the whole record (zeros after them); with it set, the two-FA fixture with the bytes as
// edits (two offset bytes and a value each). size is at least 1.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"

namespace zent::fuzz {

inline pendlor::analyzer::TB47Config B47ConfigFrom(const uint8_t* data, size_t size) {
  pendlor::analyzer::TB47Config c;
  auto* bytes = reinterpret_cast<uint8_t*>(&c);
  if ((data[0] & 1) == 0) {
    std::memset(&c, 0, sizeof c);
    std::memcpy(bytes, data + 1, std::min(size - 1, sizeof c));
    return c;
  }
  c = pendlor::analyzer::b47fixture::Fixture();
  for (size_t i = 1; i + 3 <= size; i += 3) bytes[(data[i] << 8 | data[i + 1]) % sizeof c] = data[i + 2];
  return c;
}

} // namespace zent::fuzz
