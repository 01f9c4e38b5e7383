// The writer thread of a ride's protocol and report: copies handed over while a write runs
// collapse into the newest, the files always hold one whole copy, and a failed write is reported
// to the one who waits and noted as a failure of the ride.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/windows/RideFilesWriter.h"
#include "platform/process/Utf16.h"
#include "tests/support/Eventually.h"
#include "tests/support/HeldGate.h"
#include "tests/support/TempFolder.h"

namespace windowstest {
namespace {

using namespace pendlor::windows;
using namespace pendlor::foundation;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A ride of one door with `rows` openings, its location naming the copy.
std::unique_ptr<TRideFilesSnapshot> Snapshot(const std::string& folder, int rows, bool announce = false) {
  auto s = std::make_unique<TRideFilesSnapshot>();
  s->Files.Directory = zent::platform::fromUtf8(folder);
  s->Files.ProtocolPath = s->Files.Directory + u"/Protocol.plr";
  s->Files.ReportPath = s->Files.Directory + u"/Report.csv";
  s->Ride.FACount = 1;
  TProtocolStore store;
  store.SetFACount(1);
  for (int k = 0; k < rows; ++k) {
    TProtocolRow* row = nullptr;
    EXPECT_TRUE(store.AddProtocolRow(1, false, nullptr, &row));
    (*row)[0] = zent::platform::fromUtf8(std::to_string(k + 1));
  }
  // A store of its own: every row, whatever the writer held before.
  s->Rows = store.TakeChanges();
  s->Metadata.EditLocation = zent::platform::fromUtf8("copy " + std::to_string(rows));
  s->Announce = announce;
  return s;
}

// Holds the writer inside its first announcement until released.
struct Gate : zent::testing::HeldGate {
  std::mutex mutex;
  std::vector<TRideFilesResult> results;

  void Pass(const TRideFilesResult& result) {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      results.push_back(result);
      first = results.size() == 1;
    }
    if (first) Hold();
  }
};

TEST(RideFilesWriterTest, CopiesHandedOverDuringAWriteCollapseIntoTheNewest) {
  zent::testing::TempFolder folder("ridewriter");
  Gate gate;
  TRideOutcome outcome;
  TRideFilesWriter writer(outcome, [&](const TRideFilesResult& r) { gate.Pass(r); });
  writer.Submit(Snapshot(folder.path.string(), 1, true));
  gate.WaitEntered();
  // The first copy is on disk; three more arrive while the writer is busy.
  EXPECT_NE(FileText(folder / "Protocol.plr").find("Location/Route=copy 1"), std::string::npos);
  for (int rows : {2, 3, 4}) writer.Submit(Snapshot(folder.path.string(), rows));
  gate.Open();
  const TRideFilesResult last = writer.WaitForLast();
  EXPECT_TRUE(last.Ok) << zent::platform::toUtf8(last.ErrorText);
  EXPECT_FALSE(last.Announce);
  EXPECT_EQ(writer.SkippedCount(), 2u);
  ASSERT_EQ(gate.results.size(), 2u);
  EXPECT_TRUE(gate.results[0].Announce);
  // Protocol and report are both those of the newest copy.
  const std::string protocol = FileText(folder / "Protocol.plr");
  EXPECT_NE(protocol.find("Location/Route=copy 4"), std::string::npos);
  EXPECT_NE(protocol.find("[Events Door 1]\r\nCount=4\r\n"), std::string::npos);
  EXPECT_NE(FileText(folder / "Report.csv").find(";copy 4\r\n"), std::string::npos);
}

// A wait that starts while the newest copy is still being written (its announcement held)
// returns that copy's result, not the one before.
TEST(RideFilesWriterTest, TheWaitEndsOnlyWhenTheNewestCopyIsWritten) {
  zent::testing::TempFolder folder("ridewriter");
  Gate gate;
  TRideOutcome outcome;
  TRideFilesWriter writer(outcome, [&](const TRideFilesResult& r) { gate.Pass(r); });
  writer.Submit(Snapshot(folder.path.string(), 1, true));
  gate.WaitEntered();
  std::atomic<bool> returned{false};
  TRideFilesResult last;
  std::thread waiter([&] {
    last = writer.WaitForLast();
    returned = true;
  });
  // The held write ends only once the waiter is inside its wait, or has wrongly returned.
  EXPECT_TRUE(zent::testing::eventually([&] { return writer.WaitsBegun() >= 1 || returned; }));
  const bool returnedWhileWriting = returned;
  gate.Open();
  waiter.join();
  EXPECT_FALSE(returnedWhileWriting);
  EXPECT_TRUE(last.Announce) << "the result of the write in progress";
}

// The next ride's first copy is handed over while the last copies of the ride before still wait
// behind a write: whichever copies the writer takes in together, each ride's folder gets that
// ride's rows only.
TEST(RideFilesWriterTest, CopiesOfTwoRidesTakenInTogetherKeepEachRideInItsFolder) {
  zent::testing::TempFolder folder("ridewriter");
  const std::filesystem::path first = folder / "first", second = folder / "second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  Gate gate;
  TRideOutcome outcome;
  TRideFilesWriter writer(outcome, [&](const TRideFilesResult& r) { gate.Pass(r); });
  TProtocolStore rows;
  rows.SetFACount(1);
  const auto addRow = [&](const char16_t* remark) {
    TProtocolRow* row = nullptr;
    ASSERT_TRUE(rows.AddProtocolRow(1, false, nullptr, &row));
    (*row)[RemarksCol] = remark;
  };
  const auto handOver = [&](const std::filesystem::path& dir, bool announce) {
    auto s = Snapshot(dir.string(), 0, announce);
    s->Rows = rows.TakeChanges();
    writer.Submit(std::move(s));
  };
  addRow(u"first ride 1");
  addRow(u"first ride 2");
  handOver(first, true);
  gate.WaitEntered();
  // While the first ride's write is held: its last row, then the next ride in its own folder.
  addRow(u"first ride 3");
  handOver(first, false);
  rows.ClearAll();
  addRow(u"second ride 1");
  handOver(second, false);
  gate.Open();
  ASSERT_TRUE(writer.WaitForLast().Ok);
  EXPECT_GE(writer.SkippedCount(), 1u) << "the two rides' copies were taken in together";
  const std::string firstProtocol = FileText(first / "Protocol.plr");
  const std::string secondProtocol = FileText(second / "Protocol.plr");
  EXPECT_NE(firstProtocol.find("first ride 2"), std::string::npos);
  EXPECT_EQ(firstProtocol.find("second ride"), std::string::npos) << firstProtocol;
  EXPECT_EQ(FileText(first / "Report.csv").find("second ride"), std::string::npos);
  EXPECT_NE(secondProtocol.find("second ride 1"), std::string::npos);
  EXPECT_NE(secondProtocol.find("[Events Door 1]\r\nCount=1\r\n"), std::string::npos) << secondProtocol;
  EXPECT_EQ(secondProtocol.find("first ride"), std::string::npos) << secondProtocol;
  EXPECT_EQ(FileText(second / "Report.csv").find("first ride"), std::string::npos);
}

TEST(RideFilesWriterTest, AFailedWriteReachesTheWaiterAndTheRideFailures) {
  zent::testing::TempFolder folder("ridewriter");
  TRideOutcome outcome;
  TRideFilesWriter writer(outcome);
  EXPECT_TRUE(writer.WaitForLast().Ok) << "nothing written yet";
  auto absent = Snapshot(folder / "absent", 1);
  for (int m = 0; m <= 56; ++m) absent->Msgs.SetMsg(m, m == 55 ? u"Directory \"" : m == 56 ? u"\" does not exist." : u"");
  writer.Submit(std::move(absent));
  const TRideFilesResult failed = writer.WaitForLast();
  EXPECT_FALSE(failed.Ok);
  const std::u16string text = u"Directory \"" + zent::platform::fromUtf8(folder / "absent") + u"\" does not exist.";
  EXPECT_EQ(failed.ErrorText, text);
  EXPECT_TRUE(outcome.Failed());
  EXPECT_EQ(outcome.FirstFailure(), text);
  // The next copy that can be written is written; the ride's failure stays noted.
  writer.Submit(Snapshot(folder.path.string(), 2));
  EXPECT_TRUE(writer.WaitForLast().Ok);
  EXPECT_EQ(outcome.FailureCount(), 1u);
}

TEST(RideFilesWriterTest, TheEndOfTheWriterWritesWhatWasHandedOver) {
  zent::testing::TempFolder folder("ridewriter");
  {
    TRideOutcome outcome;
    TRideFilesWriter writer(outcome);
    writer.Submit(Snapshot(folder.path.string(), 3));
  }
  EXPECT_NE(FileText(folder / "Protocol.plr").find("[Events Door 1]\r\nCount=3\r\n"), std::string::npos);
}

// A ride of three doors with count categories, changed as results, door events, grid entries
// and a cleared door change it, handed over after each change; some hand-overs wait behind a
// slow write and are taken in together. The files on disk equal those written from the rows.
TEST(RideFilesWriterTest, AfterManyResultsTheFilesEqualThoseOfTheFullRows) {
  zent::testing::TempFolder folder("ridewriter");
  std::filesystem::create_directories(folder / "full");
  std::mutex slowMutex;
  bool slow = false;
  std::condition_variable slowChanged;
  TRideOutcome outcome;
  TRideFilesWriter writer(outcome, [&](const TRideFilesResult&) {
    std::unique_lock<std::mutex> lock(slowMutex);
    slowChanged.wait(lock, [&] { return !slow; });
  });
  TProtocolStore rows;
  rows.SetFACount(3);
  for (int fa = 1; fa <= 3; ++fa) {
    auto& cats = rows.CountCategories(fa);
    cats.CountCategoryCnt = 2;
    for (int c = 1; c <= 2; ++c) cats.CountCategoryList[c].Category_Id = static_cast<uint8_t>(c + fa);
  }
  auto handOver = [&] {
    auto s = Snapshot(folder.path.string(), 0);
    s->Ride.FACount = 3;
    s->Ride.CountCategoryResolution = true;
    s->Rows = rows.TakeChanges();
    writer.Submit(std::move(s));
  };
  handOver();
  uint32_t seed = 89;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  size_t largestChange = 0;
  for (int step = 1; step <= 600; ++step) {
    const int fa = 1 + static_cast<int>(next(3));
    const auto text = [&](const char* what) { return zent::platform::fromUtf8(what + std::to_string(step)); };
    switch (next(8)) {
    case 0: case 1: {
      TProtocolRow* row = nullptr;
      TProtocolExtRow* ext = nullptr;
      ASSERT_TRUE(rows.AddProtocolRow(fa, true, &ext, &row));
      (*row)[0] = text("");
      (*row)[2] = text("open ");
      break;
    }
    case 2: case 3:
      // A result: its counts into the row and its extension row.
      if (TProtocolRow* row = rows.GetLastProtocolRow(fa)) {
        (*row)[5] = text("in ");
        (*row)[6] = text("out ");
        TProtocolExtRow* ext = rows.GetProtocolExtRowPtr(fa, rows.GetProtocolRowCount(fa));
        ASSERT_NE(ext, nullptr);
        ext->CountRes.CountDataCatValList[1] = true;
        ext->CountRes.CountDataCatList[1].Boarding = static_cast<uint16_t>(step);
      }
      break;
    case 4:
      // An entry typed into an earlier row.
      if (const int32_t count = rows.GetProtocolRowCount(fa))
        (*rows.GetProtocolRowPtr(fa, 1 + static_cast<int32_t>(next(static_cast<uint32_t>(count)))))[RemarksCol] =
            text("remark ");
      break;
    case 5:
      rows.PendingRow(fa)[ManualInCol] = text("");
      rows.MovePendingManualEntries(fa);
      break;
    case 6:
      if (next(10) == 0) rows.ClearProtocol(fa);
      else if (next(10) == 0) rows.CountCategories(fa).CountCategoryList[1].Description = text("category ");
      break;
    default:
      break;
    }
    if (step % 50 == 0) {
      // A slow write: what is handed over meanwhile is taken in at once.
      {
        std::lock_guard<std::mutex> lock(slowMutex);
        slow = true;
      }
      handOver();
      for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(rows.AddProtocolRow(fa, true, nullptr, nullptr));
        handOver();
      }
      {
        std::lock_guard<std::mutex> lock(slowMutex);
        slow = false;
      }
      slowChanged.notify_all();
    } else {
      TProtocolRowChanges changes = rows.TakeChanges();
      largestChange = std::max(largestChange, changes.Rows.size());
      auto s = Snapshot(folder.path.string(), 0);
      s->Ride.FACount = 3;
      s->Ride.CountCategoryResolution = true;
      s->Rows = std::move(changes);
      writer.Submit(std::move(s));
    }
  }
  ASSERT_TRUE(writer.WaitForLast().Ok);
  EXPECT_GT(writer.SkippedCount(), 0u);
  // A hand-over carries what one step touched, not the ride's rows.
  EXPECT_LE(largestChange, 1u);
  EXPECT_GT(rows.GetProtocolRowCount(1) + rows.GetProtocolRowCount(2) + rows.GetProtocolRowCount(3), 50);

  auto full = Snapshot(folder / "full", 0);
  full->Ride.FACount = 3;
  full->Ride.CountCategoryResolution = true;
  full->Files.Texts.Msgs = &full->Msgs;
  std::u16string error;
  ASSERT_TRUE(WriteRideFiles(full->Files, full->Ride, full->Metadata, rows, full->Statistics, error));
  EXPECT_EQ(FileText(folder / "Protocol.plr"), FileText(folder / "full/Protocol.plr"));
  EXPECT_EQ(FileText(folder / "Report.csv"), FileText(folder / "full/Report.csv"));
}

TEST(RideFilesWriterTest, ASnapshotsRowsAreItsOwn) {
  TProtocolStore rows;
  rows.SetFACount(1);
  TProtocolRow* row = nullptr;
  TProtocolExtRow* ext = nullptr;
  ASSERT_TRUE(rows.AddProtocolRow(1, true, &ext, &row));
  (*row)[5] = u"4";
  ext->CountRes.CountDataCatCnt = 1;
  TProtocolStore copy = rows;
  (*row)[5] = u"5";
  ext->CountRes.CountDataCatCnt = 2;
  rows.PendingRow(1)[7] = u"9";
  EXPECT_EQ((*copy.GetProtocolRowPtr(1, 1))[5], u"4");
  EXPECT_EQ(copy.GetProtocolExtRowPtr(1, 1)->CountRes.CountDataCatCnt, 1);
  EXPECT_EQ(copy.PendingRow(1)[7], u"");
  EXPECT_EQ(copy.FACount(), 1);
}

} // namespace
} // namespace windowstest
