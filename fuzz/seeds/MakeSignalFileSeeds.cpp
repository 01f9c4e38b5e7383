// Writes the seed files of the signal-file fuzz targets into the folder given as argument,
// with the writer and the tests' fixtures: the smallest file with and without directory, a
// file of every chunk type, cycles of two groups, cycles at both ends of the time stamps' range,
// a firmware container, a recorded movie, and crafted copies of the movie: cut short as a killed
// recorder leaves it, and directories that list chunks repeatedly, out of order, past the end or
// under another type.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/vantel/signalfiles/CraftedDirectory.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/signalfiles/Lumo600MovieFormat.h"
#include "vantel/signalfiles/UffRecorder.h"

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

// Cycles at the ends of the time stamps' range, where a step to the neighbouring time
// leaves the type.
bool cyclesAtTheTimeEnds(FileBuilder& b) {
  unsigned char cycle[4] = {1, 2, 3, 4};
  return fixtures::declareGroup(b, {{2, 2}}) && b.writeCycle(1, 0, std::numeric_limits<long long>::min(), cycle) &&
         b.writeCycle(1, 1, 0, cycle) && b.writeCycle(1, 2, std::numeric_limits<long long>::max(), cycle);
}

bool container(FileBuilder& b) {
  return b.writeContentInfo("LUMO600 Firmware Update Container") && fixtures::writeContainerParts(b);
}

// A ride of two sensors as the recorder writes it: every kind of datum and chunk of a movie.
bool recordedMovie(const std::string& path) {
  using namespace zent::lumo600;
  zent::uff::UffRecorder first(path, "Pendlor", "1.0", "Tester", "Depot");
  zent::uff::UffRecorder second(&first);
  zent::configuration::InMemoryConfiguration configuration;
  auto group = std::make_unique<zent::configuration::ParameterGroup>(0x0500, "communication");
  group->registerParameter(0x0103, "port", zent::configuration::ParameterGroup::USHORT, 1,
                           zent::configuration::ParameterGroup::UPDATE_TYPE_4, 0, 65535, 34952);
  group->registerStringParameter(0x0100, "name", 8, zent::configuration::ParameterGroup::UPDATE_TYPE_4, "x");
  configuration.registerGroup(std::move(group));
  bool ok = first.writeSensorConfiguration(1, configuration) && second.saveDataSourceInfos(2, {{7, "doors", 16}}) &&
            first.writeInitialDoorState(1, 0, 0);
  first.startRecording(0, 0);
  second.startRecording(0, 0);
  static uint16_t pixels[1000];
  for (uint32_t n = 0; n < 6; ++n) {
    for (int i = 0; i < 1000; i += 1 + static_cast<int>(n)) pixels[i] = static_cast<uint16_t>(n * 31 + i);
    Picture picture(100 + n, 4000 + 40 * n, pixels, false);
    const uint16_t numbers[2] = {9, 11}, values[2] = {static_cast<uint16_t>(100 + n), 30};
    RegisterValues registers(100 + n, 4000 + 40 * n, 2, numbers, values);
    DoorState door(100 + n, 4000 + 40 * n, 1, 1, static_cast<uint8_t>(20 * n), 0);
    CountResult count(100 + n, 4000 + 40 * n, 1, static_cast<uint16_t>(n), 0);
    if (n % 2) count.markAsSingleEvent();
    uint8_t bytes[5] = {1, 2, 3, 4, static_cast<uint8_t>(n)};
    DebugData debug(100 + n, 4000 + 40 * n, 7, 1, 5, bytes);
    zent::uff::UffRecorder& recorder = n % 3 ? first : second;
    recorder.processNewPicture(&picture, 0, 0);
    recorder.processNewRegisterValues(&registers, 0, 0);
    recorder.processNewDoorState(&door, 0, 0);
    recorder.processNewCountResult(&count, 0, 0);
    recorder.processNewDebugData(&debug, 0, 0);
  }
  ok = first.writeTotalManualCountResult(0, 9, 1, 2, 3, "by hand") && ok;
  return second.close() && first.close() && ok;
}

std::vector<unsigned char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t>* listOf(std::vector<fixtures::DirectoryBlock>& blocks, uint32_t type) {
  for (auto& b : blocks) {
    if (b.type == type) return &b.positions;
  }
  return nullptr;
}

// The crafted copies of a recorded movie; false when it has not the chunks they change.
bool craftedMovies(const std::string& folder, const std::string& recorded) {
  namespace types = zent::legacy::chunktypes;
  namespace chunks = zent::legacy::movie::chunks;
  const std::vector<unsigned char> movie = bytesOf(recorded);
  std::vector<fixtures::DirectoryBlock> blocks = fixtures::directoryOf(movie);
  using Change = bool (*)(std::vector<fixtures::DirectoryBlock>&, size_t fileSize);
  const std::pair<const char*, Change> changes[] = {
      {"crafted-repeated-groups.uff",
       [](auto& b, size_t) {
         auto* groups = listOf(b, types::groupRecord);
         auto* directories = listOf(b, types::groupDirectory);
         if (!groups || !directories || groups->empty() || directories->empty()) return false;
         groups->assign(64, groups->front());
         directories->assign(64, directories->front());
         return true;
       }},
      {"crafted-reversed-cycles.uff",
       [](auto& b, size_t) {
         auto* cycles = listOf(b, types::deltaCycle);
         if (!cycles || cycles->size() < 2) return false;
         std::reverse(cycles->begin(), cycles->end());
         return true;
       }},
      {"crafted-cycle-past-the-end.uff",
       [](auto& b, size_t size) {
         auto* cycles = listOf(b, types::fullCycle);
         if (!cycles) return false;
         cycles->push_back(static_cast<uint32_t>(size + 100));
         return true;
       }},
      {"crafted-swapped-totals.uff",
       [](auto& b, size_t) {
         auto* automatic = listOf(b, chunks::totalApcCountResult);
         auto* manual = listOf(b, chunks::totalManualCountResult);
         if (!automatic || !manual) return false;
         std::swap(*automatic, *manual);
         return true;
       }},
  };
  for (const auto& [name, change] : changes) {
    std::vector<fixtures::DirectoryBlock> changed = blocks;
    if (!change(changed, movie.size())) return false;
    fixtures::writeBytes(folder + "/" + name, fixtures::withDirectory(movie, changed));
  }
  // Killed while it recorded: the directory, the stop chunk and a part of a cycle missing.
  const auto* firstGroupDirectory = listOf(blocks, types::groupDirectory);
  if (!firstGroupDirectory || firstGroupDirectory->empty()) return false;
  const std::vector<unsigned char> cut(movie.begin(), movie.begin() + static_cast<long>(firstGroupDirectory->front()) - 7);
  fixtures::writeBytes(folder + "/crafted-killed.uff", cut);
  return true;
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
      {"cycles-at-the-time-ends.uff", true, cyclesAtTheTimeEnds},
      {"container.l6fc", true, container},
  };
  for (const Seed& s : seeds) {
    FileBuilder b;
    if (!fixtures::openPlain(b, folder + "/" + s.name, s.withDirectory) || !s.content(b) || !b.close()) {
      std::fprintf(stderr, "cannot write %s\n", s.name);
      return 1;
    }
  }
  if (!recordedMovie(folder + "/recorded.uff")) {
    std::fprintf(stderr, "cannot write recorded.uff\n");
    return 1;
  }
  if (!craftedMovies(folder, folder + "/recorded.uff")) {
    std::fprintf(stderr, "cannot craft the movies\n");
    return 1;
  }
  return 0;
}
