#pragma once

// Files the signal-file tests write and read: a source with a group of two channels, groups of
// any layout, one chunk of every type the writer has, and byte images as files.

#include <cctype>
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

// "5a 45 4e 54 ..." with any white space between the pairs.
inline std::vector<unsigned char> fromHex(const std::string& text) {
  std::vector<unsigned char> bytes;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<unsigned char>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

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

// One chunk of every type the writer has, with known values.
inline bool writeEveryKind(FileBuilder& b) {
  testing::TwoChannelGroup g;
  const char data[5] = {1, 2, 3, 4, 5};
  unsigned char cycle[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  return b.writeSystemInfo("Windows", "6.1.0", "deDE", "host") && b.writeTimeAndPlaceInfo(123456789012LL, "Depot") &&
         b.writeContentInfo("LUMO600 Movie") && g.declare(b) && b.writeVerbalComments("a comment") &&
         b.writeSourceProperty(1, 2, 3, "source", 5, data) && b.writeChannelProperty(4, 5, 6, "channel", 0, nullptr) &&
         b.writeGroupProperty(7, 8, 9, "group", 2, data) && b.writeDebugMessage(-5, 6, "debug", 3, data) &&
         b.writeEmbeddedData("first", "second", 4, data) &&
         b.writeEmbeddedFile("app.ldr", "two", "three", 1700000000000LL, 11, 12, 13, 5, data) &&
         b.writeEmbeddedCompressedFile("inner.l6fc", "b", "c", 21, 22, 23, 24, 0x5D, 3, data) &&
         b.writeCycle(1, 100, 1000, cycle);
}

// Adds a chunk of the type with a raw payload, as a crafted file would have it.
inline bool addRaw(FileBuilder& b, uint32_t type, const std::vector<unsigned char>& payload) {
  legacy::ChunkBuilder& c = *b.getChunkBuilder();
  c.reset(static_cast<int>(type));
  return c.addBytes(payload.data(), static_cast<int>(payload.size())) && b.addChunkFromInternalBuilder();
}

// The parts of a firmware container after its content info: two firmware files, two update
// parameters, a parameter, two definitions and a group definition, and a sensor-information
// datum. The second update parameter and the second definition carry 257 bytes, one more than
// the firmware update's value and default buffers hold.
inline bool writeContainerParts(FileBuilder& b) {
  namespace types = legacy::chunktypes;
  static const std::vector<char> app(100, 'a'), fpga(50, 'f');
  std::vector<unsigned char> large = fromHex("00 0100 0100 0101");
  large.resize(large.size() + 257, 0);
  std::vector<unsigned char> largeDefault =
      fromHex("00 0100 0600 0000 02000000 0100 01000000 00000000 0a000000 05000000 0101");
  largeDefault.resize(largeDefault.size() + 257, 0);
  return b.writeEmbeddedFile("app_1.2.ldr", "", "", 1600000000000LL, 0, 0, 0, 100, app.data()) &&
         b.writeEmbeddedFile("fpga.bit", "", "", 0, 0, 0, 0, 50, fpga.data()) &&
         addRaw(b, types::updateConfigurationParameter, fromHex("07 0200 0300 0300 aabbcc")) &&
         addRaw(b, types::configurationParameter, fromHex("00 0100 0500 0100 11")) &&
         addRaw(b, types::parameterDefinition,
                fromHex("00 0100 0500 0400 4700 6100 6900 6e00 02000000 0100 01000000 f6ffffff 0a000000 05000000"
                        "0200 0506")) &&
         addRaw(b, types::parameterDefinition, largeDefault) &&
         addRaw(b, types::parameterGroupDefinition, fromHex("00 0100 0600 4f00 7000 7400 6900 6300 7300")) &&
         addRaw(b, types::sensorInformation, fromHex("03 78563412")) &&
         addRaw(b, types::updateConfigurationParameter, large);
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
