/*
 * Pins the low-level rules of the chunk format against worked values: file positions regain their
 * upper 32 bits from the stored lower halves, and the 16-byte header keeps its exact byte layout
 * in both directions.
 */
#include "vantel/signalfiles/ChunkFormat.h"

#include <vector>

#include <gtest/gtest.h>

namespace zent::legacy {
namespace {

TEST(ChunkFormatTest, RestoresHighHalvesOfPositions) {
  struct Case {
    const char* name;
    std::vector<uint32_t> low;
    // Upper half of the first position. It rises by one wherever a low half is smaller than the
    // one before, as from 0xFFFFFF00 to 0x10.
    uint32_t highStart;
    std::vector<uint64_t> restored;
  };
  const Case cases[] = {
      {"below 4 GiB", {0, 20, 43}, 0, {0, 20, 43}},
      {"crossing 4 GiB", {0xFFFFFF00u, 0x10}, 0, {0xFFFFFF00ull, 0x100000010ull}},
      {"crossing twice", {0x10, 0xF0000000u, 0x20, 0xF0000000u, 0x30}, 0,
       {0x10, 0xF0000000ull, 0x100000020ull, 0x1F0000000ull, 0x200000030ull}},
      {"equal halves stay", {5, 5}, 0, {5, 5}},
      {"group directories at the end of a large file", {0x100, 0x200}, 1, {0x100000100ull, 0x100000200ull}},
      {"empty", {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(restorePositions(c.low.data(), c.low.size(), c.highStart), c.restored) << c.name;
}

TEST(ChunkFormatTest, HeaderRoundTripsFieldByField) {
  const CHUNK_HEADER h{{'Z', 'E', 'N', 'T'}, 0x30001, 0x1234, 0xCAFE};
  unsigned char bytes[16];
  encodeChunkHeader(h, bytes);
  // Written out by hand because a round trip alone would pass with any consistent layout;
  // little-endian order turns 0x30001 into 1, 0, 3, 0.
  const unsigned char expected[16] = {'Z', 'E', 'N', 'T', 1, 0, 3, 0, 0x34, 0x12, 0, 0, 0xFE, 0xCA, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), std::vector<unsigned char>(expected, expected + 16));
  CHUNK_HEADER back = decodeChunkHeader(bytes);
  EXPECT_EQ(back.type, h.type);
  EXPECT_EQ(back.payloadSize, h.payloadSize);
  EXPECT_EQ(back.backlink, h.backlink);
}

} // namespace
} // namespace zent::legacy
