#pragma once

// Movies the tests write into memory: a builder opened without automatic information, its
// chunks walked back, and strings of the chunk format as hex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/Lumo600MovieBuilder.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"

namespace zent::testing {

// A string field: its unit count and UTF-16LE units, as hex.
inline std::string stringHex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  auto byte = [](unsigned value) { return std::string{digits[value >> 4], digits[value & 15]}; };
  std::string hex = byte(text.size() & 0xFF) + byte(text.size() >> 8) + " ";
  for (unsigned char c : text) hex += byte(c) + "00 ";
  return hex;
}

inline bool openMovie(legacy::Lumo600MovieBuilder& b, std::vector<unsigned char>& bytes) {
  b.disableAutomaticInfo();
  b.setCopyright("C", "C");
  return b.open(std::make_unique<legacy::MemoryChunkOutput>(bytes), "m.uff", true, "Sw", "1.0", "User", nullptr);
}

inline bool declareSensor(legacy::Lumo600MovieBuilder& b, const char* serial = "SN1") {
  const unsigned char zeroes[32] = {};
  return b.addLumo600Group(25000, serial, "FW", 31, zeroes);
}

inline std::vector<WalkedChunk> chunksOfType(const std::vector<unsigned char>& bytes, uint32_t type) {
  std::vector<WalkedChunk> found;
  for (auto& c : walkChunks(bytes)) {
    if (c.type == type) found.push_back(std::move(c));
  }
  return found;
}

} // namespace zent::testing
