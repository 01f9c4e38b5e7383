/*
 * Checks a ring that keeps the newest cycles up to its capacity, and the function that computes
 * such a capacity. Add stores one two-element cycle per letter and Contents turns the ring back
 * into letters, so an expected state can be written as a short string. The overflow flag and the
 * result of AddCycle are checked along with the contents.
 */
#include "pendlor/analyzer/UnitTavoSignalRingBuffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pendlor::analyzer::RingCapacityFor;
using pendlor::analyzer::TTavoSignalRingBuffer;

// Cycle "A" holds {'A', 'A' + 100}, so a mix-up of cycles or of their halves shows.
std::string Contents(const TTavoSignalRingBuffer& ring) {
  std::vector<uint16_t> values;
  int n = -1;
  ring.GetContents(values, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    // Cycles lie one after another: "AB" comes back as 65, 165, 66, 166.
    EXPECT_EQ(values[2 * i + 1], values[2 * i] + 100);
    out += static_cast<char>(values[2 * i]);
  }
  return out;
}

void Add(TTavoSignalRingBuffer& ring, const std::string& cycles) {
  for (char c : cycles) {
    const uint16_t v[2] = {static_cast<uint16_t>(c), static_cast<uint16_t>(c + 100)};
    ring.AddCycle(v);
  }
}

TEST(TTavoSignalRingBuffer, GivesTheNewestCyclesOldestFirst) {
  // A full ring has not overflowed yet: with capacity 3 the flag stays false for "ABC" and turns
  // true at the fourth cycle. Capacity 0 stores nothing and reports no overflow.
  const struct {
    int capacity;
    const char* added;
    const char* contents;
    bool overflow;
  } cases[] = {
      {3, "", "", false},      {3, "AB", "AB", false},     {3, "ABC", "ABC", false},
      {3, "ABCD", "BCD", true}, {3, "ABCDE", "CDE", true},  {3, "ABCDEFG", "EFG", true},
      {1, "AB", "B", true},    {0, "ABC", "", false},
  };
  for (const auto& c : cases) {
    TTavoSignalRingBuffer ring(2, c.capacity);
    Add(ring, c.added);
    EXPECT_EQ(Contents(ring), c.contents) << c.capacity << " " << c.added;
    EXPECT_EQ(ring.Overflow(), c.overflow) << c.capacity << " " << c.added;
    EXPECT_EQ(ring.EntryCount(), static_cast<int>(std::string(c.contents).size()));
  }
}

TEST(TTavoSignalRingBuffer, ReportsALostCycleAndStartsAfreshWhenCleared) {
  TTavoSignalRingBuffer ring(2, 2);
  const uint16_t v[2] = {'A', 'A' + 100};
  EXPECT_TRUE(ring.AddCycle(v));
  EXPECT_TRUE(ring.AddCycle(v));
  EXPECT_FALSE(ring.AddCycle(v));
  ring.Clear();
  EXPECT_FALSE(ring.Overflow());
  Add(ring, "XY");
  EXPECT_EQ(Contents(ring), "XY");
}

TEST(TTavoSignalRingBuffer, CapacityFollowsThePeriodWithinBounds) {
  EXPECT_EQ(RingCapacityFor(3000000, 20000), 150u);
  EXPECT_EQ(RingCapacityFor(3000000, 0), 0u);
  // The quotient 3000000 is cut to the upper bound of 3000; 10000 / 20000 below rounds down to 0.
  EXPECT_EQ(RingCapacityFor(3000000, 1), 3000u);
  EXPECT_EQ(RingCapacityFor(10000, 20000), 0u);
  TTavoSignalRingBuffer wide(300, 2);
  EXPECT_EQ(wide.ElementCount(), 256);
}

} // namespace
