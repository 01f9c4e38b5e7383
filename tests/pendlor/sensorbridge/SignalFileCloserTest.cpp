// The closer of signal files: the file's first recorder, handed over by name and not by its
// place among the others, speaks for the file; a file not written whole fails the ride.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/RideFailures.h"
#include "pendlor/sensorbridge/SignalFileCloser.h"
#include "platform/process/Utf16.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor;
using sensorbridge::TSignalFileRecorders;

// A file's recorders, the first made on the path, the others into its file.
struct FileRecorders {
  FileRecorders(const std::string& path, int dependents) {
    std::vector<zent_string*> strings;
    for (const char* s : {path.c_str(), "Pendlor", "1.0", "Tester", "Depot"}) strings.push_back(string_new(s));
    configuration = configuration_Lumo600Configuration_new();
    zent_SensorInfoProvider* provider = lumo600_SensorInfoProvider_assignLumo600Configuration(configuration);
    recorders.First = uff_UffRecorder_new(strings[0], strings[1], strings[2], strings[3], strings[4], provider);
    for (int k = 0; k < dependents; ++k) recorders.Dependents.push_back(uff_UffRecorder_newExisting(recorders.First, provider));
    for (zent_string* s : strings) string_delete(s);
  }
  ~FileRecorders() { configuration_Lumo600Configuration_delete(configuration); }
  zent_Lumo600Configuration* configuration;
  TSignalFileRecorders recorders;
};

TEST(SignalFileCloserTest, TheFilesFirstRecorderSpeaksForTheFile) {
  zent::testing::TempFolder folder("closer");
  foundation::ResetRideFailures();
  sensorbridge::TSignalFileCloser closer;
  // A file that is written whole, its first recorder handed over beside two others.
  const std::string whole = folder / "whole.uff";
  FileRecorders wholeFile(whole, 2);
  ASSERT_NE(wholeFile.recorders.First, nullptr);
  closer.Close(zent::platform::fromUtf8(whole), wholeFile.recorders);
  closer.WaitUntilClosed();
  EXPECT_FALSE(foundation::RideFailed()) << zent::platform::toUtf8(foundation::FirstRideFailure());
  EXPECT_GT(std::filesystem::file_size(whole), 0u);
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  // The first recorder's file cannot be written, whatever the others' closes say.
  for (const int dependents : {0, 1, 3}) {
    SCOPED_TRACE(dependents);
    FileRecorders full("/dev/full", dependents);
    ASSERT_NE(full.recorders.First, nullptr);
    closer.Close(u"/dev/full", full.recorders);
    closer.WaitUntilClosed();
    EXPECT_EQ(foundation::FirstRideFailure(), u"Signal file \"/dev/full\" was not written whole (0 records dropped)");
    EXPECT_EQ(foundation::RideFailureCount(), 1u);
    foundation::ResetRideFailures();
  }
}

} // namespace
