#pragma once

// Test-side view of chunk files: the chunks of a byte image walked one by one from the
// start, and byte images written as hex text.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/ChunkFormat.h"

namespace zent::testing {

struct WalkedChunk {
  uint64_t position;
  uint32_t type;
  uint32_t backlink;
  std::vector<unsigned char> payload;
};

// Every chunk from offset 0; fails the test when a header is broken or a chunk overruns.
inline std::vector<WalkedChunk> walkChunks(const std::vector<unsigned char>& bytes) {
  std::vector<WalkedChunk> chunks;
  uint64_t position = 0;
  while (position < bytes.size()) {
    if (bytes.size() - position < 16) {
      ADD_FAILURE() << "truncated header at " << position;
      break;
    }
    legacy::CHUNK_HEADER h = legacy::decodeChunkHeader(bytes.data() + position);
    if (std::string(h.magic, 4) != "ZENT" || h.payloadSize > bytes.size() - position - 16) {
      ADD_FAILURE() << "broken chunk at " << position;
      break;
    }
    auto from = bytes.begin() + static_cast<long>(position + 16);
    chunks.push_back({position, h.type, h.backlink, {from, from + h.payloadSize}});
    position += 16 + h.payloadSize;
  }
  return chunks;
}

inline std::vector<uint32_t> typesOf(const std::vector<WalkedChunk>& chunks) {
  std::vector<uint32_t> types;
  for (const auto& c : chunks) types.push_back(c.type);
  return types;
}

inline std::vector<unsigned char> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t le32(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<uint32_t>(legacy::loadLittleEndian(bytes.data() + at, 4));
}

} // namespace zent::testing
