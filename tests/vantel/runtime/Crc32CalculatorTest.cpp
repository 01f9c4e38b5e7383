/*
 * Holds the CRC-32 calculator against fixed values and against zlib, the independent reference for
 * the length, alignment and split tests. The random input comes from fixed seeds, so a failure
 * repeats on the next run. The byte, word and incremental entry points have to agree on the same
 * bytes.
 */
#include "vantel/runtime/Crc32Calculator.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

using zent::hexfiles::Crc32Calculator;
using Bytes = std::vector<unsigned char>;

namespace {

const unsigned char* bytesOf(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(generator());
  return b;
}

uint32_t zlibCrc(const unsigned char* data, size_t n) {
  return static_cast<uint32_t>(crc32_z(0, data, n));
}

} // namespace

TEST(Crc32CalculatorTest, KnownValues) {
  EXPECT_EQ(Crc32Calculator::computeCrcByByte(bytesOf("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Calculator::computeCrcByByte(bytesOf("123456789"), 0), 0u);
  EXPECT_EQ(Crc32Calculator::computeCrcByByte(nullptr, 0), 0u);
  EXPECT_EQ(Crc32Calculator::computeCrcByByte(bytesOf("a"), 1), 0xE8B7BE43u);

  // These words are the text "12345678" with the low byte first: 0x3231 holds "1" (0x31) and then
  // "2" (0x32). The length passed to computeCRC counts words, so 4 covers 8 bytes.
  const uint16_t words[] = {0x3231, 0x3433, 0x3635, 0x3837};
  EXPECT_EQ(Crc32Calculator::computeCRC(words, 4), 0x9AE0DAAFu);
  EXPECT_EQ(Crc32Calculator::computeCRC(words, 4), Crc32Calculator::computeCrcByByte(bytesOf("12345678"), 8));
  EXPECT_EQ(Crc32Calculator::computeCRC(words, 0), 0u);
}

TEST(Crc32CalculatorTest, TableIsTheReflectedPolynomialTable) {
  const z_crc_t* reference = get_crc_table();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Crc32Calculator::crc32table[i], reference[i]) << i;
  EXPECT_EQ(Crc32Calculator::crc32table[1], 0x77073096u);
  // Index 128 has just its top bit set, which reaches the low end in the last of eight shifts, so
  // the entry is the reflected polynomial itself.
  EXPECT_EQ(Crc32Calculator::crc32table[128], 0xEDB88320u);
}

// Lengths and offsets around the vector path's 16- and 64-byte steps.
TEST(Crc32CalculatorTest, MatchesZlibForEveryLengthAndAlignment) {
  const Bytes data = randomBytes(600, 1);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t n = 0; n + offset <= 300; ++n) {
      ASSERT_EQ(Crc32Calculator::computeCrcByByte(data.data() + offset, static_cast<uint32_t>(n)),
                zlibCrc(data.data() + offset, n))
          << "offset " << offset << " length " << n;
    }
  }
  const Bytes large = randomBytes(1 << 20, 2);
  EXPECT_EQ(Crc32Calculator::computeCrcByByte(large.data(), static_cast<uint32_t>(large.size())),
            zlibCrc(large.data(), large.size()));
}

TEST(Crc32CalculatorTest, SplitAtEveryPointGivesTheWholeCrc) {
  const Bytes data = randomBytes(1000, 3);
  const uint32_t whole = zlibCrc(data.data(), data.size());
  for (size_t split = 0; split <= data.size(); ++split) {
    // The CRC of the first part is the start value for the second. Splits 0 and 1000 feed an empty
    // part, which must leave the value unchanged.
    uint32_t crc = Crc32Calculator::update(0, data.data(), split);
    ASSERT_EQ(Crc32Calculator::update(crc, data.data() + split, data.size() - split), whole) << split;
  }
}

TEST(Crc32CalculatorTest, WordsAreFedLowByteFirst) {
  const Bytes data = randomBytes(258, 4);
  std::vector<uint16_t> words(data.size() / 2);
  // Building the words by arithmetic fixes which byte is low, whatever the machine's byte order.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  EXPECT_EQ(Crc32Calculator::computeCRC(words.data(), static_cast<uint32_t>(words.size())),
            zlibCrc(data.data(), data.size()));
}
