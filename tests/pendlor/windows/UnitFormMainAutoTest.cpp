/*
 * Checks the unattended ride at two levels: the functions that read the caller's settings as plain
 * text cases, and the whole main window with simulated sensors behind it. In the window tests
 * AutoParams.ini is the shared state: it is written before the window is made, rewritten at
 * creation, and given its final Result when the window is destroyed. The order is therefore
 * settings, window, activation, then pumping events until the ProgramClosing flag is set. EndRun
 * gives the exit status and needs the window still alive, while the final Result can be read after
 * the reset.
 */
#include <QAction>
#include <QListWidget>
#include <QTimer>
#include <QVariant>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/windows/UnitFormMainAutoParams.h"
#include "tests/pendlor/windows/WindowsFixture.h"
#include "tests/support/SensorsimHost.h"
#include "tests/support/WindowMessagePump.h"

// The automatic mode: one ride without the user, started, timed, stopped and closed by the
// window itself, with AutoParams.ini read and written as the outside caller sees it.

namespace windowstest {
namespace {

using zent::testing::ProcessEventsUntil;
using zent::testing::SensorsimHost;

// Section and key names match in any letter case, and the root comes back with one closing slash
// whether or not the file gives it. An empty root counts as missing and gives the default /docs/.
// An index that is no number, such as "one", gives 0.
TEST(AutoModeParamsTest, MainKeysGiveDefaultsForWhatIsMissingOrNoNumber) {
  struct Case {
    const char* text;
    std::u16string root;
    int32_t index;
  };
  const Case cases[] = {
      {"", u"/docs/", 0},
      {"[Automatic Mode]\nOutput Root=/rides\nListBoxItemIndex=2\n", u"/rides/", 2},
      {"[automatic mode]\noutput root=/rides/\n", u"/rides/", 0},
      {"[Automatic Mode]\nOutput Root=\nListBoxItemIndex=one\n", u"/docs/", 0},
  };
  for (const Case& c : cases) {
    TZentIniFile file(u"", false);
    file.LoadFromBytes(c.text, TTextEncoding::Ansi);
    const TAutoModeMainParams params = ReadAutoModeMainParamsFrom(file, u"/docs/");
    EXPECT_EQ(params.UffRootDDir, c.root) << c.text;
    EXPECT_EQ(params.ListBoxItemIndex, c.index) << c.text;
  }
}

// The ride that each "Timeout" gives: a length, the endless ride, or no start with the value named.
TEST(AutoModeParamsTest, TimeoutIsAWholeNumberOfSecondsUpToAWeekOrTheRideIsNotStarted) {
  struct Case {
    const char* line; // null: no key
    int32_t seconds;  // -1: refused
    const char16_t* logged;
  };
  // The upper bound is 7 * 24 * 3600 = 604800, which is still accepted, while 604801 is refused.
  // Blanks around the number are dropped, "$10" is read as hexadecimal 16, and an empty value
  // counts as not given. An absent key and an explicit 0 both mean the endless ride but are logged
  // in different words.
  const Case cases[] = {
      {"Timeout=0", 0, u"Automatic mode: Timeout 0: the test ride runs until it is stopped by hand"},
      {nullptr, 0, u"Automatic mode: Timeout not given: the test ride runs until it is stopped by hand"},
      {"Timeout=", 0, u"Automatic mode: Timeout not given: the test ride runs until it is stopped by hand"},
      {"Timeout=5", 5, u"Automatic mode: Timeout 5 s"},
      {"Timeout= 10 ", 10, u"Automatic mode: Timeout 10 s"},
      {"timeout=$10", 16, u"Automatic mode: Timeout 16 s"},
      {"Timeout=604800", 604800, u"Automatic mode: Timeout 604800 s"},
      {"Timeout=604801", -1, nullptr},
      {"Timeout=-7", -1, nullptr},
      {"Timeout=99999999999999999999", -1, nullptr},
      {"Timeout=abc", -1, nullptr},
      {"Timeout=30s", -1, nullptr},
      {"Timeout=2.5", -1, nullptr},
  };
  for (const Case& c : cases) {
    // A null line becomes "Other=1", so the section exists and just the key is absent.
    const std::string text = std::string("[Automatic Mode]\n") + (c.line ? c.line : "Other=1") + "\n";
    TZentIniFile file(u"/data/AutoParams.ini", false);
    file.LoadFromBytes(text, TTextEncoding::Ansi);
    const TAutoModeMainParams params = ReadAutoModeMainParamsFrom(file, u"/docs/");
    if (c.seconds >= 0) {
      EXPECT_EQ(params.TimeoutError, u"") << text;
      EXPECT_EQ(params.Timeout, c.seconds) << text;
      EXPECT_EQ(AutoModeTimeoutLogLine(params), c.logged) << text;
      continue;
    }
    // Cuts the 8 characters of "Timeout=", so "Timeout=-7" leaves "-7". This needs each refused
    // line to be written with exactly that key and no blank before the value.
    const std::string value = std::string(c.line).substr(8);
    EXPECT_EQ(toUtf8(params.TimeoutError), "\"Timeout\" \"" + value +
                                             "\" in \"/data/AutoParams.ini\" is not a whole number of seconds from 0 "
                                             "to 604800 (one week): the test ride is not started.")
        << text;
    // A refused value also leaves Timeout at 0, the number of the endless ride. Whoever starts a
    // ride must look at TimeoutError first, or a typing error would start a ride without an end.
    EXPECT_EQ(params.Timeout, 0) << text;
    EXPECT_EQ(AutoModeTimeoutLogLine(params), params.TimeoutError);
  }
  // A value of any length is named by its start.
  TZentIniFile file(u"/data/AutoParams.ini", false);
  // Of the 100000 nines the message quotes the first 60 followed by three dots, which keeps the
  // whole text under 200 characters.
  file.LoadFromBytes("[Automatic Mode]\nTimeout=" + std::string(100000, '9') + "\n", TTextEncoding::Ansi);
  const std::u16string error = ReadAutoModeMainParamsFrom(file, u"/docs/").TimeoutError;
  EXPECT_NE(error.find(u"\"" + std::u16string(60, u'9') + u"...\" in"), std::u16string::npos) << toUtf8(error);
  EXPECT_LT(error.size(), 200u);
}

TEST(AutoModeParamsTest, StopIntervalNeitherWrapsNorFiresAtOnce) {
  // The interval is seconds * 1000, held within int. 2147483 s gives 2147483000, which still fits
  // below INT_MAX (2147483647); 2147484 s would give 2147484000 and is held at INT_MAX instead of
  // wrapping to a negative number. Zero and negative lengths give 0. A QTimer started with 0 fires
  // as soon as the event loop is free, so 0 has to mean that no stop timer is started.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0},          {-1, 0},          {INT_MIN, 0},     {30, 30000},
                                               {2147483, 2147483000}, {2147484, INT_MAX}, {INT_MAX, INT_MAX}};
  for (const auto& [seconds, ms] : cases) EXPECT_EQ(AutoModeStopIntervalMs(seconds), ms) << seconds;
}

// Owns the simulator and the window of one ride. A test calls startSimulator before the program is
// started, since the scan for sensors begins soon after activation and does not wait for a late
// simulator.
class AutoModeTest : public WindowsTest {
protected:
  void TearDown() override {
    // The window goes before the simulator, so that it is not left talking to sensors that have
    // ended. A test that has already reset the window loses nothing, because resetting an empty
    // pointer does nothing.
    form.reset();
    if (sim) {
      EXPECT_EQ(sim->stop(), 0);
    }
    WindowsTest::TearDown();
  }

  std::filesystem::path paramsPath() const { return folder.path / "AutoParams.ini"; }
  // The lines in automaticMode must each end with a line break, because "[Project]" follows them
  // directly; rest comes last and brings its own section header. Binary mode keeps the written
  // line ends as they are. The stream is a temporary, so the file is closed and complete when the
  // statement ends.
  void writeParams(const std::string& automaticMode, const std::string& rest = "") {
    std::ofstream(paramsPath(), std::ios::binary)
        << "[Automatic Mode]\r\nOutput Root=" << folder.path.string() << "/rides\r\n"
        << automaticMode << "[Project]\r\nLocation=Harbour\r\nVehicle Category=Bus\r\n"
        << rest;
  }
  // A value of the file as the outside caller reads it; "<missing>" when it is not there.
  std::u16string param(const char16_t* key) const {
    // The file is loaded anew at each call, so a change made by the window shows at the next call.
    // An expected empty text therefore means that the key is there with no value.
    TZentIniFile file(fromUtf8(paramsPath().string()), false);
    file.SetReadOnly(true);
    return file.ReadString(u"Automatic Mode", key, u"<missing>");
  }

  // FA 1 of sensors 1 (gateway) and 2, FA 2 of sensor 3; two categories.
  void startSimulator(const std::string& address) {
    std::vector<std::string> options;
    for (int utp = 1; utp <= 3; ++utp) {
      // Sensors 1, 2 and 3 get areas 1, 1 and 2: the first is set by hand, the others are utp - 1.
      const int area = utp == 1 ? 1 : utp - 1;
      options.insert(options.end(), {"--sensor", std::to_string(utp) + ":" + std::to_string(49500000 + utp),
                                     "--function-area", std::to_string(area) + ":" + std::to_string(area),
                                     "--categories", "1,2"});
    }
    options.insert(options.end(), {"--group", "1,2"});
    sim = std::make_unique<SensorsimHost>(SENSORSIM_PROGRAM, address, std::vector<SensorsimHost::Sensor>{},
                                          SensorsimHost::startBoundMs, options);
  }
  // The program in automatic mode, reaching the sensors at address only; activated.
  void startProgram(const std::string& address, const std::string& history = "") {
    // The /32 network holds the one address, and both kinds of broadcast are suppressed, so tests
    // with different loopback addresses do not find each other's sensors. The history text is
    // appended as it is and must start with its own section header.
    makeSettings({u"/auto"}, "[TAVO]\r\nTAVOTessel=1\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n"
                             "InterrogateCAN=0\r\nInterrogateCom=0\r\n[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\n"
                             "IPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                                 address + "/32\r\n" + history);
    form = makeForm();
    ASSERT_TRUE(form->AutomaticMode());
    form->FormActivate();
  }
  // The same, made again on the same files while the ride's start found no sensor: its scan
  // listens a fixed time, which a simulator on a loaded machine may miss, and the window then
  // closes by itself. Up to three times; atActivation checks each window right after it.
  void startProgramUntilItsScanFindsTheSensors(const std::string& address, const std::string& automaticMode,
                                               const std::string& history = "",
                                               const std::function<void()>& atActivation = nullptr) {
    for (int attempt = 1;; ++attempt) {
      // Written again for each attempt, because the window before has already changed the file:
      // its Result no longer stands as the caller left it.
      writeParams(automaticMode);
      ASSERT_NO_FATAL_FAILURE(startProgram(address, history));
      if (atActivation) atActivation();
      // The last attempt is not waited for. If its scan also finds nothing, the caller's own
      // expectations fail and show the log.
      if (attempt == 3) return;
      (void)ProcessEventsUntil([&] { return !lastSensorCountLine().empty() || ProgramClosing.load(); }, 60000);
      if (lastSensorCountLine() != NoSensorCounted) return;
      // A scan without sensors makes the window close by itself; that has to be over before the
      // window is ended and destroyed.
      ASSERT_TRUE(closed(20000)) << logText();
      (void)form->EndRun();
      form.reset();
      // The flag outlives the window. Left set, it would make the next wait for the scan, and the
      // next call of closed, return at once.
      ProgramClosing = false;
      terminations = 0;
      std::printf("The start's scan found no sensor: the window is made again (attempt %d of 3)\n", attempt + 1);
    }
  }
  // Pumps the window's events for at most ms milliseconds. False means that the window was still
  // open at the end of that time, which a test can also use to show that a ride goes on.
  bool closed(int ms) {
    return ProcessEventsUntil([] { return ProgramClosing.load(); }, ms);
  }
  // A box or dialog would wait for a user who is not there and so hold up the ride.
  void expectNoBoxes() {
    EXPECT_TRUE(boxes.shown.empty() && boxes.errors.empty() && boxes.asked.empty()) << logText();
    EXPECT_TRUE(modal.shown.empty());
  }

  std::unique_ptr<SensorsimHost> sim;
  std::unique_ptr<TFormMain> form;
};

TEST_F(AutoModeTest, CreationWritesRunningAndKeepsTheCallersKeys) {
  // The values of a finished earlier ride. Creation must replace Result and empty Output Path, or
  // a caller that looks early would take the old ride for the new one.
  writeParams("Result=OK\r\nOutput Path=/an/earlier/ride/\r\nTimeout=5\r\n", "[Remarks]\r\nLine 1=first\r\n");
  makeSettings({u"-AUTO"});
  TFormMain::CreationProbe() = [] {};
  form = makeForm();
  EXPECT_TRUE(form->AutomaticMode());
  EXPECT_EQ(param(u"Result"), u"Running");
  EXPECT_EQ(param(u"Output Path"), u"");
  EXPECT_EQ(form->UffRootDDir(), dir() + u"rides/");
  EXPECT_EQ(form->AutoModeTimeout(), 5);
  EXPECT_TRUE(form->TimerAutoMode->isActive());
  EXPECT_EQ(form->TimerAutoMode->interval(), 100);
  // The file is rewritten whole: the caller's other sections stay.
  TZentIniFile file(fromUtf8(paramsPath().string()), false);
  file.SetReadOnly(true);
  EXPECT_EQ(file.ReadString(u"Project", u"Location", u""), u"Harbour");
  EXPECT_EQ(file.ReadString(u"Remarks", u"Line 1", u""), u"first");
  // Collects neighbours whose name contains AutoParams.ini, such as a temporary file left over
  // from the rewriting.
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    if (entry.path().filename().string().find("AutoParams.ini") != std::string::npos &&
        entry.path() != paramsPath())
      leftovers.push_back(entry.path().string());
  // The message is evaluated just when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
  // Activation asks nothing.
  form->FormActivate();
  expectNoBoxes();
}

TEST_F(AutoModeTest, ParamsFileThatCannotBeWrittenEndsTheCreation) {
  // A directory takes the name of the parameter file. It has an entry in it, so it can neither be
  // opened for writing nor be removed as an empty directory.
  std::filesystem::create_directories(paramsPath() / "in the way");
  makeSettings({u"/auto"});
  TFormMain::CreationProbe() = [] {};
  form = makeForm();
  EXPECT_TRUE(ProgramClosing);
  EXPECT_EQ(terminations, 1);
  // Nobody is there to close the box: it is only logged, and the end says so in its status.
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_NE(logText().find("FormMain.FormCreate: "), std::string::npos) << logText();
  // The status is asked of the window and so has to be taken before the reset.
  const int status = form->EndRun();
  form.reset();
  EXPECT_NE(status, 0);
}

TEST_F(AutoModeTest, WholeRideIsStartedTimedStoppedAndClosed) {
  startSimulator("127.0.62.1");
  ASSERT_NO_FATAL_FAILURE(startProgramUntilItsScanFindsTheSensors("127.0.62.1", "Timeout=3\r\nListBoxItemIndex=0\r\n", "",
                                                                  [&] { EXPECT_FALSE(form->TestRideStartSuccessful()); }));
  // The caller sees the directory before the result changes.
  std::u16string result;
  // Path and result are read in the same call, with no window events handled in between. The wait
  // relies on creation having written an empty Output Path: for an absent key, param gives
  // "<missing>", which is not empty and would end the wait at once.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    if (param(u"Output Path").empty()) return false;
    result = param(u"Result");
    return true;
  }, 20000)) << logText();
  EXPECT_EQ(result, u"Running");
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->TestRideStartSuccessful(); }, 20000)) << logText();
  EXPECT_EQ(param(u"Output Path"), form->UffDDir());
  // A search from the back limited to position 0 can match at the start alone, so this checks that
  // the ride's directory lies under the root from the file.
  EXPECT_EQ(form->UffDDir().rfind(dir() + u"rides/", 0), 0u) << toUtf8(form->UffDDir());
  EXPECT_TRUE(form->TimerAutoModeStop->isActive());
  EXPECT_EQ(form->TimerAutoModeStop->interval(), 3000);
  EXPECT_EQ(form->TimerAutoModeStop->property("Tag").toInt(), 0);
  EXPECT_TRUE(logHas(u"Automatic mode: Timeout 3 s")) << logText();

  // A door opening on each FA while the ride runs.
  ASSERT_TRUE(sim->command("ride 1 2 40"));
  ASSERT_TRUE(sim->command("ride 3 1 40"));
  // The stop timer of 3 s ends the ride; the 10 s leave time for stopping and writing the files.
  ASSERT_TRUE(closed(10000)) << logText();
  // The result comes last, when the window is gone with every file written.
  EXPECT_EQ(param(u"Result"), u"Running");
  EXPECT_TRUE(form->Stopped());
  EXPECT_FALSE(form->TimerAutoModeStop->isActive());
  const std::filesystem::path ride(toUtf8(form->UffDDir()));
  EXPECT_TRUE(std::filesystem::exists(ride / "Protocol.plr"));
  EXPECT_TRUE(std::filesystem::exists(ride / "Report.csv")) << logText();
  EXPECT_EQ(form->Rows().GetProtocolRowCount(1), 1) << logText();
  EXPECT_EQ(form->Rows().GetProtocolRowCount(2), 1) << logText();
  // The metadata came from the caller's file.
  std::ifstream protocol(ride / "Protocol.plr", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(protocol), {}};
  EXPECT_NE(text.find("Harbour"), std::string::npos);
  expectNoBoxes();
  const int status = form->EndRun();
  form.reset();
  EXPECT_EQ(param(u"Result"), u"OK");
  EXPECT_EQ(param(u"Error Text"), u"");
  EXPECT_EQ(status, 0);
}

TEST_F(AutoModeTest, StartWithoutSensorsClosesAndEndsInTheStartsError) {
  writeParams("Timeout=3\r\n");
  startProgram("127.0.62.2");
  ASSERT_TRUE(closed(30000)) << logText();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(param(u"Result"), u"Running");
  EXPECT_EQ(param(u"Output Path"), u"");
  expectNoBoxes();
  // A caller that waits for the program's end never reads "Running": the start's message is told.
  const std::u16string noArea = form->Msgs().GetMsg(105);
  const int status = form->EndRun();
  form.reset();
  EXPECT_EQ(param(u"Result"), u"Error");
  EXPECT_EQ(param(u"Error Text"), noArea);
  EXPECT_NE(status, 0);
}

TEST_F(AutoModeTest, TimeoutThatIsNoUsableLengthStartsNothingAndEndsInAnErrorNamingIt) {
  writeParams("Timeout=-7\r\n");
  startProgram("127.0.62.4");
  ASSERT_TRUE(closed(10000)) << logText();
  EXPECT_FALSE(form->TestRideStartSuccessful());
  EXPECT_EQ(param(u"Output Path"), u"");
  // The refusal comes before the search for sensors, so no address scan is in the log. No
  // simulator is needed here.
  EXPECT_FALSE(logHas(u"Vantel address scan")) << logText();
  expectNoBoxes();
  const int status = form->EndRun();
  form.reset();
  EXPECT_EQ(param(u"Result"), u"Error");
  EXPECT_NE(toUtf8(param(u"Error Text")).find("\"Timeout\" \"-7\" in \""), std::string::npos) << toUtf8(param(u"Error Text"));
  EXPECT_NE(status, 0);
}

TEST_F(AutoModeTest, WithoutTimeoutTheRideRunsUntilStoppedAndAMissingHistoryItemStartsANewRide) {
  const std::string earlier = folder.path.string() + "/rides/earlier/";
  writeFile("rides/earlier/Protocol.plr");
  startSimulator("127.0.62.3");
  ASSERT_NO_FATAL_FAILURE(startProgramUntilItsScanFindsTheSensors(
      "127.0.62.3", "Timeout=0\r\nListBoxItemIndex=2\r\n", "[Test Rides]\r\n1=" + earlier + "\r\n", [&] {
        // The list has two rows, 0 for a new ride and 1 for the earlier one. The index 2 from the
        // file points past the end, and the selection falls back to row 0 instead of continuing
        // the earlier ride.
        EXPECT_EQ(form->ListBoxTestRides->count(), 2);
        EXPECT_EQ(form->ListBoxTestRides->currentRow(), 0);
      }));
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->TestRideStartSuccessful(); }, 20000)) << logText();
  EXPECT_NE(form->UffDDir(), fromUtf8(earlier));
  EXPECT_EQ(param(u"Output Path"), form->UffDDir());
  EXPECT_FALSE(form->TimerAutoModeStop->isActive());
  EXPECT_TRUE(logHas(u"Automatic mode: Timeout 0: the test ride runs until it is stopped by hand")) << logText();
  // With Timeout 0 the stop timer does not run, so half a second of events must leave the window
  // open.
  EXPECT_FALSE(closed(500));
  EXPECT_EQ(param(u"Result"), u"Running");
  // Stopped by hand, the window still closes by itself.
  form->ActionStopTestRide->trigger();
  ASSERT_TRUE(closed(2000)) << logText();
  expectNoBoxes();
  // EndRun is not called here: destroying the window is enough to bring Result from Running to OK.
  form.reset();
  EXPECT_EQ(param(u"Result"), u"OK");
}

TEST_F(AutoModeTest, EverySignalFileARowNamesMustBeThereWhole) {
  makeSettings();
  form = makeForm();
  const std::string ride = folder.path.string() + "/rides/ride1/";
  form->SetUffDDir(fromUtf8(ride));
  form->SetFACount(2);
  // The count is set in the window and in its rows separately; the rows for function area 2 are
  // added after both know it.
  form->Rows().SetFACount(2);
  writeFile("rides/ride1/FA0001_0001.uff");
  // A file still under its temporary name was never closed; a folder in the way is no file.
  writeFile("rides/ride1/FA0002_0001.uff.tmp");
  std::filesystem::create_directories(ride + "FA0002_0002.uff");
  struct Row {
    int faNo;
    const char16_t* name;
  };
  // The first row's file exists, and the second names no file, so neither is a loss. The third has
  // just the temporary file and the fourth a directory in its place, which makes 2 losses with
  // FA0002_0001.uff as the first.
  const Row rows[] = {{1, u"FA0001_0001.uff"}, {1, u""}, {2, u"FA0002_0001.uff"}, {2, u"FA0002_0002.uff"}};
  for (const Row& r : rows) {
    TProtocolRow* row = nullptr;
    ASSERT_TRUE(form->Rows().AddProtocolRow(r.faNo, false, nullptr, &row));
    (*row)[1] = r.name;
  }
  // Clears what was recorded before, so that the count below comes from this check alone.
  form->RideOutcome().Clear();
  form->CheckSignalFilesOfRows();
  // One failure for the run of losses, with its count and the first file.
  EXPECT_EQ(form->RideOutcome().FailureCount(), 1u);
  EXPECT_EQ(form->RideOutcome().FirstFailure(), u"2 signal file(s) named in the protocol were not written, the first: \"" + fromUtf8(ride) +
                                    u"FA0002_0001.uff\"");
  EXPECT_TRUE(logHas(form->RideOutcome().FirstFailure())) << logText();
  // The directory must go first, since a file cannot be created under a name that a directory
  // holds.
  std::filesystem::remove_all(ride + "FA0002_0002.uff");
  writeFile("rides/ride1/FA0002_0001.uff");
  writeFile("rides/ride1/FA0002_0002.uff");
  form->RideOutcome().Clear();
  form->CheckSignalFilesOfRows();
  EXPECT_FALSE(form->RideOutcome().Failed());
}

} // namespace
} // namespace windowstest
