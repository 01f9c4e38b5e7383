// The recorder end to end: simulated sensors stream pictures, counts and door changes over the
// UDP driver, their recorders write one movie, and the movie decoder reads every datum back. A
// recorder killed in the middle of a ride leaves whole chunks behind, which open as a movie.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/StreamingSensor.h"
#include "tests/vantel/signalfiles/RecorderTestSupport.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/CallbackAdapters.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/signalfiles/UffDecoder.h"

extern char** environ;

using namespace zent::lumo600;
using namespace zent::testing;
using namespace std::chrono_literals;
using zent::configuration::ParameterGroup;
using zent::uff::UffRecorder;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char childFileVariable[] = "ZENT_UFF_CHILD_FILE";

// A streaming sensor with a full configuration and its sensor object.
struct RideSensor : StreamingSensor {
  explicit RideSensor(const std::string& ip)
      : StreamingSensor(ip), configuration(zent::sensorsim::addConfigurationHandlers(simulated)),
        object(std::make_unique<Lumo600>(sensor())) {}
  std::shared_ptr<zent::sensorsim::ConfigurationState> configuration;
  std::unique_ptr<Lumo600> object;
};

// The recorded parameter values by sensor, group and parameter.
using ParameterKey = std::tuple<uint8_t, uint16_t, uint16_t>;
std::map<ParameterKey, std::vector<unsigned char>> recordedParameters(zent::legacy::Lumo600MovieDecoder& d) {
  std::map<ParameterKey, std::vector<unsigned char>> values;
  for (int i = 0; i < d.getConfigurationParameterCount(); ++i) {
    uint8_t sensor = 0;
    uint16_t group = 0, id = 0, size = 0;
    std::vector<unsigned char> value(256);
    EXPECT_TRUE(d.getConfigurationParameter(i, sensor, group, id, size, value.data()));
    value.resize(size);
    EXPECT_TRUE(values.emplace(ParameterKey{sensor, group, id}, value).second) << "twice: " << i;
  }
  return values;
}

// Every parameter of the configuration as the recording must hold it for the sensor: its
// value, the password as zeros. Gives the number of parameters.
size_t expectRecorded(const std::map<ParameterKey, std::vector<unsigned char>>& recorded, uint8_t sensor,
                      const zent::configuration::BaseConfiguration& configuration) {
  size_t n = 0;
  for (unsigned short g = 0; g < configuration.getGroupCount(); ++g) {
    const uint16_t groupId = configuration.getGroupId(g);
    const ParameterGroup& group = *configuration.getParameterGroup(groupId);
    for (unsigned short p = 0; p < group.getParamCount(); ++p) {
      const uint16_t id = group.getParamId(p);
      std::vector<unsigned char> expected(256);
      expected.resize(group.getRawArray(id, expected.data()));
      if (group.getParamName(id) == "adminpasswort") expected.assign(expected.size(), 0);
      const auto found = recorded.find({sensor, groupId, id});
      ++n;
      if (found == recorded.end()) {
        ADD_FAILURE() << "not recorded: " << int(sensor) << " " << std::hex << groupId << "/" << id;
        continue;
      }
      EXPECT_EQ(found->second, expected) << int(sensor) << " " << std::hex << groupId << "/" << id;
    }
  }
  return n;
}

struct Arrivals {
  std::atomic<int> ended{0};
  std::atomic<int> counts{0};
  std::atomic<int> registers{0};
  std::atomic<int> doors{0};
  static void state(void* context, bool on) {
    if (!on) ++static_cast<Arrivals*>(context)->ended;
  }
  static void count(void* context, CountResult*, uint32_t, uint32_t) { ++static_cast<Arrivals*>(context)->counts; }
  static void door(void* context, DoorState*, uint32_t, uint32_t) { ++static_cast<Arrivals*>(context)->doors; }
  static void values(void* context, RegisterValues*, uint32_t, uint32_t) {
    ++static_cast<Arrivals*>(context)->registers;
  }
};

// Chunks from the start of the file as long as they are whole; what remains is less than one.
struct WholeChunks {
  std::vector<WalkedChunk> chunks;
  size_t tail = 0;
};

WholeChunks walkWholeChunks(const std::vector<unsigned char>& bytes) {
  WholeChunks walked;
  uint64_t position = 0;
  while (bytes.size() - position >= 16) {
    const auto h = zent::legacy::decodeChunkHeader(bytes.data() + position);
    if (std::string(h.magic, 4) != "ZENT") break;
    if (h.payloadSize > bytes.size() - position - 16) break;
    auto from = bytes.begin() + static_cast<long>(position + 16);
    walked.chunks.push_back({position, h.type, h.backlink, {from, from + h.payloadSize}});
    position += 16 + h.payloadSize;
  }
  walked.tail = bytes.size() - position;
  return walked;
}

} // namespace

TEST(UffRecorderUdpTest, ARideOfTwoSensorsIsRecordedIntoOneMovieAndReadBackInOrder) {
  TempFolder folder("uffride");
  const std::string path = folder / "ride.uff";
  RideSensor a("127.0.7.1"), b("127.0.7.2");
  {
    std::lock_guard<std::mutex> guard(a.mode->mutex);
    a.mode->sources = {{1, 64, "tracker"}, {7, 16, "doors"}};
  }
  {
    std::lock_guard<std::mutex> guard(b.mode->mutex);
    b.mode->sources = {{2, 2048, "heights"}};
  }
  // The second sensor has a parameter that the PC side does not know.
  {
    std::lock_guard<std::mutex> guard(b.configuration->mutex);
    zent::sensorsim::ConfigurationState::SensorOnlyParameter extra;
    extra.groupName = "extra";
    extra.name = "p1";
    extra.value = {0x11, 0x22};
    extra.type = ParameterGroup::UBYTE_ARRAY;
    extra.count = 2;
    b.configuration->sensorOnly[{0x7000, 1}] = extra;
  }
  FixedInfo infoA("A"), infoB("B");
  auto first = std::make_unique<UffRecorder>(path, "Pendlor", "1.0", "Tester", "Depot", &infoA);
  auto second = std::make_unique<UffRecorder>(first.get(), &infoB);

  // Written before the ride: the data-source lists and the configurations the sensors give.
  std::list<InstallationModeController::DataSourceInfo> sources;
  ASSERT_EQ(a.object->listDebugDataSources(sources), SENSOR_OK);
  ASSERT_TRUE(first->saveDataSourceInfos(1, sources));
  ASSERT_EQ(b.object->listDebugDataSources(sources), SENSOR_OK);
  ASSERT_TRUE(second->saveDataSourceInfos(2, sources));
  zent::configuration::Lumo600Configuration configurationA, configurationB;
  Lumo600Base::ConfigurationMismatches mismatchesA, mismatchesB;
  ASSERT_EQ(a.object->readConfiguration(configurationA, mismatchesA, nullptr, nullptr), SENSOR_OK);
  ASSERT_EQ(b.object->readConfiguration(configurationB, mismatchesB, nullptr, nullptr), SENSOR_OK);
  ASSERT_EQ(mismatchesA.getUnknownToPc().getGroupCount(), 0);
  ASSERT_EQ(mismatchesB.getUnknownToPc().getGroupCount(), 1);
  ASSERT_TRUE(first->writeSensorConfiguration(1, configurationA, mismatchesA));
  ASSERT_TRUE(second->writeSensorConfiguration(2, configurationB, mismatchesB));

  first->attachAll(a.object.get());
  second->attachAll(b.object.get());
  ASSERT_TRUE(first->writeInitialDoorState(1, 0, 0));
  Arrivals arrivalsA, arrivalsB;
  CountResultSinkCallbackAdapter countsA(Arrivals::count, &arrivalsA), countsB(Arrivals::count, &arrivalsB);
  countsA.attachSource(a.object.get());
  countsB.attachSource(b.object.get());
  // A picture's register values come after it, and may come after the end of the run.
  RegisterValuesSinkCallbackAdapter registersA(Arrivals::values, &arrivalsA), registersB(Arrivals::values, &arrivalsB);
  registersA.attachSource(a.object.get());
  registersB.attachSource(b.object.get());
  DoorStateSinkCallbackAdapter doorsA(Arrivals::door, &arrivalsA), doorsB(Arrivals::door, &arrivalsB);
  doorsA.attachSource(a.object.get());
  doorsB.attachSource(b.object.get());
  first->startRecording(0, 0);
  second->startRecording(0, 0);

  constexpr int pictures = 20;
  constexpr int countMessages = 6;
  constexpr int doorChanges = 4;
  a.object->disableInstallationModeRetrigger();
  b.object->disableInstallationModeRetrigger();
  ASSERT_EQ(a.object->enableInstallationMode(InstallationModeController::Full16, &arrivalsA, Arrivals::state, nullptr,
                                             pictures, 0),
            SENSOR_OK);
  ASSERT_EQ(b.object->enableInstallationMode(InstallationModeController::Full16, &arrivalsB, Arrivals::state, nullptr,
                                             pictures, 0),
            SENSOR_OK);
  // Counts of both sensors: single events and totals in turn, from picture 100 on.
  for (RideSensor* s : {&a, &b}) {
    s->host.scheduleSpontaneous(
        [s](int i) {
          return zent::sensorsim::makeCountMessage(s->simulated, static_cast<uint32_t>(100 + i), i % 2 ? 'S' : 'B',
                                                   {{static_cast<uint8_t>(i + 1), 1, 0}});
        },
        2, 10, 30, countMessages);
    // Door changes: the leaves open and close in turn, from picture 200 on.
    s->host.scheduleSpontaneous(
        [s](int i) {
          const auto leaf = static_cast<uint8_t>(i % 2 == 0 ? 100 : 0);
          return zent::sensorsim::makeDoorStatusMessage(
              s->simulated, static_cast<uint32_t>(200 + i), {zent::utp::_door_status_with_old{1, 1, 0, 0, leaf, 50}});
        },
        2, 15, 40, doorChanges);
  }
  ASSERT_TRUE(eventually([&] { return arrivalsA.ended == 1 && arrivalsB.ended == 1; }));
  ASSERT_TRUE(eventually([&] { return arrivalsA.counts == countMessages && arrivalsB.counts == countMessages; }));
  ASSERT_TRUE(eventually([&] { return arrivalsA.registers == pictures && arrivalsB.registers == pictures; }));
  ASSERT_TRUE(eventually([&] { return arrivalsA.doors == doorChanges && arrivalsB.doors == doorChanges; }));
  first->stopRecording();
  second->stopRecording();
  // The recorder of the further sensor goes before the one that owns the file.
  EXPECT_TRUE(second->close());
  second.reset();
  EXPECT_TRUE(first->close());
  EXPECT_EQ(first->getDroppedCount(), 0u);
  first.reset();

  RecordedMovie movie(path);
  ASSERT_TRUE(movie.opened);
  auto& d = movie.decoder;
  ASSERT_EQ(d.getGroupCount(), 8);
  for (int sensor = 1; sensor <= 2; ++sensor) {
    SCOPED_TRACE(sensor);
    uint32_t basePicture = 0;
    uint64_t baseTime = 0;
    ASSERT_TRUE(d.getPictureAndTimeBases(sensor, basePicture, baseTime));
    const int image = 4 * sensor - 3;
    ASSERT_EQ(d.getImageCount(image), pictures);
    int32_t previous = 0;
    for (int i = 0; i < pictures; ++i) {
      int16_t values[1000];
      int32_t number = 0;
      int64_t time = 0;
      ASSERT_TRUE(d.getGivenImage2(image, values, i, number, time));
      // Consecutive pictures, each at its number and time relative to the bases.
      if (i > 0) {
        EXPECT_EQ(number, previous + 1);
      }
      previous = number;
      const uint32_t picture = static_cast<uint32_t>(number) + basePicture - 1;
      EXPECT_EQ(time, static_cast<int64_t>(zent::sensorsim::simulatedTimestamp(picture) - baseTime) * 1000);
      EXPECT_EQ(static_cast<uint16_t>(values[0]), zent::sensorsim::simulatedPixel(picture, 0));
      EXPECT_EQ(static_cast<uint16_t>(values[999]), zent::sensorsim::simulatedPixel(picture, 999));
    }
    // The register values of each picture: integration time from register 9, temperature from 11.
    ASSERT_EQ(d.getImageCount(image + 1), pictures);
    ASSERT_EQ(d.getImageCount(image + 2), pictures);
    EXPECT_EQ(movie.valueOf(image + 1, pictures - 1), zent::sensorsim::simulatedRegisterValue(9));
    EXPECT_EQ(movie.valueOf(image + 2, 0), zent::sensorsim::simulatedRegisterValue(11));
  }
  // The door changes of each sensor, after the initial door state of the first.
  for (int sensor = 1; sensor <= 2; ++sensor) {
    SCOPED_TRACE(sensor);
    uint32_t basePicture = 0;
    uint64_t baseTime = 0;
    ASSERT_TRUE(d.getPictureAndTimeBases(sensor, basePicture, baseTime));
    const auto doors = movie.cycles(4 * sensor);
    const int first = sensor == 1 ? 1 : 0;
    ASSERT_EQ(doors.size(), static_cast<size_t>(doorChanges + first));
    if (sensor == 1) {
      EXPECT_EQ(doors[0], (std::pair<int32_t, int64_t>{1, 0}));
    }
    for (int i = 0; i < doorChanges; ++i) {
      const uint32_t picture = static_cast<uint32_t>(200 + i);
      EXPECT_EQ(doors[size_t(first + i)].first, static_cast<int32_t>(picture - basePicture + 1));
      EXPECT_EQ(doors[size_t(first + i)].second, static_cast<int64_t>(uint64_t{picture} * 40 - baseTime) * 1000);
      EXPECT_EQ(movie.valueOf(4 * sensor, first + i), (i % 2 == 0 ? 100 : 0) | 50 << 8);
    }
  }

  // The counts of the first sensor only, in order of arrival.
  ASSERT_EQ(d.getApcSingleResultsCount(), countMessages / 2);
  ASSERT_EQ(d.getApcTotalResultsCount(), countMessages / 2);
  uint32_t basePicture = 0;
  uint64_t baseTime = 0;
  ASSERT_TRUE(d.getPictureAndTimeBases(1, basePicture, baseTime));
  for (int i = 0; i < countMessages / 2; ++i) {
    int32_t number = 0, interval = -1, count = -1;
    int64_t time = 0;
    uint16_t category = 0, boarding = 0, alighting = 0;
    ASSERT_TRUE(d.getApcSingleResult(i, number, time, category, boarding, alighting));
    const uint32_t picture = static_cast<uint32_t>(101 + 2 * i);
    EXPECT_EQ(number, static_cast<int32_t>(picture - basePicture + 1));
    EXPECT_EQ(time, static_cast<int64_t>(uint64_t{picture} * 40 - baseTime) * 1000);
    EXPECT_EQ(category, 2 + 2 * i);
    ASSERT_TRUE(d.getApcTotalResult(i, interval, count, category, boarding, alighting));
    EXPECT_EQ(interval, 0);
    EXPECT_EQ(count, i);
    EXPECT_EQ(category, 1 + 2 * i);
    EXPECT_EQ(boarding, 1);
  }

  ASSERT_EQ(d.getDataSourceInfoCount(), 3);
  uint8_t sensor = 0;
  int32_t id = 0, size = 0;
  char name[128];
  ASSERT_TRUE(d.readDataSourceInfo(2, sensor, id, name, 128, size));
  EXPECT_EQ(sensor, 2);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(size, 2048);
  EXPECT_STREQ(name, "heights");

  // The configurations as the sensors gave them, each parameter once with its sensor's value;
  // the parameter only the second sensor knows with them.
  const auto recorded = recordedParameters(d);
  const size_t parameters = expectRecorded(recorded, 1, configurationA) + expectRecorded(recorded, 2, configurationB) +
                            expectRecorded(recorded, 2, mismatchesB.getUnknownToPc());
  EXPECT_EQ(recorded.size(), parameters);
  EXPECT_EQ(recorded.at({2, 0x7000, 1}), (std::vector<unsigned char>{0x11, 0x22}));
  char serial[256] = {};
  ASSERT_TRUE(configurationA.getParameterGroup(0x0100)->getRawArray(0x0002, serial) > 0);
  EXPECT_STREQ(serial, "SN-127.0.7.1");
  EXPECT_EQ(d.getConfigurationParameterDefinitionCount(), d.getConfigurationParameterCount());
  EXPECT_EQ(d.getConfigurationParameterGroupDefinitionCount(),
            configurationA.getGroupCount() + configurationB.getGroupCount() + 1);
}

// Run as a child process by the test below: records a simulated sensor until killed.
TEST(UffRecorderChildTest, RecordsASensorUntilKilled) {
  const char* file = std::getenv(childFileVariable);
  if (!file) GTEST_SKIP() << "runs as the child of KilledInTheMiddleOfARide";
  RideSensor sensor("127.0.7.10");
  UffRecorder recorder(file, "Pendlor", "1.0", "Tester", "Depot");
  recorder.attachAll(sensor.object.get());
  recorder.startRecording(0, 0);
  ASSERT_EQ(sensor.object->enableInstallationMode(InstallationModeController::Full16, nullptr, nullptr, nullptr, 0, 0),
            SENSOR_OK);
  std::this_thread::sleep_for(60s);
}

TEST(UffRecorderUdpTest, ARecorderKilledInTheMiddleOfARideLeavesAMovieThatOpensAsIncomplete) {
  TempFolder folder("uffkilled");
  // Some 50 KB of pictures a second reach the file: killed early, later and after a while.
  for (const uintmax_t killedAt : {20'000u, 80'000u, 150'000u}) {
    SCOPED_TRACE(killedAt);
    const std::string path = folder / ("killed" + std::to_string(killedAt) + ".uff");
    const std::string variable = std::string(childFileVariable) + "=" + path;
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UffRecorderChildTest.RecordsASensorUntilKilled";
    char* arguments[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
    const bool grew = eventually(
        [&] {
          std::error_code ignored;
          return std::filesystem::file_size(path, ignored) > killedAt && !ignored;
        },
        15000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(grew) << "the child recorded too little";
    EXPECT_TRUE(WIFSIGNALED(status));

    const auto bytes = readWholeFile(path);
    const WholeChunks walked = walkWholeChunks(bytes);
    ASSERT_GT(walked.chunks.size(), 20u);
    EXPECT_EQ(walked.chunks.front().type, zent::legacy::chunktypes::start);
    // Whatever follows the last whole chunk is less than a chunk: a write cut short.
    if (walked.tail >= 16) {
      const auto h = zent::legacy::decodeChunkHeader(bytes.data() + bytes.size() - walked.tail);
      EXPECT_EQ(std::string(h.magic, 4), "ZENT");
      EXPECT_GT(h.payloadSize + 16, walked.tail);
    }
    // Each chunk's backlink leads to the one before it: no chunk is missing or doubled.
    std::vector<uint32_t> pictureNumbers;
    for (size_t i = 1; i < walked.chunks.size(); ++i) {
      const WalkedChunk& c = walked.chunks[i];
      ASSERT_EQ(c.backlink, c.position - walked.chunks[i - 1].position) << i;
      if ((c.type == zent::legacy::chunktypes::fullCycle || c.type == zent::legacy::chunktypes::deltaCycle) &&
          le32(c.payload, 4) == 1) {
        pictureNumbers.push_back(le32(c.payload, 0));
      }
    }
    EXPECT_GT(pictureNumbers.size(), 5u);

    // The movie opens with every whole picture, and says that its end is missing.
    zent::uff::UffDecoder decoder;
    ASSERT_TRUE(decoder.open(path));
    EXPECT_TRUE(decoder.isIncomplete());
    ASSERT_EQ(decoder.getSensorCount(), 1);
    ASSERT_EQ(decoder.getPictureCount(), pictureNumbers.size());
    std::printf("killed after %ju bytes: %zu bytes, %u pictures, opened as incomplete\n", killedAt, bytes.size(),
                decoder.getPictureCount());
    for (uint32_t position = 0; position < decoder.getPictureCount(); ++position) {
      uint32_t number = 0;
      uint64_t time = 0;
      uint16_t integration = 0;
      int16_t temperature = 0;
      uint8_t left = 0, right = 0;
      Pic picture{};
      ASSERT_TRUE(decoder.readPictureAndData(0, position, number, time, picture, integration, temperature, left, right))
          << position;
      EXPECT_EQ(number, pictureNumbers[position]);
    }
  }
}
