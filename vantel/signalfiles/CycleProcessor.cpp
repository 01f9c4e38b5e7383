#include "vantel/signalfiles/CycleProcessor.h"

#include <cstring>

#include "vantel/signalfiles/FileBuilder.h"

namespace zent::legacy {

CycleProcessor::CycleProcessor(FileBuilder* builder, int group) : builder(builder), group(group) {
  const GROUP_INFO* record = builder->getGroupInfo(group);
  int valueTotal = 0;
  for (int i = 0; record && i < record->channelCount; ++i) {
    const CHANNEL_INFO* channel = builder->getChannelInfo(record->channels[i].channelIndex);
    if (!channel) continue;
    Channel c{channel->bytesPerValue, channel->firstDimension * channel->secondDimension};
    channels.push_back(c);
    cycleSize += c.width * c.values;
    valueTotal += c.values;
  }
  maskSize = (valueTotal + 7) / 8;
  previous.assign(static_cast<size_t>(cycleSize), 0);
  deltaValues.assign(static_cast<size_t>(cycleSize), 0);
  mask.assign(static_cast<size_t>(maskSize), 0);
}

bool CycleProcessor::collectDelta(const unsigned char* cycle) {
  std::memset(mask.data(), 0, mask.size());
  deltaLength = 0;
  // A still picture is the common case and costs one comparison.
  if (std::memcmp(cycle, previous.data(), previous.size()) == 0) return maskSize < cycleSize;

  const size_t limit = static_cast<size_t>(cycleSize - maskSize);  // the delta must stay below it
  size_t offset = 0;
  uint32_t bit = 0;
  for (const Channel& c : channels) {
    const size_t width = static_cast<size_t>(c.width);
    for (int v = 0; v < c.values; ++v, ++bit, offset += width) {
      if (std::memcmp(cycle + offset, previous.data() + offset, width) == 0) continue;
      mask[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
      if (deltaLength + width >= limit) return false;
      std::memcpy(deltaValues.data() + deltaLength, cycle + offset, width);
      deltaLength += width;
    }
  }
  return true;
}

bool CycleProcessor::addCycle(int imageNumber, long long time, unsigned char* cycle) {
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
  if (cycleSize > 0) std::memcpy(previous.data(), cycle, static_cast<size_t>(cycleSize));
  return written;
}

} // namespace zent::legacy
