#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/korvix/Korvix.h"
#include "platform/korvix/KorvixReader.h"
#include "tests/pendlor/windows/AutoRunFixture.h"

// Automatic rides of the program against the simulated analyzers, each a process of its own:
// whatever the line or the bus does, every row of the protocol holds what the analyzer sent,
// every row's signal file is there and holds one opening, and "Result" and "Error Text" tell
// what happened.

namespace {

using namespace autorun;

// The window's pre-data and post-data span, in the unit of the FA's cycle time (microseconds).
constexpr uint32_t PrePostPeriodUs = 3000000;

// One row of the protocol.
struct Row {
  std::string file, closed, in, out, remarks;
};

std::vector<Row> RowsOfDoor(const fs::path& ride, int door) {
  TZentIniFile protocol(fromUtf8((ride / "Protocol.plr").string()), false);
  protocol.SetReadOnly(true);
  std::vector<Row> rows;
  for (int k = 1;; ++k) {
    const std::u16string section = u"Event " + fromUtf8(std::to_string(k)) + u" at Door " + fromUtf8(std::to_string(door));
    auto value = [&](const char16_t* key) { return toUtf8(protocol.ReadString(section, key, u"<missing>")); };
    if (value(u"No.") == "<missing>") break;
    rows.push_back({value(u"File Name"), value(u"Door closed"), value(u"TAVO In"), value(u"TAVO Out"), value(u"Remarks")});
  }
  return rows;
}

uint32_t CycleTimeOf(const zent::platform::korvix::SignalFile& signal) {
  uint32_t cycleTime = 0;
  if (signal.metadata.size() >= KORVIX_MD_CYCLE_TIME + 4u) std::memcpy(&cycleTime, &signal.metadata[KORVIX_MD_CYCLE_TIME], 4);
  return cycleTime;
}

// The file holds one opening: the door opens once after at most the ring's pre-data and closes
// at most once, the post-data no longer than the ring. A door closed by the analyzer (not cut)
// stayed open for about openMs of the file's own cycles: the cycles come at the cycle time the
// file states.
void ExpectOneOpening(const fs::path& file, bool cut, uint32_t openMs) {
  SCOPED_TRACE(file.filename().string());
  const auto signal = zent::platform::korvix::ReadSignalFile(file.string());
  ASSERT_TRUE(signal.has_value()) << "missing or unreadable";
  const uint32_t cycleTime = CycleTimeOf(*signal);
  ASSERT_GT(cycleTime, 0u);
  // The program sizes its ring from the FA's cycle time; the file's is rounded per element.
  const size_t ring = PrePostPeriodUs / cycleTime + 1;
  std::string changes;
  for (const auto& d : signal->doorChanges) changes += " " + std::to_string(d.state1) + "@" + std::to_string(d.cycleNo);
  SCOPED_TRACE("door changes" + changes + " in " + std::to_string(signal->cycles.size()) + " cycles of " +
               std::to_string(cycleTime) + " us");
  // Before its opening a file may hold the door's state at its start (at cycle 1; open when
  // its pre-data reach back into the previous opening) and the last closing that its pre-data
  // reach: no opening after its first cycle but its own.
  std::vector<zent::platform::korvix::DoorChangeRecord> doors = signal->doorChanges;
  if (!doors.empty() && doors[0].cycleNo == 1) doors.erase(doors.begin());
  while (!doors.empty() && doors[0].state1 == 0) doors.erase(doors.begin());
  ASSERT_GE(doors.size(), 1u);
  ASSERT_LE(doors.size(), 2u) << "one opening and its closing";
  const auto& opened = doors[0];
  EXPECT_EQ(opened.state1, 100);
  EXPECT_LE(opened.cycleNo, ring + 1) << "pre-data of at most the ring";
  if (doors.size() < 2) return;
  const auto& closed = doors[1];
  EXPECT_EQ(closed.state1, 0);
  ASSERT_GE(closed.cycleNo, opened.cycleNo);
  EXPECT_LE(signal->cycles.size() + 1 - std::min<size_t>(closed.cycleNo, signal->cycles.size() + 1), ring)
      << "post-data of at most the ring";
  if (cut) return;
  const double openedForMs = (closed.cycleNo - opened.cycleNo) * static_cast<double>(cycleTime) / 1000.0;
  EXPECT_GT(openedForMs, openMs / 2.0) << (closed.cycleNo - opened.cycleNo) << " cycles of " << cycleTime << " us";
  EXPECT_LT(openedForMs, openMs * 2.0) << (closed.cycleNo - opened.cycleNo) << " cycles of " << cycleTime << " us";
}

// The simulated B47S on a pty, two FAs, 20 ms cycles, door 1 riding as doors say; through a
// link of the run's folder when the line is to come back under its name.
void ComRide(AutoRun& run, const std::string& doors, std::vector<std::string> more = {}) {
  std::vector<std::string> options{"--kind", "S", "--fas", "2", "--cycle-us", "20000", "--door-every", doors};
  options.insert(options.end(), more.begin(), more.end());
  ComAnalyzer(run, options);
}

struct Case {
  const char* name;
  std::function<void(AutoRun&)> setUp;
  int timeout;             // the ride's seconds
  const char16_t* result;  // "OK" or "Error"
  const char* errorText;   // a part of "Error Text", null for an empty one
  size_t minRows;          // door 1's rows at least
  size_t maxRows;          // and at most: no opening the analyzer did not send
  uint32_t openMs;         // how long the simulated door stays open
  // The row whose opening the stream's end cut, 0 for none.
  size_t cutRow = 0;
};

// Door cycles: CAN in steps of 20 ms from the query's end, COM in cycles of 20 ms from the
// stream's start; both open for 1 s every 4 s with 3 in and 2 out, as the README's rides do.
const char* const ReadmeDoors = "1,200,50,3,2";

const Case Cases[] = {
    // The README's CAN ride: each file holds one opening.
    {"CanReadmeRide", [](AutoRun& run) { CanAnalyzer(run, {}, {"--door-every", ReadmeDoors}); }, 10, u"OK", nullptr, 1, 3,
     1000},
    // The bus falls silent for good while door 1 is open (it opened at 4 s, open for 2 s).
    {"CanSilentForGoodWithTheDoorOpen",
     [](AutoRun& run) { CanAnalyzer(run, {"--silent-after", "5000"}, {"--door-every", "1,200,100,3,2"}); }, 10, u"Error",
     "Door 1: CAN signal stream stopped", 1, 1, 2000, 1},
    // ... or 1 s after the door closed, while the file waits for its post-data.
    {"CanSilentForGoodAfterAClosing",
     [](AutoRun& run) { CanAnalyzer(run, {"--silent-after", "6000"}, {"--door-every", ReadmeDoors}); }, 11, u"Error",
     "Door 1: CAN signal stream stopped", 1, 1, 1000},
    // A silence of 3 s in door 1's post-data; the ride goes on after it. The doors are 8 s
    // apart, so that the next opening's pre-data lie after the silence.
    {"CanSilentForThreeSeconds",
     [](AutoRun& run) { CanAnalyzer(run, {"--silent-after", "10000,3000"}, {"--door-every", "1,400,50,3,2"}); }, 18,
     u"Error", "Door 1: CAN signal stream stopped", 2, 2, 1000},
    // Another device sends door messages and count results for FA 1 between the analyzer's.
    {"CanForeignDoorsAndCounts",
     [](AutoRun& run) { CanAnalyzer(run, {"--foreign", "512"}, {"--door-every", ReadmeDoors}); }, 10, u"OK", nullptr, 1,
     3, 1000},
    // A second analyzer answers the query.
    {"CanSecondAnalyzer", [](AutoRun& run) { CanAnalyzer(run, {"--second-analyzer", "512"}, {"--door-every", ReadmeDoors}); },
     10, u"Error", "More than one TAVO analyzer answered on CAN", 0, 0, 1000},
    // The README's COM ride.
    {"ComReadmeRide", [](AutoRun& run) { ComRide(run, ReadmeDoors); }, 10, u"OK", nullptr, 1, 2, 1000},
    // The line hangs up 2 s after door 1 closed; a new analyzer answers on the name 2 s later.
    // The ride ends at the hang-up, long before its time.
    {"ComLineHangsUp",
     [](AutoRun& run) {
       ComRide(run, ReadmeDoors, {"--hang-up-after", "350", "--back-after", "2000", "--link", (run.folder.path / "com").string()});
     },
     60, u"Error", ": line lost", 1, 1, 1000},
    // ... or while door 1 is open.
    {"ComLineHangsUpWithTheDoorOpen",
     [](AutoRun& run) { ComRide(run, ReadmeDoors, {"--hang-up-after", "220"}); }, 60, u"Error", ": line lost", 1, 1, 1000, 1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PendlorAnalyzerRideTest : public ::testing::TestWithParam<Case> {};

TEST_P(PendlorAnalyzerRideTest, RowsFilesAndResultHoldWhatTheAnalyzerSent) {
  const Case& c = GetParam();
  AutoRun run;
  run.timeout = c.timeout;
  ASSERT_NO_FATAL_FAILURE(c.setUp(run));
  run.writeFiles();
  zent::netns::ChildProcess program(run.argv());
  int status = -1;
  // The query and the start come on top of the ride; a ride that should end early would
  // otherwise run its whole time.
  const int boundMs = (std::min(c.timeout, 20) + 25) * 1000;
  ASSERT_TRUE(program.waitForExit(boundMs, status)) << "still running";
  const std::string errorText = toUtf8(run.value(u"Error Text"));
  EXPECT_EQ(toUtf8(run.value(u"Result")), toUtf8(c.result)) << errorText;
  EXPECT_EQ(status == 0, std::u16string(c.result) == u"OK") << status;
  if (c.errorText == nullptr) EXPECT_EQ(errorText, "");
  else EXPECT_NE(errorText.find(c.errorText), std::string::npos) << errorText;
  if (c.maxRows == 0) return;

  const fs::path ride(toUtf8(run.value(u"Output Path")));
  ASSERT_TRUE(fs::exists(ride / "Protocol.plr")) << ride;
  const std::vector<Row> rows = RowsOfDoor(ride, 1);
  EXPECT_GE(rows.size(), c.minRows);
  EXPECT_LE(rows.size(), c.maxRows);
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    const Row& row = rows[r];
    const bool cut = r + 1 == c.cutRow;
    // Every count the row shows is the analyzer's; only a last row may still wait for it.
    if (row.in != "" || r + 1 < rows.size()) {
      EXPECT_EQ(row.in, cut ? "" : "3");
      EXPECT_EQ(row.out, cut ? "" : "2");
    }
    if (cut) EXPECT_NE(row.remarks.find("Opening cut"), std::string::npos) << row.remarks;
    ASSERT_FALSE(row.file.empty());
    ExpectOneOpening(ride / row.file, cut || r + 1 == rows.size(), c.openMs);
  }
  EXPECT_TRUE(RowsOfDoor(ride, 2).empty()) << "door 2 never opened";
  if (c.cutRow) EXPECT_EQ(rows.size(), c.cutRow);
}

INSTANTIATE_TEST_SUITE_P(Cases, PendlorAnalyzerRideTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A long ride per transport: 100 short door cycles. Every file spans the same few seconds
// around its opening, however long the ride has gone.
struct LongRide {
  const char* name;
  std::function<void(AutoRun&)> setUp;
};

const LongRide LongRides[] = {
    // Door 1 open for 0.1 s every 0.5 s.
    {"Can", [](AutoRun& run) { CanAnalyzer(run, {}, {"--door-every", "1,25,5,3,2"}); }},
    {"Com", [](AutoRun& run) { ComRide(run, "1,25,5,3,2"); }},
};

void PrintTo(const LongRide& c, std::ostream* os) { *os << c.name; }

class PendlorAnalyzerLongRideTest : public ::testing::TestWithParam<LongRide> {};

TEST_P(PendlorAnalyzerLongRideTest, FileSizesStayFlatOverAHundredOpenings) {
  AutoRun run;
  run.timeout = 56;
  ASSERT_NO_FATAL_FAILURE(GetParam().setUp(run));
  run.writeFiles();
  zent::netns::ChildProcess program(run.argv());
  int status = -1;
  ASSERT_TRUE(program.waitForExit((run.timeout + 30) * 1000, status)) << "still running";
  const fs::path ride(toUtf8(run.value(u"Output Path")));
  const std::vector<Row> rows = RowsOfDoor(ride, 1);
  ASSERT_GE(rows.size(), 100u) << toUtf8(run.value(u"Error Text"));
  std::vector<uintmax_t> sizes;
  for (const Row& row : rows) {
    std::error_code ec;
    sizes.push_back(fs::file_size(ride / row.file, ec));
    EXPECT_FALSE(ec) << row.file;
  }
  // The first files have less ride before them to hold, the last one may be cut by the stop.
  const std::vector<uintmax_t> steady(sizes.begin() + 10, sizes.end() - 1);
  const auto [smallest, largest] = std::minmax_element(steady.begin(), steady.end());
  EXPECT_LT(*largest, *smallest + *smallest / 5) << "files from " << *smallest << " to " << *largest << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Transports, PendlorAnalyzerLongRideTest, ::testing::ValuesIn(LongRides),
                         [](const ::testing::TestParamInfo<LongRide>& info) { return std::string(info.param.name); });

} // namespace
