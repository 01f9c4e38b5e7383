/*
 * Drives the movie builder against a byte vector in memory, then walks the chunks in that vector
 * and compares their payloads with hex written out by hand. Declaring a sensor comes first, since
 * it writes the source, channel and group records and gives the builder the group numbers that
 * later cycles name. The tests cover those records, the field layout of the other movie chunks,
 * the cycles, and a second builder that shares the output and numbering of the first. Numbers in
 * the payloads are little-endian, so 25000 (0x61A8) appears as a8610000.
 */
#include "vantel/signalfiles/Lumo600MovieBuilder.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/signalfiles/MovieTestSupport.h"

using namespace zent::testing;
using zent::legacy::Lumo600MovieBuilder;
namespace types = zent::legacy::chunktypes;
namespace chunks = zent::legacy::movie::chunks;

namespace {

std::vector<unsigned char> hex(const std::string& text) { return fromHex(text); }

} // namespace

// One declareSensor call yields one source, five channels and four groups. The comparison is byte
// for byte, so a changed field width, order or constant in these tables fails here.
TEST(Lumo600MovieBuilderTest, OneSensorIsDeclaredByTheBytesOfItsTables) {
  std::vector<unsigned char> bytes;
  Lumo600MovieBuilder b;
  ASSERT_TRUE(openMovie(b, bytes));
  ASSERT_TRUE(declareSensor(b));
  EXPECT_EQ(b.getImageGroupIndex(), 1);
  EXPECT_EQ(b.getDoorStateGroupIndex(), 4);

  EXPECT_EQ(chunksOfType(bytes, types::start).at(0).payload, hex("0100 0000"));
  EXPECT_EQ(chunksOfType(bytes, types::contentInfo).at(0).payload, hex("0000" + stringHex("LUMO600 Movie")));

  const auto source = chunksOfType(bytes, types::sourceRecord);
  ASSERT_EQ(source.size(), 1u);
  // The 1f00 is 31, the extra size passed by declareSensor, and the 62 hex zeros after it are
  // those 31 bytes; the array passed in has 32.
  EXPECT_EQ(source[0].payload, hex("01000000 00000000" + stringHex("LUMO600") + "00000000 0300 0100" +
                                   stringHex("SN1") + stringHex("FW") + "0000 1f00" + std::string(62, '0') +
                                   "0000 0000 0000 00"));

  const std::string rate = "a8610000";
  const std::vector<std::string> channelTail = {
      "01000000 0100 0200 00000000 ff0f0000 02" + rate + "1900 1400 0200 0000ff00 ff000000 0000",
      "01000000 0200 0700 00000000 ff0f0000 02" + rate + "1900 1400 0200 0000ff00 ff000000 0000",
      "01000000 0300 0d00 00000000 ff000000 02" + rate + "0100 0100 0100 00000000 ffffff00 0100",
      "01000000 0400 0c00 80ffffff 7f000000 02" + rate + "0100 0100 0100 00000000 ffffff00 0100",
      "01000000 0100 0600 00000000 ff000000 01 ffffffff 0200 0100 0100 00000000 ffffff00 0100",
  };
  const std::vector<std::string> channelNames = {"VOSKA distance", "VOSKA amplitude", "Integration Time",
                                                 "Temperature", "Door State"};
  const auto channels = chunksOfType(bytes, types::channelRecord);
  ASSERT_EQ(channels.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Builds the little-endian channel number from a single digit, such as "03000000" for the
    // third channel, which works only up to 9.
    const std::string index = "0" + std::to_string(i + 1) + "000000";
    EXPECT_EQ(channels[i].payload, hex(index + "00000000" + stringHex(channelNames[i]) + channelTail[i]))
        << channelNames[i];
  }

  const auto groups = chunksOfType(bytes, types::groupRecord);
  ASSERT_EQ(groups.size(), 4u);
  // After the name come the channel count and then eight bytes for each channel, starting with its
  // number. This group lists channels 1 and 2; the three groups below list one channel each.
  EXPECT_EQ(groups[0].payload,
            hex("01000000 00000000" + stringHex("VOSKA") + "02000000 01000000 0000 0000 02000000 0000 1400"));
  EXPECT_EQ(groups[1].payload, hex("02000000 00000000" + stringHex("Integration Time") + "01000000 03000000 0000 0000"));
  EXPECT_EQ(groups[2].payload, hex("03000000 00000000" + stringHex("Temperature") + "01000000 04000000 0000 0000"));
  EXPECT_EQ(groups[3].payload, hex("04000000 00000000" + stringHex("Door Contact") + "01000000 05000000 0000 0000"));

  // The records follow the content info, source first, then channels, then groups.
  std::vector<uint32_t> declared;
  for (uint32_t t : typesOf(walkChunks(bytes))) {
    // The three record types are consecutive, 0x20000 to 0x20002, so a range test picks them out
    // and leaves the other chunks aside.
    if (t >= types::sourceRecord && t <= types::groupRecord) declared.push_back(t);
  }
  EXPECT_EQ(declared, (std::vector<uint32_t>{0x20000, 0x20001, 0x20001, 0x20001, 0x20001, 0x20001, 0x20002, 0x20002,
                                             0x20002, 0x20002}));
  // A builder declares one sensor.
  const size_t size = bytes.size();
  // The refused call must also leave the output untouched, hence the size comparison after it.
  EXPECT_FALSE(declareSensor(b));
  EXPECT_EQ(bytes.size(), size);
}

// Each case makes one write call with distinctive values and gives the whole payload expected from
// it. The values exercise the widths: 200000 (0x30D40) as a time becomes 400d030000000000, eight
// bytes.
TEST(Lumo600MovieBuilderTest, EveryMovieChunkHoldsItsFieldsInOrder) {
  const struct {
    const char* what;
    uint32_t type;
    std::function<bool(Lumo600MovieBuilder&)> write;
    // Payload order can differ from argument order: writeDataSourceInfos(2, 7, "doors", 16) stores
    // the 16 ahead of the text.
    std::string payload;
  } cases[] = {
      {"single count", chunks::singleApcCountResult,
       [](Lumo600MovieBuilder& b) { return b.writeSingleApcCountResult(6, 200000, 3, 2, 1); },
       "06000000 400d030000000000 0300 0200 0100"},
      {"total count", chunks::totalApcCountResult,
       [](Lumo600MovieBuilder& b) { return b.writeTotalApcCountResult(0, 2, 0xFFFF, 10, 11); },
       "00000000 02000000 ffff 0a00 0b00"},
      {"manual count", chunks::totalManualCountResult,
       [](Lumo600MovieBuilder& b) { return b.writeTotalManualCountResult(1, 3, 4, 5, 6, "ok"); },
       "01000000 03000000 0400 0500 0600" + stringHex("ok")},
      {"manual count without comment", chunks::totalManualCountResult,
       [](Lumo600MovieBuilder& b) { return b.writeTotalManualCountResult(0, 0, 0, 0, 0, ""); },
       "00000000 00000000 0000 0000 0000 0000"},
      {"bases", chunks::pictureAndTimeBases,
       [](Lumo600MovieBuilder& b) { return b.writeTimeAndPictureBases(1000, 0x1122334455ULL); },
       "01000000 e8030000 5544332211000000"},
      {"data source", chunks::dataSourceInfo,
       [](Lumo600MovieBuilder& b) { return b.writeDataSourceInfos(2, 7, "doors", 16); },
       "02 07000000 10000000" + stringHex("doors")},
      {"group definition", chunks::configurationGroupDefinition,
       [](Lumo600MovieBuilder& b) { return b.writeConfigurationParameterGroupDefinition(1, 0x0500, "communication"); },
       "01 0005" + stringHex("communication")},
      {"parameter", chunks::configurationParameter,
       [](Lumo600MovieBuilder& b) {
         const unsigned char v[3] = {0xAA, 0xBB, 0xCC};
         return b.writeConfigurationParameter(1, 0x0500, 0x0103, 3, v);
       },
       "01 0005 0301 0300 aabbcc"},
      {"parameter definition", chunks::configurationParameterDefinition,
       [](Lumo600MovieBuilder& b) {
         const unsigned char d[2] = {5, 6};
         // The limits take four bytes each: -1 is stored as ffffffff, and 0x10000, which would not
         // fit in two, as 00000100. The default 34952 is 0x8888. The size of the default bytes
         // takes only two.
         return b.writeConfigurationParameterDefinition(1, 0x0500, 0x0103, "port", 2, 1, 4, -1, 0x10000, 34952, 2, d);
       },
       "01 0005 0301" + stringHex("port") + "02000000 0100 04000000 ffffffff 00000100 88880000 0200 0506"},
      {"debug data", chunks::debugData,
       [](Lumo600MovieBuilder& b) {
         const unsigned char d[2] = {9, 8};
         // The data size takes four bytes here, 02000000, unlike the two-byte sizes of the
         // parameter chunks.
         return b.writeDebugData(4, 2, 40000, 7, 1, 2, d);
       },
       "04 02000000 409c000000000000 07000000 01 02000000 0908"},
  };
  // A fresh builder for each case keeps the chunk count at one even where two cases share a type.
  // The sensor is declared first because the bases chunk names its image group, 1.
  for (const auto& c : cases) {
    std::vector<unsigned char> bytes;
    Lumo600MovieBuilder b;
    ASSERT_TRUE(openMovie(b, bytes));
    ASSERT_TRUE(declareSensor(b));
    ASSERT_TRUE(c.write(b)) << c.what;
    // The builder is still open at this point, so the write must have reached the output by the
    // time it returned.
    const auto found = chunksOfType(bytes, c.type);
    ASSERT_EQ(found.size(), 1u) << c.what;
    EXPECT_EQ(found[0].payload, fromHex(c.payload)) << c.what;
  }
}

TEST(Lumo600MovieBuilderTest, CyclesGoToTheDeclaredGroupsAndTheDoorNumberIsNotStored) {
  std::vector<unsigned char> bytes;
  Lumo600MovieBuilder b;
  ASSERT_TRUE(openMovie(b, bytes));
  // Before the declaration there is no group to write to; the bases name group -1.
  const int16_t picture[1000] = {};
  // These two refused writes must leave no chunk behind: the count of four cycles further down
  // would otherwise be higher.
  EXPECT_FALSE(b.writeImage(1, 0, picture));
  EXPECT_FALSE(b.writeDoorState(1, 0, 7, 1, 0));
  ASSERT_TRUE(b.writeTimeAndPictureBases(5, 6));
  EXPECT_EQ(chunksOfType(bytes, chunks::pictureAndTimeBases).at(0).payload,
            fromHex("ffffffff 05000000 0600000000000000"));

  ASSERT_TRUE(declareSensor(b));
  // The first 7 is the picture number and the second the door number. Only the first is found in
  // the payload, whose cycle is just the two state bytes, 01 and 00.
  ASSERT_TRUE(b.writeDoorState(7, 200000, 7, 1, 0));
  ASSERT_TRUE(b.writeIntegrationTime(2, 10, 0x1234));
  ASSERT_TRUE(b.writeTemperature(2, 10, -3));
  int16_t values[1000];
  // Indexes stay below 1000, so bit 0x4000 is free to act as a flag on every third value without
  // disturbing the number under it.
  for (int i = 0; i < 1000; ++i) values[i] = static_cast<int16_t>(i | (i % 3 == 0 ? 0x4000 : 0));
  ASSERT_TRUE(b.writeImage(3, 20, values));
  const auto cycles = chunksOfType(bytes, types::fullCycle);
  ASSERT_EQ(cycles.size(), 4u);
  // Picture number, group, time, then the cycle.
  EXPECT_EQ(cycles[0].payload, fromHex("07000000 04000000 400d030000000000 0100"));
  EXPECT_EQ(cycles[1].payload, fromHex("02000000 02000000 0a00000000000000 3412"));
  // The temperature is signed: -3 is 0xFFFD in 16 bits, stored low byte first.
  EXPECT_EQ(cycles[2].payload, fromHex("02000000 03000000 0a00000000000000 fdff"));
  // 16 bytes of picture number (4), group (4) and time (8), then 1000 values of two bytes.
  ASSERT_EQ(cycles[3].payload.size(), 16u + 2000u);
  EXPECT_EQ(le32(cycles[3].payload, 4), 1u);
  // In array order, the saturation bit kept: value 0 is 0x4000, value 999 is 999 | 0x4000.
  EXPECT_EQ(cycles[3].payload[16], 0x00);
  EXPECT_EQ(cycles[3].payload[17], 0x40);
  // Value 500 is not divisible by 3 and carries no flag; its low byte, 0xF4, sits at offset 16 +
  // 1000.
  EXPECT_EQ(cycles[3].payload[16 + 2 * 500], 500 & 0xFF);
  EXPECT_EQ(cycles[3].payload[16 + 2 * 999 + 1], (999 | 0x4000) >> 8);
}

TEST(Lumo600MovieBuilderTest, ASecondSensorOnADependentBuilderIsNumberedFiveToEightAndWritesNoCounts) {
  std::vector<unsigned char> bytes;
  // Locals are destroyed in reverse order, so second goes before the owner it was opened on.
  Lumo600MovieBuilder owner, second;
  ASSERT_TRUE(openMovie(owner, bytes));
  ASSERT_TRUE(declareSensor(owner, "A"));
  // From here both builders append to the same bytes and share one numbering: source 2, channels 6
  // to 10 and groups 5 to 8 belong to the second sensor.
  ASSERT_TRUE(second.openOnExisting(&owner));
  ASSERT_TRUE(declareSensor(second, "B"));
  EXPECT_EQ(second.getImageGroupIndex(), 5);
  EXPECT_EQ(second.getIntegrationTimeGroupIndex(), 6);
  EXPECT_EQ(second.getTemperatureGroupIndex(), 7);
  EXPECT_EQ(second.getDoorStateGroupIndex(), 8);
  EXPECT_EQ(owner.getGroupCount(), 8);
  EXPECT_EQ(owner.getChannelCount(), 10);

  const auto sources = chunksOfType(bytes, types::sourceRecord);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(le32(sources[1].payload, 0), 2u);
  const auto channels = chunksOfType(bytes, types::channelRecord);
  ASSERT_EQ(channels.size(), 10u);
  EXPECT_EQ(le32(channels[5].payload, 0), 6u);
  EXPECT_EQ(le32(channels[9].payload, 0), 10u);
  const auto groups = chunksOfType(bytes, types::groupRecord);
  ASSERT_EQ(groups.size(), 8u);
  // The image group of the second sensor names channels 6 and 7.
  EXPECT_EQ(groups[4].payload, fromHex("05000000 00000000" + stringHex("VOSKA") +
                                       "02000000 06000000 0000 0000 07000000 0000 1400"));

  ASSERT_TRUE(second.writeTimeAndPictureBases(1000, 77));
  // The bases name the image group of the builder that wrote them, 5 here, not the sensor number
  // 2.
  EXPECT_EQ(le32(chunksOfType(bytes, chunks::pictureAndTimeBases).at(0).payload, 0), 5u);
  const size_t before = bytes.size();
  // The count calls on a dependent builder report success yet store nothing, so a true result does
  // not prove that a chunk was written; the unchanged size shows it.
  EXPECT_TRUE(second.writeSingleApcCountResult(1, 0, 1, 1, 0));
  EXPECT_TRUE(second.writeTotalApcCountResult(0, 0, 1, 1, 0));
  EXPECT_TRUE(second.writeTotalManualCountResult(0, 0, 1, 1, 0, "x"));
  EXPECT_EQ(bytes.size(), before);
  ASSERT_TRUE(second.writeDoorState(1, 0, 0, 1, 1));
  EXPECT_EQ(le32(chunksOfType(bytes, types::fullCycle).at(0).payload, 4), 8u);

  // Closing the owner closes the dependent: its writes then succeed without effect.
  EXPECT_FALSE(owner.writeMetadataField(1, "x"));
  ASSERT_TRUE(owner.close());
  const size_t closed = bytes.size();
  const int16_t picture[1000] = {};
  EXPECT_TRUE(second.writeImage(2, 40000, picture));
  EXPECT_TRUE(second.writeDebugData(2, 2, 0, 1, 0, 0, nullptr));
  EXPECT_TRUE(second.writeMetadataField(1, "x"));
  EXPECT_TRUE(owner.writeMetadataField(1, "x"));
  EXPECT_EQ(bytes.size(), closed);
  EXPECT_EQ(walkChunks(bytes).back().type, types::stop);
}
