/*
 * Takes one handle through the life of a UFF builder: open, metadata, refused and accepted writes,
 * reopening under another name, and closing. The file is then read back with the Korvix reader, so
 * the test judges what reached the disk and not just the return values. The steps build on each
 * other through handle and old, so their order matters.
 */
#include "pendlor/analyzer/UnitTavoUff.h"

#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixReader.h"

#include <filesystem>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace pendlor::analyzer;

TEST(UnitTavoUff, GuardsMakeNoCallAndTheFileHoldsOnlyTheGoodWrites) {
  const fs::path dir = fs::temp_directory_path() / ("uff-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string first = (dir / "a.uff").string(), second = (dir / "b.uff").string();
  TUffHandle handle = nullptr;
  EXPECT_TRUE(UffCloseBuilder(handle));
  ASSERT_TRUE(UffOpenBuilder(first, "Pendlor", "1", "here", handle));
  std::vector<uint8_t> md(KORVIX_METADATA_SIZE, 0);
  // Two elements, matching the two entries of values, whose length the cycle write is not given.
  md[KORVIX_MD_ELEMENT_COUNT] = 2;
  ASSERT_TRUE(writeSignalFileMetadata(handle, md.data()));
  const uint16_t values[2] = {7, 8};
  EXPECT_FALSE(UffWriteElementCycleValues(nullptr, 1, values, 0));
  EXPECT_FALSE(UffWriteElementCycleValues(handle, 0, values, 0));
  EXPECT_FALSE(UffWriteElementCycleValues(handle, 1, values, -1));
  EXPECT_FALSE(UffWriteDoorStatusChange(handle, 0, 100, 0, 100));
  EXPECT_FALSE(UffWriteDoorStatusChange(handle, 1, 100, -5, 100));
  EXPECT_FALSE(UffWriteTemperatureValue(handle, 0, 1, 0, 9));
  EXPECT_FALSE(UffWriteTemperatureValue(handle, 1, 0, 0, 9));
  // One good write of each kind. Had any of the seven refused calls above stored a record, a count
  // of 1 below would be exceeded.
  EXPECT_TRUE(UffWriteElementCycleValues(handle, 2, values, 20000));
  EXPECT_TRUE(UffWriteDoorStatusChange(handle, 2, 100, 20000, 100));
  EXPECT_TRUE(UffWriteTemperatureValue(handle, 1, 2, 20000, 9));

  // Opening again closes the first file, which then appears under its name.
  void* const old = handle;
  ASSERT_TRUE(UffOpenBuilder(second, "Pendlor", "1", "here", handle));
  EXPECT_NE(handle, old);
  auto file = zent::platform::korvix::ReadSignalFile(first);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->cycles.size(), 1u);
  EXPECT_EQ(file->doorChanges.size(), 1u);
  EXPECT_EQ(file->temperatures.size(), 1u);
  EXPECT_TRUE(UffCloseBuilder(handle));
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(fs::exists(second));

  // A close that fails keeps the handle, and nothing new is opened over it.
  handle = old;
  // The second UffOpenBuilder already closed old, so this close fails. UffOpenBuilder closes
  // before it opens, which is why c.uff must not appear.
  EXPECT_FALSE(UffCloseBuilder(handle));
  EXPECT_EQ(handle, old);
  EXPECT_FALSE(UffOpenBuilder((dir / "c.uff").string(), "P", "1", "", handle));
  EXPECT_FALSE(fs::exists(dir / "c.uff"));
  fs::remove_all(dir);
}

} // namespace
