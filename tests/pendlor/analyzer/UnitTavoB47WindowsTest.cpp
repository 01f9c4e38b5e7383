/*
 * Checks how door changes, signal values, temperatures, metadata and configuration blocks get from
 * the FA window code into a signal file. The fixture opens a file builder in a temporary
 * directory, a test passes the handle to the writers, and Close then finishes the file and reads
 * it back for comparison. Writing therefore has to be complete before Close is called. Renumbering
 * of entries and the window's in-memory lists are checked without a file.
 */
#include "pendlor/analyzer/UnitTavoB47Windows.h"

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixReader.h"

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace pendlor::analyzer;

TTavoDeviceHeader FAHeader() {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  return h;
}

TEST(WriteEntriesFromStart, WritesFromTheFileStartWithThePendingChangeAtCycle1) {
  const std::vector<uint32_t> list = {5, 12 | DoorOpenedBit, 30};
  // With start 10, cycle 5 lies before the start and is written as 1, while 12 becomes 12 - 10 + 1
  // = 3 and 30 becomes 21. With start 12 an entry sits exactly on the start, so the earlier 5 is
  // dropped.
  const struct {
    uint32_t start;
    std::vector<std::pair<size_t, uint32_t>> written;
  } cases[] = {
      {10, {{0, 1}, {1, 3}, {2, 21}}},
      {12, {{1, 1}, {2, 19}}},
      {31, {{2, 1}}},
      {1, {{0, 5}, {1, 12}, {2, 30}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<size_t, uint32_t>> written;
    std::vector<uint32_t> cycles;
    // The function takes plain cycle numbers, so the door bit is removed first; index i still
    // points to the entry that carries it.
    for (uint32_t e : list) cycles.push_back(e & ~DoorOpenedBit);
    EXPECT_TRUE(WriteEntriesFromStart(cycles, c.start, [&](size_t i, uint32_t n) {
      written.emplace_back(i, n);
      return true;
    }));
    EXPECT_EQ(written, c.written) << "start " << c.start;
  }
  int calls = 0;
  // The callback accepts the first entry and refuses the second, which ends the run before 30 is
  // offered.
  EXPECT_FALSE(WriteEntriesFromStart({5, 12, 30}, 1, [&](size_t, uint32_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

class B47WinFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    fDir = fs::temp_directory_path() / ("b47win-" + std::to_string(::getpid()));
    fs::create_directories(fDir);
    fPath = (fDir / "fa.uff").string();
    fMetadata.fill(0);
    // The element count has to match the two values that the signal test writes per cycle.
    fMetadata[KORVIX_MD_ELEMENT_COUNT] = 2;
    ASSERT_TRUE(UffOpenBuilder(fPath, "Pendlor", "1", "", fHandle));
  }
  void TearDown() override {
    (void)UffCloseBuilder(fHandle);
    fs::remove_all(fDir);
  }
  // Ends writing and returns the parsed file. If reading fails, the expectation is recorded and an
  // empty SignalFile comes back, so callers never dereference a missing result.
  zent::platform::korvix::SignalFile Close() {
    EXPECT_TRUE(UffCloseBuilder(fHandle));
    auto file = zent::platform::korvix::ReadSignalFile(fPath);
    EXPECT_TRUE(file);
    return file ? *file : zent::platform::korvix::SignalFile{};
  }

  fs::path fDir;
  std::string fPath;
  TRecordingMetadata fMetadata;
  TUffHandle fHandle = nullptr;
};

TEST_F(B47WinFile, WritersTimeCyclesIn64BitsAndRefuseCycle0) {
  TTavoFAB47 fa(FAHeader());
  fa.SetFACycleTime(20000);
  TFormTavoFAB47Win win(&fa);
  ASSERT_TRUE(writeSignalFileMetadata(fHandle, fMetadata.data()));
  const uint16_t values[2] = {1, 2};
  // The next cycle's time is 214749 * 20000 = 4294980000, just above the 32-bit limit of
  // 4294967295. The writer raises the counter first and computes the time from the cycles before
  // it.
  uint32_t cycleNo = 214749;
  EXPECT_TRUE(win.WriteSignalValuesToUffFile(fHandle, cycleNo, values));
  EXPECT_EQ(cycleNo, 214750u);
  uint32_t untouched = 3;
  // Without a handle the call still reports success, but the counter must not advance.
  EXPECT_TRUE(win.WriteSignalValuesToUffFile(nullptr, untouched, values));
  EXPECT_EQ(untouched, 3u);
  EXPECT_TRUE(win.WriteDoorEventListItemToUffFile(fHandle, 3 | DoorOpenedBit));
  // The third argument replaces the cycle number taken from the entry, so 21 is stored instead of
  // 30.
  EXPECT_TRUE(win.WriteDoorEventListItemToUffFile(fHandle, 30, 21));
  // The door bit alone leaves cycle number 0, which is refused.
  EXPECT_FALSE(win.WriteDoorEventListItemToUffFile(fHandle, DoorOpenedBit));
  EXPECT_TRUE(win.WriteSenTempListItemToUffFile(fHandle, 2, 4, u"3C"));
  // Text that is not hexadecimal still produces an entry, with value 0.
  EXPECT_TRUE(win.WriteSenTempListItemToUffFile(fHandle, 2, 5, u"zz"));
  EXPECT_FALSE(win.WriteSenTempListItemToUffFile(fHandle, 0, 5, u"3C"));

  const auto file = Close();
  ASSERT_EQ(file.cycles.size(), 1u);
  EXPECT_EQ(file.cycles[0].cycleNo, 214750u);
  EXPECT_EQ(file.cycles[0].time, int64_t{214749} * 20000);
  ASSERT_EQ(file.doorChanges.size(), 2u);
  EXPECT_EQ(file.doorChanges[0].cycleNo, 3u);
  EXPECT_EQ(file.doorChanges[0].time, 40000);
  EXPECT_EQ(file.doorChanges[0].state1, 100);
  EXPECT_EQ(file.doorChanges[0].state2, 100);
  EXPECT_EQ(file.doorChanges[1].cycleNo, 21u);
  EXPECT_EQ(file.doorChanges[1].state1, 0);
  ASSERT_EQ(file.temperatures.size(), 2u);
  EXPECT_EQ(file.temperatures[0].value, 0x3C);
  // Cycle 4 starts after three full cycles: 3 * 20000.
  EXPECT_EQ(file.temperatures[0].time, 60000);
  EXPECT_EQ(file.temperatures[1].value, 0);
}

TEST_F(B47WinFile, MetadataComesWithTheSixteenBlocksAndNoMirtelSecrets) {
  TB47Config config;
  // A fixed non-zero fill makes each byte the writer clears stand out in the comparison below.
  std::memset(&config, 0xA5, sizeof config);
  ASSERT_TRUE(WriteRecordingMetadata(&config, fMetadata, fHandle));
  EXPECT_FALSE(WriteRecordingMetadata(&config, fMetadata, nullptr));
  const auto file = Close();
  ASSERT_EQ(file.debugBlocks.size(), 16u);
  const char* names[16] = {"Device_Immanent_Configuration_Data 1.2", "Configuration_Data_ROM 1.7",
                           "Configuration_TAVO_ROM", "Function_Area_ROM", "Sensor_Config_ROM", "Cycle_Table_ROM",
                           "Sensor_Type_ROM", "OBC_Data_ROM", "Logger_Config_ROM", "Register_ROM", "MIRTEL_ROM",
                           "Height_Classes_ROM", "Module_Name_ROM", "PortPin_FA_ROM", "Ext_Sen_Config_ROM",
                           "Ext_Funct_Area_ROM"};
  const size_t sizes[16] = {148, 70, 10, 384, 224, 2048, 192, 4, 2, 16, 248, 34, 60, 64, 256, 256};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(file.debugBlocks[i].name, names[i]);
    EXPECT_EQ(file.debugBlocks[i].data.size(), sizes[i]) << names[i];
  }
  const auto& mirtel = file.debugBlocks[10].data;
  for (size_t i = 0; i < mirtel.size(); ++i) {
    // Bytes 46 to 55 and 184 to 231 must be zero in the file; the rest of the block must arrive
    // unchanged.
    const bool secret = (i >= 46 && i < 56) || (i >= 184 && i < 232);
    EXPECT_EQ(mirtel[i], secret ? 0 : 0xA5) << "byte " << i;
  }
  EXPECT_EQ(file.order.front().kind, 2); // the metadata first
}

TEST_F(B47WinFile, MetadataWriteStopsAtTheFirstFailure) {
  // Without the element count check passing, the metadata write fails and no block follows.
  fMetadata[KORVIX_MD_ELEMENT_COUNT] = 200;
  EXPECT_FALSE(WriteRecordingMetadata(nullptr, fMetadata, fHandle));
  fMetadata[KORVIX_MD_ELEMENT_COUNT] = 2;
  // Writing valid metadata directly adds no blocks, so an empty block list after Close shows that
  // the failed call left none behind.
  EXPECT_TRUE(writeSignalFileMetadata(fHandle, fMetadata.data()));
  EXPECT_TRUE(Close().debugBlocks.empty());
}

TEST(TFormTavoFAB47Win, KeepsDoorChangesAndTemperaturesByCycle) {
  TTavoFAB47 fa(FAHeader());
  TFormTavoFAB47Win win(&fa);
  // The status is stored under the following cycle number: 4 becomes 5, and 11 becomes 12 with the
  // door bit set.
  win.AddDoorStatus(4, false);
  win.AddDoorStatus(11, true);
  EXPECT_EQ(win.DoorEventList(), (std::vector<uint32_t>{5, 12 | DoorOpenedBit}));
  win.AddSenTemp(3, 0, 0x3C);
  EXPECT_EQ(win.GetSenTempList(0), nullptr); // no CAN sensors, no lists
  EXPECT_EQ(win.GetSenTempList(32), nullptr);
}

} // namespace
