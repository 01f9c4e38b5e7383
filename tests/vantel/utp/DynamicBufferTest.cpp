/*
 * Checks how a buffer of fixed capacity keeps its position and its content length in step while
 * values are written, read and peeked. Writing advances both, reset takes the position back to 0
 * but keeps the length, and clear drops the content too. A test therefore writes, resets and then
 * reads. Calls that do not fit return false and leave position, length and output as they were.
 */
#include "vantel/utp/DynamicBuffer.h"

#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string bytes(const DynamicBuffer& b) { return std::string(b.getBuffer(), b.getLength()); }

TEST(DynamicBufferTest, PositioningRules) {
  DynamicBuffer b(1500, nullptr);
  // A position must lie below the capacity, so 1499 is the last one accepted; setting it also
  // stretches the content to 1499 bytes.
  EXPECT_FALSE(b.setPosition(1500));
  EXPECT_TRUE(b.setPosition(1499));
  EXPECT_EQ(b.getLength(), 1499);
  b.clear();
  EXPECT_FALSE(b.movePosition(-1));
  EXPECT_TRUE(b.setPosition(2));
  EXPECT_TRUE(b.movePosition(3));
  EXPECT_EQ(b.getPosition(), 5);
  EXPECT_FALSE(b.setLength(1501));
  // Shortening the content does not pull the position back: it stays at 5, beyond the 3 bytes
  // left.
  EXPECT_TRUE(b.setLength(3));
  EXPECT_EQ(b.getPosition(), 5);
  b.reset();
  EXPECT_EQ(b.getPosition(), 0);
  EXPECT_EQ(b.getLength(), 3);
}

TEST(DynamicBufferTest, StorageIsZeroFilledAndReadsStopAtTheContent) {
  DynamicBuffer b(1500, nullptr);
  for (int i = 0; i < 1500; ++i) EXPECT_EQ(b.getBuffer()[i], 0);
  ASSERT_TRUE(b.setPosition(10));
  EXPECT_EQ(b.getLength(), 10);
  uint8_t value = 0x55;
  EXPECT_FALSE(b.readUByte(value)) << "the byte at the position lies past the content";
  EXPECT_EQ(value, 0x55);
  EXPECT_EQ(b.getLength(), 10);
  ASSERT_TRUE(b.setPosition(9));
  EXPECT_TRUE(b.readUByte(value));
  EXPECT_EQ(value, 0);
  b.clear();
  b.writeUWord(0x0201);
  b.reset();
  uint32_t word = 0x12345678;
  EXPECT_FALSE(b.readULong(word));
  EXPECT_EQ(word, 0x12345678u);
  EXPECT_EQ(b.getPosition(), 0) << "a failed read leaves the position";
  uint16_t small = 0;
  EXPECT_TRUE(b.readUWord(small));
  EXPECT_EQ(small, 0x0201);
}

TEST(DynamicBufferTest, WritesAreBoundedByCapacity) {
  DynamicBuffer b(8, nullptr);
  char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(b.writeBlock(block, 8));
  // Writing may leave the position at the capacity itself, which setPosition refuses.
  EXPECT_EQ(b.getPosition(), 8);
  EXPECT_FALSE(b.writeUByte(9));
  EXPECT_EQ(b.getLength(), 8);
  b.reset();
  char out[9];
  EXPECT_FALSE(b.readBlock(out, 9));
  EXPECT_EQ(b.getPosition(), 0);
}

TEST(DynamicBufferTest, LittleEndianValues) {
  DynamicBuffer b(64, nullptr);
  b.writeUWord(0x0201);
  b.writeULong64(1);
  b.writeSLong(-2);
  b.writeSWord(-3);
  b.writeSByte(-4);
  // The explicit length, 2 + 8 + 4 + 2 + 1 = 17, keeps the embedded zeros from ending the string.
  EXPECT_EQ(bytes(b), std::string("\x01\x02\x01\0\0\0\0\0\0\0\xFE\xFF\xFF\xFF\xFD\xFF\xFC", 17));
  b.reset();
  uint16_t w;
  uint64_t q;
  int32_t l;
  int16_t s;
  int8_t c;
  ASSERT_TRUE(b.readUWord(w) && b.readULong64(q) && b.readSLong(l) && b.readSWord(s) && b.readSByte(c));
  EXPECT_EQ(w, 0x0201);
  EXPECT_EQ(q, 1u);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(c, -4);
}

TEST(DynamicBufferTest, FixedLengthStrings) {
  DynamicBuffer b(16, nullptr);
  EXPECT_TRUE(b.writeString("abc", 5));
  EXPECT_TRUE(b.writeString("abcdef", 3));
  EXPECT_EQ(bytes(b), std::string("abc\0\0abc", 8));
  DynamicBuffer tight(4, nullptr);
  // The padded field counts, not the text: 5 bytes exceed the capacity of 4, so nothing is
  // written.
  EXPECT_FALSE(tight.writeString("abc", 5));
  EXPECT_EQ(tight.getLength(), 0);
  EXPECT_TRUE(tight.writeString("ab"));
  EXPECT_EQ(bytes(tight), "ab");
}

TEST(DynamicBufferTest, CallerStorageAndPeek) {
  char storage[4] = {'w', 'x', 'y', 'z'};
  {
    DynamicBuffer b(4, storage);
    EXPECT_EQ(b.getBuffer(), storage);
    b.setLength(4);
    char two[2] = {0, 0};
    EXPECT_TRUE(b.peekBlock(2, two, 2));
    EXPECT_EQ(two[0], 'y');
    EXPECT_FALSE(b.peekBlock(3, two, 2));
    // In 32-bit arithmetic 0xFFFFFFFF + 2 wraps to 1, which would seem to lie within the 4 bytes.
    EXPECT_FALSE(b.peekBlock(0xFFFFFFFFu, two, 2));
    EXPECT_EQ(b.getPosition(), 0);
  }
  EXPECT_EQ(storage[0], 'w') << "caller's storage survives the buffer";
}

TEST(DynamicBufferTest, DebugDumpShowsPrintableBytes) {
  DynamicBuffer b(8, nullptr);
  const char data[4] = {'A', 0x00, 0x7F, static_cast<char>(0x80)};
  b.writeBlock(data, 4);
  std::ostringstream out;
  out << b;
  // 0x00 and 0x80 appear as dots, while 0x7F passes through unchanged.
  EXPECT_EQ(out.str(), std::string("[A.\x7F.]"));
  std::ostringstream viaPointer;
  viaPointer << &b;
  EXPECT_EQ(viaPointer.str(), out.str());
}

} // namespace
