/*
 * Keeps the newest cycles in one flat array, one row of fElementCount values per cycle, and
 * returns them in time order. AddCycle writes at fNextEntryIndex and moves it round; GetContents
 * finds the oldest row from that index and fEntryCount. One mutex guards them all, so a copy never
 * holds a half-written cycle.
 */
#include "pendlor/analyzer/UnitTavoSignalRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace pendlor::analyzer {

uint32_t RingCapacityFor(uint32_t prePostPeriod, uint32_t cycleTime) {
  if (cycleTime == 0) return 0;
  return std::min(prePostPeriod / cycleTime, MaxRingCycles);
}

// The buffer size needs both clamped values, so the two constants must stay declared before
// fBuffer.
TTavoSignalRingBuffer::TTavoSignalRingBuffer(int ElementCount, int Capacity)
    : fCapacity(std::max(Capacity, 0)), fElementCount(std::clamp(ElementCount, 0, MaxCycleValues)),
      fBuffer(static_cast<size_t>(fCapacity) * fElementCount) {
  Clear();
}

int TTavoSignalRingBuffer::EntryCount() const {
  std::lock_guard lock(fMutex);
  return fEntryCount;
}

bool TTavoSignalRingBuffer::Overflow() const {
  std::lock_guard lock(fMutex);
  return fOverflow;
}

bool TTavoSignalRingBuffer::AddCycle(const uint16_t* Values) {
  std::lock_guard lock(fMutex);
  // Keeps the modulo below from dividing by zero; fOverflow stays false here.
  if (fCapacity == 0) return false;
  if (fElementCount > 0)
    std::memcpy(&fBuffer[static_cast<size_t>(fNextEntryIndex) * fElementCount], Values,
                sizeof(uint16_t) * fElementCount);
  fNextEntryIndex = (fNextEntryIndex + 1) % fCapacity;
  if (fEntryCount < fCapacity) {
    ++fEntryCount;
    return true;
  }
  fOverflow = true;
  return false;
}

void TTavoSignalRingBuffer::GetContents(std::vector<uint16_t>& Values, int& NumEntries) const {
  std::lock_guard lock(fMutex);
  Values.resize(fBuffer.size());
  NumEntries = fEntryCount;
  // The oldest cycle sits at the next index once the ring is full, else at slot 0.
  const size_t oldest = fEntryCount == fCapacity ? static_cast<size_t>(fNextEntryIndex) : 0;
  // Full ring of 4, next index 1: rows 1 to 3 are copied first, then row 0.
  const size_t first = std::min<size_t>(fEntryCount, fCapacity - oldest);
  const size_t width = fElementCount;
  if (first > 0) std::memcpy(Values.data(), &fBuffer[oldest * width], sizeof(uint16_t) * first * width);
  if (fEntryCount > static_cast<int>(first))
    std::memcpy(Values.data() + first * width, fBuffer.data(), sizeof(uint16_t) * (fEntryCount - first) * width);
}

void TTavoSignalRingBuffer::Clear() {
  std::lock_guard lock(fMutex);
  fEntryCount = 0;
  fNextEntryIndex = 0;
  fOverflow = false;
}

} // namespace pendlor::analyzer
