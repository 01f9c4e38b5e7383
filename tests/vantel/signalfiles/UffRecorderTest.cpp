/*
 * Drives UffRecorder with hand-made pictures, register values, door states, counts and debug data,
 * then decodes what it wrote and compares it with the input. Most tests record into a byte vector
 * inside an inner scope, so that the recorder is closed and destroyed before the bytes are walked
 * as chunks or opened as a RecordedMovie. Two tests put a gated output under the recorder instead:
 * the gate is shut before construction, data are pushed until some are dropped, and the gate is
 * opened again before the close. Expected numbers follow one rule: the first datum of a recording
 * becomes cycle 1 at time 0, and later ones count from it.
 */
#include "vantel/signalfiles/UffRecorder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ThreadWaits.h"
#include "tests/vantel/signalfiles/GatedChunkOutput.h"
#include "tests/vantel/signalfiles/RecorderTestSupport.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/Lumo600MovieFormat.h"

using namespace zent::testing;
using namespace zent::lumo600;
using namespace std::chrono_literals;
using zent::configuration::InMemoryConfiguration;
using zent::configuration::ParameterGroup;
using zent::uff::UffRecorder;
namespace types = zent::legacy::chunktypes;
namespace chunks = zent::legacy::movie::chunks;

namespace {

// Common start time of the test data. Inputs are offset from it in milliseconds while the movie
// gives microseconds, so T + 200 is expected back as 200000 once T is the base.
constexpr uint64_t T = 1'700'000'000'000ULL;

using Cycles = std::vector<std::pair<int32_t, int64_t>>;

// All values get the same register number, 9, so in these tests the position in the vector alone
// tells them apart: the first comes back from group 2, the second from group 3. The vector's
// length becomes the value count, and an empty vector gives a datum without values.
RegisterValues registerValues(uint32_t number, uint64_t timestamp, std::vector<uint16_t> values) {
  std::vector<uint16_t> numbers(values.size(), 9);
  return RegisterValues(number, timestamp, static_cast<uint16_t>(values.size()), numbers.data(), values.data());
}

// The two counts are fixed at 2 and 1 because the tests look at indexes, numbers, times and
// categories. The single-event mark decides whether the recorder files the result as a single
// result or as a total.
CountResult countResult(uint32_t number, uint64_t timestamp, uint16_t category, bool single) {
  CountResult result(number, timestamp, category, 2, 1);
  if (single) result.markAsSingleEvent();
  return result;
}

// Returns the payloads in file order, so the index is the order in which the bases were fixed, and
// the size shows whether a base was written twice.
std::vector<std::vector<unsigned char>> basesChunks(const std::vector<unsigned char>& bytes) {
  std::vector<std::vector<unsigned char>> found;
  for (const auto& c : walkChunks(bytes)) {
    if (c.type == chunks::pictureAndTimeBases) found.push_back(c.payload);
  }
  return found;
}

} // namespace

// Picture numbers start at 1000 and times at T, so that a recorder writing absolute values would
// fail at once. The first picture fixes the base, and all other kinds of data are then measured
// against it.
TEST(UffRecorderTest, TheFirstDatumFixesTheBaseAndEveryDatumIsWrittenRelativeToIt) {
  std::vector<unsigned char> bytes;
  FixedInfo info("SN-7");
  {
    auto recorder = memoryRecorder(bytes, &info);
    recorder->startRecording(0, 0);
    TestPicture first(1000, T, 1), later(1005, T + 200, 2);
    recorder->processNewPicture(first.picture.get(), 0, 0);
    recorder->processNewPicture(later.picture.get(), 0, 0);
    // The -5 travels as the unsigned 65531 and must come back as a signed -5 from the temperature
    // group.
    auto both = registerValues(1005, T + 200, {128, static_cast<uint16_t>(-5)});
    auto one = registerValues(1006, T + 240, {64});
    auto none = registerValues(1007, T + 280, {});
    recorder->processNewRegisterValues(&both, 0, 0);
    recorder->processNewRegisterValues(&one, 0, 0);
    recorder->processNewRegisterValues(&none, 0, 0);
    DoorState door(1010, T + 400, 7, 1, 100, 0);
    recorder->processNewDoorState(&door, 0, 0);
    uint8_t debugBytes[3] = {4, 5, 6};
    DebugData debug(1011, T + 440, 9, 1, 3, debugBytes);
    // The debug datum carries its own sensor number, 3, which differs from the recorder's sensor,
    // and that 3 is what is read back below.
    debug.setSensorNo(3);
    recorder->processNewDebugData(&debug, 0, 0);
    recorder->stopRecording();
    // Nothing is written once the stop has returned.
    recorder->processNewPicture(later.picture.get(), 0, 0);
    EXPECT_TRUE(recorder->close());
  }
  // The sensor's details are fetched a single time, although several kinds of data were recorded.
  EXPECT_EQ(info.asked, 1);

  // The base chunk: image group 1, picture 1000, time stamp T.
  const auto bases = basesChunks(bytes);
  ASSERT_EQ(bases.size(), 1u);
  EXPECT_EQ(le32(bases[0], 0), 1u);
  EXPECT_EQ(le32(bases[0], 4), 1000u);
  EXPECT_EQ(zent::legacy::loadLittleEndian(bases[0].data() + 8, 8), T);

  RecordedMovie movie(bytes);
  ASSERT_TRUE(movie.opened);
  // Cycle number is the picture number minus the base plus one: 1005 - 1000 + 1 = 6. The time is
  // the 200 ms difference in microseconds.
  EXPECT_EQ(movie.cycles(1), (Cycles{{1, 0}, {6, 200000}}));
  // Pixel 999 of the second picture, which was made with start value 2: 2 + 999 = 1001, which the
  // mask leaves unchanged.
  EXPECT_EQ(movie.valueOf(1, 1, 999), static_cast<int16_t>((2 + 999) & 0x4FFF));
  // Two values: integration time and temperature with the same number and time; one value:
  // integration time only; none: nothing.
  EXPECT_EQ(movie.cycles(2), (Cycles{{6, 200000}, {7, 240000}}));
  EXPECT_EQ(movie.cycles(3), (Cycles{{6, 200000}}));
  EXPECT_EQ(movie.valueOf(2, 1), 64);
  EXPECT_EQ(movie.valueOf(3, 0), -5);
  // Door states share the base of the pictures: 1010 - 1000 + 1 = 11, and 400 ms after T is
  // 400000.
  EXPECT_EQ(movie.cycles(4), (Cycles{{11, 400000}}));
  EXPECT_EQ(movie.valueOf(4, 0), 100);

  uint8_t sensor = 0, status = 0;
  uint32_t number = 0;
  uint64_t time = 0;
  int32_t source = 0, size = 0;
  ASSERT_EQ(movie.decoder.getDebugDataCount(), 1);
  // The null data pointer asks for the describing fields alone; the size of 3 still comes back.
  ASSERT_TRUE(movie.decoder.readDebugData(0, sensor, number, time, source, status, size, nullptr));
  EXPECT_EQ(sensor, 3);
  EXPECT_EQ(number, 12u);
  EXPECT_EQ(time, 440000u);
  EXPECT_EQ(size, 3);

  // The sensor's declaration carries its serial number and firmware name.
  char serial[1000], firmware[1000];
  int32_t rate = 0;
  // Goes in as the room in the extra buffer and comes back as the length in use, 31 here, so it
  // has to be set before the call.
  int16_t extraSize = 32;
  unsigned char extra[32];
  bool kindTwo = false, several = false;
  (void)movie.decoder.getMetadata(1, rate, serial, firmware, extraSize, extra, kindTwo, several);
  EXPECT_STREQ(serial, "SN-7");
  EXPECT_STREQ(firmware, "FW-SN-7");
  EXPECT_EQ(extraSize, 31);
}

// The largest 32-bit number is the base, so the following pictures 0 and 1 wrap around: 0 -
// 0xFFFFFFFF + 1 is 2 in unsigned arithmetic, and picture 1 gives 3. A recorder that took some
// picture number as the mark for "no base yet" would write a second base chunk here.
TEST(UffRecorderTest, ADoorStateBeforeAnyPictureFixesTheBaseAndAnyPictureNumberCanBeIt) {
  std::vector<unsigned char> bytes;
  {
    auto recorder = memoryRecorder(bytes, nullptr);
    recorder->startRecording(0, 0);
    DoorState door(0xFFFFFFFF, T, 1, 1, 100, 100);
    recorder->processNewDoorState(&door, 0, 0);
    TestPicture next(0, T + 40, 0), after(1, T + 80, 0);
    recorder->processNewPicture(next.picture.get(), 0, 0);
    recorder->processNewPicture(after.picture.get(), 0, 0);
    EXPECT_TRUE(recorder->close());
  }
  const auto bases = basesChunks(bytes);
  ASSERT_EQ(bases.size(), 1u) << "one base chunk, whatever the picture numbers";
  EXPECT_EQ(le32(bases[0], 4), 0xFFFFFFFFu);
  RecordedMovie movie(bytes);
  EXPECT_EQ(movie.cycles(4), (Cycles{{1, 0}}));
  EXPECT_EQ(movie.cycles(1), (Cycles{{2, 40000}, {3, 80000}}));
}

// The index of a total result counts the totals of one recording. Single results are mixed in to
// show that they do not advance it, and a second recording in the same file shows that index and
// base both start again.
TEST(UffRecorderTest, TotalCountsAreIndexedInOrderAndAStopAndStartResetsBaseAndIndex) {
  std::vector<unsigned char> bytes;
  {
    auto recorder = memoryRecorder(bytes, nullptr);
    // Without any recording so far the wait fails; a recorder in dummy mode answers true to the
    // same call.
    EXPECT_FALSE(recorder->waitForEndOfRecording(0));
    recorder->startRecording(0, 0);
    EXPECT_TRUE(recorder->isRecording());
    for (uint16_t category : {1, 2}) {
      auto total = countResult(100, T, category, false);
      auto single = countResult(101, T + 40, 9, true);
      recorder->processNewCountResult(&total, 0, 0);
      recorder->processNewCountResult(&single, 0, 0);
    }
    auto third = countResult(102, T + 80, 3, false);
    recorder->processNewCountResult(&third, 0, 0);
    EXPECT_FALSE(recorder->waitForEndOfRecording(10));
    // The stop comes while the test waits for it.
    std::atomic<pid_t> waiting{zent::testing::currentThreadId()};
    // The stopper holds back until the main thread is asleep in its wait, so the stop has to wake
    // a waiter rather than be found already done. The predicate stays false because the main
    // thread has no return to report.
    std::thread stopper([&] {
      (void)zent::testing::eventuallyAsleepOrReturned(waiting, [] { return false; });
      recorder->stopRecording();
    });
    EXPECT_TRUE(recorder->waitForEndOfRecording(20000));
    stopper.join();
    EXPECT_FALSE(recorder->isRecording());

    recorder->startRecording(0, 0);
    EXPECT_FALSE(recorder->waitForEndOfRecording(0)) << "a new recording waits for its own stop";
    auto again = countResult(500, T + 1000, 4, false);
    recorder->processNewCountResult(&again, 0, 0);
    TestPicture picture(501, T + 1040, 0);
    recorder->processNewPicture(picture.picture.get(), 0, 0);
    // The second recording is closed without a stop before it, and the close still succeeds.
    EXPECT_TRUE(recorder->close());
  }
  RecordedMovie movie(bytes);
  auto& d = movie.decoder;
  ASSERT_EQ(d.getApcTotalResultsCount(), 4);
  std::vector<std::pair<int32_t, int32_t>> indexes;
  for (int i = 0; i < 4; ++i) {
    int32_t interval = -1, count = -1;
    uint16_t category = 0, boarding = 0, alighting = 0;
    ASSERT_TRUE(d.getApcTotalResult(i, interval, count, category, boarding, alighting));
    indexes.emplace_back(interval, count);
  }
  // Three totals of the first recording get 0, 1 and 2 despite the singles between them; the one
  // after the restart gets 0 again.
  EXPECT_EQ(indexes, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {0, 2}, {0, 0}}));
  ASSERT_EQ(d.getApcSingleResultsCount(), 2);
  int32_t number = 0;
  int64_t time = 0;
  uint16_t category = 0, boarding = 0, alighting = 0;
  ASSERT_TRUE(d.getApcSingleResult(1, number, time, category, boarding, alighting));
  // Picture 101 against the base 100 fixed by the first total: 101 - 100 + 1 = 2, at 40 ms.
  EXPECT_EQ(number, 2);
  EXPECT_EQ(time, 40000);
  EXPECT_EQ(category, 9);
  // One base chunk per recording; the second recording's base is its first datum.
  const auto bases = basesChunks(bytes);
  ASSERT_EQ(bases.size(), 2u);
  EXPECT_EQ(le32(bases[1], 4), 500u);
  // Picture 501 is second to the count result 500 that fixed the new base, hence cycle 2 and not
  // 1.
  EXPECT_EQ(movie.cycles(1), (Cycles{{2, 40000}}));
}

// In dummy mode the writes report success although they store nothing, so a caller needs no
// special case. The chunk list at the end proves that no datum reached the file.
TEST(UffRecorderTest, InDummyModeTheFileHoldsItsHeaderAndTheDeclarationsOnly) {
  std::vector<unsigned char> bytes;
  {
    auto recorder = memoryRecorder(bytes, nullptr);
    recorder->enableDummyMode();
    EXPECT_TRUE(recorder->waitForEndOfRecording(0));
    recorder->startRecording(0, 0);
    EXPECT_FALSE(recorder->isRecording());
    TestPicture picture(1, T, 0);
    recorder->processNewPicture(picture.picture.get(), 0, 0);
    EXPECT_TRUE(recorder->writeInitialDoorState(1, 0, 0));
    EXPECT_TRUE(recorder->writeTotalApcCountResult(0, 0, 1, 1, 1));
    EXPECT_TRUE(recorder->writeTotalManualCountResult(0, 0, 1, 1, 1, "x"));
    EXPECT_TRUE(recorder->writeMetadataField(1, "x"));
    EXPECT_TRUE(recorder->saveDataSourceInfos(1, {{1, "a", 2}}));
    InMemoryConfiguration configuration;
    EXPECT_TRUE(recorder->writeSensorConfiguration(1, configuration));
    EXPECT_TRUE(recorder->close());
  }
  std::vector<uint32_t> kinds;
  // Runs of the same type are folded into one entry, so the expected list holds the order of the
  // kinds and does not depend on how many channels or groups are declared.
  for (uint32_t t : typesOf(walkChunks(bytes))) {
    if (kinds.empty() || kinds.back() != t) kinds.push_back(t);
  }
  EXPECT_EQ(kinds, (std::vector<uint32_t>{types::start, types::checksum, types::fileName, types::copyright,
                                          types::softwareInfo, types::userInfo, types::systemInfo,
                                          types::timeAndPlace, types::contentInfo, types::sourceRecord,
                                          types::channelRecord, types::groupRecord, types::groupDirectory,
                                          types::directory, types::stop}));
}

TEST(UffRecorderTest, TheCallersWritesWorkOutsideARecordingWhereTheyMay) {
  std::vector<unsigned char> bytes;
  {
    auto recorder = memoryRecorder(bytes, nullptr);
    EXPECT_TRUE(recorder->writeInitialDoorState(3, 100, 50));
    // The empty list that follows is accepted and adds nothing, which is why two infos are
    // expected below.
    EXPECT_TRUE(recorder->saveDataSourceInfos(2, {{1, "tracker", 64}, {7, "doors", 16}}));
    EXPECT_TRUE(recorder->saveDataSourceInfos(2, {}));
    // Counts and metadata only while recording.
    EXPECT_TRUE(recorder->writeTotalApcCountResult(0, 5, 1, 1, 1));
    EXPECT_TRUE(recorder->writeMetadataField(1, "x"));
    recorder->startRecording(0, 0);
    // Same arguments as the call before the start, which returned true without storing. The count
    // of one total below therefore belongs to this call.
    EXPECT_TRUE(recorder->writeTotalApcCountResult(0, 5, 1, 1, 1));
    EXPECT_TRUE(recorder->writeTotalManualCountResult(0, 6, 1, 1, 1, "by hand"));
    EXPECT_FALSE(recorder->writeMetadataField(1, "x")) << "the builder stores no metadata";
    EXPECT_TRUE(recorder->close());
  }
  RecordedMovie movie(bytes);
  auto& d = movie.decoder;
  EXPECT_EQ(movie.cycles(4), (Cycles{{1, 0}}));
  // The two door values share one 16-bit sample, the first in the low byte: 100 + 50 * 256 =
  // 12900.
  EXPECT_EQ(movie.valueOf(4, 0), 100 | 50 << 8);
  EXPECT_EQ(d.getApcTotalResultsCount(), 1);
  EXPECT_EQ(d.getManualTotalResultsCount(), 1);
  ASSERT_EQ(d.getDataSourceInfoCount(), 2);
  uint8_t sensor = 0;
  int32_t id = 0, size = 0;
  char name[128];
  ASSERT_TRUE(d.readDataSourceInfo(1, sensor, id, name, 128, size));
  EXPECT_EQ(sensor, 2);
  EXPECT_EQ(id, 7);
  EXPECT_STREQ(name, "doors");
}

// Three cases stand in one group: a plain scalar, an array too large to be stored, and a password
// whose value and default must both stay out of the file. A second group, known through the
// mismatches alone, must be written as well.
TEST(UffRecorderTest, AConfigurationIsWrittenWithItsMismatchesWithoutThePasswordOrOversizedValues) {
  InMemoryConfiguration configuration;
  auto group = std::make_unique<ParameterGroup>(0x0500, "communication");
  group->registerParameter(0x0103, "port", ParameterGroup::USHORT, 1, ParameterGroup::UPDATE_TYPE_4, 0, 65535, 34952);
  group->registerParameter(0x0200, "table", ParameterGroup::UBYTE_ARRAY, 300, ParameterGroup::UPDATE_TYPE_1, 0, 255, 0);
  // Registered last but read back first, since the group orders its parameters by id and 0x0100 is
  // the lowest.
  group->registerStringParameter(0x0100, "adminpasswort", 32, ParameterGroup::UPDATE_TYPE_4, "factory");
  configuration.registerGroup(std::move(group));
  ParameterGroup& communication = *configuration.getWritableParameterGroup(0x0500);
  // Differs from the default of 34952, so the checks can tell the current value from the default.
  ASSERT_TRUE(communication.setUshortValue(0x0103, 4000));
  char password[32] = "secret-password";
  ASSERT_TRUE(communication.setArray(0x0100, password, ParameterGroup::ANY));

  Lumo600Base::ConfigurationMismatches mismatches;
  ParameterGroup* extra = mismatches.getUnknownToPc().addGroup(0x7000, "sensoronly");
  // Adding an id that exists returns the existing group; the name read back later is still the
  // first one.
  EXPECT_EQ(mismatches.getUnknownToPc().addGroup(0x7000, "again"), extra);
  extra->registerParameter(1, "novelty", ParameterGroup::SLONG, 1, ParameterGroup::UPDATE_TYPE_2, -5, 5, 3);
  extra->prepareForUse();

  std::vector<unsigned char> bytes;
  {
    auto recorder = memoryRecorder(bytes, nullptr);
    EXPECT_TRUE(recorder->writeSensorConfiguration(2, configuration, mismatches));
    EXPECT_TRUE(recorder->close());
  }
  RecordedMovie movie(bytes);
  auto& d = movie.decoder;
  ASSERT_EQ(d.getConfigurationParameterGroupDefinitionCount(), 2);
  // The three are the password, the port and the parameter that only the sensor knows.
  ASSERT_EQ(d.getConfigurationParameterCount(), 3) << "the 300-byte table is left out";
  ASSERT_EQ(d.getConfigurationParameterDefinitionCount(), 3);
  uint8_t sensor = 0;
  uint16_t groupId = 0, id = 0, size = 0, count = 0, defaultSize = 0;
  unsigned char value[256];
  char name[128];
  ASSERT_TRUE(d.getConfigurationParameterGroupDefinition(1, sensor, groupId, name, 128));
  EXPECT_EQ(sensor, 2);
  EXPECT_EQ(groupId, 0x7000);
  EXPECT_STREQ(name, "sensoronly");

  // In the group's order: the password (0x0100) first, zero-filled, its definition kept.
  ASSERT_TRUE(d.getConfigurationParameter(0, sensor, groupId, id, size, value));
  EXPECT_EQ(id, 0x0100);
  EXPECT_EQ(size, 32);
  EXPECT_EQ(std::vector<unsigned char>(value, value + 32), std::vector<unsigned char>(32, 0));
  int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
  ASSERT_TRUE(d.getConfigurationParameterDefinition(0, sensor, groupId, id, name, 128, type, count, update, minimum,
                                                    maximum, defaultValue, defaultSize, value));
  EXPECT_STREQ(name, "adminpasswort");
  EXPECT_EQ(type, ParameterGroup::STRING);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(defaultSize, 32);
  // The default is blanked like the value, as "factory" would otherwise give the factory password
  // away.
  EXPECT_EQ(std::vector<unsigned char>(value, value + 32), std::vector<unsigned char>(32, 0));

  ASSERT_TRUE(d.getConfigurationParameter(1, sensor, groupId, id, size, value));
  EXPECT_EQ(id, 0x0103);
  EXPECT_EQ(size, 2);
  // Low byte first: 4000 is 0x0FA0, stored as 160 and 15, and 160 + 15 * 256 = 4000.
  EXPECT_EQ(value[0] | value[1] << 8, 4000);
  ASSERT_TRUE(d.getConfigurationParameterDefinition(1, sensor, groupId, id, name, 128, type, count, update, minimum,
                                                    maximum, defaultValue, defaultSize, value));
  EXPECT_EQ(update, 4);
  EXPECT_EQ(maximum, 65535);
  EXPECT_EQ(defaultValue, 34952);
  EXPECT_EQ(defaultSize, 0) << "a scalar has no array default";

  ASSERT_TRUE(d.getConfigurationParameter(2, sensor, groupId, id, size, value));
  EXPECT_EQ(sensor, 2);
  EXPECT_EQ(groupId, 0x7000);
  EXPECT_EQ(size, 4);
  // The parameter was not set after its registration, so its default of 3 is written as its value.
  EXPECT_EQ(value[0], 3);
  // No byte of the password anywhere in the file.
  const std::string all(bytes.begin(), bytes.end());
  EXPECT_EQ(all.find("secret"), std::string::npos);
  EXPECT_EQ(all.find("factory"), std::string::npos);
}

// Two recorders write into one file. Each sensor keeps its own base and its own four groups, 1 to
// 4 and 5 to 8, while count results given to the second recorder are accepted without being
// stored.
TEST(UffRecorderTest, ARecorderOnAParentDeclaresTheSecondSensorAndItsCountsLeaveNoChunk) {
  std::vector<unsigned char> bytes;
  FixedInfo firstInfo("A"), secondInfo("B");
  {
    auto first = memoryRecorder(bytes, &firstInfo);
    // Built on the first recorder's raw pointer. Being declared later, it is also destroyed
    // earlier if the scope ends before the explicit reset.
    auto second = std::make_unique<UffRecorder>(first.get(), &secondInfo);
    first->startRecording(0, 0);
    second->startRecording(0, 0);
    TestPicture a(10, T, 0), b(900, T + 7, 0);
    first->processNewPicture(a.picture.get(), 0, 0);
    second->processNewPicture(b.picture.get(), 0, 0);
    auto total = countResult(901, T + 47, 1, false);
    auto single = countResult(901, T + 47, 1, true);
    second->processNewCountResult(&total, 0, 0);
    second->processNewCountResult(&single, 0, 0);
    first->processNewCountResult(&total, 0, 0);
    // The recorder of the second sensor goes first.
    EXPECT_TRUE(second->close());
    second.reset();
    EXPECT_TRUE(first->close());
  }
  RecordedMovie movie(bytes);
  auto& d = movie.decoder;
  EXPECT_EQ(d.getGroupCount(), 8);
  EXPECT_EQ(movie.cycles(1), (Cycles{{1, 0}}));
  // Picture 900 is cycle 1 at time 0 although it came 7 ms after the first sensor's picture,
  // because group 5 counts from the second sensor's own base.
  EXPECT_EQ(movie.cycles(5), (Cycles{{1, 0}}));
  uint32_t basePicture = 0;
  uint64_t baseTime = 0;
  ASSERT_TRUE(d.getPictureAndTimeBases(2, basePicture, baseTime));
  EXPECT_EQ(basePicture, 900u);
  EXPECT_EQ(baseTime, T + 7);
  EXPECT_EQ(d.getApcTotalResultsCount(), 1) << "the first sensor's only";
  EXPECT_EQ(d.getApcSingleResultsCount(), 0);
  int32_t rate = 0;
  int16_t extraSize = 32;
  unsigned char extra[32];
  bool kindTwo = false, several = false;
  char serial[1000], firmware[1000];
  (void)d.getMetadata(2, rate, serial, firmware, extraSize, extra, kindTwo, several);
  EXPECT_STREQ(serial, "B");
}

// Shows the two ways of meeting a full queue: the handlers return at once and drop, whereas a
// direct write by the caller blocks until there is room.
TEST(UffRecorderTest, AStalledDiskDropsTheHandlersDataWhileTheCallerWaitsAndTheCloseReportsTheLoss) {
  GatedChunkOutput::State disk;
  disk.setOpen(false);
  // The last argument, 10000, is the queue's capacity, kept small so that a few pictures fill it.
  auto recorder = std::make_unique<UffRecorder>(std::make_unique<GatedChunkOutput>(disk), "ride.uff", "Sw", "1", "U",
                                                "", nullptr, 10000);
  // Waits until the first append is stuck in the gate. From here on nothing leaves the queue, so
  // what fits depends on its capacity and not on timing.
  disk.awaitBlockedAppend();
  recorder->startRecording(0, 0);
  int written = 0;
  // The disk stays shut until the caller's write below: a handler that waited for it would never
  // return.
  for (uint32_t n = 0; n < 20; ++n) {
    // Every pixel changes: full cycles.
    TestPicture picture(n, T + 40 * n, static_cast<uint16_t>(n));
    recorder->processNewPicture(picture.picture.get(), 0, 0);
  }
  const uint64_t dropped = recorder->getDroppedCount();
  written = static_cast<int>(20 - dropped);
  EXPECT_GT(dropped, 10u);
  // The stall test counts 2064 bytes for a full picture, so four take 8256 of the 10000 and a
  // fifth would need 10320.
  EXPECT_GE(written, 4);

  std::atomic<bool> done{false};
  std::atomic<pid_t> waiter{0};
  std::thread caller([&] {
    waiter = zent::testing::currentThreadId();
    // More than the room the dropped pictures leave: only the disk's writes make it.
    EXPECT_TRUE(recorder->writeTotalManualCountResult(0, 0, 1, 1, 1, std::string(3000, 'c')));
    done = true;
    EXPECT_GT(disk.written(), 0u) << "the caller's write waits for room";
  });
  // The caller is either asleep for lack of room or has returned wrongly; the check of done after
  // this tells which. The gate may open only after that check, or the wait would prove nothing.
  ASSERT_TRUE(zent::testing::eventuallyAsleepOrReturned(waiter, [&] { return done.load(); }));
  EXPECT_FALSE(done) << "the caller's write waits for room";
  disk.setOpen(true);
  caller.join();
  EXPECT_FALSE(recorder->close()) << "data were lost";
  recorder.reset();

  RecordedMovie movie(disk.bytes);
  ASSERT_TRUE(movie.opened);
  const auto cycles = movie.cycles(1);
  // What was not counted as dropped must be in the file, so the drop counter is exact, and the
  // first picture is among those kept.
  ASSERT_EQ(static_cast<int>(cycles.size()), written);
  EXPECT_EQ(cycles.front(), (std::pair<int32_t, int64_t>{1, 0}));
  EXPECT_EQ(movie.decoder.getManualTotalResultsCount(), 1);
}

// A picture and the register values of the same number must share their fate, whichever arrives
// first. Otherwise the movie would hold pictures without their integration time and temperature,
// or values without a picture.
TEST(UffRecorderTest, AfterAStallEachPictureIsKeptOrDroppedWithItsRegisterValues) {
  GatedChunkOutput::State disk;
  disk.setOpen(false);
  auto recorder = std::make_unique<UffRecorder>(std::make_unique<GatedChunkOutput>(disk), "ride.uff", "Sw", "1", "U",
                                                "", nullptr, 20000);
  disk.awaitBlockedAppend();
  recorder->startRecording(0, 0);
  // The values first for some pictures, as another source may deliver them.
  constexpr uint32_t pushed = 40;
  for (uint32_t n = 0; n < pushed; ++n) {
    TestPicture picture(n, T + 40 * n, static_cast<uint16_t>(n));
    RegisterValues values = registerValues(n, T + 40 * n, {static_cast<uint16_t>(300 + n), static_cast<uint16_t>(-int(n))});
    // For n = 2, 5, 8 and so on the values go ahead of the picture; for the others they follow it.
    if (n % 3 == 2) recorder->processNewRegisterValues(&values, 0, 0);
    recorder->processNewPicture(picture.picture.get(), 0, 0);
    if (n % 3 != 2) recorder->processNewRegisterValues(&values, 0, 0);
  }
  const uint64_t dropped = recorder->getDroppedCount();
  ASSERT_GT(dropped, 0u);
  EXPECT_EQ(dropped % 2, 0u) << "pairs are dropped";
  disk.setOpen(true);
  EXPECT_FALSE(recorder->close());
  recorder.reset();

  RecordedMovie movie(disk.bytes);
  ASSERT_TRUE(movie.opened);
  const auto pictures = movie.cycles(1);
  // The counter counts data, not pairs, so a lost pair adds two. With 60 dropped, for example, 30
  // pairs are gone and 10 of the 40 pictures remain.
  EXPECT_EQ(pictures.size(), pushed - dropped / 2);
  EXPECT_EQ(movie.cycles(2), pictures);
  EXPECT_EQ(movie.cycles(3), pictures);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Picture n has the pixel n and the values 300 + n and -n.
    const int16_t n = movie.valueOf(1, static_cast<int>(i));
    EXPECT_EQ(movie.valueOf(2, static_cast<int>(i)), 300 + n) << i;
    EXPECT_EQ(movie.valueOf(3, static_cast<int>(i)), -n) << i;
  }
}

// The folder "missing" does not exist, so the file cannot be opened. Both the recorder and the one
// built on it must go on taking data without failing.
TEST(UffRecorderTest, ARecorderWhoseFileCannotBeMadeAcceptsEverythingAndWritesNothing) {
  TempFolder folder("uffnofile");
  const std::string path = folder / "missing/ride.uff";
  auto first = std::make_unique<UffRecorder>(path, "Sw", "1", "U", "");
  auto second = std::make_unique<UffRecorder>(first.get());
  first->startRecording(0, 0);
  second->startRecording(0, 0);
  TestPicture picture(1, T, 0);
  first->processNewPicture(picture.picture.get(), 0, 0);
  second->processNewPicture(picture.picture.get(), 0, 0);
  EXPECT_FALSE(first->writeInitialDoorState(1, 0, 0));
  // Data that had no file to go to are not counted as dropped; the failure shows in the direct
  // write and in the close.
  EXPECT_EQ(first->getDroppedCount(), 0u);
  second.reset();
  EXPECT_FALSE(first->close()) << "no file was written";
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The recorder's switch is the chunk builder's: a text of the recording is stored as the
// characters of its UTF-8 bytes, or as the bytes one by one.
TEST(UffRecorderTest, TheUtf8SwitchDecidesHowTheRecordingsTextsAreStored) {
  struct Case {
    bool utf8;
    const char* units;
  };
  // The text has three characters but four UTF-8 bytes. The leading 16-bit length, low byte first,
  // is therefore 3 with the switch on and 4 with it off, where C3 and BC each become a unit of
  // their own.
  for (const Case& c : {Case{true, "0300 5400 fc00 7200"}, Case{false, "0400 5400 c300 bc00 7200"}}) {
    SCOPED_TRACE(c.utf8);
    // The switch is static and so holds for all recorders, which is why it is set before the
    // recorder is made and turned off again after the loop, for the tests that follow.
    c.utf8 ? UffRecorder::enableUtf8() : UffRecorder::disableUtf8();
    EXPECT_EQ(UffRecorder::utf8Active(), c.utf8);
    EXPECT_EQ(zent::legacy::ChunkBuilder::utf8Active(), c.utf8);
    std::vector<unsigned char> bytes;
    {
      auto recorder = memoryRecorder(bytes, nullptr);
      ASSERT_TRUE(recorder->saveDataSourceInfos(1, {{4, "T\xC3\xBCr", 8}}));  // "Tür"
      ASSERT_TRUE(recorder->close());
    }
    std::vector<std::vector<unsigned char>> names;
    for (const auto& chunk : walkChunks(bytes)) {
      // The name with its length begins at byte 9 of the payload, behind the fixed fields.
      if (chunk.type == chunks::dataSourceInfo) names.emplace_back(chunk.payload.begin() + 9, chunk.payload.end());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], fromHex(c.units));
  }
  UffRecorder::disableUtf8();
}
