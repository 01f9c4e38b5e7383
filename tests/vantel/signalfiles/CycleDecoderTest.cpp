#include "vantel/signalfiles/CycleDecoder.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/FileDecoder.h"

namespace zent::legacy {
namespace {

using testing::fromHex;

class CycleDecoderTest : public ::testing::Test {
protected:
  // Writes the cycles of one group with this layout (times 10, 20, ...) and opens the file.
  void writeAndOpen(const std::vector<std::pair<uint8_t, int16_t>>& layout,
                    const std::vector<std::vector<unsigned char>>& cycles, std::vector<long long> times = {}) {
    const std::string path = folder / "cycles.uff";
    {
      FileBuilder b;
      ASSERT_TRUE(testing::openPlain(b, path));
      ASSERT_TRUE(testing::declareGroup(b, layout));
      for (size_t n = 0; n < cycles.size(); ++n) {
        const long long time = times.empty() ? 10 * static_cast<long long>(n + 1) : times[n];
        ASSERT_TRUE(b.writeCycle(1, static_cast<int>(n), time, const_cast<unsigned char*>(cycles[n].data())));
      }
      ASSERT_TRUE(b.close());
    }
    ASSERT_TRUE(decoder.reset(path.c_str()));
  }

  testing::TempFolder folder{"cycledecoder"};
  FileDecoder decoder;
};

TEST_F(CycleDecoderTest, RandomPicturesRoundTrip) {
  // The picture group of a movie: two channels of 25 x 20 two-byte values.
  std::mt19937 random(11);
  std::vector<std::vector<unsigned char>> pictures;
  std::vector<unsigned char> picture(2000, 0);
  for (int n = 0; n < 120; ++n) {
    const int changes = n % 3 == 0 ? 2000 : static_cast<int>(random() % 40);  // noisy or a few pixels
    for (int k = 0; k < changes; ++k) picture[random() % 2000] = static_cast<unsigned char>(random());
    pictures.push_back(picture);
  }
  writeAndOpen({{2, 500}, {2, 500}}, pictures);
  ASSERT_EQ(decoder.getCycleCount(1), 120);
  ASSERT_EQ(decoder.getCycleSize(1), 2000);
  std::vector<unsigned char> cycle(2000);
  int image = -1;
  long long time = -1;
  for (int n = 0; n < 120; ++n) {
    ASSERT_TRUE(decoder.decodeNextCycle(1, &image, &time, cycle.data())) << n;
    ASSERT_EQ(cycle, pictures[size_t(n)]) << n;
    EXPECT_EQ(image, n);
    EXPECT_EQ(time, 10 * (n + 1));
  }
  EXPECT_FALSE(decoder.decodeNextCycle(1, &image, &time, cycle.data())) << "after the last cycle";
  for (int n : {119, 5, 0, 64}) {
    ASSERT_TRUE(decoder.getFullyDecodedCycle(1, n, &image, &time, cycle.data()));
    EXPECT_EQ(cycle, pictures[size_t(n)]) << "random access to " << n;
  }
}

TEST_F(CycleDecoderTest, DeltaOfFourByteValuesTakesTheChangedOnes) {
  writeAndOpen({{4, 3}}, {fromHex("01000000 02000000 03000000"), fromHex("0b000000 02000000 0d000000")});
  long long positions[2];
  ASSERT_TRUE(decoder.getDirEntries(0x30001, positions));
  unsigned char mask = 0, values[12];
  int valuesSize = 0;
  ASSERT_TRUE(decoder.decodeDeltaCycle(positions[0], nullptr, nullptr, 1, &mask, values, 12, &valuesSize));
  EXPECT_EQ(mask, 0x05);
  EXPECT_EQ(valuesSize, 8);
  std::vector<unsigned char> cycle(12);
  ASSERT_TRUE(decoder.getFullyDecodedCycle(1, 1, nullptr, nullptr, cycle.data()));
  EXPECT_EQ(cycle, fromHex("0b000000 02000000 0d000000"));
}

TEST_F(CycleDecoderTest, RandomAccessStartsAtTheFullCycleBefore) {
  // Cycle n changes value n - 1 as well, so a cycle is right only when every delta before it
  // back to the full cycle was applied.
  std::vector<std::vector<unsigned char>> cycles(1, std::vector<unsigned char>(16, 0));
  for (unsigned char n = 1; n < 6; ++n) {
    cycles.push_back(cycles.back());
    cycles.back()[n - 1] = static_cast<unsigned char>(10 + n);
  }
  writeAndOpen({{1, 16}}, cycles);  // one full, then deltas
  std::vector<unsigned char> cycle(16);
  int image = 0;
  ASSERT_TRUE(decoder.getFullyDecodedCycle(1, 3, &image, nullptr, cycle.data()));  // the third delta
  EXPECT_EQ(cycle, cycles[3]);
  EXPECT_EQ(image, 3);
  // The decoder now stands after cycle 3: the next one is decoded on top of it alone.
  ASSERT_TRUE(decoder.decodeNextCycle(1, &image, nullptr, cycle.data()));
  EXPECT_EQ(cycle, cycles[4]);
  ASSERT_TRUE(decoder.getFullyDecodedCycle(1, 5, &image, nullptr, cycle.data()));
  EXPECT_EQ(cycle, cycles[5]);
  ASSERT_TRUE(decoder.getFullyDecodedCycle(1, 1, &image, nullptr, cycle.data())) << "back again";
  EXPECT_EQ(cycle, cycles[1]);
  EXPECT_FALSE(decoder.getFullyDecodedCycle(1, 6, &image, nullptr, cycle.data()));
  EXPECT_FALSE(decoder.getFullyDecodedCycle(1, -1, &image, nullptr, cycle.data()));
  EXPECT_FALSE(decoder.getFullyDecodedCycle(2, 0, &image, nullptr, cycle.data()));
}

TEST_F(CycleDecoderTest, TheNextIndexIsDecodedAloneAndOthersNeedAFullCycle) {
  // Deltas only: no cycle can be reached by searching back, only the decoder's next one.
  const std::string path = folder / "deltas.uff";
  {
    FileBuilder b;
    ASSERT_TRUE(testing::openPlain(b, path));
    ASSERT_TRUE(testing::declareGroup(b, {{1, 16}}));
    for (unsigned char n = 0; n < 4; ++n) {
      unsigned char mask[2] = {static_cast<unsigned char>(1u << n), 0}, value = n;
      ASSERT_TRUE(b.writeDeltaCycle(1, n, n, mask, 2, &value, 1));
    }
    ASSERT_TRUE(b.close());
  }
  ASSERT_TRUE(decoder.reset(path.c_str()));
  const std::string scanned = folder / "scanned.uff";
  {
    // Cycles written past the encoder are in no group directory: a copy without it is scanned.
    FileBuilder copy;
    ASSERT_TRUE(copy.openAsCopy(scanned.c_str(), &decoder, [](int type, int, const void*) { return type != 0x20004; }));
    ASSERT_TRUE(copy.close());
  }
  ASSERT_TRUE(decoder.reset(scanned.c_str()));
  ASSERT_EQ(decoder.getCycleCount(1), 4);
  std::vector<unsigned char> cycle(16);
  EXPECT_FALSE(decoder.getFullyDecodedCycle(1, 2, nullptr, nullptr, cycle.data())) << "no full cycle before";
  ASSERT_TRUE(decoder.decodeNextCycle(1, nullptr, nullptr, cycle.data()));
  ASSERT_TRUE(decoder.getFullyDecodedCycle(1, 1, nullptr, nullptr, cycle.data())) << "the next index";
  EXPECT_EQ(cycle[1], 1);
  EXPECT_FALSE(decoder.getFullyDecodedCycle(1, 3, nullptr, nullptr, cycle.data()));
}

TEST_F(CycleDecoderTest, NearestCycleByTime) {
  std::vector<std::vector<unsigned char>> cycles(6, std::vector<unsigned char>(4, 0));
  writeAndOpen({{1, 4}}, cycles, {100, 200, 300, 300, 300, 400});
  EXPECT_EQ(decoder.getMinimumTimestamp(1), 100);
  EXPECT_EQ(decoder.getMaximumTimestamp(1), 400);
  struct Case {
    long long time;
    int index;
    long long found;
  };
  const Case cases[] = {
      {50, 0, 100},   // before the first
      {100, 0, 100},  // exactly the first
      {150, 0, 100},  // exactly between: the earlier
      {160, 1, 200},
      {300, 2, 300},  // equal times: the first of them
      {350, 4, 300},  // between the last 300 and 400: the earlier
      {999, 5, 400},  // after the last
  };
  for (const Case& c : cases) {
    long long found = 0;
    int index = 0;
    EXPECT_EQ(decoder.getNearestCyclePos(1, c.time, &found, &index), decoder.getCyclePos(1, c.index)) << c.time;
    EXPECT_EQ(index, c.index) << c.time;
    EXPECT_EQ(found, c.found) << c.time;
  }
  long long found = 0;
  int index = 0;
  EXPECT_EQ(decoder.getNearestCyclePos(2, 100, &found, &index), -1);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(decoder.getMinimumTimestamp(2), -1);
}

TEST_F(CycleDecoderTest, DeltaWhoseMaskDisagreesWithItsValuesIsRefused) {
  const std::string path = folder / "mask.uff";
  {
    FileBuilder b;
    ASSERT_TRUE(testing::openPlain(b, path));
    ASSERT_TRUE(testing::declareGroup(b, {{2, 4}}));
    unsigned char full[8] = {};
    ASSERT_TRUE(b.writeFullCycle(1, 0, 0, full, 8));
    unsigned char mask = 0x03, values[2] = {1, 2};  // two values named, one delivered
    ASSERT_TRUE(b.writeDeltaCycle(1, 1, 1, &mask, 1, values, 2));
    unsigned char tooMany[10] = {};
    ASSERT_TRUE(b.writeDeltaCycle(1, 2, 2, &mask, 1, tooMany, 10));  // more than a cycle
    ASSERT_TRUE(b.writeFullCycle(1, 3, 3, full, 6));                 // short of a cycle
    unsigned char one = 0x01;
    ASSERT_TRUE(b.writeDeltaCycle(1, 4, 4, &one, 1, tooMany, 4));   // one value named, two delivered
    ASSERT_TRUE(b.close());
  }
  // Cycles written past the encoder are in no group directory: a copy without it is scanned.
  const std::string scanned = folder / "scanned.uff";
  ASSERT_TRUE(decoder.reset(path.c_str()));
  {
    FileBuilder copy;
    ASSERT_TRUE(copy.openAsCopy(scanned.c_str(), &decoder, [](int type, int, const void*) { return type != 0x20004; }));
    ASSERT_TRUE(copy.close());
  }
  ASSERT_TRUE(decoder.reset(scanned.c_str()));
  ASSERT_EQ(decoder.getCycleCount(1), 5);
  unsigned char cycle[8];
  EXPECT_TRUE(decoder.decodeNextCycle(1, nullptr, nullptr, cycle));
  for (int n = 1; n < 5; ++n) EXPECT_FALSE(decoder.decodeNextCycle(1, nullptr, nullptr, cycle)) << n;
}

} // namespace
} // namespace zent::legacy
