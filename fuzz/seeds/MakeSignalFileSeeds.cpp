// Writes the seed files of the signal-file fuzz targets into the folder given as argument:
// the smallest file with and without directory, a file of every chunk type with records and
// cycles, and a firmware container.
#include <cstdio>
#include <string>
#include <vector>

#include "vantel/signalfiles/FileBuilder.h"

namespace {

using namespace zent::legacy;

bool openPlain(FileBuilder& b, const std::string& path, bool withDirectory) {
  b.disableAutomaticInfo();
  return b.open(path.c_str(), 1, 0, withDirectory, "Sw", "1.0", nullptr, nullptr);
}

bool addRaw(FileBuilder& b, uint32_t type, const std::vector<unsigned char>& payload) {
  ChunkBuilder& c = *b.getChunkBuilder();
  c.reset(static_cast<int>(type));
  return c.addBytes(payload.data(), static_cast<int>(payload.size())) && b.addChunkFromInternalBuilder();
}

bool everyKind(FileBuilder& b) {
  char name[] = "c", group[] = "g";
  CHANNEL_INFO wide{1, 0, name, 1, 0, 0, 0, 0, 2, 0, 3, 2, 2, 0, 0, 0};
  CHANNEL_INFO narrow{2, 0, name, 1, 0, 0, 0, 0, 1, 0, 5, 1, 1, 0, 0, 0};
  GROUP_CHANNEL entries[] = {{1, 0, 0}, {2, 0, 0}};
  GROUP_INFO g1{1, 0, group, 2, entries};
  GROUP_INFO g2{2, 0, group, 1, entries + 1};
  unsigned char extra[2] = {1, 2};
  SOURCE_INFO source{1, 0, name, 0, 3, 1, name, name, 0, 2, extra, {0, 0, 0}, 0};
  const char data[4] = {1, 2, 3, 4};
  bool ok = b.writeSystemInfo("Unknown Windows", "6.1.0", "deDE", "host") && b.writeTimeAndPlaceInfo(1, "p") &&
            b.writeContentInfo("LUMO600 Movie") && b.writeSourceInfo(&source) && b.writeChannelInfo(&wide) &&
            b.writeChannelInfo(&narrow) && b.writeGroupInfo(&g1) && b.writeGroupInfo(&g2) &&
            b.writeVerbalComments("v") && b.writeSourceProperty(1, 2, 3, "s", 4, data) &&
            b.writeDebugMessage(1, 2, "d", 4, data) && b.writeEmbeddedData("a", "b", 4, data) &&
            b.writeEmbeddedFile("f.ldr", "", "", 1, 2, 3, 4, 4, data) &&
            b.writeEmbeddedCompressedFile("z.l6fc", "", "", 1, 2, 3, 4, 5, 4, data);
  unsigned char cycle[17] = {};
  for (int n = 0; ok && n < 30; ++n) {
    cycle[n % 17] ^= 1;
    ok = b.writeCycle(1 + n % 2, n, 10 * n, cycle);
  }
  return ok;
}

bool container(FileBuilder& b) {
  const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  return b.writeContentInfo("LUMO600 Firmware Update Container") &&
         b.writeEmbeddedFile("app.ldr", "", "", 1, 0, 0, 0, 8, data) &&
         addRaw(b, 0x3000C, {7, 2, 0, 3, 0, 2, 0, 0xAA, 0xBB}) && addRaw(b, 0x30008, {0, 1, 0, 5, 0, 1, 0, 0x11}) &&
         addRaw(b, 0x30009, {0, 1, 0, 5, 0, 1, 0, 'G', 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 5, 0,
                             0, 0, 1, 0, 5}) &&
         addRaw(b, 0x3000A, {0, 1, 0, 1, 0, 'O', 0}) && addRaw(b, 0x3000D, {3, 0x78, 0x56, 0x34, 0x12});
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Seed {
    const char* name;
    bool withDirectory;
    bool (*content)(FileBuilder&);
  };
  const Seed seeds[] = {
      {"smallest.uff", true, [](FileBuilder&) { return true; }},
      {"smallest-without-directory.uff", false, [](FileBuilder&) { return true; }},
      {"every-kind.uff", true, everyKind},
      {"container.l6fc", true, container},
  };
  for (const Seed& s : seeds) {
    FileBuilder b;
    if (!openPlain(b, folder + "/" + s.name, s.withDirectory) || !s.content(b) || !b.close()) {
      std::fprintf(stderr, "cannot write %s\n", s.name);
      return 1;
    }
  }
  return 0;
}
