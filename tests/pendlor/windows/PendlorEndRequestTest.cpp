#include <csignal>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"
#include "tests/pendlor/windows/AutoRunFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/OtherProcess.h"
#include "vantel/capi/Vantel1.h"

// Requests to end a run (SIGTERM, SIGINT and SIGHUP) at the moments of a ride: the program itself,
// offscreen, against a simulated sensor whose openings the test plays.

namespace {

using namespace autorun;

// The program's own waits (the library's scan) come on top of the ride.
constexpr int EndBoundMs = (RideSeconds + 20) * 1000;

// A moment of the run, reached by what the program and the simulator show, never by a time.
enum class Moment {
  BeforeTheStart,  // "Result" says "Running": the window is made, the ride not yet started
  OpeningBegins,   // a door opened: the opening's signal file starts to grow
  SignalFileGrows, // the same file has grown three times more since
  DuringTheStop,   // the stop after "Timeout" waits for the sensor to leave installation mode
};

struct EndCase {
  const char* name;
  int signalNumber;
  Moment moment;
};

const EndCase EndCases[] = {
    {"TermBeforeTheStart", SIGTERM, Moment::BeforeTheStart}, {"IntBeforeTheStart", SIGINT, Moment::BeforeTheStart},
    {"HupBeforeTheStart", SIGHUP, Moment::BeforeTheStart},   {"TermOpeningBegins", SIGTERM, Moment::OpeningBegins},
    {"IntOpeningBegins", SIGINT, Moment::OpeningBegins},     {"HupOpeningBegins", SIGHUP, Moment::OpeningBegins},
    {"TermFileGrows", SIGTERM, Moment::SignalFileGrows},     {"IntFileGrows", SIGINT, Moment::SignalFileGrows},
    {"HupFileGrows", SIGHUP, Moment::SignalFileGrows},       {"TermDuringTheStop", SIGTERM, Moment::DuringTheStop},
    {"IntDuringTheStop", SIGINT, Moment::DuringTheStop},     {"HupDuringTheStop", SIGHUP, Moment::DuringTheStop},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

std::string SignalName(int signalNumber) {
  return signalNumber == SIGTERM ? "SIGTERM" : signalNumber == SIGINT ? "SIGINT" : "SIGHUP";
}

uint64_t FileSize(const fs::path& path) {
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// A signal file written to its end: the library reads it back, and its last chunk is the stop
// chunk that only the close writes.
bool WholeSignalFile(const fs::path& path) {
  const std::string bytes = zent::testing::readFile(path);
  constexpr size_t stopChunk = 21;
  if (bytes.size() < stopChunk) return false;
  const std::string tail = bytes.substr(bytes.size() - stopChunk);
  if (tail.compare(0, 4, "ZENT") != 0 || tail[4] != 2 || tail[5] != 0 || tail[6] != 0 || tail[7] != 0) return false;
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  const bool read = uff_UffDecoder_open(decoder, pendlor::sensorbridge::NewVantelString(fromUtf8(path.string())).get()) &&
                    uff_UffDecoder_getSensorCount(decoder) >= 1;
  uff_UffDecoder_delete(decoder);
  return read;
}

// The signal files that the protocol names, door by door, read back from the protocol file.
std::vector<std::string> ProtocolSignalFiles(const fs::path& ride) {
  TZentIniFile protocol(fromUtf8((ride / "Protocol.plr").string()), false);
  protocol.SetReadOnly(true);
  std::vector<std::string> names;
  const int doors = protocol.ReadInteger(u"Function Areas", u"Count", 0);
  for (int d = 1; d <= doors; ++d) {
    const std::u16string door = fromUtf8(std::to_string(d));
    const int events = protocol.ReadInteger(u"Events Door " + door, u"Count", 0);
    for (int e = 1; e <= events; ++e) {
      const std::u16string section = u"Event " + fromUtf8(std::to_string(e)) + u" at Door " + door;
      EXPECT_NE(protocol.ReadString(section, u"Door open", u""), u"") << toUtf8(section);
      names.push_back(toUtf8(protocol.ReadString(section, u"File Name", u"")));
    }
  }
  return names;
}

// A ride directory as the close leaves it: protocol and report, every signal file the protocol
// names and every other one whole, the user log ended by the window's end, no temporary file.
void ExpectRideFilesWhole(const fs::path& ride) {
  ASSERT_TRUE(fs::is_directory(ride)) << ride;
  const std::string protocol = zent::testing::readFile(ride / "Protocol.plr");
  EXPECT_EQ(protocol.rfind("[File]\r\nFormat=PLR 2.4\r\n", 0), 0u) << protocol.substr(0, 80);
  TZentIniFile stamps(fromUtf8((ride / "Protocol.plr").string()), false);
  stamps.SetReadOnly(true);
  EXPECT_NE(stamps.ReadString(u"DateTimestamps", u"End Of Test Ride", u""), u"") << protocol;
  EXPECT_NE(zent::testing::readFile(ride / "Report.csv").find("Total result"), std::string::npos);
  for (const std::string& name : ProtocolSignalFiles(ride)) EXPECT_TRUE(WholeSignalFile(ride / name)) << name;
  int userLogs = 0;
  for (const auto& entry : fs::directory_iterator(ride)) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name[0], '.') << "left behind: " << name;
    if (entry.path().extension() == ".uff") EXPECT_TRUE(WholeSignalFile(entry.path())) << name;
    if (entry.path().extension() == ".log") {
      ++userLogs;
      const std::string log = zent::testing::readFile(entry.path());
      EXPECT_NE(log.find("Main form destroyed", log.size() > 40 ? log.size() - 40 : 0), std::string::npos) << name;
    }
  }
  EXPECT_EQ(userLogs, 1);
}

// FA 1 of one sensor that opens its door only when the test plays an opening; its requests into
// and out of installation mode are printed, and leaving it is answered late, so that the stop
// waits there.
void ControlledSensor(AutoRun& run, const std::string& address, int timeoutSeconds) {
  run.settings = TesselUdp(address);
  run.timeout = timeoutSeconds;
  run.sensors = std::make_unique<zent::testing::SensorsimHost>(
      SENSORSIM_PROGRAM, address, std::vector<zent::testing::SensorsimHost::Sensor>{}, zent::testing::SensorsimHost::startBoundMs,
      std::vector<std::string>{"--sensor", "1:4900000011", "--function-area", "1:1", "--categories", "1,2",
                               "--print-requests", "Y20e", "--print-requests", "Y20d", "--fault", "Y20d:late:700"});
}

// The ride's prepared signal file of its first opening, once the ride runs: its start has ended
// when it has written the protocol file. (A door that opens before that, while the window's
// thread is still in the start, as on a slow machine, is seen by the window only afterwards.)
fs::path FirstSignalFile(AutoRun& run) {
  fs::path file;
  EXPECT_TRUE(zent::testing::eventually([&] {
    const std::string ride = toUtf8(run.value(u"Output Path"));
    if (ride.empty() || ride == "<missing>") return false;
    file = fs::path(ride) / "0100001.uff";
    return fs::exists(file) && fs::exists(fs::path(ride) / "Protocol.plr");
  }));
  return file;
}

// Plays one opening of four passengers, a step every 500 ms, and waits for its file to grow.
uint64_t OpenDoorAndWaitForGrowth(AutoRun& run, const fs::path& file) {
  const uint64_t prepared = FileSize(file);
  EXPECT_TRUE(run.sensors->command("ride 1 4 500"));
  uint64_t size = 0;
  EXPECT_TRUE(zent::testing::eventually([&] { return (size = FileSize(file)) > prepared; })) << prepared;
  return size;
}

class PendlorEndRequestTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(PendlorEndRequestTest, ClosesAsTheWindowsCloseAndTellsTheTruth) {
  const EndCase& c = GetParam();
  int index = 0;
  while (std::string(EndCases[index].name) != c.name) ++index;
  const bool untilStopped = c.moment == Moment::OpeningBegins || c.moment == Moment::SignalFileGrows;
  const RunSetUp setUp = [&](AutoRun& run) {
    // A ride that only the signal ends; the stop's own after 2 s.
    ControlledSensor(run, "127.0.87." + std::to_string(index + 1), untilStopped ? 0 : 2);
    run.writeFiles();
    return true;
  };
  // Before the start the signal comes while the program may not have scanned yet; every later
  // moment needs a start that found the sensor.
  StartedRun started = c.moment == Moment::BeforeTheStart ? StartRun(setUp) : StartUntilTheScanFindsTheSensors(setUp);
  AutoRun& run = *started.run;
  zent::netns::ChildProcess& program = *started.program;

  switch (c.moment) {
  case Moment::BeforeTheStart:
    ASSERT_TRUE(zent::testing::eventually([&] { return run.value(u"Result") == u"Running"; }));
    break;
  case Moment::OpeningBegins:
  case Moment::SignalFileGrows: {
    ASSERT_TRUE(run.sensors->waitForLine("sensorsim: request 1 Y20e", EndBoundMs)) << run.sensors->output();
    const fs::path file = FirstSignalFile(run);
    const uint64_t grown = OpenDoorAndWaitForGrowth(run, file);
    // Growing on and on: the recording is well into the opening.
    uint64_t size = grown;
    for (int more = 0; c.moment == Moment::SignalFileGrows && more < 3; ++more) {
      ASSERT_TRUE(zent::testing::eventually([&] { return FileSize(file) > size; }));
      size = FileSize(file);
    }
    break;
  }
  case Moment::DuringTheStop:
    ASSERT_TRUE(run.sensors->waitForLine("sensorsim: request 1 Y20d", EndBoundMs)) << run.sensors->output();
    break;
  }
  ASSERT_TRUE(program.signal(c.signalNumber));
  int status = -1;
  ASSERT_TRUE(program.waitForExit(EndBoundMs, status)) << "still running";
  EXPECT_EQ(program.endSignal(), 0) << "ended by the signal's default action";

  const std::string name = SignalName(c.signalNumber);
  const std::string output = toUtf8(run.value(u"Output Path"));
  const std::string result = toUtf8(run.value(u"Result")), errorText = toUtf8(run.value(u"Error Text"));
  // The moment before the start is the program's to see: a start that began first makes it one
  // during the ride.
  const bool beforeTheStart = c.moment == Moment::BeforeTheStart && output.empty();
  if (c.moment == Moment::DuringTheStop) {
    // The stop was running: it ends as it would have without the signal.
    EXPECT_EQ(result, "OK") << errorText;
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(status, 0);
  } else {
    EXPECT_EQ(result, "Error");
    EXPECT_EQ(errorText, "The program was ended by " + name +
                             (beforeTheStart ? " before the test ride started." : " during the test ride."));
    EXPECT_EQ(status, 1);
  }
  if (!beforeTheStart) ExpectRideFilesWhole(output);
  if (untilStopped) {
    // The opening that the signal cut short is the protocol's row, with its file; one whose door
    // had opened only at the sensor when the stop began is no row.
    const std::vector<std::string> named = ProtocolSignalFiles(output);
    if (c.moment == Moment::SignalFileGrows || !named.empty())
      EXPECT_EQ(named, std::vector<std::string>{"0100001.uff"}) << zent::testing::readFile(run.dataDir / "Pendlor.log");
  }
  // The program's log file tells of the request.
  EXPECT_NE(zent::testing::readFile(run.dataDir / "Pendlor.log").find(name + " received: the program closes"),
            std::string::npos);
  EXPECT_EQ(run.sensors->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PendlorEndRequestTest, ::testing::ValuesIn(EndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A second request while the first one's close runs (here: waiting for the sensor to leave
// installation mode) ends the program at once, by that signal, and the caller is told so.
TEST(PendlorEndRequestTest, SecondRequestDuringTheCloseEndsTheProgramAtOnce) {
  StartedRun started = StartUntilTheScanFindsTheSensors([](AutoRun& run) {
    ControlledSensor(run, "127.0.87.40", 0);
    run.writeFiles();
    return true;
  });
  AutoRun& run = *started.run;
  zent::netns::ChildProcess& program = *started.program;
  ASSERT_TRUE(run.sensors->waitForLine("sensorsim: request 1 Y20e", EndBoundMs)) << run.sensors->output();
  const fs::path file = FirstSignalFile(run);
  ASSERT_TRUE(program.signal(SIGTERM));
  ASSERT_TRUE(run.sensors->waitForLine("sensorsim: request 1 Y20d", EndBoundMs)) << run.sensors->output();
  ASSERT_TRUE(program.signal(SIGINT));
  int status = 0;
  ASSERT_TRUE(program.waitForExit(EndBoundMs, status));
  EXPECT_EQ(program.endSignal(), SIGINT);
  EXPECT_EQ(toUtf8(run.value(u"Result")), "Error");
  EXPECT_EQ(toUtf8(run.value(u"Error Text")), "The program was ended at once by a second SIGINT, while it was closing.");
  // What was written before stays whole.
  const fs::path ride = file.parent_path();
  EXPECT_EQ(zent::testing::readFile(ride / "Protocol.plr").rfind("[File]\r\nFormat=PLR 2.4\r\n", 0), 0u);
  EXPECT_EQ(run.sensors->stop(), 0);
}

// Outside automatic mode the same close runs; no dialog that waits for the user (the time-balance
// notice of the first activation) holds it up, and the status is the signal's, as a shell counts.
TEST(PendlorEndRequestTest, OutsideAutomaticModeTheWindowClosesWithTheSignalsStatus) {
  AutoRun run;
  run.settings = TesselUdp("127.0.87.41");
  run.writeFiles();
  std::vector<std::string> argv = run.argv();
  argv.pop_back(); // without "/auto"
  zent::netns::ChildProcess program(argv);
  // Once the program catches the signal (the kernel shows it), the request is the program's.
  const std::string status = "/proc/" + std::to_string(program.processId()) + "/status";
  ASSERT_TRUE(zent::testing::eventually([&] {
    const std::string text = zent::testing::readFile(status);
    const size_t at = text.find("SigCgt:");
    return at != std::string::npos && (std::stoull(text.substr(at + 7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
  }));
  ASSERT_TRUE(program.signal(SIGTERM));
  int exitStatus = -1;
  ASSERT_TRUE(program.waitForExit(EndBoundMs, exitStatus)) << "still running";
  EXPECT_EQ(exitStatus, 128 + SIGTERM);
  EXPECT_EQ(program.endSignal(), 0);
  // No ride ran: the caller's file is as it was; the window's end wrote the log.
  EXPECT_EQ(toUtf8(run.value(u"Result")), "OK");
  EXPECT_NE(zent::testing::readFile(run.dataDir / "Pendlor.log").find("SIGTERM received: the program closes"),
            std::string::npos);
}

} // namespace
