#pragma once

// Intel HEX text of data at absolute 32-bit addresses, for the firmware image tests, benchmarks
// and fuzz seeds: a linear-address record wherever the upper 16 bits change, data records of
// up to 16 bytes that never cross a 64 KiB boundary, and the end record.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zent::testing {

using HexSegments = std::map<uint32_t, std::vector<uint8_t>>;

inline void appendHexRecord(std::string& text, uint8_t type, uint16_t address, const uint8_t* data, size_t length) {
  char digits[3];
  unsigned sum = static_cast<unsigned>(length) + (address >> 8) + (address & 0xFF) + type;
  text += ':';
  const auto put = [&](unsigned byte) {
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
    text += digits;
  };
  put(static_cast<unsigned>(length));
  put(address >> 8);
  put(address & 0xFF);
  put(type);
  for (size_t i = 0; i < length; ++i) {
    put(data[i]);
    sum += data[i];
  }
  put(0x100 - (sum & 0xFF));
  text += '\n';
}

inline std::string hexText(const HexSegments& segments) {
  std::string text;
  int64_t upper = -1;
  for (const auto& [start, bytes] : segments) {
    for (size_t done = 0; done < bytes.size();) {
      const uint64_t address = uint64_t{start} + done;
      if (static_cast<int64_t>(address >> 16) != upper) {
        upper = static_cast<int64_t>(address >> 16);
        const uint8_t high[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        appendHexRecord(text, 4, 0, high, 2);
      }
      const size_t room = 0x10000 - (address & 0xFFFF);
      const size_t length = std::min({bytes.size() - done, size_t{16}, room});
      appendHexRecord(text, 0, static_cast<uint16_t>(address), bytes.data() + done, length);
      done += length;
    }
  }
  appendHexRecord(text, 1, 0, nullptr, 0);
  return text;
}

} // namespace zent::testing
