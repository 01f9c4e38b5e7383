#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace zent::utilities {

// Fixed-width little-endian integers on byte streams, for the library's binary files.
inline void writeLittleEndian(std::ostream& out, uint64_t value, int width) {
  char bytes[8];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.write(bytes, width);
}

// On a short read the stream fails and value is left unchanged.
template <typename T>
bool readLittleEndian(std::istream& in, T& value) {
  unsigned char bytes[sizeof(T)];
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof(T))) return false;
  uint64_t result = 0;
  for (size_t i = 0; i < sizeof(T); ++i) result |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  value = static_cast<T>(result);
  return true;
}

} // namespace zent::utilities
