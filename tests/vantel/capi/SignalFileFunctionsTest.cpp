// Recording into signal files and reading them back through the C functions. The data reach
// the recorders through sensor objects' sources, pushed by the test; the decoder's record
// readers take records that only C++ makes.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/capi/CapiSensor.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tests/vantel/signalfiles/GatedChunkOutput.h"
#include "vantel/capi/LiveDataHandles.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/UffRecorder.h"

using zent::capi::handleOf;
using zent::capi::objectOf;
using zent::testing::TempFolder;
namespace lumo600 = zent::lumo600;

namespace {

// The caller owns the new handle and gives it back with string_delete. Only a C string pointer
// crosses, so a zero byte inside value would end the text there.
zent_string* text(const std::string& value) { return string_new(value.c_str()); }

// Sizes the string by string_length and lets string_read fill it in place. For a length of 3
// string_read writes four bytes, the text and a closing zero; that zero lands on the string's own
// terminator, where writing '\0' is allowed.
std::string textOf(const zent_string* string) {
  std::string t(static_cast<size_t>(string_length(string)), '\0');
  string_read(string, t.data(), string_length(string));
  return t;
}

// A sensor object whose sources the test pushes to, with a configuration holding its serial.
struct Sensor : zent::testing::CapiSensor<zent::testing::InMemorySimulatedSensor> {
  // Builds the serial from utp, so 3 gives "SN-3", and stores it in the configuration as parameter
  // 0x0002 of group 0x0100. The recorders get this configuration, and the reading test finds the
  // serial again in the file.
  explicit Sensor(uint8_t utp) : CapiSensor(utp, "SN-" + std::to_string(utp)) {
    const std::string serial = "SN-" + std::to_string(utp);
    // setParameter takes no length, so it gets a full 256-byte buffer. The zeros behind the serial
    // let it be read back as a C string.
    char value[256] = {};
    std::memcpy(value, serial.data(), serial.size());
    configuration = configuration_Lumo600Configuration_new();
    configuration_Lumo600Configuration_unlockImmanentData(configuration);
    // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_GT(configuration_Lumo600Configuration_setParameter_1(configuration, 0x0100, 0x0002, value), 0);
  }
  // The tests declare their sensors before any Recording, so the recorders built on this
  // configuration are destroyed before it is.
  ~Sensor() { configuration_Lumo600Configuration_delete(configuration); }
  // Pushes one state with both leaves at the same value and a time of 40 per picture, so picture
  // 101 has time 4040. The record lives on this stack frame, so a sink can use the pointer only
  // during the push.
  void door(uint32_t picture, uint8_t leaves) {
    lumo600::DoorState state(picture, picture * 40, 1, 1, leaves, leaves);
    static_cast<lumo600::DoorStateSource&>(real()).pushDoorStateToSinks(&state, 0, 0);
  }
  // Only picture number, time and boarding differ between events, so the boarding figure read back
  // tells which push it came from.
  void count(uint32_t picture, uint16_t boarding, bool single) {
    lumo600::CountResult result(picture, picture * 40, 1, boarding, 0);
    if (single) result.markAsSingleEvent();
    static_cast<lumo600::CountResultSource&>(real()).pushCountResultToSinks(&result, 0, 0);
  }
  // Pushes a ramp that starts at seed, kept to the low 12 bits: seed 7 puts 7 in pixel 0 and 1006
  // in pixel 999. Different seeds make the pictures of the two sensors distinguishable after
  // reading.
  void picture(uint32_t number, uint16_t seed) {
    std::vector<uint16_t> pixels(1000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>((seed + i) & 0x0FFF);
    lumo600::Picture p(number, number * 40, pixels.data(), true);
    static_cast<lumo600::PictureSource&>(real()).pushPictureToSinks(&p, 0, 0);
  }

  zent_Lumo600Configuration* configuration;
};

// The recorder of the first sensor and the one built on it for the second.
struct Recording {
  // The parent has to exist first, because newExisting builds the child on it. The strings are
  // given back right after both constructors, so the recorders must not need the handles later.
  // Attaching only connects the sources; each recorder still needs its own startRecording.
  Recording(const std::string& path, Sensor& first, Sensor& second) {
    zent_string* strings[] = {text(path), text("Pendlor"), text("1.0"), text("Tester"), text("Depot")};
    parent = uff_UffRecorder_new(strings[0], strings[1], strings[2], strings[3], strings[4], lumo600_SensorInfoProvider_assignLumo600Configuration(first.configuration));
    child = uff_UffRecorder_newExisting(parent, lumo600_SensorInfoProvider_assignLumo600Configuration(second.configuration));
    for (zent_string* s : strings) string_delete(s);
    uff_UffRecorder_attachAll(parent, first.object);
    uff_UffRecorder_attachAll(child, second.object);
  }
  // Child before parent, the reverse of construction. A test may have deleted the parent itself
  // and left null here, so uff_UffRecorder_delete is then called with null.
  ~Recording() {
    uff_UffRecorder_delete(child);
    uff_UffRecorder_delete(parent);
  }
  zent_UffRecorder* parent;
  // Writes into the parent's file and holds none of its own.
  zent_UffRecorder* child;
};

TEST(CapiSignalFiles, ARecordingOfTwoSensorsReadBack) {
  TempFolder folder("capiuff");
  const std::string path = folder / "ride.uff";
  Sensor first(3), second(4);
  {
    Recording r(path, first, second);
    // An empty mismatch record. The parent writes without one and the child with one, so both
    // writing functions are covered. The numbers 1 and 2 count the sensors within the file and are
    // not the utp values 3 and 4.
    zent_ConfigurationMismatches* mismatches = lumo600_Lumo600_ConfigurationMismatches_new();
    EXPECT_TRUE(uff_UffRecorder_writeSensorConfiguration(r.parent, 1, first.configuration));
    EXPECT_TRUE(uff_UffRecorder_writeSensorConfiguration_Mismatch(r.child, 2, second.configuration, mismatches));
    lumo600_Lumo600_ConfigurationMismatches_delete(mismatches);
    EXPECT_TRUE(uff_UffRecorder_writeInitialDoorState(r.parent, 1, 0, 0));
    EXPECT_TRUE(uff_UffRecorder_writeInitialDoorState(r.child, 1, 0, 0));
    uff_UffRecorder_startRecording(r.parent, 0, 0);
    uff_UffRecorder_startRecording(r.child, 0, 0);
    // The first picture of each sensor is number 100 at time 100 * 40 = 4000; these are the bases
    // checked after reading.
    first.picture(100, 7);
    second.picture(100, 9);
    first.door(101, 100);
    second.door(101, 50);
    first.count(102, 3, true);
    second.count(103, 4, true);
    first.picture(104, 8);
    second.picture(104, 10);
    first.door(104, 0);
    zent_string* comment = text("by hand");
    EXPECT_TRUE(uff_UffRecorder_writeTotalApcCountResult(r.parent, 2, 5, 1, 10, 11));
    EXPECT_TRUE(uff_UffRecorder_writeTotalManualCountResult(r.parent, 3, 6, 1, 12, 13, comment));
    string_delete(comment);
    uff_UffRecorder_stopRecording(r.child);
    uff_UffRecorder_stopRecording(r.parent);
    // Waits up to 20 s for the end of the recording. The scope then deletes both recorders, so
    // nothing still writes to the file when the decoder opens it.
    EXPECT_TRUE(uff_UffRecorder_waitForEndOfRecording(r.parent, 20000));
  }

  zent_UffDecoder* decoder = uff_UffDecoder_new();
  struct Count {
    const char* name;
    // A plain function pointer, so most getters fit directly. The sensor count has a narrower type
    // and goes through a captureless lambda, which converts to the pointer and widens the value.
    uint32_t (*get)(const zent_UffDecoder*);
    uint32_t recorded;
  };
  // The three door states are the initial one and the pushes at pictures 101 and 104. The one
  // single event is the first sensor's; the second sensor's push at picture 103 is not counted.
  // The same table is checked for zeros before the open.
  const Count counts[] = {
      {"sensors", [](const zent_UffDecoder* d) { return uint32_t{uff_UffDecoder_getSensorCount(d)}; }, 2},
      {"door states of sensor 1", uff_UffDecoder_getDoorStateCount, 3},
      {"single events of sensor 1 (a further sensor's leave none)", uff_UffDecoder_getSingleApcEventCount, 1},
      {"totals", uff_UffDecoder_getTotalApcResultCount, 1},
      {"manual totals", uff_UffDecoder_getTotalManualResultCount, 1},
  };
  for (const Count& c : counts) EXPECT_EQ(c.get(decoder), 0u) << c.name << " before open";
  EXPECT_FALSE(uff_UffDecoder_isOpen(decoder));
  zent_string* name = text(path);
  // ASSERT, since everything below reads from the open file.
  ASSERT_TRUE(uff_UffDecoder_open(decoder, name));
  string_delete(name);
  for (const Count& c : counts) EXPECT_EQ(c.get(decoder), c.recorded) << c.name;

  lumo600::DoorState door;
  // Indices start at 0: the initial state is 0, the opening at picture 101 is 1 and the closing at
  // picture 104 is 2, so 3 is past the end. handleOf lends the local C++ object to the C function,
  // which fills it.
  ASSERT_TRUE(uff_UffDecoder_getDoorState(decoder, 1, handleOf(&door)));
  EXPECT_EQ(door.getLeft(), 100);
  EXPECT_FALSE(uff_UffDecoder_getDoorState(decoder, 3, handleOf(&door)));
  lumo600::CountResult event;
  ASSERT_TRUE(uff_UffDecoder_getSingleApcEvent(decoder, 0, handleOf(&event)));
  EXPECT_EQ(event.getBoarding(), 3);
  EXPECT_TRUE(event.isSingleEvent());
  // Starting at -1, which was not recorded, shows that the function really wrote both values.
  int32_t interval = -1, index = -1;
  lumo600::CountResult total;
  ASSERT_TRUE(uff_UffDecoder_getTotalApcResult(decoder, 0, &interval, &index, handleOf(&total)));
  EXPECT_EQ(std::vector<int>({interval, index, total.getBoarding(), total.getAlighting()}), std::vector<int>({2, 5, 10, 11}));
  // The handle already holds text, so the check below also shows that the comment replaces it and
  // is not appended.
  zent_string* comment = text("held before");
  ASSERT_TRUE(uff_UffDecoder_getTotalManualResult(decoder, 0, &interval, &index, handleOf(&total), comment));
  EXPECT_EQ(textOf(comment), "by hand");
  EXPECT_EQ(total.getBoarding(), 12);
  string_delete(comment);

  // Sensor numbers from 1; readPictureAndData's sensor index from 0.
  uint32_t base = 0;
  uint64_t baseTime = 0;
  ASSERT_TRUE(uff_UffDecoder_getPictureAndTimeBases(decoder, 1, &base, &baseTime));
  EXPECT_EQ(base, 100u);
  EXPECT_EQ(baseTime, 4000u);
  EXPECT_FALSE(uff_UffDecoder_getPictureAndTimeBases(decoder, 3, &base, &baseTime));
  // Two pictures are needed because setPictureIndex goes to index 1 further down.
  ASSERT_GE(uff_UffDecoder_getPictureCount(decoder), 2u);
  uint32_t number = 0;
  uint64_t time = 0;
  std::vector<uint16_t> pixels(1000);
  uint16_t integration = 0;
  int16_t temperature = 0;
  uint8_t left = 0, right = 0;
  ASSERT_TRUE(uff_UffDecoder_readPictureAndData(decoder, 0, 0, &number, &time, pixels.data(), &integration, &temperature, &left, &right));
  // First picture of the first sensor, seed 7: 7 + 999 = 1006. The second sensor's would give 1008
  // and the first sensor's next picture 1007.
  EXPECT_EQ(pixels[999], (7 + 999) & 0x0FFF);
  EXPECT_FALSE(uff_UffDecoder_readPictureAndData(decoder, 2, 0, &number, &time, pixels.data(), &integration, &temperature, &left, &right));

  for (uint8_t sensor = 1; sensor <= 2; ++sensor) {
    EXPECT_TRUE(uff_UffDecoder_hasSensorConfiguration(decoder, sensor));
    // A fresh configuration for each sensor, so the serial found for one cannot be left over from
    // the other.
    zent_Lumo600Configuration* replayed = configuration_Lumo600Configuration_new();
    zent_ConfigurationMismatches* mismatches = lumo600_Lumo600_ConfigurationMismatches_new();
    ASSERT_TRUE(uff_UffDecoder_readSensorConfiguration_Mismatch(decoder, sensor, replayed, mismatches));
    char serial[256] = {};
    EXPECT_GT(configuration_Lumo600Configuration_getParameter_1(replayed, 0x0100, 0x0002, serial), 0);
    // Sensors 1 and 2 in the file were made with utp 3 and 4, hence the + 2: sensor 1 must give
    // "SN-3".
    EXPECT_EQ(std::string(serial), "SN-" + std::to_string(sensor + 2));
    lumo600_Lumo600_ConfigurationMismatches_delete(mismatches);
    configuration_Lumo600Configuration_delete(replayed);
  }
  EXPECT_TRUE(uff_UffDecoder_setPictureIndex(decoder, 1, false));
  EXPECT_EQ(uff_UffDecoder_getPictureIndex(decoder), 1u);
  uff_UffDecoder_close(decoder);
  // After the close reads fail and counts are 0 again, as before the open. The handle itself still
  // has to be deleted.
  EXPECT_FALSE(uff_UffDecoder_getDoorState(decoder, 0, handleOf(&door)));
  EXPECT_EQ(uff_UffDecoder_getSensorCount(decoder), 0);
  uff_UffDecoder_delete(decoder);
}

TEST(CapiSignalFiles, DummyModeWritesNothingAndEndsAtOnce) {
  TempFolder folder("capiuffdummy");
  Sensor first(3), second(4);
  Recording r(folder / "dummy.uff", first, second);
  // Switched on before the start and for the parent alone; the child stays out of dummy mode, as
  // its wait at the end shows.
  uff_UffRecorder_enableDummyMode(r.parent);
  uff_UffRecorder_startRecording(r.parent, 0, 0);
  first.door(5, 100);
  // Dummy mode ends the recording at once: a wait of an hour returns true.
  EXPECT_TRUE(uff_UffRecorder_waitForEndOfRecording(r.parent, 3600000));
  // Without dummy mode the wait runs out while the recording goes on.
  uff_UffRecorder_startRecording(r.child, 0, 0);
  // Nobody stopped the child, so 50 ms pass and the wait gives false.
  EXPECT_FALSE(uff_UffRecorder_waitForEndOfRecording(r.child, 50));
}

TEST(CapiSignalFiles, ARecorderWhoseParentWentFirstWritesNoMore) {
  TempFolder folder("capiuffparent");
  Sensor first(3), second(4);
  Recording r(folder / "orphan.uff", first, second);
  uff_UffRecorder_startRecording(r.child, 0, 0);
  // Succeeds while the parent lives, so the refusals below come from its deletion.
  EXPECT_TRUE(uff_UffRecorder_writeInitialDoorState(r.child, 1, 0, 0));
  // The exchange leaves null in r.parent, so the destructor of Recording does not delete the same
  // recorder twice.
  uff_UffRecorder_delete(std::exchange(r.parent, nullptr));
  // The child is still attached and receives these pushes. They return nothing, so the test only
  // asks that they come through without the parent.
  second.door(7, 100);
  second.count(8, 1, true);
  EXPECT_FALSE(uff_UffRecorder_writeInitialDoorState(r.child, 1, 100, 100));
  EXPECT_FALSE(uff_UffRecorder_writeTotalApcCountResult(r.child, 0, 0, 1, 2, 3));
  EXPECT_FALSE(uff_UffRecorder_writeSensorConfiguration(r.child, 2, second.configuration));
  zent_DataSourceInfoList* none = lumo600_InstallationModeController_DataSourceInfoList_new();
  EXPECT_FALSE(uff_UffRecorder_saveDataSourceInfos(r.child, 2, none));
  lumo600_InstallationModeController_DataSourceInfoList_delete(none);
}

// The close tells whether the file is whole: a disk that fails the writes and a queue that
// overflowed both give false, and a close repeats its result.
TEST(CapiSignalFiles, TheCloseReportsAFileThatWasNotWrittenWhole) {
  TempFolder folder("capiuffclose");
  Sensor first(3), second(4);
  {
    Recording r(folder / "whole.uff", first, second);
    uff_UffRecorder_startRecording(r.parent, 0, 0);
    first.picture(10, 1);
    EXPECT_TRUE(uff_UffRecorder_close(r.child));
    // The parent closes after the child, and its second close must repeat the first result.
    EXPECT_TRUE(uff_UffRecorder_close(r.parent));
    EXPECT_TRUE(uff_UffRecorder_close(r.parent));
    EXPECT_EQ(uff_UffRecorder_getDroppedCount(r.parent), 0u);
  }
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  zent_string* name = text(folder / "whole.uff");
  EXPECT_TRUE(uff_UffDecoder_open(decoder, name)) << "closed, then deleted";
  string_delete(name);
  uff_UffDecoder_delete(decoder);

  // Every write to this Linux device fails for lack of space; platforms without it skip the block.
  if (std::filesystem::exists("/dev/full")) {
    Recording r("/dev/full", first, second);
    uff_UffRecorder_startRecording(r.parent, 0, 0);
    first.picture(10, 1);
    EXPECT_TRUE(uff_UffRecorder_close(r.child)) << "a further sensor's part holds no file";
    EXPECT_FALSE(uff_UffRecorder_close(r.parent)) << "the disk is full";
    EXPECT_FALSE(uff_UffRecorder_close(r.parent));
    // A failed write is not a dropped one: the close gives false while the count stays 0, which
    // tells a full disk from an overflowed queue.
    EXPECT_EQ(uff_UffRecorder_getDroppedCount(r.parent), 0u);
  }

  // A disk that takes nothing while pictures arrive: the queue of 10,000 bytes overflows.
  zent::testing::GatedChunkOutput::State disk;
  // Shut before the recorder is built, so even its first write gets stuck.
  disk.setOpen(false);
  // Built in C++ because the C constructor takes a path and offers neither an output of one's own
  // nor a queue size. The handle owns the recorder from here and uff_UffRecorder_delete frees it.
  zent_UffRecorder* stalled = handleOf(new zent::uff::UffRecorder(std::make_unique<zent::testing::GatedChunkOutput>(disk),
                                                                  "stalled.uff", "Sw", "1", "U", "", nullptr, 10000));
  // Once the append is stuck nothing more leaves the queue, so the overflow does not depend on
  // timing.
  disk.awaitBlockedAppend();
  uff_UffRecorder_attachAll(stalled, first.object);
  uff_UffRecorder_startRecording(stalled, 0, 0);
  // A picture has 1000 pixels of 2 bytes, so 20 of them bring 40,000 bytes of raw pixels against a
  // queue of 10,000.
  for (uint32_t n = 0; n < 20; ++n) first.picture(n, static_cast<uint16_t>(n));
  // Taken while the disk is still shut, then compared after the close to show that closing drops
  // nothing further.
  const uint64_t dropped = uff_UffRecorder_getDroppedCount(stalled);
  EXPECT_GT(dropped, 0u);
  disk.setOpen(true);
  EXPECT_FALSE(uff_UffRecorder_close(stalled));
  EXPECT_EQ(uff_UffRecorder_getDroppedCount(stalled), dropped);
  uff_UffRecorder_delete(stalled);
}

// With the UTF-8 switch off a name is Latin-1 text; either way one name names one file.
TEST(CapiSignalFiles, OneNameNamesOneFileWhicheverWayTheSwitchStands) {
  TempFolder folder("capiuffname");
  Sensor first(3), second(4);
  // The switch holds for the whole process, so the test first makes sure that no earlier one left
  // it on.
  ASSERT_FALSE(zent::legacy::ChunkBuilder::utf8Active());
  {
    // The single byte E4 is a-umlaut in Latin-1. On disk the name must appear in UTF-8, as the two
    // bytes C3 A4.
    Recording r(folder / "ride-\xE4.uff", first, second);
    EXPECT_TRUE(uff_UffRecorder_writeInitialDoorState(r.parent, 1, 0, 0));
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "ride-\xC3\xA4.uff"));
  uff_UffRecorder_enableUtf8();
  uff_UffDecoder_enableUtf8();
  EXPECT_TRUE(zent::legacy::ChunkBuilder::utf8Active());
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  zent_string* name = text(folder / "ride-\xC3\xA4.uff");
  EXPECT_TRUE(uff_UffDecoder_open(decoder, name));
  // Neither recorder was started and only the parent wrote a door state, yet both sensors count.
  EXPECT_EQ(uff_UffDecoder_getSensorCount(decoder), 2);
  string_delete(name);
  uff_UffDecoder_delete(decoder);
  // Puts the process-wide switch back, so later tests again start with Latin-1 names.
  zent::legacy::ChunkBuilder::disableUtf8();
}

} // namespace
