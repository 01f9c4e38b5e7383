/*
 * Checks the bytes that a chunk builder produces for its fields and its header. A test resets the
 * builder with a type, adds fields that report refusal by returning false, and compares the
 * payload with hex text. The UTF-8 switch is static and so outlives a builder, which is why the
 * fixture turns it off after each test.
 */
#include "vantel/signalfiles/ChunkBuilder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/signalfiles/ChunkWalk.h"

namespace zent::legacy {
namespace {

using testing::fromHex;

class ChunkBuilderTest : public ::testing::Test {
protected:
  void TearDown() override { ChunkBuilder::disableUtf8(); }

  std::vector<unsigned char> payload() {
    // getPayload receives only a pointer, so the buffer must have its full size beforehand.
    std::vector<unsigned char> bytes(static_cast<size_t>(chunk.getPayloadSize()));
    chunk.getPayload(bytes.data());
    return bytes;
  }

  ChunkBuilder chunk;
};

TEST_F(ChunkBuilderTest, FieldsAreLittleEndianAndHeaderFollowsThePayload) {
  chunk.reset(0x30001);
  ASSERT_TRUE(chunk.addByte('\x81') && chunk.addShort(-2) && chunk.addInt(0x01020304) &&
              chunk.addLong(0x0102030405060708LL) && chunk.addFloat(1.0f) && chunk.addDouble(-2.0));
  EXPECT_EQ(payload(), fromHex("81 feff 04030201 0807060504030201 0000803f 00000000000000c0"));
  EXPECT_EQ(chunk.getTotalSize(), 16 + 27);

  std::vector<unsigned char> whole(static_cast<size_t>(chunk.getTotalSize()));
  chunk.getChunk(whole.data());
  // After the four opening bytes come the type 0x30001 and the payload size 0x1b, both
  // little-endian, then four zero bytes. The size is 1 + 2 + 4 + 8 + 4 + 8 = 27 and leaves out the
  // 16 header bytes.
  EXPECT_EQ(std::vector<unsigned char>(whole.begin(), whole.begin() + 16),
            fromHex("5a454e54 01000300 1b000000 00000000"));

  chunk.reset(2);
  EXPECT_EQ(chunk.getPayloadSize(), 0);
  EXPECT_EQ(chunk.getType(), 2);
}

TEST_F(ChunkBuilderTest, StringsAsCountAndUtf16Units) {
  // The leading 16-bit count is in UTF-16 units, not characters: U+1F600 becomes D83D DE00 and
  // counts as 2.
  struct Case {
    const char* name;
    bool utf8;
    std::string text;
    const char* stored;
  };
  const Case cases[] = {
      {"empty", false, "", "0000"},
      {"latin-1 one unit per byte", false, "A\xE9", "0200 4100 e900"},
      {"utf-8 e acute", true, "A\xC3\xA9", "0200 4100 e900"},
      {"utf-8 euro sign", true, "\xE2\x82\xAC", "0100 ac20"},
      {"utf-8 beyond the plane: a surrogate pair", true, "\xF0\x9F\x98\x80", "0200 3dd8 00de"},
      {"not utf-8 with the switch on: kept as latin-1", true, "A\xE9", "0200 4100 e900"},
      {"euro bytes with the switch off", false, "\xE2\x82\xAC", "0300 e200 8200 ac00"},
  };
  for (const Case& c : cases) {
    c.utf8 ? ChunkBuilder::enableUtf8() : ChunkBuilder::disableUtf8();
    chunk.reset(0x20003);
    ASSERT_TRUE(chunk.addAsciiString(c.text.c_str())) << c.name;
    EXPECT_EQ(payload(), fromHex(c.stored)) << c.name;
  }
}

TEST_F(ChunkBuilderTest, StringLimitsAndBadArguments) {
  // 32767 is the largest signed 16-bit count; one unit more would turn negative, and the decoder
  // refuses a negative count.
  const std::string longest(32767, 'x');
  EXPECT_TRUE(chunk.addAsciiString(longest.c_str()));
  EXPECT_EQ(chunk.getPayloadSize(), 2 + 2 * 32767);

  chunk.reset(0);
  const std::string tooLong(32768, 'x');
  EXPECT_FALSE(chunk.addAsciiString(tooLong.c_str()));
  EXPECT_FALSE(chunk.addAsciiString(nullptr));
  EXPECT_FALSE(chunk.addAsciiString("abc", -1));
  EXPECT_FALSE(chunk.addUnicodeString(nullptr));
  EXPECT_FALSE(chunk.addBytes(nullptr, 3));
  EXPECT_FALSE(chunk.addBytes("abc", -1));
  EXPECT_EQ(chunk.getPayloadSize(), 0) << "a refused field leaves the chunk as it was";

  // A length cuts the text; a 16-bit text is taken as given.
  EXPECT_TRUE(chunk.addAsciiString("abc", 2));
  EXPECT_TRUE(chunk.addUnicodeString(u"\u20ac"));
  EXPECT_EQ(payload(), fromHex("0200 6100 6200 0100 ac20"));
}

TEST_F(ChunkBuilderTest, BufferGrowsAndKeepsItsBytes) {
  std::vector<unsigned char> data(10000);
  // Multiplying by the odd number 7 makes the bytes repeat only after 256 places, so a small shift
  // shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(chunk.addInt(42));
  ASSERT_TRUE(chunk.addBytes(data.data(), 4092));  // exactly at the first capacity
  // The buffer is full at 4 + 4092 = 4096 bytes, so this call has to enlarge it and carry the
  // earlier bytes over.
  ASSERT_TRUE(chunk.addBytes(data.data(), static_cast<int>(data.size())));
  std::vector<unsigned char> p = payload();
  ASSERT_EQ(p.size(), 4 + 4092 + data.size());
  EXPECT_EQ(testing::le32(p, 0), 42u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), p.begin() + 4096));
}

} // namespace
} // namespace zent::legacy
