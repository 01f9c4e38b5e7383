#pragma once

// The ring of an FA's newest signal cycles, from which a signal file takes its pre-data when
// the door opens.

#include <cstdint>
#include <mutex>
#include <vector>

namespace pendlor::analyzer {

// A cycle never holds more values than this.
inline constexpr int MaxCycleValues = 256;
// The ring never holds more cycles than this, whatever cycle time a device reports (3 s at
// 1 ms): a cycle time of 1 would otherwise ask for millions of cycles.
inline constexpr uint32_t MaxRingCycles = 3000;

// Cycles a ring holds for a pre/post period: the period div the cycle time, 0 for a cycle time
// of 0, at most MaxRingCycles.
uint32_t RingCapacityFor(uint32_t prePostPeriod, uint32_t cycleTime);

class TTavoSignalRingBuffer {
public:
  TTavoSignalRingBuffer(int ElementCount, int Capacity);

  int Capacity() const { return fCapacity; }
  int ElementCount() const { return fElementCount; }
  int EntryCount() const;
  bool Overflow() const;

  // Stores ElementCount values as the newest cycle, over the oldest one when the ring is full.
  // True when no cycle was lost; a ring of capacity 0 stores nothing. Allocates nothing.
  bool AddCycle(const uint16_t* Values);
  // The cycles held, oldest first, ElementCount values each; Values is sized to the ring.
  void GetContents(std::vector<uint16_t>& Values, int& NumEntries) const;
  void Clear();

private:
  const int fCapacity;
  const int fElementCount;
  int fEntryCount = 0;
  int fNextEntryIndex = 0;
  std::vector<uint16_t> fBuffer;
  mutable std::mutex fMutex;
  bool fOverflow = false;
};

} // namespace pendlor::analyzer
