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
#include <zlib.h>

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

// A block of a directory: a type and the low halves of its positions.
struct DirectoryBlock {
  uint32_t type;
  std::vector<uint32_t> positions;
};

// The blocks of the directory of a file written with one.
inline std::vector<DirectoryBlock> directoryOf(const std::vector<unsigned char>& bytes) {
  const auto chunks = walkChunks(bytes);
  std::vector<DirectoryBlock> blocks;
  if (chunks.size() < 2 || chunks[chunks.size() - 2].type != legacy::chunktypes::directory) {
    ADD_FAILURE() << "no directory";
    return blocks;
  }
  const std::vector<unsigned char>& p = chunks[chunks.size() - 2].payload;
  size_t at = 4;
  for (uint32_t t = 0; t < le32(p, 0); ++t) {
    DirectoryBlock block{le32(p, at), {}};
    const uint32_t n = le32(p, at + 4);
    at += 8;
    for (uint32_t i = 0; i < n; ++i, at += 4) block.positions.push_back(le32(p, at));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The file with its directory and stop chunk replaced by ones of these blocks, counts,
// backlinks and checksum as a writer would have made them: a crafted file that looks sound.
inline std::vector<unsigned char> withDirectory(const std::vector<unsigned char>& bytes,
                                                const std::vector<DirectoryBlock>& blocks) {
  const auto chunks = walkChunks(bytes);
  const WalkedChunk& before = chunks[chunks.size() - 3];
  std::vector<unsigned char> out(bytes.begin(), bytes.begin() + static_cast<long>(chunks[chunks.size() - 2].position));
  auto put = [&out](uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  std::vector<unsigned char> payload;
  uint32_t listed = 0;
  auto putPayload = [&payload](uint32_t value) {
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  putPayload(static_cast<uint32_t>(blocks.size()));
  for (const DirectoryBlock& b : blocks) {
    putPayload(b.type);
    putPayload(static_cast<uint32_t>(b.positions.size()));
    for (uint32_t p : b.positions) putPayload(p);
    listed += static_cast<uint32_t>(b.positions.size());
  }
  const uint64_t directoryAt = out.size();
  out.insert(out.end(), {'Z', 'E', 'N', 'T'});
  put(legacy::chunktypes::directory, 4);
  put(payload.size(), 4);
  put(directoryAt - before.position, 4);
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), {'Z', 'E', 'N', 'T'});
  put(legacy::chunktypes::stop, 4);
  put(5, 4);
  put(16 + payload.size(), 4);
  put(listed + 1, 4);
  put(1, 1);
  // The checksum chunk follows the 20-byte start chunk; its field covers what follows it.
  const uint32_t crc = static_cast<uint32_t>(crc32_z(0, out.data() + 43, out.size() - 43));
  legacy::storeLittleEndian(out.data() + 38, crc, 4);
  return out;
}

} // namespace zent::testing
