// The closer of signal files: the file's first recorder, handed over by name and not by its
// place among the others, speaks for the file; a file not written whole fails the ride it
// reports into, and no other.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/Worker.h"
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
  foundation::TRideOutcome outcome;
  sensorbridge::TSignalFileCloser closer(outcome);
  // A file that is written whole, its first recorder handed over beside two others.
  const std::string whole = folder / "whole.uff";
  FileRecorders wholeFile(whole, 2);
  ASSERT_NE(wholeFile.recorders.First, nullptr);
  closer.Close(zent::platform::fromUtf8(whole), wholeFile.recorders);
  closer.WaitUntilClosed();
  EXPECT_FALSE(outcome.Failed()) << zent::platform::toUtf8(outcome.FirstFailure());
  EXPECT_GT(std::filesystem::file_size(whole), 0u);
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  // The first recorder's file cannot be written, whatever the others' closes say.
  for (const int dependents : {0, 1, 3}) {
    SCOPED_TRACE(dependents);
    FileRecorders full("/dev/full", dependents);
    ASSERT_NE(full.recorders.First, nullptr);
    closer.Close(u"/dev/full", full.recorders);
    closer.WaitUntilClosed();
    EXPECT_EQ(outcome.FirstFailure(), u"Signal file \"/dev/full\" was not written whole (0 records dropped)");
    EXPECT_EQ(outcome.FailureCount(), 1u);
    outcome.Clear();
  }
}

// Two rides in one process, each with its closer and a worker of its own, at the same time: each
// outcome holds its own ride's failures and nothing of the other's.
TEST(SignalFileCloserTest, TwoRidesSideBySideSeeOnlyTheirOwnFailures) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  zent::testing::TempFolder folder("closer");
  foundation::TRideOutcome outcomeA, outcomeB;
  sensorbridge::TSignalFileCloser closerA(outcomeA), closerB(outcomeB);
  foundation::TWorker<int> workerA(u"Ride A", foundation::TWorkerPolicy::EveryItem, outcomeA, [](std::vector<int>&) {});
  foundation::TWorker<int> workerB(u"Ride B", foundation::TWorkerPolicy::EveryItem, outcomeB, [](std::vector<int>& items) {
    if (items.front() == 2) throw std::runtime_error("item 2 failed");
  });
  workerA.Start();
  workerB.Start();
  FileRecorders fullA("/dev/full", 1);
  const std::string pathB = folder / "b.uff";
  FileRecorders wholeB(pathB, 1);
  ASSERT_NE(fullA.recorders.First, nullptr);
  ASSERT_NE(wholeB.recorders.First, nullptr);
  closerA.Close(u"/dev/full", fullA.recorders);
  closerB.Close(zent::platform::fromUtf8(pathB), wholeB.recorders);
  for (int item = 1; item <= 3; ++item) {
    workerA.Submit(item);
    workerB.Submit(item);
  }
  closerA.WaitUntilClosed();
  closerB.WaitUntilClosed();
  workerA.Stop();
  workerB.Stop();
  EXPECT_EQ(outcomeA.FirstFailure(), u"Signal file \"/dev/full\" was not written whole (0 records dropped)");
  EXPECT_EQ(outcomeA.FailureCount(), 1u);
  EXPECT_EQ(outcomeB.FirstFailure(), u"Ride B thread: item 2 failed");
  EXPECT_EQ(outcomeB.FailureCount(), 1u);
  EXPECT_EQ(outcomeA.FirstUnattendedError(), u"");
  EXPECT_EQ(outcomeB.FirstUnattendedError(), u"");
}

} // namespace
