#include "vantel/signalfiles/CycleProcessor.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"

namespace zent::legacy {
namespace {

using testing::fromHex;
constexpr uint32_t F = chunktypes::fullCycle, D = chunktypes::deltaCycle;

// A builder on memory with one group of the given channels (bytes per value, value count).
class CycleProcessorTest : public ::testing::Test {
protected:
  void declare(const std::vector<std::pair<uint8_t, int16_t>>& layout) {
    builder->disableAutomaticInfo();
    ASSERT_TRUE(builder->open(std::make_unique<MemoryChunkOutput>(bytes), "c.uff", 1, 0, false, "a", "b", nullptr,
                              nullptr));
    ASSERT_TRUE(testing::declareGroup(*builder, layout));
  }

  // The cycle chunks written so far.
  std::vector<testing::WalkedChunk> cycles() {
    std::vector<testing::WalkedChunk> found;
    for (auto& c : testing::walkChunks(bytes)) {
      if (c.type == F || c.type == D) found.push_back(c);
    }
    return found;
  }

  std::vector<uint32_t> cycleTypes() { return testing::typesOf(cycles()); }

  // The part of a cycle chunk after image number, group and time.
  static std::vector<unsigned char> body(const testing::WalkedChunk& c) { return {c.payload.begin() + 16, c.payload.end()}; }

  std::vector<unsigned char> bytes;
  std::unique_ptr<FileBuilder> builder = std::make_unique<FileBuilder>();
};

TEST_F(CycleProcessorTest, DeltaCyclesHoldTheMaskAndTheChangedValues) {
  declare({{2, 6}, {4, 1}});
  std::vector<unsigned char> cycle(16, 0);
  cycle[0] = 9;
  ASSERT_TRUE(builder->writeCycle(1, 0, 0, cycle.data()));  // first: full
  ASSERT_TRUE(builder->writeCycle(1, 1, 0, cycle.data()));  // identical
  cycle[12] = 0x77;                                        // the last value only
  ASSERT_TRUE(builder->writeCycle(1, 2, 0, cycle.data()));
  cycle[2] = 1;                                            // value 1, one of the 2-byte ones
  cycle[12] = 0;
  ASSERT_TRUE(builder->writeCycle(1, 3, 0, cycle.data()));
  ASSERT_TRUE(builder->writeCycle(1, 4, 0, cycle.data()));  // identical after a change
  for (int i = 0; i < 16; ++i) cycle[size_t(i)] ^= 0xFF;   // everything: full again
  ASSERT_TRUE(builder->writeCycle(1, 5, 0, cycle.data()));

  auto c = cycles();
  ASSERT_EQ(testing::typesOf(c), (std::vector<uint32_t>{F, D, D, D, D, F}));
  EXPECT_EQ(body(c[1]), fromHex("00"));
  EXPECT_EQ(body(c[2]), fromHex("40 77000000"));
  EXPECT_EQ(body(c[3]), fromHex("42 0100 00000000"));
  EXPECT_EQ(body(c[4]), fromHex("00"));
  EXPECT_EQ(body(c[5]).size(), 16u);
}

TEST_F(CycleProcessorTest, ADeltaMustBeSmallerThanTheCycle) {
  declare({{2, 1}});  // S = 2, M = 1
  unsigned char value[2] = {1, 0};
  ASSERT_TRUE(builder->writeCycle(1, 0, 0, value));
  ASSERT_TRUE(builder->writeCycle(1, 1, 0, value));  // unchanged: the mask byte alone
  value[0] = 2;
  ASSERT_TRUE(builder->writeCycle(1, 2, 0, value));  // 1 + 2 bytes is not below 2
  auto c = cycles();
  ASSERT_EQ(testing::typesOf(c), (std::vector<uint32_t>{F, D, F}));
  EXPECT_EQ(body(c[1]), fromHex("00"));
  EXPECT_EQ(body(c[2]), fromHex("0200"));
}

TEST_F(CycleProcessorTest, FullCyclesAfterTheLimitOfDeltas) {
  struct Case {
    const char* name;
    int limit;  // 0 for none set
    size_t writes;
    std::vector<uint32_t> expected;
  };
  std::vector<uint32_t> twentyOne(1, F);
  twentyOne.insert(twentyOne.end(), 20, D);
  std::vector<uint32_t> defaultPattern = twentyOne;
  defaultPattern.insert(defaultPattern.end(), twentyOne.begin(), twentyOne.begin() + 2);
  const Case cases[] = {
      {"default: 20 deltas, then full", -1, 23, defaultPattern},
      {"limit 0: all full", 0, 4, {F, F, F, F}},
      {"limit 2", 2, 6, {F, D, D, F, D, D}},
      {"a limit above 20 before the first cycle: still full first", 30, 3, {F, D, D}},
  };
  for (const Case& c : cases) {
    builder.reset();  // closes the file of the case before
    bytes.clear();
    builder = std::make_unique<FileBuilder>();
    declare({{1, 40}});
    if (c.limit >= 0) builder->setMaxDeltaCycles(1, c.limit);
    std::vector<unsigned char> cycle(40, 0);
    for (size_t n = 0; n < c.writes; ++n) {
      cycle[n % 40] ^= 1;  // one value changes each time
      ASSERT_TRUE(builder->writeCycle(1, static_cast<int>(n), 0, cycle.data()));
    }
    EXPECT_EQ(cycleTypes(), c.expected) << c.name;
  }
}

} // namespace
} // namespace zent::legacy
