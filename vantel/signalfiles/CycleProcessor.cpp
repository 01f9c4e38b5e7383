#include "vantel/signalfiles/CycleProcessor.h"

#include <cstring>

#include "vantel/signalfiles/FileBuilder.h"

namespace zent::legacy {

CycleProcessor::CycleProcessor(FileBuilder* builder, int group)
    : builder(builder), group(group), layout(cycleLayoutOf(*builder, group)) {
  cycleSize = layout.cycleSize;
  maskSize = layout.maskSize;
  previous.assign(static_cast<size_t>(cycleSize), 0);
  deltaValues.assign(static_cast<size_t>(cycleSize), 0);
  mask.assign(static_cast<size_t>(maskSize), 0);
}

namespace {

// Compares count values of width W; sets the mask bit of each changed value (from bit on) and
// appends it to the delta, until the delta would reach limit bytes. False then.
template <size_t W>
bool scanChannel(const unsigned char* now, const unsigned char* before, int count, uint32_t& bit, unsigned char* mask,
                 unsigned char* delta, size_t& length, size_t limit) {
  constexpr size_t perWord = 8 / W;
  for (int v = 0; v < count;) {
    // Runs of unchanged values are passed over eight bytes at a time.
    if (size_t(count - v) >= perWord && std::memcmp(now, before, 8) == 0) {
      v += static_cast<int>(perWord);
      bit += perWord;
      now += 8;
      before += 8;
      continue;
    }
    if (std::memcmp(now, before, W) != 0) {
      mask[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
      if (length + W >= limit) return false;
      std::memcpy(delta + length, now, W);
      length += W;
    }
    ++v;
    ++bit;
    now += W;
    before += W;
  }
  return true;
}

} // namespace

bool CycleProcessor::collectDelta(const unsigned char* cycle) {
  deltaLength = 0;
  // A still picture is the common case and costs one comparison; its mask is all clear.
  if (std::memcmp(cycle, previous.data(), previous.size()) == 0) {
    if (maskUsed) std::memset(mask.data(), 0, mask.size());
    maskUsed = false;
    still = true;
    return maskSize < cycleSize;
  }
  std::memset(mask.data(), 0, mask.size());
  maskUsed = true;

  const size_t limit = static_cast<size_t>(cycleSize - maskSize);  // the delta must stay below it
  const unsigned char* before = previous.data();
  uint32_t bit = 0;
  for (const CycleLayout::Channel& c : layout.channels) {
    bool smaller = false;
    switch (c.width) {
      case 1:
        smaller = scanChannel<1>(cycle, before, c.values, bit, mask.data(), deltaValues.data(), deltaLength, limit);
        break;
      case 2:
        smaller = scanChannel<2>(cycle, before, c.values, bit, mask.data(), deltaValues.data(), deltaLength, limit);
        break;
      default:
        smaller = scanChannel<4>(cycle, before, c.values, bit, mask.data(), deltaValues.data(), deltaLength, limit);
        break;
    }
    if (!smaller) return false;
    const size_t bytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.values);
    cycle += bytes;
    before += bytes;
  }
  return true;
}

bool CycleProcessor::addCycle(int imageNumber, long long time, unsigned char* cycle) {
  still = false;
  bool written;
  if (fullWritten && deltasSinceFull < maxDeltas && collectDelta(cycle)) {
    written = builder->writeDeltaCycle(group, imageNumber, time, mask.data(), maskSize, deltaValues.data(),
                                       static_cast<int>(deltaLength));
    ++deltasSinceFull;
  } else {
    written = builder->writeFullCycle(group, imageNumber, time, cycle, cycleSize);
    deltasSinceFull = 0;
    fullWritten = true;
  }
  if (cycleSize > 0 && !still) std::memcpy(previous.data(), cycle, static_cast<size_t>(cycleSize));
  return written;
}

} // namespace zent::legacy
