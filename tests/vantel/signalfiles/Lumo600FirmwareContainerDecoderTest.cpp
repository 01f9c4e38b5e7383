/*
 * Writes small containers with a FileBuilder into a temporary folder and reads them back through
 * the fixture's decoder. The first test settles which files open at all: the content text must
 * match exactly and the file must be whole. The second opens the container filled by
 * writeContainerParts and walks its lists by zero-based index, checking both the values and the
 * refusals for an index at the count or a value too large for the caller's buffer.
 */
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"

namespace zent::legacy {
namespace {


class Lumo600FirmwareContainerDecoderTest : public ::testing::Test {
protected:
  // Reuses one file name, so a path returned earlier names the newest container after the next
  // call. The checks are EXPECT because a gtest ASSERT can only stand in a function returning
  // void; after a failed step the path still comes back and the test goes on.
  std::string makeContainer(const char* content, const std::function<bool(FileBuilder&)>& chunks) {
    const std::string path = folder / "update.l6fc";
    FileBuilder b;
    EXPECT_TRUE(testing::openPlain(b, path));
    EXPECT_TRUE(b.writeContentInfo(content) && chunks(b));
    EXPECT_TRUE(b.close());
    return path;
  }

  testing::TempFolder folder{"container"};
  Lumo600FirmwareContainerDecoder decoder;
};

TEST_F(Lumo600FirmwareContainerDecoderTest, OnlyTheExactContentTextOpens) {
  auto none = [](FileBuilder&) { return true; };
  EXPECT_TRUE(decoder.open(makeContainer("LUMO600 Firmware Update Container", none).c_str()));
  EXPECT_EQ(decoder.getLumo600FirmwareCount(), 0);
  EXPECT_EQ(decoder.getUpdateConfigurationParameterCount(), 0);
  // One letter too many here and one too few in the next check, so neither a prefix comparison nor
  // one limited to the stored length would pass both.
  EXPECT_FALSE(decoder.open(makeContainer("LUMO600 Firmware Update Containers", none).c_str()));
  EXPECT_FALSE(decoder.open(makeContainer("LUMO600 Firmware Update Containe", none).c_str()));
  EXPECT_FALSE(decoder.open(makeContainer("LUMO600 Movie", none).c_str()));
  EXPECT_FALSE(decoder.open((folder / "missing.l6fc").c_str()));

  // A container cut short opens as a chunk file, but is no firmware to install.
  const std::string whole = makeContainer("LUMO600 Firmware Update Container", testing::writeContainerParts);
  std::vector<unsigned char> bytes = testing::readWholeFile(whole);
  bytes.resize(bytes.size() - 1);
  const std::string cut = folder / "cut.l6fc";
  testing::writeBytes(cut, bytes);
  // The plain FileDecoder accepts the cut file, which shows that the refusal in the next check
  // comes from the container decoder's own demand for a complete file.
  EXPECT_TRUE(FileDecoder().reset(cut.c_str()));
  EXPECT_FALSE(decoder.open(cut.c_str()));
}

TEST_F(Lumo600FirmwareContainerDecoderTest, PartsOfAContainer) {
  const std::string path = makeContainer("LUMO600 Firmware Update Container", testing::writeContainerParts);
  ASSERT_TRUE(decoder.open(path.c_str()));
  EXPECT_EQ(decoder.getLumo600FirmwareCount(), 2);
  // Zeroed first, so a text pointer the call does not set is null and the delete[] below does
  // nothing for it.
  _EMBEDDED_FILE f{};
  ASSERT_TRUE(decoder.getLumo600FirmwareFileInfo(1, &f));
  EXPECT_STREQ(f.fileName, "fpga.bit");
  EXPECT_EQ(f.size, 50);
  EXPECT_EQ(f.data, nullptr) << "the info alone";
  // The three texts are allocated for the caller, who must release them with delete[].
  for (char* t : {f.fileName, f.secondText, f.thirdText}) delete[] t;

  unsigned char leading = 0, value[256];
  unsigned short group = 0, parameter = 0, size = 0;
  ASSERT_EQ(decoder.getUpdateConfigurationParameterCount(), 2);
  ASSERT_TRUE(decoder.getUpdateConfigurationParameter(0, leading, group, parameter, size, value));
  EXPECT_EQ(leading, 7);
  EXPECT_EQ(group, 2);
  EXPECT_EQ(parameter, 3);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(value[2], 0xCC);
  ASSERT_TRUE(decoder.getUpdateConfigurationParameterSize(0, size));
  EXPECT_EQ(size, 3) << "the value size";
  EXPECT_FALSE(decoder.getUpdateConfigurationParameter(1, leading, group, parameter, size, value))
      << "257 bytes do not fit the 256 of a value buffer";
  // Two parameters are stored, so index 2 is the first one past the end.
  EXPECT_FALSE(decoder.getUpdateConfigurationParameter(2, leading, group, parameter, size, value));

  // Configuration parameters are a list apart from the update parameters above: index 0 gives
  // parameter 5 here and gave 3 there.
  ASSERT_TRUE(decoder.getConfigurationParameter(0, leading, group, parameter, size, value));
  EXPECT_EQ(parameter, 5);
  EXPECT_EQ(value[0], 0x11);

  char name[100];
  int dataType = 0, updateType = 0;
  unsigned short count = 0, defaultSize = 0;
  int32_t minimum = 0, maximum = 0, defaultValue = 0;
  ASSERT_TRUE(decoder.getConfigurationParameterDefinition(0, leading, group, parameter, name, sizeof name, dataType,
                                                          count, updateType, minimum, maximum, defaultValue,
                                                          defaultSize, value));
  EXPECT_STREQ(name, "Gain");
  EXPECT_EQ(dataType, 2);
  EXPECT_EQ(minimum, -10);
  EXPECT_EQ(maximum, 10);
  EXPECT_EQ(defaultSize, 2);
  EXPECT_EQ(value[1], 6);
  // The capacity includes the terminator: 3 leaves room for two letters of "Gain", and the call
  // still succeeds.
  ASSERT_TRUE(decoder.getConfigurationParameterDefinition(0, leading, group, parameter, name, 3, dataType, count,
                                                          updateType, minimum, maximum, defaultValue, defaultSize,
                                                          value));
  EXPECT_STREQ(name, "Ga") << "the name takes the given capacity";
  EXPECT_FALSE(decoder.getConfigurationParameterDefinition(1, leading, group, parameter, name, sizeof name, dataType,
                                                           count, updateType, minimum, maximum, defaultValue,
                                                           defaultSize, value))
      << "a default of 257 bytes does not fit the 256 of a default buffer";

  ASSERT_TRUE(decoder.getConfigurationParameterGroupDefinition(0, leading, group, name, sizeof name));
  EXPECT_EQ(group, 1);
  EXPECT_STREQ(name, "Optics");

  unsigned int info = 0;
  ASSERT_EQ(decoder.getSensorInfoFileDataCount(), 1);
  ASSERT_TRUE(decoder.getSensorInfoFileData(0, leading, info));
  EXPECT_EQ(leading, 3);
  EXPECT_EQ(info, 0x12345678u);
  EXPECT_FALSE(decoder.getSensorInfoFileData(1, leading, info)) << "index at the count";
  EXPECT_EQ(decoder.getGroupCount(), 0);
}

} // namespace
} // namespace zent::legacy
