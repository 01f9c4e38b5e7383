#pragma once

// Crafted chunk files: the directory of a file read as blocks, and the file written again
// with other blocks, its counts, backlinks and checksum as a writer would have made them, so
// that it looks sound to anything but the order of its lists.

#include <cstdint>
#include <vector>

#include "vantel/runtime/Crc32Calculator.h"
#include "vantel/signalfiles/ChunkFormat.h"

namespace zent::testing {

// A block of a directory: a type and the low halves of its positions.
struct DirectoryBlock {
  uint32_t type;
  std::vector<uint32_t> positions;
};

namespace crafted {

inline uint32_t at32(const std::vector<unsigned char>& bytes, uint64_t at) {
  return at + 4 <= bytes.size() ? static_cast<uint32_t>(legacy::loadLittleEndian(bytes.data() + at, 4)) : 0;
}

// Where the directory of a file written with one starts; 0 when there is none.
inline uint64_t directoryPosition(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 64) return 0;
  const uint64_t stop = bytes.size() - legacy::stopChunkSize;
  const uint64_t backlink = at32(bytes, stop + 12);
  if (backlink > stop || at32(bytes, stop - backlink + 4) != legacy::chunktypes::directory) return 0;
  return stop - backlink;
}

inline void put32(std::vector<unsigned char>& out, uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

} // namespace crafted

// The blocks of the directory; none for a file without directory.
inline std::vector<DirectoryBlock> directoryOf(const std::vector<unsigned char>& bytes) {
  std::vector<DirectoryBlock> blocks;
  const uint64_t directory = crafted::directoryPosition(bytes);
  if (directory == 0) return blocks;
  uint64_t at = directory + legacy::chunkHeaderSize + 4;
  for (uint32_t t = crafted::at32(bytes, directory + legacy::chunkHeaderSize); t > 0 && at + 8 <= bytes.size(); --t) {
    DirectoryBlock block{crafted::at32(bytes, at), {}};
    const uint32_t n = crafted::at32(bytes, at + 4);
    at += 8;
    for (uint32_t i = 0; i < n && at + 4 <= bytes.size(); ++i, at += 4) block.positions.push_back(crafted::at32(bytes, at));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The file with its directory and stop chunk replaced by ones of these blocks.
inline std::vector<unsigned char> withDirectory(const std::vector<unsigned char>& bytes,
                                                const std::vector<DirectoryBlock>& blocks) {
  const uint64_t directory = crafted::directoryPosition(bytes);
  if (directory == 0) return bytes;
  const uint64_t backlink = crafted::at32(bytes, directory + 12);
  std::vector<unsigned char> out(bytes.begin(), bytes.begin() + static_cast<long>(directory));
  std::vector<unsigned char> payload;
  uint64_t listed = 0;
  crafted::put32(payload, blocks.size());
  for (const DirectoryBlock& b : blocks) {
    crafted::put32(payload, b.type);
    crafted::put32(payload, b.positions.size());
    for (uint32_t p : b.positions) crafted::put32(payload, p);
    listed += b.positions.size();
  }
  out.insert(out.end(), legacy::chunkMagic, legacy::chunkMagic + 4);
  crafted::put32(out, legacy::chunktypes::directory);
  crafted::put32(out, payload.size());
  crafted::put32(out, backlink);
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), legacy::chunkMagic, legacy::chunkMagic + 4);
  crafted::put32(out, legacy::chunktypes::stop);
  crafted::put32(out, 5);
  crafted::put32(out, legacy::chunkHeaderSize + payload.size());
  crafted::put32(out, listed + 1);
  out.push_back(1);
  // The checksum chunk follows the start chunk; its CRC covers everything after it.
  constexpr size_t covered = legacy::startChunkSize + legacy::checksumChunkSize;
  const uint32_t crc = hexfiles::Crc32Calculator::update(0, out.data() + covered, out.size() - covered);
  legacy::storeLittleEndian(out.data() + legacy::startChunkSize + legacy::checksumFieldOffset, crc, 4);
  return out;
}

} // namespace zent::testing
