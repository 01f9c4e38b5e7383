#include <csignal>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/sensorbridge/UnitTavoVantelStrings.h"
#include "tests/support/Eventually.h"
#include "vantel/capi/Vantel1.h"
#include "platform/process/Utf16.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/SimulatedAnalyzers.h"
#include "tests/support/TempFolder.h"
#include "tools/netns/ChildProcess.h"

// Whole automatic runs: the program itself, offscreen, against the simulators, as another
// program runs it. However the run goes, it ends by itself within its bound and tells the truth
// in "Result", "Error Text" and its exit status, and it leaves an earlier ride alone.

namespace {

namespace fs = std::filesystem;
using pendlor::foundation::TZentIniFile;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

constexpr int RideSeconds = 2;
// The program's own waits (the library's scan, the analyzer query) come on top of the ride.
constexpr int EndBoundMs = (RideSeconds + 20) * 1000;

const std::string TesselUdp(const std::string& address) {
  return "[TAVO]\r\nTAVOTessel=1\r\n[GUI]\r\nShowIntro=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
         "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
         address + "/32\r\n[Device interrogation]\r\nInterrogateUDP=1\r\nInterrogateCom=0\r\nInterrogateCAN=0\r\n"
         "InterrogateNOLF=0\r\n";
}

const std::string Tavo4(const std::string& interrogation) {
  return "[TAVO]\r\nTAVOTessel=0\r\n[GUI]\r\nShowIntro=0\r\n[CAN interface]\r\nCANBaudRate=500\r\n"
         "[Device interrogation]\r\nInterrogateUDP=0\r\nInterrogateNOLF=0\r\n" +
         interrogation;
}

// One run's folder: the program's data and home folders, the rides' root with an earlier ride
// in the history, and what the program gets.
struct AutoRun {
  zent::testing::TempFolder folder{"pendlor-auto-"};
  fs::path dataDir;
  std::string settings;
  std::string interfaceSection;
  std::vector<std::string> environment;
  std::string canBus = "auto";
  // Runs the program through another one (a private mount namespace), when given.
  std::vector<std::string> wrapper;
  std::unique_ptr<zent::testing::SensorsimHost> sensors;
  std::unique_ptr<zent::netns::ChildProcess> analyzer;
  int timeout = RideSeconds;

  AutoRun() {
    // The data folder: the maker's folder in XDG_DATA_HOME, followed by what follows it in the
    // program's own folder when that lies in one.
    const std::string company = ZENT_COMPANY_FOLDER_NAME "/";
    const std::string exeDir = fs::canonical(fs::path(PENDLOR_PROGRAM).parent_path()).string() + "/";
    dataDir = folder.path / "data" / company;
    if (const size_t at = exeDir.find(company); at != std::string::npos) dataDir /= exeDir.substr(at + company.size());
    fs::create_directories(dataDir);
    fs::create_directories(folder.path / "home/Documents");
    fs::create_directories(earlier());
    std::ofstream(earlier() / "Protocol.plr", std::ios::binary) << "[File]\r\nFormat=PLR 2.4\r\n";
    std::ofstream(earlier() / "FA0001_0001.uff", std::ios::binary) << "earlier signals";
  }
  fs::path root() const { return folder.path / "rides"; }
  fs::path earlier() const { return root() / "earlier"; }
  fs::path params() const { return dataDir / "AutoParams.ini"; }

  void writeFiles() {
    std::ofstream(dataDir / "Pendlor.ini", std::ios::binary)
        << settings << "[Test Rides]\r\n1=" << earlier().string() << "/\r\n";
    if (fs::is_directory(params())) return;
    std::ofstream(params(), std::ios::binary)
        << "[Automatic Mode]\r\nOutput Root=" << root().string() << "\r\nTimeout=" << timeout
        << "\r\nListBoxItemIndex=0\r\nResult=OK\r\nError Text=\r\n[Project]\r\nLocation=Track\r\n"
        << interfaceSection;
  }
  std::u16string value(const char16_t* key) const {
    TZentIniFile file(fromUtf8(params().string()), false);
    file.SetReadOnly(true);
    return file.ReadString(u"Automatic Mode", key, u"<missing>");
  }
  std::vector<std::string> argv() const {
    std::vector<std::string> all = wrapper;
    all.insert(all.end(), {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + (folder.path / "data").string(),
                           "HOME=" + (folder.path / "home").string(), "ZENT_CAN_BUS_DIR=" + (folder.path / "can").string(),
                           "ZENT_CAN_BUS=" + canBus});
    all.insert(all.end(), environment.begin(), environment.end());
    all.insert(all.end(), {PENDLOR_PROGRAM, "/auto"});
    return all;
  }
};

// The sensors of a clean ride: FA 1 of one sensor riding door openings by itself.
void RidingSensors(AutoRun& run, const std::string& address) {
  run.settings = TesselUdp(address);
  run.sensors = std::make_unique<zent::testing::SensorsimHost>(
      SENSORSIM_PROGRAM, address, std::vector<zent::testing::SensorsimHost::Sensor>{}, 10000,
      std::vector<std::string>{"--sensor", "1:4900000011", "--function-area", "1:1", "--categories", "1,2", "--ride",
                               "0:4:100:300"});
}

// The element combinations the analyzers' function areas have, for the program to code.
void ElementCombinations(AutoRun& run, const std::string& more = "") {
  std::ofstream(run.dataDir / "TAVO-B47-Windows.tut", std::ios::binary) << zent::testing::SimulatedCombinations << more;
}

// The simulated B47S on a pty, started with the given options; its pty is the run's COM port.
void ComAnalyzer(AutoRun& run, std::vector<std::string> options) {
  options.insert(options.begin(), ANALYZERSIM_PROGRAM);
  run.analyzer = std::make_unique<zent::netns::ChildProcess>(options);
  ASSERT_TRUE(run.analyzer->waitForLine("/dev/", 10000)) << run.analyzer->output();
  const std::string out = run.analyzer->output();
  const std::string pty = out.substr(out.find("/dev/"), out.find('\n', out.find("/dev/")) - out.find("/dev/"));
  run.settings = Tavo4("InterrogateCom=1\r\nInterrogateCAN=0\r\n");
  run.environment.push_back("ZENT_COM_PORTS=" + pty);
  ElementCombinations(run);
  run.interfaceSection =
      "[Interface]\r\nPort Name=" + pty + "\r\nProtocol=UTP\r\nBaud Rate=38400\r\nDevice Address=1\r\n";
}

// The simulated CAN-TAVO analyzer and its sensors on a virtual bus of the run's folder, started
// with the given options, and the element combination of its function areas' heads.
void CanAnalyzer(AutoRun& run, const std::vector<std::string>& options) {
  const fs::path busDir = run.folder.path / "can";
  fs::create_directories(busDir);
  fs::permissions(busDir, fs::perms::owner_all, fs::perm_options::replace);
  run.canBus = "autorun";
  std::vector<std::string> argv{"/usr/bin/env", "ZENT_CAN_BUS_DIR=" + busDir.string(), ANALYZERSIM_PROGRAM, "--can",
                                run.canBus, "--door-every", "1,50,20,3,2"};
  argv.insert(argv.end(), options.begin(), options.end());
  run.analyzer = std::make_unique<zent::netns::ChildProcess>(argv);
  ASSERT_TRUE(run.analyzer->waitForLine(run.canBus, 10000)) << run.analyzer->output();
  run.settings = Tavo4("InterrogateCom=0\r\nInterrogateCAN=1\r\n");
  // Each FA: one mirrored LUMO4 head of three elements.
  ElementCombinations(run, "[elemcomb.Head]\r\nShortName=H1\r\nDescriptn=LUMO4 "
                           "head\r\nElemCount=3\r\nSekos=00;00;00;\r\nGrAss=01;02;03;\r\nElems=01;02;03;\r\n"
                           "Sensors=LUMO4.xx.180\r\n");
  run.interfaceSection = "[Interface]\r\nPort Name=CANusb\r\nBaud Rate=500\r\n";
}

struct Case {
  const char* name;
  std::function<void(AutoRun&)> setUp;
  const char16_t* result;    // what the caller reads at the end; null when the file cannot hold one
  const char* errorText;     // a part of "Error Text"; null for an empty one
};

const Case Cases[] = {
    {"CleanRide", [](AutoRun& run) { RidingSensors(run, "127.0.71.1"); }, u"OK", nullptr},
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
  AutoRun run;
  ASSERT_NO_FATAL_FAILURE(c.setUp(run));
  const bool fullRoot = !run.wrapper.empty();
  if (fullRoot) {
    if (zent::netns::runProgram({"/usr/bin/unshare", "--mount", "/bin/true"}) != 0)
      GTEST_SKIP() << "no private mount namespace here";
  }
  run.writeFiles();
  if (fullRoot) {
    // The ride goes below the small file system.
    TZentIniFile file(fromUtf8(run.params().string()), false);
    file.WriteString(u"Automatic Mode", u"Output Root", fromUtf8((run.root() / "full").string()));
    file.UpdateFile();
  }
  const auto earlierProtocol = fs::last_write_time(run.earlier() / "Protocol.plr");

  const auto started = std::chrono::steady_clock::now();
  zent::netns::ChildProcess program(run.argv());
  int status = -1;
  const bool ended = program.waitForExit(EndBoundMs, status);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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

// ---- Requests to end: SIGTERM, SIGINT and SIGHUP at the moments of a run ----------------------

namespace {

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
      SENSORSIM_PROGRAM, address, std::vector<zent::testing::SensorsimHost::Sensor>{}, 10000,
      std::vector<std::string>{"--sensor", "1:4900000011", "--function-area", "1:1", "--categories", "1,2",
                               "--print-requests", "Y20e", "--print-requests", "Y20d", "--fault", "Y20d:late:700"});
}

// The ride's prepared signal file of its first opening, once the ride runs.
fs::path FirstSignalFile(AutoRun& run) {
  fs::path file;
  EXPECT_TRUE(zent::testing::eventually([&] {
    const std::string ride = toUtf8(run.value(u"Output Path"));
    if (ride.empty() || ride == "<missing>") return false;
    file = fs::path(ride) / "0100001.uff";
    return fs::exists(file);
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
  AutoRun run;
  int index = 0;
  while (std::string(EndCases[index].name) != c.name) ++index;
  const bool untilStopped = c.moment == Moment::OpeningBegins || c.moment == Moment::SignalFileGrows;
  // A ride that only the signal ends; the stop's own after 2 s.
  ControlledSensor(run, "127.0.72." + std::to_string(index + 1), untilStopped ? 0 : 2);
  run.writeFiles();
  zent::netns::ChildProcess program(run.argv());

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
    if (c.moment == Moment::SignalFileGrows || !named.empty()) EXPECT_EQ(named, std::vector<std::string>{"0100001.uff"});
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
  AutoRun run;
  ControlledSensor(run, "127.0.72.40", 0);
  run.writeFiles();
  zent::netns::ChildProcess program(run.argv());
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
  run.settings = TesselUdp("127.0.72.41");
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
