/*
 * Reads chunks back from real files. openWith writes a file with one content chunk, closes it,
 * reopens it through the file decoder and places the chunk decoder at the position found in the
 * directory. Reads then move forward through the payload by way of a window on the file, and
 * another pass needs a new reset with the same position. The UTF-8 switch of ChunkBuilder also
 * governs how strings are read, so the fixture turns it off afterwards.
 */
#include "vantel/signalfiles/ChunkDecoder.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/FileDecoder.h"

namespace zent::legacy {
namespace {

using testing::fromHex;

// Files of one content chunk, read through the chunk decoder.
class ChunkDecoderTest : public ::testing::Test {
protected:
  void TearDown() override { ChunkBuilder::disableUtf8(); }

  // Opens a file whose only content chunk (type 0x20003) has this payload; returns its position.
  long long openWith(const std::vector<unsigned char>& payload) {
    const std::string path = folder / "chunk.uff";
    FileBuilder b;
    EXPECT_TRUE(testing::openPlain(b, path));
    ChunkBuilder& c = *b.getChunkBuilder();
    c.reset(0x20003);
    EXPECT_TRUE(c.addBytes(payload.data(), static_cast<int>(payload.size())) && b.addChunkFromInternalBuilder());
    EXPECT_TRUE(b.close());
    EXPECT_TRUE(decoder.reset(path.c_str()));
    long long position = 0;
    // The file holds one chunk of this type, so a single position is enough room for the answer.
    EXPECT_TRUE(decoder.getDirEntries(0x20003, &position));
    EXPECT_TRUE(chunk().reset(&decoder, position));
    return position;
  }

  ChunkDecoder& chunk() { return *decoder.getChunkDecoder(); }

  testing::TempFolder folder{"chunkdecoder"};
  FileDecoder decoder;
};

TEST_F(ChunkDecoderTest, LargePayloadsStreamThroughTheWindowInAnySplit) {
  std::vector<unsigned char> payload(200000);
  // 131 * 65536 is a multiple of 256, so without the added i >> 16 bytes one window apart would be
  // equal and stale window contents would go unnoticed. With it, byte 0 is 0 and byte 65536 is 1.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 131 + (i >> 16));
  const long long position = openWith(payload);
  // The steps lie just below, at and just above the window of 65536 bytes, and the last one takes
  // the whole payload in one read.
  for (int step : {1, 7, 4096, 65535, 65536, 65537, 100000, 200000}) {
    ASSERT_TRUE(chunk().reset(&decoder, position));
    std::vector<unsigned char> back;
    std::vector<unsigned char> piece(static_cast<size_t>(step));
    while (chunk().getRemainingSize() > 0) {
      // The last piece is usually shorter: steps of 65536 leave 200000 - 196608 = 3392 bytes, and
      // asking for more than remains would fail.
      const int n = std::min(step, chunk().getRemainingSize());
      ASSERT_TRUE(chunk().readBytes(piece.data(), n)) << step;
      back.insert(back.end(), piece.begin(), piece.begin() + n);
    }
    EXPECT_EQ(back, payload) << "step " << step;
    EXPECT_FALSE(chunk().readBytes(piece.data(), 1));
  }
  // Two reads split at every place around the window's edges, and at every 997th elsewhere.
  std::vector<size_t> splits;
  for (size_t at = 0; at <= payload.size(); at += 997) splits.push_back(at);
  // The payload reaches past three full windows, and each edge is tried from three bytes before to
  // three bytes after.
  for (size_t edge : {65536u, 131072u, 196608u}) {
    for (size_t at = edge - 3; at <= edge + 3; ++at) splits.push_back(at);
  }
  std::vector<unsigned char> back(payload.size());
  for (size_t at : splits) {
    ASSERT_TRUE(chunk().reset(&decoder, position));
    ASSERT_TRUE(chunk().readBytes(back.data(), static_cast<int>(at)));
    ASSERT_TRUE(chunk().readBytes(back.data() + at, static_cast<int>(payload.size() - at)));
    ASSERT_EQ(back, payload) << "split at " << at;
  }
  // With a limit the window holds less, and reads beyond it still come from the file.
  ASSERT_TRUE(chunk().reset(&decoder, position, 8));
  unsigned char head[16];
  ASSERT_TRUE(chunk().readBytes(head, 16));
  EXPECT_TRUE(std::equal(head, head + 16, payload.begin()));
}

TEST_F(ChunkDecoderTest, TypedReadsAndSkips) {
  openWith(fromHex("81 feff 04030201 0807060504030201 0000803f 00000000000000c0 aa"));
  char b;
  short s;
  int i;
  long long l;
  float f;
  double d;
  ASSERT_TRUE(chunk().readByte(&b) && chunk().readShort(&s) && chunk().readInt(&i) && chunk().readLong(&l) &&
              chunk().readFloat(&f) && chunk().readDouble(&d));
  EXPECT_EQ(static_cast<unsigned char>(b), 0x81);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(l, 0x0102030405060708LL);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(d, -2.0);
  // The typed reads took 1 + 2 + 4 + 8 + 4 + 8 = 27 of the 28 bytes, which leaves aa for the
  // refusals below.
  EXPECT_EQ(chunk().getRemainingSize(), 1);
  EXPECT_FALSE(chunk().skipBytes(1)) << "a skip must end inside the payload";
  EXPECT_FALSE(chunk().readInt(&i));
  EXPECT_EQ(chunk().getRemainingSize(), 1) << "a failed read moves nothing";
  EXPECT_EQ(chunk().getType(), 0x20003);
}

TEST_F(ChunkDecoderTest, StringsAreCutToTheCapacityAndTheRestPassedOver) {
  std::vector<unsigned char> payload = fromHex("dc05");  // 1500 units
  for (int n = 0; n < 1500; ++n) {
    payload.push_back(static_cast<unsigned char>('a' + n % 26));
    payload.push_back(0);
  }
  // Three more strings follow: one unit, the euro sign; three units, A, e acute and the euro sign;
  // and the count ffff, which is -1 as a signed 16-bit number.
  const auto tail = fromHex("0100 ac20  0300 4100 e900 ac20  ffff  ");
  payload.insert(payload.end(), tail.begin(), tail.end());
  openWith(payload);

  char text[1000];
  ASSERT_TRUE(chunk().readAsciiString(text, 1000));
  // The capacity includes the terminating zero, so 999 characters fit and the other 501 units are
  // skipped.
  EXPECT_EQ(std::strlen(text), 999u);
  EXPECT_EQ(text[998], 'a' + 998 % 26);

  // The field after the long string is read in its place.
  ASSERT_TRUE(chunk().readAsciiString(text, 1000));
  EXPECT_STREQ(text, "?") << "the euro sign has no Latin-1 byte";
  ChunkBuilder::enableUtf8();
  // A takes one byte, e acute two and the terminator one, which fills the four; the euro sign
  // would need three more.
  ASSERT_TRUE(chunk().readAsciiString(text, 4));
  EXPECT_STREQ(text, "A\xC3\xA9") << "cut before the euro sign, which does not fit";
  EXPECT_FALSE(chunk().readAsciiString(text, 1000)) << "a negative count";
  // The failed read empties the text, so the caller does not see the previous string.
  EXPECT_STREQ(text, "");
}

} // namespace
} // namespace zent::legacy
