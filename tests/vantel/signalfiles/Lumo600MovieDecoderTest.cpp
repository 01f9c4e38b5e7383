/*
 * Builds movies on disk with the movie builder and reads them back through the movie decoder. The
 * main test writes two sensors into one file, then asks for every kind of content in turn: cycles
 * by group number, the other chunks by zero-based index within their own kind. The remaining tests
 * check which content texts open and that stored data too large for the caller's fixed buffers is
 * refused without touching memory past them. A movie is closed before a decoder opens it.
 */
#include "vantel/signalfiles/Lumo600MovieDecoder.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/MovieTestSupport.h"

using namespace zent::testing;
using zent::legacy::FileBuilder;
using zent::legacy::Lumo600MovieBuilder;
using zent::legacy::Lumo600MovieDecoder;
namespace chunks = zent::legacy::movie::chunks;

namespace {

class Lumo600MovieDecoderTest : public ::testing::Test {
protected:
  // A movie of two sensors on a file, written by content after both are declared.
  std::string twoSensorMovie(const std::function<void(Lumo600MovieBuilder&, Lumo600MovieBuilder&)>& content) {
    const std::string path = folder / "two.uff";
    Lumo600MovieBuilder owner, second;
    owner.disableAutomaticInfo();
    EXPECT_TRUE(owner.open(path.c_str(), true, "Recorder", "2.1", "User", nullptr));
    EXPECT_TRUE(declareSensor(owner, "A"));
    EXPECT_TRUE(second.openOnExisting(&owner));
    EXPECT_TRUE(declareSensor(second, "B"));
    // A failed ASSERT inside content returns from that callback alone, so the owner is still
    // closed and the path still returned.
    content(owner, second);
    EXPECT_TRUE(owner.close());
    return path;
  }

  TempFolder folder{"moviedecoder"};
};

} // namespace

TEST_F(Lumo600MovieDecoderTest, ReadsBackTheCyclesAndChunksOfTwoSensors) {
  // Longer than the 1000-character text buffer it is read into, so that the cut at 999 characters
  // plus terminator can be checked.
  const std::string comment(1200, 'c');
  const std::string path = twoSensorMovie([&](Lumo600MovieBuilder& a, Lumo600MovieBuilder& b) {
    int16_t picture[1000];
    for (int i = 0; i < 1000; ++i) picture[i] = static_cast<int16_t>(i);
    ASSERT_TRUE(a.writeTimeAndPictureBases(1000, 5000));
    ASSERT_TRUE(a.writeImage(1, 0, picture));
    // Only the last value changes, which tells the two pictures apart when they are read back: 999
    // in the first, 0x4FFF in the second.
    picture[999] = 0x4FFF;
    ASSERT_TRUE(a.writeImage(2, 40000, picture));
    ASSERT_TRUE(b.writeTimeAndPictureBases(77, 88));
    ASSERT_TRUE(b.writeDoorState(1, 0, 7, 100, 0));
    ASSERT_TRUE(b.writeIntegrationTime(3, 80000, 128));
    // A later recording's bases of the first sensor do not replace the first ones.
    ASSERT_TRUE(a.writeTimeAndPictureBases(2000, 9000));
    ASSERT_TRUE(a.writeSingleApcCountResult(6, 200000, 3, 2, 1));
    ASSERT_TRUE(a.writeTotalApcCountResult(0, 1, 4, 5, 6));
    ASSERT_TRUE(a.writeTotalManualCountResult(0, 2, 1, 1, 1, comment.c_str()));
    ASSERT_TRUE(b.writeConfigurationParameterGroupDefinition(2, 0x0500, "communication"));
    const unsigned char value[2] = {0x88, 0x88};
    ASSERT_TRUE(b.writeConfigurationParameter(2, 0x0500, 0x0103, 2, value));
    ASSERT_TRUE(b.writeConfigurationParameterDefinition(2, 0x0500, 0x0103, "port", 2, 1, 4, 0, 65535, 34952, 0,
                                                        nullptr));
    ASSERT_TRUE(b.writeDataSourceInfos(2, 7, "doors", 16));
    const unsigned char data[3] = {1, 2, 3};
    ASSERT_TRUE(b.writeDebugData(4, 3, 80000, 7, 1, 3, data));
  });

  Lumo600MovieDecoder d;
  ASSERT_TRUE(d.open(path.c_str()));
  EXPECT_EQ(d.getGroupCount(), 8);
  EXPECT_EQ(d.getImageCount(1), 2);
  // Group 5 is the image group of the second sensor, which wrote no pictures; the group exists but
  // is empty.
  EXPECT_EQ(d.getImageCount(5), 0);

  int16_t picture[1000] = {};
  int32_t number = 0;
  int64_t time = 0;
  ASSERT_TRUE(d.getNextImage(1, picture, number, time));
  EXPECT_EQ(number, 1);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(picture[500], 500);
  // The index counts cycles from 0 and is not the picture number: index 1 gives picture 2.
  ASSERT_TRUE(d.getGivenImage2(1, picture, 1, number, time));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(time, 40000);
  EXPECT_EQ(picture[999], 0x4FFF);
  time = 0;
  // Reading backwards works: index 0 is fetched again after index 1, and 999 replaces the 0x4FFF
  // left in the buffer.
  ASSERT_TRUE(d.getGivenImage(1, picture, 0, time));
  EXPECT_EQ(picture[999], 999);
  // Two pictures are stored, so index 2 is one past the end.
  EXPECT_FALSE(d.getGivenImage(1, picture, 2, time));
  // The door state of the second sensor: left then right.
  ASSERT_TRUE(d.getGivenImage2(8, picture, 0, number, time));
  // The cycle is two bytes, 100 and 0, seen through the first 16-bit value: the left state is the
  // low byte, and a right state of 1 would make it 356.
  EXPECT_EQ(picture[0], 100);
  // Group 6 has not been read yet, so its next cycle is its first, whatever was read from the
  // other groups before.
  ASSERT_TRUE(d.getNextImage(6, picture, number, time));
  EXPECT_EQ(picture[0], 128);
  EXPECT_EQ(number, 3);

  uint32_t basePicture = 0;
  uint64_t baseTime = 0;
  ASSERT_TRUE(d.getPictureAndTimeBases(1, basePicture, baseTime));
  EXPECT_EQ(basePicture, 1000u);
  EXPECT_EQ(baseTime, 5000u);
  // Bases are asked for by sensor number, 1 or 2, although the builder stores the image group
  // number, 5 for the second sensor.
  ASSERT_TRUE(d.getPictureAndTimeBases(2, basePicture, baseTime));
  EXPECT_EQ(basePicture, 77u);
  EXPECT_EQ(baseTime, 88u);
  EXPECT_FALSE(d.getPictureAndTimeBases(3, basePicture, baseTime));

  uint16_t category = 0, boarding = 0, alighting = 0;
  ASSERT_EQ(d.getApcSingleResultsCount(), 1);
  ASSERT_TRUE(d.getApcSingleResult(0, number, time, category, boarding, alighting));
  EXPECT_EQ(number, 6);
  EXPECT_EQ(time, 200000);
  EXPECT_EQ(category, 3);
  EXPECT_EQ(alighting, 1);
  EXPECT_FALSE(d.getApcSingleResult(-1, number, time, category, boarding, alighting));
  EXPECT_FALSE(d.getApcSingleResult(1, number, time, category, boarding, alighting));
  // Started at -1, a value the movie does not contain, so an output the call left alone would not
  // pass for a stored one.
  int32_t interval = -1, count = -1;
  ASSERT_EQ(d.getApcTotalResultsCount(), 1);
  ASSERT_TRUE(d.getApcTotalResult(0, interval, count, category, boarding, alighting));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(alighting, 6);
  char text[1000];
  ASSERT_EQ(d.getManualTotalResultsCount(), 1);
  ASSERT_TRUE(d.getManualTotalResult(0, interval, count, category, boarding, alighting, text));
  EXPECT_EQ(count, 2);
  // This call takes no capacity, so the caller must supply 1000 characters; the longer comment is
  // shortened rather than refused.
  EXPECT_EQ(std::string(text), comment.substr(0, 999));

  uint8_t sensor = 0;
  // defaultSize starts at 9 so that the 0 expected further down has to come from the decoder.
  uint16_t group = 0, parameter = 0, size = 0, parameterCount = 0, defaultSize = 9;
  unsigned char value[256] = {};
  ASSERT_EQ(d.getConfigurationParameterGroupDefinitionCount(), 1);
  ASSERT_TRUE(d.getConfigurationParameterGroupDefinition(0, sensor, group, text, 128));
  EXPECT_EQ(sensor, 2);
  EXPECT_EQ(group, 0x0500);
  EXPECT_STREQ(text, "communication");
  // A capacity of 5 gives four letters and the terminator.
  ASSERT_TRUE(d.getConfigurationParameterGroupDefinition(0, sensor, group, text, 5));
  EXPECT_STREQ(text, "comm");
  ASSERT_EQ(d.getConfigurationParameterCount(), 1);
  ASSERT_TRUE(d.getConfigurationParameter(0, sensor, group, parameter, size, value));
  EXPECT_EQ(parameter, 0x0103);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(value[1], 0x88);
  int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
  ASSERT_EQ(d.getConfigurationParameterDefinitionCount(), 1);
  ASSERT_TRUE(d.getConfigurationParameterDefinition(0, sensor, group, parameter, text, 128, type, parameterCount,
                                                    update, minimum, maximum, defaultValue, defaultSize, value));
  EXPECT_STREQ(text, "port");
  EXPECT_EQ(type, 2);
  EXPECT_EQ(update, 4);
  EXPECT_EQ(maximum, 65535);
  EXPECT_EQ(defaultValue, 34952);
  EXPECT_EQ(defaultSize, 0);

  int32_t source = 0, maxSize = 0;
  ASSERT_EQ(d.getDataSourceInfoCount(), 1);
  ASSERT_TRUE(d.readDataSourceInfo(0, sensor, source, text, 128, maxSize));
  EXPECT_EQ(source, 7);
  EXPECT_EQ(maxSize, 16);
  EXPECT_STREQ(text, "doors");

  uint32_t debugNumber = 0;
  uint64_t debugTime = 0;
  uint8_t status = 0;
  int32_t debugSize = 0;
  ASSERT_EQ(d.getDebugDataCount(), 1);
  // Without a buffer, the size for the caller to allocate.
  ASSERT_TRUE(d.readDebugData(0, sensor, debugNumber, debugTime, source, status, debugSize, nullptr));
  EXPECT_EQ(debugSize, 3);
  std::vector<unsigned char> data(static_cast<size_t>(debugSize));
  // Same call with a buffer of the size just reported; all the other outputs are filled again.
  ASSERT_TRUE(d.readDebugData(0, sensor, debugNumber, debugTime, source, status, debugSize, data.data()));
  // The movie declares two sensors, yet 4 comes back as written: this number is not matched
  // against the declared sources.
  EXPECT_EQ(sensor, 4);
  EXPECT_EQ(debugNumber, 3u);
  EXPECT_EQ(debugTime, 80000u);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(data, (std::vector<unsigned char>{1, 2, 3}));

  char name[1000], version[1000];
  ASSERT_TRUE(d.getSoftwareInfo(name, version));
  EXPECT_STREQ(name, "Recorder");
  EXPECT_STREQ(version, "2.1");

  // Every source of a movie has five channels, and no group more than two.
  int32_t rate = 0;
  // Goes in as the size of the buffer and comes back as the stored length, 31.
  int16_t extraSize = 32;
  unsigned char extra[32];
  bool kindTwo = false, several = false;
  char serial[1000], firmware[1000];
  // The result is false, but the outputs are filled all the same, as the checks below rely on.
  EXPECT_FALSE(d.getMetadata(1, rate, serial, firmware, extraSize, extra, kindTwo, several));
  EXPECT_EQ(extraSize, 31);
  EXPECT_STREQ(serial, "A");
  EXPECT_EQ(rate, 25000);
  EXPECT_TRUE(kindTwo);
}

TEST_F(Lumo600MovieDecoderTest, OpensOnlyMovies) {
  const struct {
    const char* content;
    // The near misses are one character longer and one shorter than the accepted text, so the
    // comparison must cover the full length.
    bool opens;
  } cases[] = {{"LUMO600 Movie", true}, {"LUMO600 Firmware Update Container", false}, {"LUMO600 Movie2", false},
               {"LUMO600 Movi", false}};
  for (const auto& c : cases) {
    const std::string path = folder / "content.uff";
    FileBuilder b;
    ASSERT_TRUE(openPlain(b, path));
    ASSERT_TRUE(b.writeContentInfo(c.content));
    ASSERT_TRUE(b.close());
    Lumo600MovieDecoder d;
    EXPECT_EQ(d.open(path.c_str()), c.opens) << c.content;
  }
  Lumo600MovieDecoder d;
  EXPECT_FALSE(d.open((folder / "missing.uff").c_str()));
  // After a failed open the decoder can still be queried and reports no chunks.
  EXPECT_EQ(d.getDebugDataCount(), 0);
}

TEST_F(Lumo600MovieDecoderTest, RefusesStoredValuesAndCyclesLargerThanTheCallersBuffers) {
  const std::string path = folder / "large.uff";
  {
    Lumo600MovieBuilder b;
    b.disableAutomaticInfo();
    ASSERT_TRUE(b.open(path.c_str(), true, "Sw", "1", "U", nullptr));
    // The last field, 0101, is the size: 0x0101 is 257, one more than the 256 bytes a value buffer
    // holds. The resize then appends that many zeros, so the chunk itself is consistent and only
    // its size is the reason to refuse it.
    std::vector<unsigned char> value = fromHex("01 0005 0301 0101");  // 257 bytes follow
    value.resize(value.size() + 257, 0);
    ASSERT_TRUE(addRaw(b, chunks::configurationParameter, value));
    // The 0000 after the parameter number is a name of zero units, and the closing 0101 again
    // announces 257 bytes, this time of default value.
    std::vector<unsigned char> definition =
        fromHex("01 0005 0301 0000 02000000 0100 04000000 00000000 00000000 00000000 0101");
    definition.resize(definition.size() + 257, 0);
    ASSERT_TRUE(addRaw(b, chunks::configurationParameterDefinition, definition));
    // A group whose cycle is 2002 bytes, one value more than a picture.
    TwoChannelGroup source;
    ASSERT_TRUE(b.writeSourceInfo(&source.source));
    ASSERT_TRUE(declareGroup(b, {{2, 1001}}));
    std::vector<unsigned char> cycle(2002, 1);
    ASSERT_TRUE(b.writeCycle(b.getGroupCount(), 1, 0, cycle.data()));
    ASSERT_TRUE(b.close());
  }
  Lumo600MovieDecoder d;
  ASSERT_TRUE(d.open(path.c_str()));
  uint8_t sensor = 0;
  uint16_t group = 0, parameter = 0, size = 0, count = 0, defaultSize = 0;
  // Larger than the 256 bytes the decoder may fill, so a copy running over stays inside the vector
  // and shows as a changed byte.
  std::vector<unsigned char> buffer(1024, 0xEE);
  EXPECT_FALSE(d.getConfigurationParameter(0, sensor, group, parameter, size, buffer.data()));
  char name[128];
  int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
  EXPECT_FALSE(d.getConfigurationParameterDefinition(0, sensor, group, parameter, name, 128, type, count, update,
                                                     minimum, maximum, defaultValue, defaultSize, buffer.data()));
  // Index 256 is the first byte past a value buffer; had the 257 stored zeros been copied, it
  // would be 0 instead of 0xEE.
  EXPECT_EQ(buffer[256], 0xEE);
  std::vector<int16_t> picture(1001, 0);
  int32_t number = 0;
  int64_t time = 0;
  // The oversized cycle still counts as an image of its group; only reading it is refused.
  EXPECT_EQ(d.getImageCount(d.getGroupCount()), 1);
  EXPECT_FALSE(d.getNextImage(d.getGroupCount(), picture.data(), number, time));
  EXPECT_FALSE(d.getGivenImage(d.getGroupCount(), picture.data(), 0, time));
  // The spare 1001st value catches an overrun: the cycle is filled with bytes of 1, so a full copy
  // would leave 0x0101 here.
  EXPECT_EQ(picture[1000], 0);
}
