#pragma once

// The encoder of one group's cycles: a delta cycle (a change mask and the changed values)
// when it is smaller than the whole cycle, otherwise and after every run of the maximum
// number of deltas a full cycle. The first cycle of a group is always full.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantel/signalfiles/CycleLayout.h"

namespace zent::legacy {

class FileBuilder;

class CycleProcessor {
public:
  // Takes the layout from the group's record and the channel records it names, which the
  // builder must hold; the channels' bytes per value are 1, 2 or 4.
  CycleProcessor(FileBuilder* builder, int group);
  CycleProcessor(const CycleProcessor&) = delete;
  CycleProcessor& operator=(const CycleProcessor&) = delete;

  // cycle holds the group's cycle size in bytes. The result is that of the chunk write; the
  // cycle becomes the previous one whether the write succeeded or not.
  [[nodiscard]] bool addCycle(int imageNumber, long long time, unsigned char* cycle);
  // 0 or less makes every cycle full.
  void setMaxDeltaCycles(int max) { maxDeltas = max; }

  int getCycleSize() const { return cycleSize; }
  int getMaskSize() const { return maskSize; }

private:
  // Fills mask and deltaValues; false as soon as the delta would not be smaller than a full cycle.
  bool collectDelta(const unsigned char* cycle);

  FileBuilder* builder;
  int group;
  CycleLayout layout;
  int cycleSize = 0;
  int maskSize = 0;
  std::vector<unsigned char> previous;
  std::vector<unsigned char> deltaValues;
  size_t deltaLength = 0;
  std::vector<unsigned char> mask;
  bool maskUsed = false;  // some bit of the mask may be set
  bool still = false;     // the cycle being added equals the previous one
  int deltasSinceFull = 20;
  int maxDeltas = 20;
  bool fullWritten = false;
};

} // namespace zent::legacy
