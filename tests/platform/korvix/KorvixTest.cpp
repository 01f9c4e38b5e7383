/*
 * Builds recording metadata from a 208-byte header and writes recordings through a handle, then
 * reads them back to compare. Header and Fill supply the input for both halves: the metadata tests
 * look at single offsets in the record, while the file tests keep one accepted record in the
 * fixture and pass it to the writer. A recording goes through open, metadata, measured values and
 * close in that order, and its final name does not exist before the close succeeds.
 */
#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixReader.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace zent::platform::korvix;

// The interval is stored high byte first: 227 is 0x00E3, so h[4] is 0 and h[5] is 0xE3. Bytes not
// set here stay zero.
std::array<uint8_t, 208> Header(uint16_t interval, uint8_t sensors, uint8_t elements) {
  std::array<uint8_t, 208> h{};
  h[0] = 0xFF;
  h[1] = 5;
  h[4] = static_cast<uint8_t>(interval >> 8);
  h[5] = static_cast<uint8_t>(interval);
  h[6] = sensors;
  h[31] = elements;
  return h;
}

// Only the raw pointer of md is passed on, so the caller must size it to KORVIX_METADATA_SIZE
// first. Entries beyond the listed ones are null or zero, so a header with 88 elements also covers
// null name pointers from the fourth element on.
bool Fill(const std::array<uint8_t, 208>& header, std::vector<uint8_t>& md, int32_t fa) {
  const char* sensors[32] = {"LUMO", "IRS"};
  const char* elements[256] = {"A8", "I7", "A6"};
  int32_t colours[256] = {1, 2, 3};
  int32_t types[256] = {};
  uint8_t views[256] = {4, 5, 6};
  const char* none[32] = {};
  return createRecordingMetadataFromSig5Header(header.data(), md.data(), "2x LUMO", sensors, elements, colours, types,
                                               views, fa, 0, none, none, none);
}

// The top byte is widened before its shift, because a uint8_t promotes to a signed int and a value
// of 0x80 or more would reach the sign bit. The other three shifts fit in an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class KorvixFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    fDir = fs::temp_directory_path() / ("korvix-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, and leftovers under it would upset the count that
    // FilesInDir gives.
    fs::remove_all(fDir);
    fs::create_directories(fDir);
    fPath = (fDir / "ride.uff").string();
    fMetadata.assign(KORVIX_METADATA_SIZE, 0);
    // The 3 elements set here fix how many values each cycle holds in the file tests.
    ASSERT_TRUE(Fill(Header(227, 2, 3), fMetadata, 0x21));
  }
  void TearDown() override { fs::remove_all(fDir); }
  size_t FilesInDir() const { return std::distance(fs::directory_iterator(fDir), fs::directory_iterator()); }

  fs::path fDir;
  std::string fPath;
  std::vector<uint8_t> fMetadata;
};

TEST(KorvixMetadata, FillsTheRecordFromAVersion5Header) {
  std::vector<uint8_t> md(KORVIX_METADATA_SIZE, 0);
  ASSERT_TRUE(Fill(Header(227, 2, 88), md, 0x4A));
  EXPECT_EQ(md[501], 0x4A);
  EXPECT_EQ(md[KORVIX_MD_SENSOR_COUNT], 2);
  EXPECT_EQ(md[KORVIX_MD_ELEMENT_COUNT], 88);
  EXPECT_EQ(Le32(md, 3898), 19976u); // 227 x 88: the header rounds the per-element interval
  // Names sit in slots of KORVIX_MD_TEXT_SIZE bytes, so the second sensor starts one slot in and
  // the third element two slots in. The string comparison also needs a terminating zero inside the
  // record.
  EXPECT_STREQ(reinterpret_cast<const char*>(&md[KORVIX_MD_SENSOR_NAMES + KORVIX_MD_TEXT_SIZE]), "IRS");
  EXPECT_STREQ(reinterpret_cast<const char*>(&md[KORVIX_MD_ELEMENT_NAMES + 2 * KORVIX_MD_TEXT_SIZE]), "A6");
  // Colours take four bytes each, so offset 4 is the second one, 2. Views take one byte each, so
  // offset 2 is the third one, 6.
  EXPECT_EQ(Le32(md, KORVIX_MD_ELEMENT_COLOURS + 4), 2u);
  EXPECT_EQ(md[KORVIX_MD_ELEMENT_VIEW + 2], 6);
  EXPECT_EQ(md[3735], 0); // the program's own fields stay as given
}

TEST(KorvixMetadata, RefusesHeadersThatAreNotVersion5AndFillsNothing) {
  // Each case changes one byte of a header that is otherwise accepted, so that byte alone causes
  // the refusal. The base has 88 elements, which puts the last case just one above an accepted
  // count.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {{"no marker", 0, 0xFE}, {"version 4", 1, 4}, {"9 sensors", 6, 9}, {"89 elements", 31, 89}};
  for (const auto& c : cases) {
    auto h = Header(227, 2, 88);
    h[c.at] = c.value;
    std::vector<uint8_t> md(KORVIX_METADATA_SIZE, 0);
    EXPECT_FALSE(Fill(h, md, 1)) << c.what;
    // The buffer started as zeros, so equality shows that a refused header leaves no partly filled
    // record behind.
    EXPECT_EQ(md, std::vector<uint8_t>(KORVIX_METADATA_SIZE, 0)) << c.what;
  }
  std::vector<uint8_t> md(KORVIX_METADATA_SIZE, 0);
  EXPECT_FALSE(createRecordingMetadataFromSig5Header(nullptr, md.data(), "", nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, 1, 0, nullptr, nullptr, nullptr));
}

TEST_F(KorvixFile, WritesEveryChunkAndAppearsOnlyWhenClosed) {
  void* h = openSignalFileBuilder(fPath.c_str(), "Pendlor", "1.2.3", 0, "Line 7");
  ASSERT_NE(h, nullptr);
  // The write call takes no length, so the array must hold as many values as the metadata has
  // elements, here 3. The value 0xFFFF covers the top of the 16-bit range.
  const uint16_t values[3] = {1, 0xFFFF, 300};
  const uint8_t block[4] = {9, 8, 7, 6};
  EXPECT_TRUE(writeSignalFileMetadata(h, fMetadata.data()));
  EXPECT_TRUE(writeDebugMessage(h, 0, 0, 0, "OBC_Data_ROM", 4, block));
  EXPECT_TRUE(writeDoorStatusChange(h, 1, 0, 0, 0));
  // 214749 x 20000 is 4294980000, which is 12704 above 2^32, so a time cut to 32 bits would come
  // back wrong. The int64_t operand keeps the multiplication itself from overflowing an int.
  EXPECT_TRUE(writeElementCycleValues(h, 214750, int64_t{214749} * 20000, values));
  EXPECT_TRUE(writeTemperatureValue(h, 2, 214750, 5, 0x3C));
  EXPECT_FALSE(fs::exists(fPath));
  EXPECT_TRUE(closeSignalFileBuilder(h));
  // One entry means that the close left no temporary file beside the finished recording.
  EXPECT_EQ(FilesInDir(), 1u);

  auto file = ReadSignalFile(fPath);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->programName, "Pendlor");
  EXPECT_EQ(file->programVersion, "1.2.3");
  EXPECT_EQ(file->location, "Line 7");
  EXPECT_EQ(file->metadata, fMetadata);
  ASSERT_EQ(file->debugBlocks.size(), 1u);
  EXPECT_EQ(file->debugBlocks[0].name, "OBC_Data_ROM");
  EXPECT_EQ(file->debugBlocks[0].data, std::vector<uint8_t>(block, block + 4));
  ASSERT_EQ(file->cycles.size(), 1u);
  EXPECT_EQ(file->cycles[0].cycleNo, 214750u);
  EXPECT_EQ(file->cycles[0].time, 4294980000);
  EXPECT_EQ(file->cycles[0].values, std::vector<uint16_t>(values, values + 3));
  ASSERT_EQ(file->doorChanges.size(), 1u);
  EXPECT_EQ(file->doorChanges[0].cycleNo, 1u);
  ASSERT_EQ(file->temperatures.size(), 1u);
  EXPECT_EQ(file->temperatures[0].sensorNo, 2);
  EXPECT_EQ(file->temperatures[0].value, 0x3C);
  // The order list holds the metadata, the debug block, the door change, the cycle and the
  // temperature. Counting from zero, the door change is at 2 and the cycle at 3, as they were
  // written.
  ASSERT_EQ(file->order.size(), 5u);
  EXPECT_EQ(file->order[2].kind, 5); // the door change, then the cycle
  EXPECT_EQ(file->order[3].kind, 4);
}

TEST_F(KorvixFile, RefusesWritesBeforeTheMetadataAndOnNullOrClosedHandles) {
  const uint16_t values[3] = {};
  void* h = openSignalFileBuilder(fPath.c_str(), "P", "1", 0, "");
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(writeElementCycleValues(h, 1, 0, values));
  EXPECT_FALSE(writeDoorStatusChange(h, 1, 0, 0, 0));
  EXPECT_FALSE(writeTemperatureValue(h, 1, 1, 0, 0));
  // The refused writes above must not spoil the handle: it still takes the metadata and closes
  // with success.
  EXPECT_TRUE(writeSignalFileMetadata(h, fMetadata.data()));
  EXPECT_TRUE(closeSignalFileBuilder(h));
  // By now h is closed, and it must be turned down just like null, including on a second close.
  for (void* bad : {static_cast<void*>(nullptr), h}) {
    EXPECT_FALSE(writeSignalFileMetadata(bad, fMetadata.data()));
    EXPECT_FALSE(writeElementCycleValues(bad, 1, 0, values));
    EXPECT_FALSE(writeDoorStatusChange(bad, 1, 0, 0, 0));
    EXPECT_FALSE(writeTemperatureValue(bad, 1, 1, 0, 0));
    EXPECT_FALSE(writeDebugMessage(bad, 0, 0, 0, "x", 0, nullptr));
    EXPECT_FALSE(closeSignalFileBuilder(bad));
  }
  // The parent folder is not created on demand, so the open fails and gives null.
  EXPECT_EQ(openSignalFileBuilder((fDir / "missing" / "x.uff").c_str(), "P", "1", 0, ""), nullptr);
}

TEST_F(KorvixFile, AFailedCloseOrAKilledWriterLeavesNoFileUnderTheName) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit without closing the handle, which stands in for a killed
  // writer. _exit also skips TearDown, which would otherwise delete the folder the parent goes on
  // to check.
  if (child == 0) {
    void* h = openSignalFileBuilder(fPath.c_str(), "P", "1", 0, "");
    const bool ok = h && writeSignalFileMetadata(h, fMetadata.data());
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Status 0 proves that the child did open the file and write metadata, so the missing name below
  // is not due to an earlier failure.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(fPath));

  // The final name is taken by a folder: the rename fails, and the temporary file goes too.
  const std::string blocked = (fDir / "blocked.uff").string();
  fs::create_directories(fs::path(blocked) / "inside");
  void* h = openSignalFileBuilder(blocked.c_str(), "P", "1", 0, "");
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(closeSignalFileBuilder(h));
  // The killed child may leave its temporary file, named from ride.uff. plus a suffix. A leftover
  // from the failed close would begin with blocked.uff and fail this check.
  for (const auto& entry : fs::directory_iterator(fDir))
    EXPECT_TRUE(entry.is_directory() || entry.path().filename().string().rfind("ride.uff.", 0) == 0)
        << entry.path();
}

TEST(KorvixReader, RefusesTruncatedAndForeignFiles) {
  EXPECT_FALSE(ParseSignalFile({}));
  // The eight marker bytes are right, but the data ends straight after them.
  EXPECT_FALSE(ParseSignalFile({'K', 'O', 'R', 'V', 'I', 'X', 'S', 'F'}));
  EXPECT_FALSE(ParseSignalFile({'K', 'O', 'R', 'V', 'I', 'X', 'S', 'F', 0xFF, 0, 0, 0, 0})); // no producer
}

} // namespace
