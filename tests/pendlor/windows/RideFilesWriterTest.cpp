// The writer thread of a ride's protocol and report: copies handed over while a write runs
// collapse into the newest, the files always hold one whole copy, and a failed write is reported
// to the one who waits and noted as a failure of the ride.

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/RideFailures.h"
#include "pendlor/windows/RideFilesWriter.h"
#include "platform/process/Utf16.h"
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
  s->Rows.SetFACount(1);
  for (int k = 0; k < rows; ++k) {
    TProtocolRow* row = nullptr;
    EXPECT_TRUE(s->Rows.AddProtocolRow(1, false, nullptr, &row));
    (*row)[0] = zent::platform::fromUtf8(std::to_string(k + 1));
  }
  s->Metadata.EditLocation = zent::platform::fromUtf8("copy " + std::to_string(rows));
  s->Announce = announce;
  return s;
}

// Holds the writer inside its first announcement until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, open = false;
  std::vector<TRideFilesResult> results;

  void Pass(const TRideFilesResult& result) {
    std::unique_lock<std::mutex> lock(mutex);
    results.push_back(result);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(RideFilesWriterTest, CopiesHandedOverDuringAWriteCollapseIntoTheNewest) {
  zent::testing::TempFolder folder("ridewriter");
  Gate gate;
  TRideFilesWriter writer([&](const TRideFilesResult& r) { gate.Pass(r); });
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

TEST(RideFilesWriterTest, AFailedWriteReachesTheWaiterAndTheRideFailures) {
  zent::testing::TempFolder folder("ridewriter");
  ResetRideFailures();
  TRideFilesWriter writer;
  EXPECT_TRUE(writer.WaitForLast().Ok) << "nothing written yet";
  auto absent = Snapshot(folder / "absent", 1);
  for (int m = 0; m <= 56; ++m) absent->Msgs.SetMsg(m, m == 55 ? u"Directory \"" : m == 56 ? u"\" does not exist." : u"");
  writer.Submit(std::move(absent));
  const TRideFilesResult failed = writer.WaitForLast();
  EXPECT_FALSE(failed.Ok);
  const std::u16string text = u"Directory \"" + zent::platform::fromUtf8(folder / "absent") + u"\" does not exist.";
  EXPECT_EQ(failed.ErrorText, text);
  EXPECT_TRUE(RideFailed());
  EXPECT_EQ(FirstRideFailure(), text);
  // The next copy that can be written is written; the ride's failure stays noted.
  writer.Submit(Snapshot(folder.path.string(), 2));
  EXPECT_TRUE(writer.WaitForLast().Ok);
  EXPECT_EQ(RideFailureCount(), 1u);
  ResetRideFailures();
}

TEST(RideFilesWriterTest, TheEndOfTheWriterWritesWhatWasHandedOver) {
  zent::testing::TempFolder folder("ridewriter");
  {
    TRideFilesWriter writer;
    writer.Submit(Snapshot(folder.path.string(), 3));
  }
  EXPECT_NE(FileText(folder / "Protocol.plr").find("[Events Door 1]\r\nCount=3\r\n"), std::string::npos);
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
