/*
 * Turns stored full and delta cycles back into whole cycles. decodeNextCycle finds a cycle's
 * position and chunk type through the FileDecoder, then either reads the bytes directly or has
 * applyDelta merge the changes with previous. The result is copied to previous as the base of the
 * next delta, so cycles depend on the order of decoding.
 */
#include "vantel/signalfiles/CycleDecoder.h"

#include <cstring>
#include <new>

#include "vantel/signalfiles/FileDecoder.h"

namespace zent::legacy {

// The decoder is dereferenced here and kept, so it must not be null and must outlive this object.
CycleDecoder::CycleDecoder(FileDecoder* decoder, int group)
    : decoder(decoder), group(group), layout(cycleLayoutOf(*decoder, group)) {
  cycleSize = layout.cycleSize;
  maskSize = layout.maskSize;
  cycleCount = decoder->getCycleCount(group);
}

// Mask bits run on across channels, one per value. With four 1-byte values and then two 2-byte
// values, mask 0x21 marks bits 0 and 5, so the delta must hold exactly 1 + 2 = 3 bytes.
bool CycleDecoder::applyDelta(unsigned char* cycle, int valuesSize) {
  size_t offset = 0, taken = 0;
  uint32_t bit = 0;
  for (const CycleLayout::Channel& c : layout.channels) {
    const size_t width = static_cast<size_t>(c.width);
    for (int v = 0; v < c.values; ++v, ++bit, offset += width) {
      if (mask[bit / 8] & (1u << (bit % 8))) {
        if (taken + width > size_t(valuesSize)) return false;
        std::memcpy(cycle + offset, deltaValues.data() + taken, width);
        taken += width;
      } else {
        std::memcpy(cycle + offset, previous.data() + offset, width);
      }
    }
  }
  // Bytes left over mean that mask and delta disagree, just as too few do.
  return taken == size_t(valuesSize);
}

bool CycleDecoder::buffersReady() {
  if (previous.size() == size_t(cycleSize) && mask.size() == size_t(maskSize)) return true;
  // A crafted record may claim cycles larger than the file; none of them can be decoded.
  if (uint64_t(cycleSize) > decoder->getFileSize()) return false;
  try {
    previous.assign(static_cast<size_t>(cycleSize), 0);
    deltaValues.assign(static_cast<size_t>(cycleSize), 0);
    mask.assign(static_cast<size_t>(maskSize), 0);
  } catch (const std::bad_alloc&) {
    // An empty previous fails the size test above, so the next call tries again.
    previous.clear();
    return false;
  }
  return true;
}

bool CycleDecoder::decodeNextCycle(int* imageNumber, long long* time, unsigned char* cycle) {
  // These refusals come before the index advances, so the same cycle is still next.
  if (nextIndex >= cycleCount || !cycle || !buffersReady()) return false;
  const int index = nextIndex++;
  const long long position = decoder->getCyclePos(group, index);
  bool decoded = false;
  switch (decoder->determineChunkType(position)) {
    case static_cast<int>(chunktypes::fullCycle):
      decoded = decoder->decodeFullCycle(position, imageNumber, time, cycleSize, cycle);
      break;
    case static_cast<int>(chunktypes::deltaCycle): {
      int valuesSize = 0;
      decoded = decoder->decodeDeltaCycle(position, imageNumber, time, maskSize, mask.data(), deltaValues.data(),
                                          cycleSize, &valuesSize) &&
                applyDelta(cycle, valuesSize);
      break;
    }
    default:
      return false;
  }
  if (cycleSize > 0) std::memcpy(previous.data(), cycle, static_cast<size_t>(cycleSize));
  return decoded;
}

bool CycleDecoder::decodeGivenCycle(int index, int* imageNumber, long long* time, unsigned char* cycle) {
  if (index < 0 || index >= cycleCount) return false;
  // Sequential decoding goes on from here: after index 5, decodeNextCycle takes 6.
  nextIndex = index;
  return decodeNextCycle(imageNumber, time, cycle);
}

} // namespace zent::legacy
