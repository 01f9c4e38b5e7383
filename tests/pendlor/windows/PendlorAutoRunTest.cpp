#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pendlor/windows/AutoRunFixture.h"
#include "tests/support/OtherProcess.h"

// Whole automatic runs: the program itself, offscreen, against the simulators, as another
// program runs it. However the run goes, it ends by itself within its bound and tells the truth
// in "Result", "Error Text" and its exit status, and it leaves an earlier ride alone.

namespace {

using namespace autorun;

// The program's own waits (the library's scan, the analyzer query) come on top of the ride.
constexpr int EndBoundMs = (RideSeconds + 20) * 1000;

// The sensors of a clean ride: FA 1 of one sensor riding door openings by itself, with more
// options for the sensor when given.
void RidingSensors(AutoRun& run, const std::string& address, const std::vector<std::string>& more = {}) {
  run.settings = TesselUdp(address);
  std::vector<std::string> options{"--sensor", "1:4900000011", "--function-area", "1:1", "--categories", "1,2"};
  if (more.empty()) options.insert(options.end(), {"--ride", "0:4:100:300"});
  options.insert(options.end(), more.begin(), more.end());
  run.sensors = std::make_unique<zent::testing::SensorsimHost>(
      SENSORSIM_PROGRAM, address, std::vector<zent::testing::SensorsimHost::Sensor>{}, zent::testing::SensorsimHost::startBoundMs, options);
}

struct Case {
  const char* name;
  std::function<void(AutoRun&)> setUp;
  const char16_t* result;    // what the caller reads at the end; null when the file cannot hold one
  const char* errorText;     // a part of "Error Text"; null for an empty one
};

const Case Cases[] = {
    {"CleanRide", [](AutoRun& run) { RidingSensors(run, "127.0.71.1"); }, u"OK", nullptr},
    // The second opening's door message is lost: its result finds no row, and that is a loss.
    {"ResultOfALostOpening",
     [](AutoRun& run) { RidingSensors(run, "127.0.71.6", {"--ride", "0:4:20:100", "--fault", "D30*:lose:3"}); },
     u"Error", "lost: no row of its opening"},
    // The second opening's closing and its whole result are lost: the third opening comes while
    // the door is open, and the second row is a loss.
    {"ClosingAndResultOfAnOpeningLost",
     [](AutoRun& run) {
       RidingSensors(run, "127.0.71.7",
                     {"--ride", "0:4:20:100", "--fault", "D30*:lose:4", "--fault", "C60*:lose:11:2"});
     },
     u"Error", "closing and counting result of row 2 lost"},
    // A language that is not there: the built-in texts, and the ride goes on.
    {"MissingLanguageFile",
     [](AutoRun& run) {
       RidingSensors(run, "127.0.71.2");
       run.settings += "[Language]\r\nLanguageFileName=Nowhere\r\n";
     },
     u"OK", nullptr},
    {"ComAnalyzerSilent", [](AutoRun& run) { ComAnalyzer(run, {"--silent"}); }, u"Error", "No TAVO Analyzer found"},
    {"CanWithoutAnalyzer",
     [](AutoRun& run) {
       run.settings = Tavo4("InterrogateCom=0\r\nInterrogateCAN=1\r\n");
       run.interfaceSection = "[Interface]\r\nPort Name=CANusb\r\nBaud Rate=500\r\n";
     },
     u"Error", "No TAVO Analyzer found"},
    // The second frame of each multi-frame answer to the query left out, or sent twice.
    {"CanAnswerFrameDropped", [](AutoRun& run) { CanAnalyzer(run, {"--ct-fault", "drop:2"}); }, u"Error",
     "Unexpected CAN message"},
    {"CanAnswerFrameDoubled", [](AutoRun& run) { CanAnalyzer(run, {"--ct-fault", "double:2"}); }, u"Error",
     "Unexpected CAN message"},
    // FA 1's door opens at the stream's second cycle and the stream stops at its tenth.
    {"ComStreamStopsWhileADoorIsOpen",
     [](AutoRun& run) { ComAnalyzer(run, {"--door", "1,2,100000", "--mute-after", "10"}); }, u"Error",
     "signal stream stopped while the door was open"},
    // The raw-Ethernet driver cannot start: its helper program is not there.
    {"DriverStartFails",
     [](AutoRun& run) {
       run.settings = TesselUdp("127.0.71.3");
       run.settings.replace(run.settings.find("InterrogateUDP=1\r\n"), 18, "InterrogateUDP=0\r\n");
       run.settings.replace(run.settings.find("InterrogateNOLF=0\r\n"), 19, "InterrogateNOLF=1\r\n");
       fs::create_directories(run.folder.path / "pipes");
       run.environment.push_back("ZENT_PIPE_DIR=" + (run.folder.path / "pipes").string());
     },
     u"Error", "driver"},
    // A folder where the file should be: nothing can be told but the exit status.
    {"ParamsFileCannotBeWritten",
     [](AutoRun& run) {
       RidingSensors(run, "127.0.71.4");
       fs::create_directories(run.params() / "in the way");
     },
     nullptr, nullptr},
    // The rides' root is a file system of 256 KiB, nearly full: the signal files cannot be written.
    {"OutputRootFillsUp",
     [](AutoRun& run) {
       RidingSensors(run, "127.0.71.5");
       fs::create_directories(run.root() / "full");
       const std::string full = (run.root() / "full").string();
       run.wrapper = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                      "mount -t tmpfs -o size=256k tmpfs '" + full + "' && head -c 240k /dev/zero > '" + full +
                          "/filler' && exec \"$@\"",
                      "sh"};
     },
     // The first write that fails names its file below the full root: the protocol's or a
     // signal file's, whichever comes first.
     u"Error", "/rides/full/"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PendlorAutoRunTest : public ::testing::TestWithParam<Case> {};

TEST_P(PendlorAutoRunTest, EndsByItselfAndTellsTheTruth) {
  const Case& c = GetParam();
  bool noPrivateMounts = false;
  fs::file_time_type earlierProtocol;
  StartedRun started = StartUntilTheScanFindsTheSensors([&](AutoRun& run) {
    c.setUp(run);
    if (::testing::Test::HasFatalFailure()) return false;
    const bool fullRoot = !run.wrapper.empty();
    if (fullRoot && zent::netns::runProgram({"/usr/bin/unshare", "--mount", "/bin/true"}) != 0) {
      noPrivateMounts = true;
      return false;
    }
    run.writeFiles();
    if (fullRoot) {
      // The ride goes below the small file system.
      TZentIniFile file(fromUtf8(run.params().string()), false);
      file.WriteString(u"Automatic Mode", u"Output Root", fromUtf8((run.root() / "full").string()));
      file.UpdateFile();
    }
    earlierProtocol = fs::last_write_time(run.earlier() / "Protocol.plr");
    return true;
  });
  if (noPrivateMounts) GTEST_SKIP() << "no private mount namespace here";
  ASSERT_TRUE(started.program);
  AutoRun& run = *started.run;
  zent::netns::ChildProcess& program = *started.program;

  const auto startedAt = std::chrono::steady_clock::now();
  int status = -1;
  const bool ended = program.waitForExit(EndBoundMs, status);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
  ASSERT_TRUE(ended) << "still running after " << seconds << " s";

  if (c.result == nullptr) {
    EXPECT_NE(status, 0);
  } else {
    EXPECT_EQ(toUtf8(run.value(u"Result")), toUtf8(c.result));
    EXPECT_EQ(status == 0, std::u16string(c.result) == u"OK") << status;
    const std::string errorText = toUtf8(run.value(u"Error Text"));
    if (c.errorText == nullptr) EXPECT_EQ(errorText, "");
    else EXPECT_NE(errorText.find(c.errorText), std::string::npos) << errorText;
  }
  if (std::u16string(c.result ? c.result : u"") == u"OK") {
    const fs::path ride(toUtf8(run.value(u"Output Path")));
    EXPECT_TRUE(fs::exists(ride / "Protocol.plr")) << ride;
  }
  // The earlier ride was only read.
  EXPECT_EQ(fs::last_write_time(run.earlier() / "Protocol.plr"), earlierProtocol);
  EXPECT_EQ(zent::testing::readFile(run.earlier() / "FA0001_0001.uff"), "earlier signals");
  if (run.sensors) { EXPECT_EQ(run.sensors->stop(), 0); }
}

INSTANTIATE_TEST_SUITE_P(Cases, PendlorAutoRunTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
