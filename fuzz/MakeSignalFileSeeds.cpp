// Writes the seed files of the signal-file fuzz targets into the folder given as argument:
// the writer's fixtures of the tests (every chunk type, cycles of two groups, a file without
// directory, a firmware container), so that the fuzzer starts from files the writer makes.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/vantel/signalfiles/SignalFileFixtures.h"

namespace {

using namespace zent;

bool writeCycles(legacy::FileBuilder& b) {
  unsigned char cycle[16] = {};
  bool ok = testing::declareGroup(b, {{2, 6}, {4, 1}}) && testing::declareGroup(b, {{1, 3}});
  for (int n = 0; ok && n < 30; ++n) {
    cycle[n % 16] = static_cast<unsigned char>(n * 7);
    ok = b.writeCycle(1 + n % 2, n, 10 * n, cycle);
  }
  return ok;
}

bool writeContainer(legacy::FileBuilder& b) {
  return b.writeContentInfo("LUMO600 Firmware Update Container") && testing::writeContainerParts(b);
}

bool make(const std::string& path, bool (*content)(legacy::FileBuilder&), bool withDirectory) {
  legacy::FileBuilder b;
  return testing::openPlain(b, path, withDirectory) && content(b) && b.close();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = make(folder + "/every.uff", testing::writeEveryKind, true) &&
                  make(folder + "/cycles.uff", writeCycles, true) &&
                  make(folder + "/nodirectory.uff", testing::writeEveryKind, false) &&
                  make(folder + "/update.l6fc", writeContainer, true);
  if (!ok) std::fprintf(stderr, "%s: a seed could not be written\n", argv[0]);
  return ok ? 0 : 1;
}
