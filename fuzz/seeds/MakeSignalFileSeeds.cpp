// Writes the seed files of the signal-file fuzz targets into the folder given as argument,
// with the writer and the tests' fixtures: the smallest file with and without directory, a
// file of every chunk type, cycles of two groups, and a firmware container.
#include <cstdio>
#include <string>

#include "tests/vantel/signalfiles/SignalFileFixtures.h"

namespace {

using zent::legacy::FileBuilder;
namespace fixtures = zent::testing;

bool cyclesOfTwoGroups(FileBuilder& b) {
  unsigned char cycle[16] = {};
  bool ok = fixtures::declareGroup(b, {{2, 6}, {4, 1}}) && fixtures::declareGroup(b, {{1, 3}});
  for (int n = 0; ok && n < 30; ++n) {
    cycle[n % 16] = static_cast<unsigned char>(n * 7);
    ok = b.writeCycle(1 + n % 2, n, 10 * n, cycle);
  }
  return ok;
}

bool container(FileBuilder& b) {
  return b.writeContentInfo("LUMO600 Firmware Update Container") && fixtures::writeContainerParts(b);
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
      {"every-kind.uff", true, fixtures::writeEveryKind},
      {"cycles.uff", true, cyclesOfTwoGroups},
      {"container.l6fc", true, container},
  };
  for (const Seed& s : seeds) {
    FileBuilder b;
    if (!fixtures::openPlain(b, folder + "/" + s.name, s.withDirectory) || !s.content(b) || !b.close()) {
      std::fprintf(stderr, "cannot write %s\n", s.name);
      return 1;
    }
  }
  return 0;
}
