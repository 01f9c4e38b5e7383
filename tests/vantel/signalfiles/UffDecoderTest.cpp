/*
 * Checks UffDecoder against movies of known content, both through its read calls and through the
 * records it pushes to attached sinks. Most movies come from a RecordedRide, whose formulas for
 * pixels, times and registers also give the expected values; others are built chunk by chunk or
 * get a rewritten directory. Sinks turns each push into a line of text in Pushes, and a test takes
 * these lines after each step. The sinks have to be attached before open, because open already
 * pushes the first position.
 */
#include "vantel/signalfiles/UffDecoder.h"

#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/signalfiles/CraftedDirectory.h"
#include "tests/vantel/signalfiles/MovieTestSupport.h"
#include "tests/vantel/signalfiles/RecordedRide.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/Aggregator.h"
#include "vantel/lumo600/CallbackAdapters.h"

using namespace zent::testing;
using namespace zent::lumo600;
using zent::configuration::InMemoryConfiguration;
using zent::configuration::Lumo600Configuration;
using zent::configuration::ParameterGroup;
using zent::uff::UffDecoder;
namespace chunks = zent::legacy::movie::chunks;

namespace {

// Every push of the decoder, in order, as one line per record.
struct Pushes {
  std::vector<std::string> lines;
  // Gives lines such as "picture s1 #3 t80 (2,6) px...": sensor, picture number, timestamp, then
  // the two numbers passed to the callback. For pictures and registers these are the position and
  // the picture count; door states, events and totals come with (0,0).
  void add(const std::string& kind, const PictureBoundData& r, uint32_t a, uint32_t b, const std::string& more) {
    lines.push_back(kind + " s" + std::to_string(r.getSensorNo()) + " #" + std::to_string(r.getPictureNumber()) +
                    " t" + std::to_string(r.getTimestamp()) + " (" + std::to_string(a) + "," + std::to_string(b) +
                    ")" + more);
  }
  // Leaves the list empty, so the next call returns only what was pushed since this one. A step
  // whose lines are not taken would show up in the comparison of the following step.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// The four callback adapters and an aggregator, attached to a decoder before it opens.
class Sinks {
public:
  // The decoder is several sources at once, so the qualified name selects whose attachSink is
  // meant. The aggregator is a second sink on the picture source, next to the callback adapter.
  explicit Sinks(UffDecoder& decoder) {
    decoder.PictureSource::attachSink(&pictures);
    decoder.RegisterValuesSource::attachSink(&registers);
    decoder.DoorStateSource::attachSink(&doors);
    decoder.CountResultSource::attachSink(&counts);
    decoder.PictureSource::attachSink(&aggregator);
  }

  // Declared before the adapters, which are given its address, so that it is constructed before
  // them and destroyed after them. The callbacks get that address back as c and copy what they
  // need into text, so no pointer to a pushed record is kept.
  Pushes pushes;
  PictureSinkCallbackAdapter pictures{[](void* c, Picture* p, uint32_t a, uint32_t b) {
                                        static_cast<Pushes*>(c)->add(
                                            "picture", *p, a, b,
                                            " px" + std::to_string(p->getPicture()->pixels[0][0]));
                                      },
                                      &pushes};
  // The second register value is printed as signed 16 bit, because the ride records -i there: at
  // position 2 the stored 65534 appears as -2.
  RegisterValuesSinkCallbackAdapter registers{[](void* c, RegisterValues* r, uint32_t a, uint32_t b) {
                                                static_cast<Pushes*>(c)->add(
                                                    "registers", *r, a, b,
                                                    " " + std::to_string(r->getRegisterNumber(0)) + "=" +
                                                        std::to_string(r->getRegisterValue(0)) + " " +
                                                        std::to_string(r->getRegisterNumber(1)) + "=" +
                                                        std::to_string(int16_t(r->getRegisterValue(1))));
                                              },
                                              &pushes};
  DoorStateSinkCallbackAdapter doors{[](void* c, DoorState* d, uint32_t a, uint32_t b) {
                                       static_cast<Pushes*>(c)->add("door", *d, a, b,
                                                                    " " + std::to_string(d->getLeft()) + "/" +
                                                                        std::to_string(d->getRight()));
                                     },
                                     &pushes};
  // Single events and totals arrive through the same callback; the flag of the record decides
  // which word starts the line.
  CountResultSinkCallbackAdapter counts{[](void* c, CountResult* r, uint32_t a, uint32_t b) {
                                          static_cast<Pushes*>(c)->add(
                                              r->isSingleEvent() ? "event" : "total", *r, a, b,
                                              " c" + std::to_string(r->getCategory()) + " " +
                                                  std::to_string(r->getBoarding()) + "/" +
                                                  std::to_string(r->getAlighting()));
                                        },
                                        &pushes};
  zent::metrology::Aggregator aggregator;
};

// Six pictures of one sensor, door states at picture numbers 1 and 4, two single events at
// picture number 3 and one at 6, a total and a manual total, debug data and data sources.
std::string sixPictureRide(RecordedRide& ride) {
  // The first picture is recorded alone so that the first door state follows it directly. The
  // calls take positions from 0, while the movie's picture numbers start at 1.
  ride.pictures(1, 1);
  ride.door(0, 10, 11);
  ride.pictures(1, 6, 1);
  // Recorded after the last picture, yet in force from position 3 on: the picture number of the
  // record places it, not the order of recording.
  ride.door(3, 40, 41);
  // Two events on one picture with different counts, so that a test can tell which of them was
  // read or pushed.
  ride.event(2, 1, 2, 0);
  ride.event(2, 1, 5, 1);
  ride.event(5, 2, 0, 3);
  ride.debug(4, {9, 8, 7});
  EXPECT_TRUE(ride.recorder(1).writeTotalApcCountResult(0, 0, 1, 7, 4));
  EXPECT_TRUE(ride.recorder(1).writeTotalManualCountResult(0, 1, 1, 6, 4, "by hand"));
  EXPECT_TRUE(ride.recorder(1).saveDataSourceInfos(1, {{7, "doors", 16}, {8, "tracks", 64}}));
  // A list for another sensor number, which must not turn up among the sources of sensor 1.
  EXPECT_TRUE(ride.recorder(1).saveDataSourceInfos(2, {{9, "other", 1}}));
  // Saving closes the recorder first; only then do the bytes written to the file form a complete
  // movie.
  return ride.save();
}

// Microseconds since the first picture, the unit in which readPictureAndData, register values and
// debug data give their time. Position 2 gives 80,000 here, while its picture is pushed with 80.
uint64_t stored(uint32_t position) { return 40'000u * position; }

// The outputs of one readPictureAndData.
struct Position {
  // The sensor index counts from 0 here, unlike the sensor numbers from 1 that most other calls of
  // the decoder take.
  bool read(UffDecoder& decoder, uint8_t sensorIndex, uint32_t position) {
    return decoder.readPictureAndData(sensorIndex, position, number, time, picture, integration, temperature, left,
                                      right);
  }
  Pic picture{};
  uint32_t number = 0;
  uint64_t time = 0;
  uint16_t integration = 0;
  int16_t temperature = 0;
  uint8_t left = 0, right = 0;
};

// The outputs of a definition read, of the movie decoder's and of the UFF decoder's.
struct DefinitionOutputs {
  uint16_t group = 0, count = 0, defaultSize = 0;
  int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
  char name[128];
  // Unlike that of name, the size of this buffer is not passed to the call, so it has to hold the
  // largest default value, 256 bytes.
  unsigned char defaults[256];
  // Both decoders share the order of these outputs but differ in the arguments before them. The
  // caller's lambda therefore puts its own index, sensor or owner in front and forwards the rest.
  // The first parameter is not used; of the outputs only the parameter id goes back to the caller,
  // through found.
  template <typename Read>
  bool read(uint32_t, uint16_t& found, Read call) {
    return call(group, found, name, static_cast<uint16_t>(sizeof name), type, count, update, minimum, maximum,
                defaultValue, defaultSize, defaults);
  }
};

} // namespace

TEST(UffDecoderTest, TheRecordersMovieReadsBackAsRecorded) {
  RecordedRide ride;
  const std::string path = sixPictureRide(ride);
  UffDecoder decoder;
  ASSERT_TRUE(decoder.open(path));
  // An open decoder refuses a second open and keeps its movie, as the reads below show; after
  // close the same path opens again.
  EXPECT_FALSE(decoder.open(path));
  EXPECT_EQ(decoder.getSensorCount(), 1);
  ASSERT_EQ(decoder.getPictureCount(), 6u);

  // A door state holds until the next one: the state of picture number 1 covers positions 0 to 2,
  // that of number 4 the rest.
  const uint8_t doors[6][2] = {{10, 11}, {10, 11}, {10, 11}, {40, 41}, {40, 41}, {40, 41}};
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Position p;
    ASSERT_TRUE(p.read(decoder, 0, i));
    // Numbers are stored relative to the first picture and start at 1: recorded number 5003 reads
    // back as 5003 - 5000 + 1 = 4. The base of 5000 is kept apart and read further down.
    EXPECT_EQ(p.number, i + 1);
    EXPECT_EQ(p.time, stored(i));
    EXPECT_EQ(p.picture.pixels[0][0], RecordedRide::pixelOf(1, i, 0));
    // The last pixel: rows have 25 values, and 39 * 25 + 24 = 999.
    EXPECT_EQ(p.picture.pixels[39][24], RecordedRide::pixelOf(1, i, 999));
    EXPECT_EQ(p.integration, 300 + i);
    EXPECT_EQ(p.temperature, -static_cast<int>(i));
    EXPECT_EQ(p.left, doors[i][0]);
    EXPECT_EQ(p.right, doors[i][1]);
  }
  Position p;
  // One past the last picture, then one past the last sensor; both must fail.
  EXPECT_FALSE(p.read(decoder, 0, 6));
  EXPECT_FALSE(p.read(decoder, 1, 0));

  // Both events of picture number 3 are read; pictures, door states and events carry ms.
  ASSERT_EQ(decoder.getSingleApcEventCount(), 3u);
  CountResult event;
  // Index 1 is the second event recorded, the one with 5 boarding. It was recorded at position 2,
  // hence picture number 3 and 2 * 40 = 80 ms.
  ASSERT_TRUE(decoder.getSingleApcEvent(1, event));
  EXPECT_TRUE(event.isSingleEvent());
  EXPECT_EQ(event.getPictureNumber(), 3u);
  EXPECT_EQ(event.getTimestamp(), 80u);
  EXPECT_EQ(event.getBoarding(), 5);
  EXPECT_FALSE(decoder.getSingleApcEvent(3, event));
  ASSERT_EQ(decoder.getDoorStateCount(), 2u);
  DoorState door;
  ASSERT_TRUE(decoder.getDoorState(1, door));
  EXPECT_EQ(door.getPictureNumber(), 4u);
  EXPECT_EQ(door.getTimestamp(), 120u);
  EXPECT_EQ(door.getLeft(), 40);
  EXPECT_EQ(door.getRight(), 41);

  int32_t interval = -1, count = -1;
  CountResult total;
  ASSERT_EQ(decoder.getTotalApcResultCount(), 1u);
  ASSERT_TRUE(decoder.getTotalApcResult(0, interval, count, total));
  EXPECT_EQ(total.getBoarding(), 7);
  EXPECT_EQ(total.getAlighting(), 4);
  ASSERT_EQ(decoder.getTotalManualResultCount(), 1u);
  std::string comment;
  ASSERT_TRUE(decoder.getTotalManualResult(0, interval, count, total, comment));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(comment, "by hand");
  EXPECT_EQ(total.getComment(), "by hand");
  EXPECT_EQ(total.getBoarding(), 6);

  uint32_t basePicture = 0;
  uint64_t baseTime = 0;
  // What was subtracted from the numbers and times on recording; with it a stored picture can be
  // traced back to the sensor's own count and clock. Sensors are numbered from 1 here, so 2 does
  // not exist.
  ASSERT_TRUE(decoder.getPictureAndTimeBases(1, basePicture, baseTime));
  EXPECT_EQ(basePicture, RecordedRide::firstNumber);
  EXPECT_EQ(baseTime, RecordedRide::start);
  EXPECT_FALSE(decoder.getPictureAndTimeBases(2, basePicture, baseTime));

  std::list<InstallationModeController::DataSourceInfo> sources;
  ASSERT_TRUE(decoder.readDataSourceInfos(1, sources));
  // Only the two sources of sensor 1; the one saved for sensor 2 stays out.
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources.back().getName(), "tracks");
  EXPECT_EQ(sources.back().getMaxDataSize(), 64);

  // The debug record owns its bytes and outlives the decoder's file.
  ASSERT_EQ(decoder.getDebugDataCount(), 1u);
  // The caller owns the returned record, hence the unique_ptr; an index past the last record gives
  // null.
  std::unique_ptr<DebugData> debug(decoder.readDebugData(0));
  EXPECT_EQ(decoder.readDebugData(1), nullptr);
  decoder.close();
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->getPictureNumber(), 5u);
  EXPECT_EQ(debug->getTimestamp(), stored(4));
  EXPECT_EQ(debug->getDataSource(), 7);
  ASSERT_EQ(debug->getDataSize(), 3);
  EXPECT_EQ(std::memcmp(debug->getData(), "\x09\x08\x07", 3), 0);

  EXPECT_FALSE(decoder.isOpen());
  EXPECT_EQ(decoder.getSensorCount(), 0);
  EXPECT_EQ(decoder.getSingleApcEventCount(), 0u);
  EXPECT_EQ(decoder.getTotalApcResultCount(), 0u);
  // A failed read leaves the list as it was, so the two entries read before close are still in it.
  EXPECT_FALSE(decoder.readDataSourceInfos(1, sources));
  EXPECT_EQ(sources.size(), 2u);
  EXPECT_EQ(decoder.readDebugData(0), nullptr);
  EXPECT_TRUE(decoder.open(path));
}

TEST(UffDecoderTest, ReplayPushesEachPositionOnceWithDoorStatesEventsAndTotalsWhereTheyFall) {
  RecordedRide ride;
  const std::string path = sixPictureRide(ride);
  UffDecoder decoder;
  Sinks sinks(decoder);
  ASSERT_TRUE(decoder.open(path));
  const std::vector<std::string> atOpen{
      "picture s1 #1 t0 (0,6) px" + std::to_string(RecordedRide::pixelOf(1, 0, 0)),
      "registers s1 #1 t0 (0,6) 9=300 10=0",
      "door s1 #1 t0 (0,0) 10/11",
  };
  EXPECT_EQ(sinks.pushes.take(), atOpen);

  // Open has already pushed position 0, so an unforced move to it succeeds without pushing
  // anything.
  EXPECT_TRUE(decoder.setPictureIndex(0, false));
  EXPECT_TRUE(sinks.pushes.take().empty());
  // No door line is expected here, because the state pushed at open is still in force at position
  // 2.
  EXPECT_TRUE(decoder.setPictureIndex(2, false));
  // The later of the two events of picture number 3.
  const std::vector<std::string> atThree{
      "picture s1 #3 t80 (2,6) px" + std::to_string(RecordedRide::pixelOf(1, 2, 0)),
      "registers s1 #3 t80000 (2,6) 9=302 10=-2",
      "event s1 #3 t80 (0,0) c1 5/1",
  };
  EXPECT_EQ(sinks.pushes.take(), atThree);
  // Forced on the same position: sensor 1 again, the event not.
  EXPECT_TRUE(decoder.setPictureIndex(2, true));
  EXPECT_EQ(sinks.pushes.take(), std::vector<std::string>(atThree.begin(), atThree.begin() + 2));

  EXPECT_TRUE(decoder.setPictureIndex(3, false));
  // The door state changes at this position, and its line comes after the picture and the
  // registers.
  EXPECT_EQ(sinks.pushes.take().back(), "door s1 #4 t120 (0,0) 40/41");
  EXPECT_TRUE(decoder.setPictureIndex(5, false));
  const std::vector<std::string> atLast{
      "picture s1 #6 t200 (5,6) px" + std::to_string(RecordedRide::pixelOf(1, 5, 0)),
      "registers s1 #6 t200000 (5,6) 9=305 10=-5",
      "event s1 #6 t200 (0,0) c2 0/3",
      "total s1 #0 t0 (0,0) c1 7/4",
  };
  // At the last position the automatic total follows the event. The manual total, 6/4, is in the
  // movie too but is not pushed.
  EXPECT_EQ(sinks.pushes.take(), atLast);
  EXPECT_TRUE(decoder.setPictureIndex(5, true));
  // Forcing the last position repeats only the picture and the registers; event and total are not
  // pushed twice, so a sink that adds them up keeps its sum.
  EXPECT_EQ(sinks.pushes.take().size(), 2u);

  // A position past the end is refused before anything changes: the index stays at 5 and no sink
  // is called.
  EXPECT_FALSE(decoder.setPictureIndex(6, false));
  EXPECT_EQ(decoder.getPictureIndex(), 5u);
  EXPECT_TRUE(sinks.pushes.take().empty());
  // The picture pushes so far: positions 0, 2, 2 forced, 3, 5 and 5 forced make six.
  EXPECT_EQ(sinks.aggregator.getDataCount(), 6u);

  // Going back repushes the door state in force and the event of that picture.
  EXPECT_TRUE(decoder.setPictureIndex(2, false));
  const auto back = sinks.pushes.take();
  // Picture, registers, door state and event. The door line is needed because 40/41, in force at
  // position 5, does not hold at position 2.
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[2], "door s1 #1 t0 (0,0) 10/11");
  EXPECT_EQ(back[3], "event s1 #3 t80 (0,0) c1 5/1");

  decoder.close();
  // Once closed, even a forced move has nothing to push and fails.
  EXPECT_FALSE(decoder.setPictureIndex(0, true));
  EXPECT_FALSE(decoder.repushData(1));
}

TEST(UffDecoderTest, DirectoryEntriesNamingChunksOfAnotherTypeAreNotReadAsThatType) {
  RecordedRide ride;
  const std::vector<unsigned char> image = readWholeFile(sixPictureRide(ride));
  // The automatic and the manual totals' entries exchanged, in a file that looks sound.
  std::vector<DirectoryBlock> blocks = directoryOf(image);
  // Pointers into blocks, valid as long as the vector is not resized; the swap through them
  // changes the directory that is written below.
  std::vector<uint32_t>* totals[2] = {};
  for (DirectoryBlock& b : blocks) {
    if (b.type == chunks::totalApcCountResult) totals[0] = &b.positions;
    if (b.type == chunks::totalManualCountResult) totals[1] = &b.positions;
  }
  ASSERT_TRUE(totals[0] && totals[1]);
  // Both entries still point at whole, readable chunks, only of the other kind. Nothing but the
  // type of the chunk itself can reveal the exchange.
  std::swap(*totals[0], *totals[1]);
  const std::string path = ride.folder / "swapped.uff";
  writeBytes(path, withDirectory(image, blocks));

  UffDecoder decoder;
  Sinks sinks(decoder);
  ASSERT_TRUE(decoder.open(path));
  int32_t interval = 0, count = 0;
  CountResult result;
  std::string comment;
  // The count follows the directory and stays 1; the type is checked when the total is read.
  ASSERT_EQ(decoder.getTotalApcResultCount(), 1u);
  EXPECT_FALSE(decoder.getTotalApcResult(0, interval, count, result)) << "a manual total read as automatic";
  EXPECT_FALSE(decoder.getTotalManualResult(0, interval, count, result, comment));
  // The last position is where a total would be pushed, so a wrongly accepted chunk would show
  // here.
  EXPECT_TRUE(decoder.setPictureIndex(5, false));
  // With a start of 0, rfind matches only at the beginning of the line, so this tests for the
  // prefix "total".
  for (const std::string& line : sinks.pushes.take()) EXPECT_NE(line.rfind("total", 0), 0u) << line;
}

TEST(UffDecoderTest, TheDoorArraysAndTheDoorStatePushedAtOpenFollowTheRecordedDoorStates) {
  // Door state k has k + 1 on the left and 101 + k on the right, so the left value tells which
  // state is in force and 0 means none yet. In the case {1, 1} two states share a position and the
  // second wins: 2/102 from position 1 on.
  struct Case {
    std::vector<uint32_t> at;  // positions of the recorded door states (picture number - 1)
    std::vector<uint8_t> left; // per position
    std::string atOpen;
  } cases[] = {
      {{0, 3}, {1, 1, 1, 2, 2, 2}, "door s1 #1 t0 (0,0) 1/101"},
      {{2}, {0, 0, 1, 1, 1, 1}, "door s1 #1 t0 (0,0) 0/0"},
      {{}, {0, 0, 0, 0, 0, 0}, "door s1 #1 t0 (0,0) 0/0"},
      {{1, 1}, {0, 2, 2, 2, 2, 2}, "door s1 #1 t0 (0,0) 0/0"},
      // Past the last picture: from the last position on.
      {{9}, {0, 0, 0, 0, 0, 1}, "door s1 #1 t0 (0,0) 0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atOpen + " " + std::to_string(c.at.size()));
    RecordedRide ride;
    ride.pictures(1, 6);
    for (size_t k = 0; k < c.at.size(); ++k) {
      ride.door(c.at[k], static_cast<uint8_t>(k + 1), static_cast<uint8_t>(101 + k));
    }
    UffDecoder decoder;
    Sinks sinks(decoder);
    ASSERT_TRUE(decoder.open(ride.save()));
    // The door line is the last one pushed at open. It comes even when no state is recorded for
    // position 0, then as 0/0.
    EXPECT_EQ(sinks.pushes.take().back(), c.atOpen);
    for (uint32_t i = 0; i < 6; ++i) {
      Position p;
      ASSERT_TRUE(p.read(decoder, 0, i));
      EXPECT_EQ(p.left, c.left[i]) << i;
      // The right value is 100 more than the left, except before the first door state, where both
      // are 0.
      EXPECT_EQ(p.right, c.left[i] ? 100 + c.left[i] : 0) << i;
    }
  }
}

TEST(UffDecoderTest, AMovieOfTwoSensorsReplaysBothAndAShorterSensorFailsItsOwnPositions) {
  RecordedRide ride(2);
  ride.pictures(1, 4);
  ride.pictures(2, 3);
  UffDecoder decoder;
  Sinks sinks(decoder);
  ASSERT_TRUE(decoder.open(ride.save()));
  EXPECT_EQ(decoder.getSensorCount(), 2);
  // The longer sensor sets the count, so position 3 is valid for the movie although sensor 2 ends
  // at position 2.
  EXPECT_EQ(decoder.getPictureCount(), 4u);
  const auto atOpen = sinks.pushes.take();
  // Three lines for sensor 1, the door state among them, then picture and registers of sensor 2.
  ASSERT_EQ(atOpen.size(), 5u);
  EXPECT_EQ(atOpen[3], "picture s2 #1 t0 (0,4) px" + std::to_string(RecordedRide::pixelOf(2, 0, 0)));
  EXPECT_EQ(atOpen[4], "registers s2 #1 t0 (0,4) 9=300 10=0");

  // Sensor 2 has no fourth picture: sensor 1 is pushed, the move reports the failure.
  EXPECT_FALSE(decoder.setPictureIndex(3, false));
  // Unlike a move past the end of the movie, this one does change the index, although it returns
  // false.
  EXPECT_EQ(decoder.getPictureIndex(), 3u);
  const auto atLast = sinks.pushes.take();
  ASSERT_EQ(atLast.size(), 2u);
  EXPECT_EQ(atLast[0].substr(0, 14), "picture s1 #4 ");
  EXPECT_TRUE(decoder.setPictureIndex(2, false));
  // Picture and registers of both sensors, so the failed move before does not disturb the next
  // one.
  EXPECT_EQ(sinks.pushes.take().size(), 4u);

  uint16_t groupId = 0, parameterId = 0, size = 0;
  unsigned char value[256];
  EXPECT_FALSE(decoder.getConfigurationParameter(3, 0, groupId, parameterId, size, value));
  EXPECT_FALSE(decoder.hasSensorConfiguration(3));
}

TEST(UffDecoderTest, TheStoredConfigurationIsMergedIntoTheTargetWithBothMismatchSets) {
  // The movie holds the door group with a changed door address, and a group the PC does not know.
  Lumo600Configuration recorded;
  // A changed value, so that the check on the target further down cannot pass on the default.
  recorded.getWriteableDoorGroup()->setDoorAddress(0, 0x0777);
  const uint16_t doorGroup = recorded.getDoorGroup()->getGroupId();
  InMemoryConfiguration part;
  // The part gets a copy of the group, so recorded stays whole and can serve for comparison
  // afterwards.
  part.registerGroup(std::make_unique<ParameterGroup>(*recorded.getDoorGroup()));
  auto foreign = std::make_unique<ParameterGroup>(0x7700, "foreign");
  foreign->registerParameter(0x0001, "rate", ParameterGroup::USHORT, 1, ParameterGroup::UPDATE_TYPE_4, 0, 900, 5);
  foreign->registerParameter(0x0002, "shape", ParameterGroup::SSHORT_ARRAY, 4, ParameterGroup::UPDATE_TYPE_4, -9, 9,
                             0);
  part.registerGroup(std::move(foreign));
  // Differs from the default of 5, which shows later that the value was read and not just the
  // definition.
  part.getWritableParameterGroup(0x7700)->setUshortValue(0x0001, 321);

  // Sensor 2 exists but gets no configuration, for the case at the end of the test.
  RecordedRide ride(2);
  ride.pictures(1, 1);
  ASSERT_TRUE(ride.recorder(1).writeSensorConfiguration(1, part));
  UffDecoder decoder;
  ASSERT_TRUE(decoder.open(ride.save()));
  EXPECT_TRUE(decoder.hasSensorConfiguration());
  EXPECT_TRUE(decoder.hasSensorConfiguration(1));
  EXPECT_FALSE(decoder.hasSensorConfiguration(2));
  const ParameterGroup& doorParameters = *recorded.getDoorGroup();
  // The parameters of the door group and the two of the foreign group.
  EXPECT_EQ(decoder.getConfigurationParameterCount(1), doorParameters.getParamCount() + 2u);
  EXPECT_EQ(decoder.getConfigurationParameterGroupDefinitionCount(1), 2u);
  EXPECT_EQ(decoder.getConfigurationParameterCount(2), 0u);
  EXPECT_EQ(decoder.getConfigurationParameterCount(0), 0u);

  // The k-th definition of the sensor, as the recorder wrote it.
  uint16_t groupId = 0, parameterId = 0, count = 0, defaultSize = 0;
  int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
  // Deliberately short: three letters and the terminator, so "shape" must be cut to "sha".
  char name[4];
  unsigned char defaults[256];
  // The door group was registered first. With n parameters it takes indexes 0 to n - 1, "rate" is
  // n and "shape" is n + 1.
  ASSERT_TRUE(decoder.getConfigurationParameterDefinition(1, doorParameters.getParamCount() + 1, groupId,
                                                          parameterId, name, sizeof name, type, count, update,
                                                          minimum, maximum, defaultValue, defaultSize, defaults));
  EXPECT_EQ(groupId, 0x7700);
  EXPECT_EQ(parameterId, 0x0002);
  EXPECT_STREQ(name, "sha");
  EXPECT_EQ(type, ParameterGroup::SSHORT_ARRAY);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(minimum, -9);

  // The second round reads the same sensor into a fresh target and must give the same result, so
  // nothing the decoder keeps from the first read may be used up or altered by it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Lumo600Configuration target;
    Lumo600Base::ConfigurationMismatches mismatches;
    ASSERT_TRUE(decoder.readSensorConfiguration(1, target, mismatches));
    EXPECT_EQ(target.getDoorGroup()->getDoorAddress(0), 0x0777);
    // The group is in the movie but not in the target, so it is returned here with its definitions
    // and values instead of being merged.
    auto& unknownToPc = mismatches.getUnknownToPc();
    ASSERT_EQ(unknownToPc.getGroupCount(), 1);
    const ParameterGroup* extra = unknownToPc.getParameterGroup(0x7700);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->getGroupName(), "foreign");
    EXPECT_EQ(extra->getParamCount(), 2);
    EXPECT_EQ(extra->getUshortValue(0x0001), 321);
    EXPECT_EQ(extra->getMaxValue(0x0001), 900);
    // The other direction: what the target has and the movie lacks, which is everything except the
    // door group.
    EXPECT_EQ(mismatches.getUnknownToSensor().getTotalParamCount(),
              target.getTotalParamCount() - doorParameters.getParamCount());
    EXPECT_EQ(mismatches.getUnknownToSensor().getParameterGroup(doorGroup), nullptr);
    // The read must not leave the target open to overwriting of its immanent data.
    EXPECT_FALSE(target.isImmanentDataOverwriteAllowed());
  }

  // A sensor without chunks leaves the target as it was and lists all of it.
  Lumo600Configuration target;
  Lumo600Base::ConfigurationMismatches mismatches;
  ASSERT_TRUE(decoder.readSensorConfiguration(2, target, mismatches));
  EXPECT_EQ(target, Lumo600Configuration());
  EXPECT_EQ(mismatches.getUnknownToPc().getTotalParamCount(), 0u);
  EXPECT_EQ(mismatches.getUnknownToSensor().getTotalParamCount(), target.getTotalParamCount());
  decoder.close();
  EXPECT_FALSE(decoder.readSensorConfiguration(1, target));
}

TEST(UffDecoderTest, ASensorsChunksInSeveralRunsAnswerAsAWalkFromTheStartWould) {
  // Runs of values, definitions and group definitions of sensors 1, 2, 1, 2; with and without
  // an unreadable value in the middle of the third run. Chunk i of each type names id 100 + i.
  const std::vector<std::pair<uint8_t, int>> runs{{1, 3}, {2, 2}, {1, 4}, {2, 1}};
  for (bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable);
    std::vector<unsigned char> bytes;
    zent::legacy::Lumo600MovieBuilder b;
    ASSERT_TRUE(openMovie(b, bytes));
    // The second builder writes into the movie of the first, which must already be open. The &&
    // below keeps the order: first sensor, attach, second sensor.
    zent::legacy::Lumo600MovieBuilder second;
    ASSERT_TRUE(declareSensor(b) && second.openOnExisting(&b) && declareSensor(second, "SN2"));
    const unsigned char value[256] = {7};
    // Runs on over all runs, so each id names one chunk: 100 to 102 are of sensor 1, 103 and 104
    // of sensor 2, 105 to 108 of sensor 1 and 109 of sensor 2.
    uint16_t id = 100;
    for (const auto& [sensor, length] : runs) {
      for (int k = 0; k < length; ++k, ++id) {
        // Id 106 is the second chunk of the third run. Only its value is unreadable; the
        // definition and the group definition with this id are written as usual.
        if (unreadable && id == 106) {
          // Sensor, group 0x7700, id 106 and size 0x0101, low byte first. The size is one more
          // than the 256 bytes a value may have.
          std::vector<unsigned char> payload{sensor, 0x00, 0x77, 106, 0, 0x01, 0x01};  // 257 bytes
          payload.resize(payload.size() + 257);
          ASSERT_TRUE(addRaw(b, chunks::configurationParameter, payload));
        } else {
          ASSERT_TRUE(b.writeConfigurationParameter(sensor, 0x7700, id, 1, value));
        }
        ASSERT_TRUE(b.writeConfigurationParameterDefinition(sensor, 0x7700, id, "p", ParameterGroup::USHORT, 1,
                                                            ParameterGroup::UPDATE_TYPE_4, 0, 9, 0, 0, value));
        ASSERT_TRUE(b.writeConfigurationParameterGroupDefinition(sensor, id, "g"));
      }
    }
    ASSERT_TRUE(b.close());
    TempFolder folder("runs");
    writeBytes(folder / "m.uff", bytes);
    // Reads chunk by chunk over all sensors and serves as the reference for the decoder under
    // test, which is asked by sensor and index.
    zent::legacy::Lumo600MovieDecoder movie;
    ASSERT_TRUE(movie.open((folder / "m.uff").c_str()));
    UffDecoder decoder;
    ASSERT_TRUE(decoder.open(folder / "m.uff"));

    DefinitionOutputs definition;
    using ReadId = std::function<bool(int, uint8_t&, uint16_t&)>;
    // This table, decoded and counted are used with the same index, so their entries must stay in
    // the same order: values, definitions, group definitions.
    const std::pair<int, ReadId> kinds[] = {
        {movie.getConfigurationParameterCount(), [&](int i, uint8_t& owner, uint16_t& found) {
           uint16_t group = 0, size = 0;
           unsigned char v[256];
           return movie.getConfigurationParameter(i, owner, group, found, size, v);
         }},
        {movie.getConfigurationParameterDefinitionCount(), [&](int i, uint8_t& owner, uint16_t& found) {
           return definition.read(i, found, [&](auto&&... out) {
             return movie.getConfigurationParameterDefinition(i, owner, out...);
           });
         }},
        {movie.getConfigurationParameterGroupDefinitionCount(), [&](int i, uint8_t& owner, uint16_t& found) {
           char name[128];
           return movie.getConfigurationParameterGroupDefinition(i, owner, found, name, sizeof name);
         }},
    };
    const std::function<bool(uint8_t, uint32_t, uint16_t&)> decoded[] = {
        [&](uint8_t sensor, uint32_t k, uint16_t& found) {
          uint16_t group = 0, size = 0;
          unsigned char v[256];
          return decoder.getConfigurationParameter(sensor, k, group, found, size, v);
        },
        [&](uint8_t sensor, uint32_t k, uint16_t& found) {
          return definition.read(k, found, [&](auto&&... out) {
            return decoder.getConfigurationParameterDefinition(sensor, k, out...);
          });
        },
        [&](uint8_t sensor, uint32_t k, uint16_t& found) {
          char name[128];
          return decoder.getConfigurationParameterGroupDefinition(sensor, k, found, name, sizeof name);
        },
    };
    const std::function<uint32_t(uint8_t)> counted[] = {
        [&](uint8_t sensor) { return decoder.getConfigurationParameterCount(sensor); },
        [&](uint8_t sensor) { return decoder.getConfigurationParameterDefinitionCount(sensor); },
        [&](uint8_t sensor) { return decoder.getConfigurationParameterGroupDefinitionCount(sensor); },
    };
    for (int kind = 0; kind < 3; ++kind) {
      const auto& [count, read] = kinds[kind];
      for (uint8_t sensor : {1, 2}) {
        // The walk: a counter from -1 that another sensor's chunk resets.
        uint32_t all = 0;
        bool readable = true;
        for (int i = 0; i < count; ++i) {
          uint8_t owner = 0;
          uint16_t found = 0;
          // After the first failure && stops further reads; owner is then 0, matches neither
          // sensor and adds nothing.
          readable = readable && read(i, owner, found);
          all += owner == sensor;
        }
        // One unreadable chunk makes the count of that kind 0 for both sensors, also for the one
        // that does not own it.
        EXPECT_EQ(counted[kind](sensor), readable ? all : 0u) << kind << " " << int(sensor);
        for (uint32_t k = 0; k < 6; ++k) {
          bool expected = false;
          uint16_t expectedId = 0;
          // The index counts within a run, not over all chunks of a sensor. For sensor 1, k = 0 to
          // 2 give ids 100 to 102 from the first run; k = 3 is reached only in the third, at 108.
          // k = 4 finds nothing, although the sensor has seven chunks.
          int64_t counter = -1;
          for (int i = 0; i < count; ++i) {
            uint8_t owner = 0;
            uint16_t found = 0;
            // Nothing behind an unreadable chunk is found: with 106 broken, k = 3 of sensor 1
            // fails for the values.
            if (!read(i, owner, found)) break;
            if (owner != sensor) {
              counter = -1;
            } else if (++counter == int64_t(k)) {
              expected = true;
              expectedId = found;
              break;
            }
          }
          uint16_t found = 0;
          ASSERT_EQ(decoded[kind](sensor, k, found), expected) << kind << " " << int(sensor) << " " << k;
          if (expected) {
            EXPECT_EQ(found, expectedId) << kind << " " << int(sensor) << " " << k;
          }
        }
      }
    }
  }
}

TEST(UffDecoderTest, ACraftedConfigurationRegistersNoImpossibleParameterAndAnUnreadableOneFailsUntilCleared) {
  enum class Craft { ImpossibleSizes, TruncatedDefinition };
  for (Craft craft : {Craft::ImpossibleSizes, Craft::TruncatedDefinition}) {
    SCOPED_TRACE(static_cast<int>(craft));
    std::vector<unsigned char> bytes;
    zent::legacy::Lumo600MovieBuilder b;
    ASSERT_TRUE(openMovie(b, bytes));
    ASSERT_TRUE(declareSensor(b));
    const int16_t picture[1000] = {};
    ASSERT_TRUE(b.writeImage(1, 0, picture));
    ASSERT_TRUE(b.writeConfigurationParameterGroupDefinition(1, 0x7700, "foreign"));
    const unsigned char value[256] = {1, 2};
    // Two bytes, low byte first: 1 and 2 make 0x0201, the value expected below.
    ASSERT_TRUE(b.writeConfigurationParameter(1, 0x7700, 1, 2, value));
    ASSERT_TRUE(b.writeConfigurationParameterDefinition(1, 0x7700, 1, "good", ParameterGroup::USHORT, 1,
                                                        ParameterGroup::UPDATE_TYPE_4, 0, 60000, 0, 0, value));
    if (craft == Craft::ImpossibleSizes) {
      // 1000 four-byte values, a scalar of two, a type outside the table: none fits 256 bytes.
      ASSERT_TRUE(b.writeConfigurationParameterDefinition(1, 0x7700, 2, "wide", ParameterGroup::ULONG_ARRAY, 1000,
                                                          ParameterGroup::UPDATE_TYPE_4, 0, 9, 0, 0, value));
      ASSERT_TRUE(b.writeConfigurationParameterDefinition(1, 0x7700, 3, "pair", ParameterGroup::ULONG, 2,
                                                          ParameterGroup::UPDATE_TYPE_4, 0, 9, 0, 0, value));
      ASSERT_TRUE(b.writeConfigurationParameterDefinition(1, 0x7700, 4, "odd", 99, 1, ParameterGroup::UPDATE_TYPE_4,
                                                          0, 9, 0, 0, value));
      // A value of the full 256 bytes for "wide". It is readable in itself, but its definition is
      // refused, so it must not be stored anywhere.
      ASSERT_TRUE(b.writeConfigurationParameter(1, 0x7700, 2, 256, value));
    } else {
      // The payload ends after sensor, group and id 5; name, type and limits are missing.
      ASSERT_TRUE(addRaw(b, chunks::configurationParameterDefinition, {1, 0x00, 0x77, 5, 0}));
    }
    ASSERT_TRUE(b.close());
    TempFolder folder("crafted");
    writeBytes(folder / "m.uff", bytes);

    UffDecoder decoder;
    ASSERT_TRUE(decoder.open(folder / "m.uff"));
    Lumo600Configuration target;
    Lumo600Base::ConfigurationMismatches mismatches;
    if (craft == Craft::ImpossibleSizes) {
      ASSERT_TRUE(decoder.readSensorConfiguration(1, target, mismatches));
      const ParameterGroup* extra = mismatches.getUnknownToPc().getParameterGroup(0x7700);
      ASSERT_NE(extra, nullptr);
      // Only "good" is left; the three impossible definitions are dropped without failing the
      // whole read.
      EXPECT_EQ(extra->getParamCount(), 1);
      EXPECT_EQ(extra->getUshortValue(0x0001), 0x0201);
      continue;
    }
    // Asked twice, because the second call must not take what the failed first one left behind for
    // a result.
    for (int call = 0; call < 2; ++call) EXPECT_FALSE(decoder.readSensorConfiguration(1, target, mismatches));
    decoder.clearConfigurationCache();
    // The file has not changed, so reading it anew meets the same truncated chunk.
    EXPECT_FALSE(decoder.readSensorConfiguration(1, target, mismatches));
    // The count needs every definition to be readable and is 0 here, though index 0 can still be
    // read; a loop up to the count would miss it.
    EXPECT_EQ(decoder.getConfigurationParameterDefinitionCount(1), 0u);
    // The walk stops at the unreadable chunk; the good one before it is still found.
    uint16_t groupId = 0, parameterId = 0, count = 0, defaultSize = 0;
    int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
    char name[128];
    unsigned char defaults[256];
    EXPECT_TRUE(decoder.getConfigurationParameterDefinition(1, 0, groupId, parameterId, name, sizeof name, type,
                                                            count, update, minimum, maximum, defaultValue,
                                                            defaultSize, defaults));
    // Index 1 is the truncated definition itself.
    EXPECT_FALSE(decoder.getConfigurationParameterDefinition(1, 1, groupId, parameterId, name, sizeof name, type,
                                                             count, update, minimum, maximum, defaultValue,
                                                             defaultSize, defaults));
  }
}

TEST(UffDecoderTest, WhatIsNoMovieDoesNotOpen) {
  TempFolder folder("nomovie");
  writeBytes(folder / "empty.uff", {});
  UffDecoder decoder;
  // A file without content and a path without a file are both refused, and the decoder stays
  // closed with no pictures.
  EXPECT_FALSE(decoder.open(folder / "empty.uff"));
  EXPECT_FALSE(decoder.open(folder / "absent.uff"));
  EXPECT_FALSE(decoder.isOpen());
  EXPECT_EQ(decoder.getPictureCount(), 0u);
}
