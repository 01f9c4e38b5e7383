#pragma once

// Files the signal-file tests write and read: a source with a group of two channels, groups of
// any layout, one chunk of every type, and byte images as files.

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "vantel/signalfiles/FileBuilder.h"

namespace zent::testing {

using legacy::CHANNEL_INFO;
using legacy::FileBuilder;
using legacy::GROUP_CHANNEL;
using legacy::GROUP_INFO;
using legacy::SOURCE_INFO;

// A group of two channels: 2 x 3 values of 2 bytes and 1 value of 4 bytes (16 bytes, mask 1).
struct TwoChannelGroup {
  char sourceName[8] = "LUMO600", serial[4] = "123", firmware[3] = "fw";
  char channelName[2][3] = {"c1", "c2"};
  char groupName[6] = "VOSKA";
  unsigned char extra[3] = {1, 2, 3};
  SOURCE_INFO source{1, 0, sourceName, 0, 3, 1, serial, firmware, 0, 3, extra, {0, 0, 0}, 0};
  CHANNEL_INFO first{1, 0, channelName[0], 1, 1, 2, 0, 4095, 2, 25000, 2, 3, 2, 0xFF0000, 0xFF, 0};
  CHANNEL_INFO second{2, 0, channelName[1], 1, 4, 12, -128, 127, 4, -1, 1, 1, 1, 0, 0xFFFFFF, 1};
  GROUP_CHANNEL entries[2] = {{1, 0, 0}, {2, 0, 20}};
  GROUP_INFO group{1, 0, groupName, 2, entries};

  bool declare(FileBuilder& b) {
    return b.writeSourceInfo(&source) && b.writeChannelInfo(&first) && b.writeChannelInfo(&second) &&
           b.writeGroupInfo(&group);
  }
};

// The next group, of new channels with these (bytes per value, value count).
inline bool declareGroup(FileBuilder& b, const std::vector<std::pair<uint8_t, int16_t>>& layout) {
  char name[] = "n";
  std::vector<GROUP_CHANNEL> entries;
  for (const auto& [width, values] : layout) {
    CHANNEL_INFO c{b.getChannelCount() + 1, 0, name, 1, 0, 0, 0, 0, width, 0, values, 1, 1, 0, 0, 0};
    if (!b.writeChannelInfo(&c)) return false;
    entries.push_back({c.channelIndex, 0, 0});
  }
  GROUP_INFO g{b.getGroupCount() + 1, 0, name, static_cast<int32_t>(entries.size()), entries.data()};
  return b.writeGroupInfo(&g);
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opens without automatic information, so that the same writes give the same bytes.
inline bool openPlain(FileBuilder& b, const std::string& path, bool withDirectory = true) {
  b.disableAutomaticInfo();
  b.setCopyright("C", "C");
  return b.open(path.c_str(), 1, 0, withDirectory, "Sw", "1.0", "User", nullptr);
}

} // namespace zent::testing
