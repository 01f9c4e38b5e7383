#pragma once

// The layout of a group's cycle, the same for writing and reading: per channel the bytes per
// value and the value count, the cycle size S and the mask size M = (values + 7) / 8.

#include <vector>

#include "vantel/signalfiles/ChunkRecords.h"

namespace zent::legacy {

struct CycleLayout {
  struct Channel {
    int width;   // bytes per value
    int values;  // first dimension x second dimension
  };
  std::vector<Channel> channels;
  int cycleSize = 0;
  int maskSize = 0;
};

// From the group's record and the channel records it names, looked up through records
// (a writer or a reader: getGroupInfo and getChannelInfo by number).
template <typename Records>
CycleLayout cycleLayoutOf(Records& records, int group) {
  CycleLayout layout;
  int valueTotal = 0;
  const GROUP_INFO* record = records.getGroupInfo(group);
  for (int i = 0; record && i < record->channelCount; ++i) {
    const CHANNEL_INFO* channel = records.getChannelInfo(record->channels[i].channelIndex);
    if (!channel) continue;
    CycleLayout::Channel c{channel->bytesPerValue, channel->firstDimension * channel->secondDimension};
    layout.channels.push_back(c);
    layout.cycleSize += c.width * c.values;
    valueTotal += c.values;
  }
  layout.maskSize = (valueTotal + 7) / 8;
  return layout;
}

} // namespace zent::legacy
