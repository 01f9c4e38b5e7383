/*
 * Checks the CRC-32 update step against the standard check value and against zlib. UpdateCrc32
 * inverts nothing itself: the caller starts with 0xFFFFFFFF and complements the last result, which
 * lets a result be passed straight on to the next piece.
 */
#include "pendlor/analyzer/UnitZentCRC.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using pendlor::analyzer::UpdateCrc32;

uint32_t ZlibCrc(const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

TEST(UpdateCrc32Test, CheckValueOfTheNineDigits) {
  const char digits[] = "123456789";
  EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
}

// The update is a bare step: splitting a buffer anywhere, at any alignment, gives zlib's CRC.
TEST(UpdateCrc32Test, SplitAnywhereMatchesZlib) {
  std::mt19937 random(1234);
  // The largest offset is 7 and the largest length 4999, so the reads end within the 8 spare
  // bytes.
  std::vector<uint8_t> buffer(5000 + 8);
  for (auto& b : buffer) b = static_cast<uint8_t>(random());
  for (int round = 0; round < 300; ++round) {
    const size_t offset = random() % 8;
    const size_t length = random() % 5000;
    // The + 1 lets split equal length, which leaves the second piece empty.
    const size_t split = length == 0 ? 0 : random() % (length + 1);
    const uint8_t* data = buffer.data() + offset;
    const uint32_t first = UpdateCrc32(0xFFFFFFFFu, data, static_cast<uint32_t>(split));
    const uint32_t whole = UpdateCrc32(first, data + split, static_cast<uint32_t>(length - split));
    ASSERT_EQ(~whole, ZlibCrc(data, length)) << "offset " << offset << " length " << length << " split " << split;
  }
}

TEST(UpdateCrc32Test, LengthZeroLeavesTheCrcUnchanged) {
  const uint8_t byte = 0x5A;
  EXPECT_EQ(UpdateCrc32(0x12345678u, &byte, 0), 0x12345678u);
  EXPECT_EQ(UpdateCrc32(0xFFFFFFFFu, nullptr, 0), 0xFFFFFFFFu);
}

} // namespace
