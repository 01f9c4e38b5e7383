#pragma once

// Rebuilds a group's whole cycles from the full and delta cycles of a chunk file, in file
// order: a delta cycle's set mask bits take the next changed value, clear ones the value of
// the cycle before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantel/signalfiles/CycleLayout.h"

namespace zent::legacy {

class FileDecoder;

class CycleDecoder {
public:
  // The layout from the reader's group record and the channel records it names; the cycle
  // count from the reader's position list of the group.
  CycleDecoder(FileDecoder* decoder, int group);
  CycleDecoder(const CycleDecoder&) = delete;
  CycleDecoder& operator=(const CycleDecoder&) = delete;

  // The cycle at the next index into cycle (the cycle size in bytes); the index advances also
  // when the decoding fails.
  [[nodiscard]] bool decodeNextCycle(int* imageNumber, long long* time, unsigned char* cycle);
  [[nodiscard]] bool decodeGivenCycle(int index, int* imageNumber, long long* time, unsigned char* cycle);
  int getNextImageNumber() const { return nextIndex; }
  int getImageSize() const { return cycleSize; }

private:
  // The cycle from the previous one and the delta; false when the mask names other bytes
  // than were delivered.
  bool applyDelta(unsigned char* cycle, int valuesSize);
  // The buffers are made at the first decoding.
  bool buffersReady();

  FileDecoder* decoder;
  int group;
  CycleLayout layout;
  int cycleSize = 0;
  int maskSize = 0;
  std::vector<unsigned char> previous;
  std::vector<unsigned char> deltaValues;
  std::vector<unsigned char> mask;
  int cycleCount = 0;
  int nextIndex = 0;
};

} // namespace zent::legacy
