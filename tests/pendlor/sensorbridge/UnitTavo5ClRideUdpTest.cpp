#include "pendlor/sensorbridge/UnitTavo5Cl.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/pendlor/sensorbridge/RideFixture.h"
#include "tests/pendlor/sensorbridge/SimulatedSensorsFixture.h"
#include "tests/pendlor/sensorbridge/SlowWindow.h"
#include "tests/support/Eventually.h"
#include "tests/support/HeldGate.h"
#include "tests/support/SensorsimHost.h"

// A ride's doors, counts, recording and installation mode over UDP against the simulator as a
// process of its own, each test on a loopback address of its own.

namespace bridgetest {
namespace {

using pendlor::foundation::TTavo5CountData;

class Tavo5SysRideTest : public BridgeTest {
protected:
  // The simulator with its sensors as one function area (a group when more than one) and the
  // sensor system with that area: the first sensor is its gateway.
  void startRide(const std::string& address, int sensorCount, const std::vector<std::string>& options = {},
                 const std::vector<uint8_t>& categories = {1, 2}) {
    std::vector<zent::testing::SensorsimHost::Sensor> sensors;
    std::string group;
    for (int utp = 1; utp <= sensorCount; ++utp) {
      sensors.push_back({utp, "5000000" + std::to_string(utp)});
      group += (group.empty() ? "" : ",") + std::to_string(utp);
    }
    std::vector<std::string> all{"--sensors", std::to_string(sensorCount) + ":5000000", "--function-area", "1:1"};
    std::string ids;
    for (uint8_t id : categories) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    all.insert(all.end(), {"--categories", ids});
    all.insert(all.end(), options.begin(), options.end());
    if (sensorCount > 1) all.insert(all.end(), {"--group", group});
    sim = std::make_unique<zent::testing::SensorsimHost>(SENSORSIM_PROGRAM, address,
                                                         std::vector<zent::testing::SensorsimHost::Sensor>{}, zent::testing::SensorsimHost::startBoundMs, all);
    makeSettings("[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                 address + "/32\r\n[Device interrogation]\r\nInterrogateNOLF=0\r\nInterrogateUDP=1\r\n"
                           "InterrogateCAN=0\r\nInterrogateCom=0\r\n");
    sys = std::make_unique<RideSys>(rideOutcome, false, false, false, false);
    ASSERT_TRUE(sys->Activate(false)) << logText();
    TVantelUdpDriverOptions udp;
    TVantelCanDriverOptions can;
    TVantelSerialDriverOptions serial;
    (void)GetVantelDriverOptionsFromIni(udp, can, serial);
    ASSERT_TRUE(sys->StartupSelectedDriver(sadUDP, udp, can, serial, 0)) << logText();
    std::vector<zent_Lumo600*> objects;
    for (int utp = 1; utp <= sensorCount; ++utp) {
      zent_Lumo600* lumo600 = nullptr;
      ASSERT_TRUE(sys->GetLumo600ForURL(zent::platform::fromUtf8(sim->sensorAddress(utp)), lumo600));
      objects.push_back(lumo600);
    }
    sys->AddFunctionArea(1, 1, categories, objects);
    sys->AssignDestinationWindowHandle(&target);
  }
  void TearDown() override {
    // A seam still held would hold up the end of installation mode.
    gate.OpenAll();
    if (sys) {
      sys->DisableInstMode();
      sys.reset();
    }
    if (sim) {
      EXPECT_EQ(sim->stop(), 0);
    }
    BridgeTest::TearDown();
  }
  std::string path(const std::string& name) const { return folder / name; }
  // Stops area 1's recording; its file holds one single event between the opening and the closing.
  void expectOneOpeningIn(const std::u16string& file) {
    ASSERT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
    // The stopped recording's file is finished off this thread.
    sys->WaitForSignalFiles();
    zent_UffDecoder* decoder = uff_UffDecoder_new();
    ASSERT_TRUE(uff_UffDecoder_open(decoder, NewVantelString(file).get()));
    EXPECT_EQ(uff_UffDecoder_getSingleApcEventCount(decoder), 1u);
    EXPECT_GE(uff_UffDecoder_getDoorStateCount(decoder), 2u);
    uff_UffDecoder_delete(decoder);
  }
  static uint32_t posted(const RecordingTarget::Post& p) { return p.Message; }

  // Where a seam's thread waits until the test lets it pass, one pass at a time.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0, passes = 0;
    bool all = false;
    void Wait() {
      std::unique_lock<std::mutex> lock(mutex);
      const int mine = ++arrived;
      changed.notify_all();
      changed.wait(lock, [&] { return all || passes >= mine; });
    }
    bool WaitUntilArrived(int count) {
      std::unique_lock<std::mutex> lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= count; });
    }
    void Pass() {
      std::lock_guard<std::mutex> lock(mutex);
      ++passes;
      changed.notify_all();
    }
    void OpenAll() {
      std::lock_guard<std::mutex> lock(mutex);
      all = true;
      changed.notify_all();
    }
  };
  struct UffCounts {
    int sensors = -1;
    uint32_t singles = 0, totals = 0;
  };
  static UffCounts countsIn(const std::u16string& file) {
    UffCounts counts;
    zent_UffDecoder* decoder = uff_UffDecoder_new();
    if (uff_UffDecoder_open(decoder, NewVantelString(file).get())) {
      counts.sensors = uff_UffDecoder_getSensorCount(decoder);
      counts.singles = uff_UffDecoder_getSingleApcEventCount(decoder);
      counts.totals = uff_UffDecoder_getTotalApcResultCount(decoder);
    }
    uff_UffDecoder_delete(decoder);
    return counts;
  }

  std::unique_ptr<zent::testing::SensorsimHost> sim;
  std::unique_ptr<RideSys> sys;
  RecordingTarget target;
  Gate gate;
  int32_t errorNo = -1;
};

TEST_F(Tavo5SysRideTest, DoorStatesOfTheGatewayArePosted) {
  startRide("127.0.50.1", 2);
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  EXPECT_TRUE(sys->InstModeRunning(0));
  EXPECT_TRUE(sys->InstModeRunning(1));
  ASSERT_TRUE(sim->command("door 1 100 0"));
  ASSERT_TRUE(target.WaitFor(1));
  // The further sensor's door goes nowhere; the gateway's next one shows that nothing came before it.
  ASSERT_TRUE(sim->command("door 2 100 100"));
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(target.WaitFor(2));
  const auto posts = target.Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].Message, 0x8103u);
  EXPECT_EQ(posts[0].WParam, 1u);
  EXPECT_EQ(posts[0].LParam, 0);
  EXPECT_EQ(posts[1].LParam, 1);
  EXPECT_TRUE(sys->DisableInstMode(1, errorNo)) << errorNo;
  EXPECT_FALSE(sys->HasAdapters(0));
  EXPECT_FALSE(sys->InstModeRunning(0));
}

TEST_F(Tavo5SysRideTest, CountResultsAndSingleEventsReachTheStore) {
  startRide("127.0.50.2", 1);
  sys->SetSignalFilePath(1, zent::platform::fromUtf8(path("counts.uff")));
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;

  ASSERT_TRUE(sim->command("result 1 1 3 4"));
  ASSERT_TRUE(sim->command("single 1 2 0 1"));
  ASSERT_TRUE(target.WaitFor(1));
  ASSERT_TRUE(sim->command("single 1 1 2 0"));
  ASSERT_TRUE(target.WaitFor(2));
  // The complete result is announced only with its last category.
  ASSERT_TRUE(sim->command("result 1 2 5 6"));
  ASSERT_TRUE(target.WaitFor(3));
  const auto posts = target.Posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].Message, 0x8105u);
  EXPECT_EQ(posts[0].BoardingSum, 0);
  EXPECT_EQ(posts[0].AlightingSum, 1);
  EXPECT_EQ(posts[1].Message, 0x8105u);
  EXPECT_EQ(posts[1].BoardingSum, 2);
  EXPECT_EQ(posts[1].AlightingSum, 0);
  EXPECT_EQ(posts[2].Message, 0x8104u);
  EXPECT_EQ(posts[2].WParam, 1u);
  EXPECT_EQ(sys->GetCurrentBoardingSum(1), 2u);
  EXPECT_EQ(sys->GetCurrentAlightingSum(1), 0u);

  TTavo5CountData res;
  uint32_t boarding = 0, alighting = 0;
  EXPECT_TRUE(sys->GetCountResInstMode(1, res, boarding, alighting));
  EXPECT_EQ(boarding, 8u);
  EXPECT_EQ(alighting, 10u);
  EXPECT_FALSE(sys->GetCountResInstMode(1, res, boarding, alighting));
  EXPECT_EQ(boarding + alighting, 0u);

  // Two openings' results before the window takes either: each is announced and taken whole,
  // in order, none mixed into the other.
  for (const char* command : {"result 1 1 1 0", "result 1 2 2 0", "result 1 2 7 1", "result 1 1 4 3"})
    ASSERT_TRUE(sim->command(command));
  ASSERT_TRUE(target.WaitFor(5));
  EXPECT_TRUE(sys->GetCountResInstMode(1, res, boarding, alighting));
  EXPECT_EQ(boarding, 3u);
  EXPECT_EQ(alighting, 0u);
  EXPECT_TRUE(sys->GetCountResInstMode(1, res, boarding, alighting));
  EXPECT_EQ(static_cast<int>(res.CountDataCatList[1].Boarding), 4);
  EXPECT_EQ(static_cast<int>(res.CountDataCatList[2].Boarding), 7);
  EXPECT_EQ(alighting, 4u);
  EXPECT_FALSE(sys->GetCountResInstMode(1, res, boarding, alighting));

  // Once the window is gone a post fails: counted, never shown.
  const uint64_t before = pendlor::sensorbridge::PostMessageErrorCount();
  target.Detach();
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  EXPECT_TRUE(zent::testing::eventually([&] { return pendlor::sensorbridge::PostMessageErrorCount() != before; }));
  EXPECT_EQ(pendlor::sensorbridge::PostMessageErrorCount(), before + 1);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Tavo5SysRideTest, RecordingOfATwoSensorAreaMakesOneFile) {
  startRide("127.0.50.3", 2);
  const std::string file = path("ride.uff");
  sys->SetSignalFilePath(1, zent::platform::fromUtf8(file));
  sys->SetSignalFilePath(1, zent::platform::fromUtf8(path("other.uff")));
  ASSERT_TRUE(sys->StartUffRecording(1, 100, 100, errorNo)) << errorNo;
  EXPECT_TRUE(sys->HasRecorder(0));
  EXPECT_TRUE(sys->HasRecorder(1));
  EXPECT_FALSE(sys->StartUffRecording(1, 100, 100, errorNo));
  EXPECT_EQ(errorNo, 1424);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
  EXPECT_FALSE(sys->HasRecorder(0));
  EXPECT_EQ(sys->SignalFilePath(0), u"");
  EXPECT_FALSE(std::filesystem::exists(path("other.uff")));

  sys->WaitForSignalFiles();
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  ASSERT_TRUE(uff_UffDecoder_open(decoder, NewVantelString(zent::platform::fromUtf8(file)).get()));
  EXPECT_EQ(uff_UffDecoder_getSensorCount(decoder), 2);
  EXPECT_TRUE(uff_UffDecoder_hasSensorConfiguration(decoder, 1));
  EXPECT_TRUE(uff_UffDecoder_hasSensorConfiguration(decoder, 2));
  EXPECT_GE(uff_UffDecoder_getDoorStateCount(decoder), 1u);
  uff_UffDecoder_delete(decoder);

  // Without wing positions no initial door state is written.
  const std::string second = path("second.uff");
  sys->SetSignalFilePath(1, zent::platform::fromUtf8(second));
  ASSERT_TRUE(sys->StartUffRecording(1, errorNo)) << errorNo;
  ASSERT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
  // The stopped recording's file is finished off this thread.
  sys->WaitForSignalFiles();
  decoder = uff_UffDecoder_new();
  ASSERT_TRUE(uff_UffDecoder_open(decoder, NewVantelString(zent::platform::fromUtf8(second)).get()));
  EXPECT_EQ(uff_UffDecoder_getDoorStateCount(decoder), 0u);
  uff_UffDecoder_delete(decoder);
}

// A signal file that the disk did not take whole fails the ride, named with what was dropped.
TEST_F(Tavo5SysRideTest, AFileNotWrittenWholeFailsTheRide) {
  startRide("127.0.50.24", 2);
  rideOutcome.Clear();
  const auto record = [&](const std::u16string& file) {
    sys->SetSignalFilePath(1, file);
    const bool started = sys->StartUffRecording(1, 100, 100, errorNo);
    int32_t stopErrorNo = 0;
    EXPECT_TRUE(sys->StopUffRecording(1, stopErrorNo)) << stopErrorNo;
    sys->WaitForSignalFiles();
    return started;
  };
  EXPECT_TRUE(record(zent::platform::fromUtf8(path("whole.uff")))) << errorNo;
  EXPECT_FALSE(rideOutcome.Failed()) << zent::platform::toUtf8(rideOutcome.FirstFailure());
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  // Its writes fail once the buffer reaches the device: during the start (whose configuration
  // write then fails) or at the latest at the close. Either way the file's end fails the ride.
  (void)record(u"/dev/full");
  const std::u16string line = u"Signal file \"/dev/full\" was not written whole (0 records dropped)";
  EXPECT_EQ(rideOutcome.FirstFailure(), line);
  EXPECT_EQ(rideOutcome.FailureCount(), 1u);
  EXPECT_TRUE(logHas(line)) << logText();
}

// A target that takes no message at all: the prepared file starts with the opening's datum on
// the receive thread, so the event that follows the opening at once is in it.
TEST_F(Tavo5SysRideTest, PreparedRecordingStartsAtTheOpening) {
  startRide("127.0.50.13", 1, {}, {1});
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const std::u16string file = zent::platform::fromUtf8(path("prepared.uff"));
  sys->PrepareUffRecordingOnDoorOpen(1, file, u"depot");
  sys->WaitForPreparedRecordings();
  EXPECT_FALSE(sys->UffRecordingRunning(1, file));
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(sim->command("result 1 1 1 0"));
  ASSERT_TRUE(target.WaitFor(4));
  EXPECT_TRUE(sys->UffRecordingRunning(1, file));
  // Preparing again while it records changes nothing.
  sys->PrepareUffRecordingOnDoorOpen(1, u"other.uff", u"depot");
  sys->WaitForPreparedRecordings();
  EXPECT_TRUE(sys->UffRecordingRunning(1, file));
  expectOneOpeningIn(file);
}

// A prepared file that no opening started leaves neither file nor path, whether the area's
// recording is stopped or installation mode ends; one that cannot be made leaves the area
// unprepared, so the opening starts nothing.
TEST_F(Tavo5SysRideTest, PreparedRecordingsThatDoNotStartLeaveNothing) {
  startRide("127.0.50.14", 2, {}, {1});
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const std::string never = path("never.uff");
  sys->PrepareUffRecordingOnDoorOpen(1, zent::platform::fromUtf8(never), u"depot");
  sys->WaitForPreparedRecordings();
  EXPECT_TRUE(sys->HasRecorder(0));
  EXPECT_TRUE(sys->HasRecorder(1));
  ASSERT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
  EXPECT_FALSE(std::filesystem::exists(never));
  EXPECT_EQ(sys->SignalFilePath(0), u"");

  // Ended whether it is still being made or made already.
  sys->PrepareUffRecordingOnDoorOpen(1, zent::platform::fromUtf8(never), u"depot");
  ASSERT_TRUE(sys->DisableInstMode(1, errorNo)) << errorNo;
  sys->WaitForPreparedRecordings();
  EXPECT_FALSE(std::filesystem::exists(never));
  EXPECT_FALSE(sys->HasRecorder(0));

  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const std::u16string missing = zent::platform::fromUtf8(path("gone/0100001.uff"));
  sys->PrepareUffRecordingOnDoorOpen(1, missing, u"depot");
  sys->WaitForPreparedRecordings();
  EXPECT_FALSE(sys->HasRecorder(0));
  EXPECT_EQ(sys->SignalFilePath(0), u"");
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(target.WaitFor(1));
  EXPECT_FALSE(sys->UffRecordingRunning(1, missing));
  EXPECT_FALSE(sys->TakePreparedUffRecording(1, missing));
  EXPECT_FALSE(sys->HasRecorder(0));
}

// The sensor does not answer the data-source listing, so the first preparation of an installation
// mode takes the listing's time-out. An opening in that time is taken by the window at once and
// starts the file as soon as it is made; when the file cannot be made, the area's stop reports
// it. Later preparations do not ask again: a short door cycle right after one has its file.
// The preparer is held before it makes the early files until the opening has come, for a loaded
// machine can hold the door message back for longer than the listing's time-out.
TEST_F(Tavo5SysRideTest, AnOpeningWhileTheRecordingIsPreparedGetsItsFile) {
  startRide("127.0.50.25", 1, {"--fault", "Y21l:silent"}, {1});
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const std::u16string file = zent::platform::fromUtf8(path("early.uff"));
  const std::u16string missing = zent::platform::fromUtf8(path("gone/early.uff"));
  sys->SetPreparerSeam([&](const std::u16string& made) {
    if (made == file || made == missing) gate.Wait();
  });
  sys->PrepareUffRecordingOnDoorOpen(1, file, u"depot");
  ASSERT_TRUE(sim->command("door 1 100 100"));
  // The door datum reaches the window after the recordings have taken it.
  ASSERT_TRUE(target.WaitFor(1));
  EXPECT_FALSE(sys->UffRecordingRunning(1, file));
  gate.Pass();
  // Started by the opening's datum alone, once made; the ride says that it misses its start.
  ASSERT_TRUE(zent::testing::eventually([&] { return sys->UffRecordingRunning(1, file); }));
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, file));
  EXPECT_EQ(rideOutcome.FirstFailure(),
            u"Signal file \"" + file + u"\" misses the start of its door opening: the file was made after the opening began");
  rideOutcome.Clear();
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(sim->command("result 1 1 1 0"));
  ASSERT_TRUE(target.WaitFor(4));
  expectOneOpeningIn(file);

  // The window takes the result. The next file is made without asking again: a door cycle
  // shorter than the listing's time-out, right after the file is asked for, is in it.
  TTavo5CountData result;
  uint32_t boarding = 0, alighting = 0;
  ASSERT_TRUE(sys->GetCountResInstMode(1, result, boarding, alighting));
  const std::u16string next = zent::platform::fromUtf8(path("next.uff"));
  sys->PrepareUffRecordingOnDoorOpen(1, next, u"depot");
  ASSERT_TRUE(sim->command("ride 1 1 500"));
  ASSERT_TRUE(target.WaitFor(8));
  EXPECT_TRUE(sys->UffRecordingRunning(1, next));
  expectOneOpeningIn(next);

  // A new installation mode asks again, and the window's opening counts on a file still being made.
  ASSERT_TRUE(sys->DisableInstMode(1, errorNo)) << errorNo;
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  sys->PrepareUffRecordingOnDoorOpen(1, missing, u"depot");
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, missing));
  gate.Pass();
  sys->WaitForPreparedRecordings();
  EXPECT_FALSE(sys->UffRecordingRunning(1, missing));
  EXPECT_FALSE(sys->StopUffRecording(1, errorNo));
  EXPECT_NE(errorNo, 0);
  // Reported once.
  EXPECT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
  EXPECT_TRUE(sys->DisableInstMode(errorNo)) << errorNo;
}

// The preparer is held while it makes a file. A whole door cycle in that time: the file is kept
// with its declarations when it is made, and the ride says that it holds nothing of its
// opening. With numbered files, a second opening in that time gets the next file, which starts
// as soon as it is made and holds that opening.
TEST_F(Tavo5SysRideTest, ADoorCycleThatEndsWhileItsFileIsMadeKeepsTheFileAndFailsTheRide) {
  startRide("127.0.50.40", 1, {}, {1});
  const std::u16string held = zent::platform::fromUtf8(path("held.uff"));
  const auto numbered = [this](int32_t n) { return zent::platform::fromUtf8(path("n" + std::to_string(n) + ".uff")); };
  sys->SetPreparerSeam([&](const std::u16string& file) {
    if (file == held || file == numbered(1)) gate.Wait();
  });
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  rideOutcome.Clear();
  sys->PrepareUffRecordingOnDoorOpen(1, held, u"depot");
  ASSERT_TRUE(gate.WaitUntilArrived(1));
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(sim->command("result 1 1 1 0"));
  ASSERT_TRUE(target.WaitFor(4));
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, held));
  // The window's stop at the opening's result.
  ASSERT_TRUE(sys->StopUffRecording(1, held, errorNo)) << errorNo;
  gate.Pass();
  sys->WaitForPreparedRecordings();
  sys->WaitForSignalFiles();
  EXPECT_FALSE(sys->UffRecordingRunning(1, held));
  const UffCounts kept = countsIn(held);
  EXPECT_EQ(kept.sensors, 1);
  EXPECT_EQ(kept.singles, 0u);
  EXPECT_EQ(rideOutcome.FirstFailure(),
            u"Signal file \"" + held + u"\" holds nothing of its door opening: the opening ended while the file was made");
  EXPECT_EQ(rideOutcome.FailureCount(), 1u);

  rideOutcome.Clear();
  sys->NumberSignalFiles(1, 0, numbered);
  sys->PrepareUffRecordingOnDoorOpen(1, numbered(1), u"depot");
  ASSERT_TRUE(gate.WaitUntilArrived(2));
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(sim->command("result 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(target.WaitFor(9));
  gate.Pass();
  ASSERT_TRUE(zent::testing::eventually([&] { return sys->UffRecordingRunning(1, numbered(2)); }));
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(sim->command("result 1 1 1 0"));
  ASSERT_TRUE(target.WaitFor(12));
  // Both openings' rows name their files.
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, numbered(1)));
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, numbered(2)));
  ASSERT_TRUE(sys->StopUffRecording(1, numbered(2), errorNo)) << errorNo;
  sys->WaitForPreparedRecordings();
  sys->WaitForSignalFiles();
  EXPECT_EQ(countsIn(numbered(1)).singles, 0u);
  const UffCounts second = countsIn(numbered(2));
  EXPECT_EQ(second.singles, 1u);
  EXPECT_EQ(second.totals, 1u);
  // The second opening's file misses what came before it was made: its opening's datum.
  EXPECT_EQ(rideOutcome.FirstFailure(), u"Signal file \"" + numbered(1) +
                                                u"\" holds nothing of its door opening: the opening ended while the file was made");
  EXPECT_EQ(rideOutcome.FailureCount(), 2u);
  rideOutcome.Clear();
}

// The ride's first file and its spare are made before installation mode, so that an opening at
// once after the enabling has its file; their recorders then take the opening's door datum after
// the door adapter has started them. Each file holds its own opening the same as one made
// during the ride: both door changes, the single event and the result.
TEST_F(Tavo5SysRideTest, FilesMadeBeforeInstallationModeHoldTheirOpeningsWhole) {
  startRide("127.0.50.43", 2, {}, {1});
  const auto numbered = [this](int32_t n) { return zent::platform::fromUtf8(path("n" + std::to_string(n) + ".uff")); };
  sys->NumberSignalFiles(1, 0, numbered);
  sys->PrepareUffRecordingOnDoorOpen(1, numbered(1), u"depot");
  sys->WaitForPreparedRecordings();
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const auto doorCycle = [&](size_t posts) {
    ASSERT_TRUE(sim->command("door 1 100 100"));
    ASSERT_TRUE(sim->command("single 1 1 1 0"));
    ASSERT_TRUE(sim->command("door 1 0 0"));
    ASSERT_TRUE(sim->command("result 1 1 1 0"));
    ASSERT_TRUE(target.WaitFor(posts));
  };
  ASSERT_NO_FATAL_FAILURE(doorCycle(4));
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, numbered(1)));
  ASSERT_TRUE(sys->StopUffRecording(1, numbered(1), errorNo)) << errorNo;
  // The spare, made before installation mode too, and the third, made during the ride.
  for (int32_t n = 2; n <= 3; ++n) {
    sys->PrepareUffRecordingOnDoorOpen(1, numbered(n), u"depot");
    sys->WaitForPreparedRecordings();
    ASSERT_NO_FATAL_FAILURE(doorCycle(4 * static_cast<size_t>(n)));
    EXPECT_TRUE(sys->TakePreparedUffRecording(1, numbered(n))) << n;
    ASSERT_TRUE(sys->StopUffRecording(1, numbered(n), errorNo)) << errorNo;
  }
  sys->WaitForSignalFiles();
  const auto doorStatesIn = [](const std::u16string& file) {
    zent_UffDecoder* decoder = uff_UffDecoder_new();
    const uint32_t count = uff_UffDecoder_open(decoder, NewVantelString(file).get()) ? uff_UffDecoder_getDoorStateCount(decoder) : 0;
    uff_UffDecoder_delete(decoder);
    return count;
  };
  const uint32_t madeDuringTheRide = doorStatesIn(numbered(3));
  EXPECT_GE(madeDuringTheRide, 2u);
  for (int32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const UffCounts counts = countsIn(numbered(n));
    EXPECT_EQ(counts.sensors, 2);
    EXPECT_EQ(counts.singles, 1u);
    EXPECT_EQ(counts.totals, 1u);
    EXPECT_EQ(doorStatesIn(numbered(n)), madeDuringTheRide);
  }
  EXPECT_EQ(rideOutcome.FirstFailure(), u"");
}

// The window counts an opening that no door datum counted (the datum lost, or the rules
// apart): the prepared file starts as late as the window takes the opening, and the ride says
// that it misses its start, once.
TEST_F(Tavo5SysRideTest, AFileTheWindowStartsLateFailsTheRide) {
  startRide("127.0.50.44", 1, {}, {1});
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const std::u16string file = zent::platform::fromUtf8(path("late.uff"));
  sys->PrepareUffRecordingOnDoorOpen(1, file, u"depot");
  sys->WaitForPreparedRecordings();
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, file));
  EXPECT_TRUE(sys->UffRecordingRunning(1, file));
  EXPECT_EQ(rideOutcome.FirstFailure(), pendlor::sensorbridge::LateSignalFileFailure(file));
  EXPECT_TRUE(sys->TakePreparedUffRecording(1, file));
  EXPECT_EQ(rideOutcome.FailureCount(), 1u);
  ASSERT_TRUE(sys->StopUffRecording(1, file, errorNo)) << errorNo;
}

// The ride's end comes while the preparer makes the file that the third opening counts on (the
// spare made ahead for the second is taken, so the third's file is the one being made), with the
// files of the first two openings, which the next openings ended, waiting behind it. The
// preparer's end drains: those two files go to the closer whole, and the third is made, and
// the same end hands it to the closer too.
TEST_F(Tavo5SysRideTest, TheRidesEndWhileThePreparerIsBusyFinishesWhatWaitsAndMakesWhatAnOpeningCountsOn) {
  startRide("127.0.50.42", 1, {}, {1});
  const auto numbered = [this](int32_t n) { return zent::platform::fromUtf8(path("n" + std::to_string(n) + ".uff")); };
  sys->SetPreparerSeam([&](const std::u16string& file) {
    if (file == numbered(3)) gate.Wait();
  });
  // The closer outlives the test's body.
  struct Finished {
    std::mutex mutex;
    std::vector<std::u16string> files;
  };
  const auto finished = std::make_shared<Finished>();
  sys->Closer().SetSeam([finished](pendlor::sensorbridge::TSignalFileCloser::TStep step, const std::u16string& file) {
    std::lock_guard<std::mutex> lock(finished->mutex);
    if (step == pendlor::sensorbridge::TSignalFileCloser::TStep::Finished) finished->files.push_back(file);
  });
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  sys->NumberSignalFiles(1, 0, numbered);
  sys->PrepareUffRecordingOnDoorOpen(1, numbered(1), u"depot");
  sys->WaitForPreparedRecordings();
  const auto doorCycle = [&] {
    ASSERT_TRUE(sim->command("single 1 1 1 0"));
    ASSERT_TRUE(sim->command("door 1 0 0"));
    ASSERT_TRUE(sim->command("result 1 1 1 0"));
  };
  // The first opening starts file 1; the preparer is held in file 3, made ahead.
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(gate.WaitUntilArrived(1));
  ASSERT_NO_FATAL_FAILURE(doorCycle());
  // The second ends file 1 and starts file 2; the third ends file 2 and counts on file 3.
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_NO_FATAL_FAILURE(doorCycle());
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(target.WaitFor(9));
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(sys->TakePreparedUffRecording(1, numbered(n))) << n;
  // Let go once the ride's end, on the window's thread as ever, has begun the preparer's end.
  std::thread letGo([&] {
    EXPECT_TRUE(zent::testing::eventually([&] { return sys->PreparerStopping(); }));
    gate.Pass();
  });
  EXPECT_TRUE(sys->DisableInstMode(errorNo)) << errorNo;
  letGo.join();
  // File 3, made during the end, is ended with the others: it records nothing after it.
  EXPECT_FALSE(sys->UffRecordingRunning(1, numbered(3)));
  sys->WaitForSignalFiles();
  {
    std::lock_guard<std::mutex> lock(finished->mutex);
    EXPECT_EQ(finished->files, (std::vector<std::u16string>{numbered(1), numbered(2), numbered(3)}));
  }
  for (int n = 1; n <= 2; ++n) {
    const UffCounts counts = countsIn(numbered(n));
    EXPECT_EQ(counts.sensors, 1) << n;
    EXPECT_EQ(counts.singles, 1u) << n;
  }
  EXPECT_EQ(countsIn(numbered(3)).sensors, 1);
  // It was made after its opening began, and the ride says so.
  EXPECT_EQ(rideOutcome.FirstFailure(), u"Signal file \"" + numbered(3) +
                                            u"\" misses the start of its door opening: the file was made after the opening began");
}

// A recording into a path is stopped and the closer is held before it finishes the file. A
// preparation into the same path waits until the closer has finished it, and then makes a file
// of its own that decodes.
TEST_F(Tavo5SysRideTest, APreparationIntoAPathTheCloserStillFinishesWaitsForIt) {
  using TStep = pendlor::sensorbridge::TSignalFileCloser::TStep;
  startRide("127.0.50.41", 1, {}, {1});
  const std::u16string file = zent::platform::fromUtf8(path("again.uff"));
  std::mutex mutex;
  std::condition_variable awaitedChanged;
  bool awaited = false;
  std::vector<std::string> steps;
  sys->Closer().SetSeam([&](TStep step, const std::u16string& path) {
    if (path != file) return;
    std::unique_lock<std::mutex> lock(mutex);
    switch (step) {
    case TStep::PathAwaited:
      steps.push_back("awaited");
      awaited = true;
      awaitedChanged.notify_all();
      break;
    case TStep::Finishing:
      steps.push_back("finishing");
      awaitedChanged.notify_all();
      // Held until a preparation of the same path waits for it.
      (void)awaitedChanged.wait_for(lock, std::chrono::seconds(30), [&] { return awaited; });
      break;
    case TStep::Finished:
      steps.push_back("finished");
      break;
    }
  });
  sys->SetPreparerSeam([&](const std::u16string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (path == file) steps.push_back("making");
  });
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  sys->SetSignalFilePath(1, file);
  ASSERT_TRUE(sys->StartUffRecording(1, 100, 100, errorNo)) << errorNo;
  ASSERT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(awaitedChanged.wait_for(lock, std::chrono::seconds(30), [&] { return !steps.empty(); }));
  }
  sys->PrepareUffRecordingOnDoorOpen(1, file, u"depot");
  sys->WaitForPreparedRecordings();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(steps, (std::vector<std::string>{"finishing", "awaited", "finished", "making"}));
  }
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(sim->command("single 1 1 1 0"));
  ASSERT_TRUE(sim->command("door 1 0 0"));
  ASSERT_TRUE(sim->command("result 1 1 1 0"));
  ASSERT_TRUE(target.WaitFor(4));
  expectOneOpeningIn(file);
}

// The listings of the data sources as the library calls see them: which are alive, how many
// were made, and each save into a file; the first save is held until the test opens it.
namespace listings {
struct TSeen {
  std::mutex mutex;
  std::set<const zent_DataSourceInfoList*> alive;
  int made = 0, saved = 0, savedAfterFree = 0;
  zent::testing::HeldGate firstSave;

  std::array<int, 3> Counts() {
    std::lock_guard<std::mutex> lock(mutex);
    return {made, saved, savedAfterFree};
  }
};
// Each test that scripts the calls starts anew; it lives on for the teardown's deletes.
std::unique_ptr<TSeen> seen;

zent_DataSourceInfoList* make() {
  zent_DataSourceInfoList* list = lumo600_InstallationModeController_DataSourceInfoList_new();
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->alive.insert(list);
  ++seen->made;
  return list;
}
void drop(zent_DataSourceInfoList* list) {
  {
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->alive.erase(list);
  }
  lumo600_InstallationModeController_DataSourceInfoList_delete(list);
}
bool save(zent_UffRecorder* recorder, uint8_t sensor, const zent_DataSourceInfoList* list) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(seen->mutex);
    first = seen->saved + seen->savedAfterFree == 0;
  }
  if (first) seen->firstSave.Hold();
  {
    std::lock_guard<std::mutex> lock(seen->mutex);
    if (seen->alive.count(list) == 0) {
      ++seen->savedAfterFree;
      return false;
    }
    ++seen->saved;
  }
  return uff_UffRecorder_saveDataSourceInfos(recorder, sensor, list);
}
} // namespace listings

// The listing a preparation makes its file with is the preparer's until the file has it: the
// area's end of installation mode while the file is being made (the preparer held in the
// listing's save) drops only the kept listings. Once a file is made, its listing is kept again
// while installation mode lasts, so the next preparation does not ask the sensor again; after
// installation mode it is not, so a new one asks anew.
TEST_F(Tavo5SysRideTest, TheListingOfAFileBeingMadeOutlastsTheEndOfInstallationMode) {
  startRide("127.0.50.26", 1, {}, {1});
  listings::seen = std::make_unique<listings::TSeen>();
  VantelCalls().DataSourceInfoList_new = listings::make;
  VantelCalls().DataSourceInfoList_delete = listings::drop;
  VantelCalls().saveDataSourceInfos = listings::save;
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  const std::string held = path("held.uff");
  sys->PrepareUffRecordingOnDoorOpen(1, zent::platform::fromUtf8(held), u"depot");
  listings::seen->firstSave.WaitEntered();
  EXPECT_TRUE(sys->DisableInstMode(1, errorNo)) << errorNo;
  listings::seen->firstSave.Open();
  sys->WaitForPreparedRecordings();
  EXPECT_EQ(listings::seen->Counts(), (std::array<int, 3>{1, 1, 0})) << "made, saved, saved after it was freed";
  EXPECT_FALSE(std::filesystem::exists(held)) << "no opening started it";

  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  for (const char* name : {"first.uff", "second.uff"}) {
    sys->PrepareUffRecordingOnDoorOpen(1, zent::platform::fromUtf8(path(name)), u"depot");
    sys->WaitForPreparedRecordings();
    ASSERT_TRUE(sys->StopUffRecording(1, errorNo)) << errorNo;
  }
  EXPECT_EQ(listings::seen->Counts(), (std::array<int, 3>{2, 3, 0})) << "one new listing for both files";
}

TEST_F(Tavo5SysRideTest, InstallationModeWithoutPathRecordsNothing) {
  startRide("127.0.50.4", 1);
  ASSERT_TRUE(sys->EnableInstMode(errorNo)) << errorNo;
  EXPECT_TRUE(sys->InstModeRunning(0));
  EXPECT_FALSE(sys->HasRecorder(0));
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(folder.path)) ||
              !std::filesystem::exists(path("0100001.uff")));
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.path)))
    EXPECT_NE(entry.path().extension(), ".uff");
  EXPECT_TRUE(sys->DisableInstMode(errorNo)) << errorNo;
}

TEST_F(Tavo5SysRideTest, UnansweredInstallationModeFails) {
  startRide("127.0.50.5", 1, {"--fault", "Y20e:silent"});
  EXPECT_FALSE(sys->EnableInstMode(1, errorNo));
  EXPECT_EQ(errorNo, 1429);
  EXPECT_FALSE(sys->InstModeRunning(0));
}

TEST_F(Tavo5SysRideTest, FailedEndOfInstallationModeStillRemovesEverything) {
  startRide("127.0.50.6", 2);
  sys->SetSignalFilePath(1, zent::platform::fromUtf8(path("end.uff")));
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  VantelCalls().disableInstallationMode = [](zent_Lumo600*) -> SENSOR_RESULT { return SENSOR_NO_REPLY; };
  EXPECT_FALSE(sys->DisableInstMode(1, errorNo));
  EXPECT_EQ(errorNo, 1430);
  for (size_t i : {0u, 1u}) {
    EXPECT_FALSE(sys->HasAdapters(i));
    EXPECT_FALSE(sys->HasRecorder(i));
  }
  EXPECT_EQ(sys->SignalFilePath(0), u"");
  // After the stop a new path can be set.
  sys->SetSignalFilePath(1, u"again.uff");
  EXPECT_EQ(sys->SignalFilePath(0), u"again.uff");
}

TEST_F(Tavo5SysRideTest, DoorsAreSetAndRead) {
  startRide("127.0.50.7", 1, {"--door-moves"});
  ASSERT_TRUE(sys->EnableInstMode(1, errorNo)) << errorNo;
  ASSERT_TRUE(sys->SetDoorStateToOpen(1, errorNo)) << errorNo;
  // The sensor reports the door that the set moved.
  ASSERT_TRUE(target.WaitFor(1));
  EXPECT_EQ(target.Posts()[0].LParam, 1);
  uint8_t left = 0, right = 0;
  EXPECT_FALSE(sys->SetDoorState(1, 101, 0, errorNo));
  EXPECT_EQ(errorNo, 1442);
  ASSERT_TRUE(sys->GetDoorState(1, left, right, errorNo)) << errorNo;
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 100);
  ASSERT_TRUE(sim->command("doorstate 1 100 255"));
  EXPECT_FALSE(sys->GetDoorState(1, left, right, errorNo));
  EXPECT_EQ(errorNo, 1442);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 255);
  EXPECT_TRUE(sys->SetAllDoorStatesToClosed());
  EXPECT_EQ(sys->ErrorNos(), (std::vector<int32_t>{0}));
}

TEST_F(Tavo5SysRideTest, UnansweredDoorRequestsFail) {
  startRide("127.0.50.8", 1, {"--fault", "D30g:silent", "--fault", "D30s:silent"});
  uint8_t left = 0, right = 0;
  EXPECT_FALSE(sys->GetDoorState(1, left, right, errorNo));
  EXPECT_EQ(errorNo, 1445);
  EXPECT_EQ(left, 255);
  EXPECT_EQ(right, 255);
  EXPECT_FALSE(sys->SetDoorStateToClosed(1, errorNo));
  EXPECT_EQ(errorNo, 1443);
}

TEST_F(Tavo5SysRideTest, CountsAndStatusesOfTheGateway) {
  startRide("127.0.50.9", 1, {}, {1, 2});
  TTavo5CountData data;
  // Scripted replies: counts as the area has them, in another order, and too many.
  ASSERT_TRUE(sim->command("counts 1 B 1:3:4,2:5:6"));
  uint8_t position = 9;
  ASSERT_TRUE(sys->GetCountResults(1, position, errorNo)) << errorNo;
  EXPECT_EQ(static_cast<int>(sys->Result(0).CountDataCatList[2].Alighting), 6);
  ASSERT_TRUE(sim->command("counts 1 B 2:5:6,1:3:4"));
  EXPECT_FALSE(sys->GetCountResults(1, position, errorNo));
  EXPECT_EQ(errorNo, 1440);
  EXPECT_EQ(position, 1);
  ASSERT_TRUE(sim->command("counts 1 T 1:1:1,2:2:2,3:3:3,4:4:4,5:5:5,6:6:6,7:7:7,8:8:8,9:9:9,10:1:1,11:1:1"));
  EXPECT_FALSE(sys->GetTotalCounterStates(1, data, errorNo));
  EXPECT_EQ(errorNo, 1437);
  ASSERT_TRUE(sim->command("counts 1 T 1:7:8,2:0:0"));
  EXPECT_TRUE(sys->GetAllTotalCounterStates());
  EXPECT_EQ(static_cast<int>(sys->Total(0).CountDataCatList[1].Alighting), 8);

  TTavo5CountData set;
  pendlor::foundation::InitTavo5CountDataValid(categoriesOf({1, 2}), set);
  set.CountDataCatList[1].Boarding = 11;
  ASSERT_TRUE(sys->SetCountData(1, 'B', 1, set, errorNo)) << errorNo;
  ASSERT_TRUE(sys->GetCountResults(1, data, errorNo)) << errorNo;
  EXPECT_EQ(data.CountDataCatCnt, 2);
  EXPECT_EQ(static_cast<int>(data.CountDataCatList[1].Boarding), 11);
  EXPECT_TRUE(data.CountDataCatValList[2]);
  EXPECT_TRUE(sys->ResetCountResults(errorNo)) << errorNo;

  pendlor::foundation::TTavo5SenStatuses statuses;
  ASSERT_TRUE(sim->command("statuses 1 3,5"));
  ASSERT_TRUE(sys->GetSenStatuses(1, 1, statuses, errorNo)) << errorNo;
  EXPECT_EQ(statuses.SenStatusCnt, 2);
  EXPECT_EQ(statuses.SenStatusList[2], 5);
  ASSERT_TRUE(sys->ResetSenStatuses(1, 1, statuses, errorNo)) << errorNo;
  EXPECT_FALSE(sys->GetSenStatuses(1, 2, statuses, errorNo));
  EXPECT_EQ(errorNo, 1467);
  ASSERT_TRUE(sim->command("statuses 1 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"));
  EXPECT_FALSE(sys->GetSenStatuses(1, 1, statuses, errorNo));
  EXPECT_EQ(errorNo, 1464);

  pendlor::foundation::TTavo5FAStatuses areas;
  ASSERT_TRUE(sim->command("areas 1 1:4,2:6"));
  ASSERT_TRUE(sys->GetFAStatuses(1, areas, errorNo)) << errorNo;
  EXPECT_EQ(areas.FAStatusCnt, 2);
  EXPECT_EQ(areas.FAStatusList[2], 6);
  ASSERT_TRUE(sim->command("areas 1 1:1,2:1,3:1,4:1,5:1,6:1,7:1,8:1,9:1"));
  EXPECT_FALSE(sys->GetFAStatuses(1, areas, errorNo));
  EXPECT_EQ(errorNo, 1471);
}

TEST_F(Tavo5SysRideTest, UnansweredCountAndStatusRequestsFail) {
  startRide("127.0.50.10", 1, {"--fault", "C60g:silent", "--fault", "S30g:silent", "--fault", "S31g:silent"});
  TTavo5CountData data;
  EXPECT_FALSE(sys->GetCountResults(1, data, errorNo));
  EXPECT_EQ(errorNo, 1439);
  pendlor::foundation::TTavo5SenStatuses statuses;
  EXPECT_FALSE(sys->GetSenStatuses(1, 1, statuses, errorNo));
  EXPECT_EQ(errorNo, 1466);
  pendlor::foundation::TTavo5FAStatuses areas;
  EXPECT_FALSE(sys->GetFAStatuses(1, areas, errorNo));
  EXPECT_EQ(errorNo, 1473);
}

TEST_F(Tavo5SysRideTest, StreamsOfFourAreasEndWithTheirAdapters) {
  // Four sensors, each the gateway of an area of its own, send a counting event every 5 ms
  // while this thread takes the posts and the sums, as the main window does. A sanitizer build
  // handles each datagram many times slower: at that pace its receive thread on a loaded machine
  // fell behind, and the enable's reply missed the library's fixed time-out; there they send every
  // 20 ms.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string stream = "counts:20";
#else
  const std::string stream = "counts:5";
#endif
  std::vector<std::string> options;
  for (int utp = 1; utp <= 4; ++utp)
    options.insert(options.end(), {"--sensor", std::to_string(utp) + ":5100000" + std::to_string(utp), "--function-area",
                                   std::to_string(utp) + ":1", "--stream", stream});
  sim = std::make_unique<zent::testing::SensorsimHost>(SENSORSIM_PROGRAM, "127.0.50.11",
                                                       std::vector<zent::testing::SensorsimHost::Sensor>{}, zent::testing::SensorsimHost::startBoundMs,
                                                       options);
  makeSettings("[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\n"
               "IPAddNetworks=127.0.50.11/32\r\n");
  sys = std::make_unique<RideSys>(rideOutcome, false, false, false, false);
  ASSERT_TRUE(sys->Activate(false)) << logText();
  TVantelUdpDriverOptions udp;
  TVantelCanDriverOptions can;
  TVantelSerialDriverOptions serial;
  (void)GetVantelDriverOptionsFromIni(udp, can, serial);
  ASSERT_TRUE(sys->StartupSelectedDriver(sadUDP, udp, can, serial, 0)) << logText();
  for (int utp = 1; utp <= 4; ++utp) {
    zent_Lumo600* lumo600 = nullptr;
    ASSERT_TRUE(sys->GetLumo600ForURL(zent::platform::fromUtf8(sim->sensorAddress(utp)), lumo600));
    sys->AddFunctionArea(static_cast<uint16_t>(utp), 1, {1}, {lumo600});
  }
  sys->AssignDestinationWindowHandle(&target);
  for (uint8_t fa = 1; fa <= 4; ++fa)
    sys->SetSignalFilePath(fa, zent::platform::fromUtf8(path("stream" + std::to_string(fa) + ".uff")));
  ASSERT_TRUE(sys->EnableInstMode(errorNo)) << errorNo;

  ASSERT_TRUE(target.WaitFor(200));
  uint64_t summed = 0;
  size_t taken = 0;
  for (int round = 0; round < 20; ++round) {
    const auto posts = target.Posts();
    for (; taken < posts.size(); ++taken) {
      const auto& post = posts[taken];
      EXPECT_EQ(post.Message, 0x8105u);
      ASSERT_GE(post.WParam, 1u);
      ASSERT_LE(post.WParam, 4u);
      // Each event's own sums come with it: i + 1 boarding, i alighting.
      EXPECT_EQ(post.BoardingSum, post.AlightingSum + 1);
      summed += static_cast<uint64_t>(post.BoardingSum);
      (void)sys->GetCurrentBoardingSum(static_cast<uint8_t>(post.WParam));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(summed, 0u);
  ASSERT_TRUE(sys->DisableInstMode(errorNo)) << errorNo;
  const size_t atDetach = target.Posts().size();
  // The streams go on. Each gateway's reply to a door-state request sent now comes behind the
  // counting events it sent before it, so once all four have answered, those events were taken
  // and none was posted.
  for (uint8_t fa = 1; fa <= 4; ++fa) {
    uint8_t left = 0, right = 0;
    EXPECT_TRUE(zent::testing::eventually([&] { return sys->GetDoorState(fa, left, right, errorNo); })) << errorNo;
  }
  EXPECT_EQ(target.Posts().size(), atDetach);
}

TEST_F(Tavo5SysRideTest, SearchedAreaRecordsAndCounts) {
  // The function areas as the sensor search makes them: a group of two at area 1 with
  // categories 1 and 2, and a sensor of its own at area 2.
  const std::string address = "127.0.50.12";
  sim = std::make_unique<zent::testing::SensorsimHost>(
      SENSORSIM_PROGRAM, address, std::vector<zent::testing::SensorsimHost::Sensor>{}, zent::testing::SensorsimHost::startBoundMs,
      std::vector<std::string>{"--sensor", "1:52000001", "--sensor-data", "GatewayAddr=1", "--function-area", "1:1",
                               "--categories", "1,2", "--sensor", "2:52000002", "--sensor-data", "GatewayAddr=1",
                               "--function-area", "1:1", "--sensor", "3:52000003", "--sensor-data", "GatewayAddr=1",
                               "--function-area", "2:2", "--group", "1,2"});
  makeSettings("[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
               address + "/32\r\n");
  TTavo5Sys searched(rideOutcome, false, false, false, false);
  ASSERT_TRUE(searched.Activate(false)) << logText();
  ASSERT_TRUE(searched.StartupSelectedDriver(sadUDP, {u"", u"true", u"true", zent::platform::fromUtf8(address) + u"/32"},
                                             {}, {}, 0));
  std::u16string errorStr;
  ASSERT_TRUE(searched.ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr)) << errorNo << logText();
  ASSERT_EQ(searched.FACount(), 2);
  searched.AssignDestinationWindowHandle(&target);
  const uint8_t area = searched.GetFAAddr(1) == 1 ? 1 : 2;
  searched.SetSignalFilePath(area, zent::platform::fromUtf8(path("searched.uff")));
  ASSERT_TRUE(searched.EnableInstMode(errorNo)) << errorNo;
  ASSERT_TRUE(sim->command("door 1 100 100"));
  ASSERT_TRUE(sim->command("result 1 1 2 0"));
  ASSERT_TRUE(sim->command("result 1 2 0 3"));
  ASSERT_TRUE(target.WaitFor(2));
  const auto posts = target.Posts();
  EXPECT_EQ(posts[0].Message, 0x8103u);
  EXPECT_EQ(posts[0].WParam, area);
  EXPECT_EQ(posts[0].LParam, 1);
  EXPECT_EQ(posts[1].Message, 0x8104u);
  TTavo5CountData res;
  uint32_t boarding = 0, alighting = 0;
  EXPECT_TRUE(searched.GetCountResInstMode(area, res, boarding, alighting));
  EXPECT_EQ(boarding, 2u);
  EXPECT_EQ(alighting, 3u);
  // A new search ends installation mode and recording first.
  ASSERT_TRUE(searched.ScanForSensorsAndGetSysData(nullptr, nullptr, errorNo, errorStr)) << errorNo;
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  ASSERT_TRUE(uff_UffDecoder_open(decoder, NewVantelString(zent::platform::fromUtf8(path("searched.uff"))).get()));
  EXPECT_EQ(uff_UffDecoder_getSensorCount(decoder), 2);
  uff_UffDecoder_delete(decoder);
  // The search's lookups enabled the addresses on the library's own driver.
  searched.ClearSensorData();
  drivers_Driver_disableAllAddresses(searched.Driver());
  searched.Deactivate();
}

class SlowWindowRideTest : public BridgeTest {
protected:
  // Each sensor the gateway of an area of its own, with categories 1 and 2.
  void startRide(const std::string& address, int areas, const std::vector<std::string>& more, bool uffRecording,
                 int msPerMessage) {
    std::vector<std::string> options;
    for (int utp = 1; utp <= areas; ++utp) {
      options.insert(options.end(), {"--sensor", std::to_string(utp) + ":5400000" + std::to_string(utp),
                                     "--function-area", std::to_string(utp) + ":1", "--categories", "1,2"});
      options.insert(options.end(), more.begin(), more.end());
    }
    sim = std::make_unique<zent::testing::SensorsimHost>(SENSORSIM_PROGRAM, address,
                                                         std::vector<zent::testing::SensorsimHost::Sensor>{}, zent::testing::SensorsimHost::startBoundMs,
                                                         options);
    makeSettings("[Ethernet]\r\nIPSuppressLocalSubnetBroadcasts=1\r\nIPSuppressGlobalBroadcast=1\r\nIPAddNetworks=" +
                 address + "/32\r\n");
    sys = std::make_unique<RideSys>(rideOutcome, false, false, false, false);
    ASSERT_TRUE(sys->Activate(false)) << logText();
    ASSERT_TRUE(sys->StartupSelectedDriver(sadUDP, {u"", u"true", u"true", zent::platform::fromUtf8(address) + u"/32"},
                                           {}, {}, 0));
    for (int utp = 1; utp <= areas; ++utp) {
      zent_Lumo600* lumo600 = nullptr;
      ASSERT_TRUE(sys->GetLumo600ForURL(zent::platform::fromUtf8(sim->sensorAddress(utp)), lumo600));
      sys->AddFunctionArea(static_cast<uint16_t>(utp), 1, {1, 2}, {lumo600});
    }
    window = std::make_unique<SlowWindow>(*sys, folder.path, uffRecording, msPerMessage);
    sys->AssignDestinationWindowHandle(window.get());
    int32_t errorNo = 0;
    ASSERT_TRUE(sys->EnableInstMode(errorNo)) << errorNo;
  }
  // The window stops taking messages before the sensor system goes, as the main window does.
  void endRide() {
    if (window) window->Stop();
    if (sys) {
      sys->DisableInstMode();
      sys.reset();
    }
    window.reset();
    if (sim) {
      EXPECT_EQ(sim->stop(), 0);
    }
    sim.reset();
  }
  void TearDown() override {
    endRide();
    BridgeTest::TearDown();
  }
  static bool rowsDone(const SlowWindow::Rows& rows, uint8_t fa, size_t count) {
    const auto found = rows.find(fa);
    if (found == rows.end() || found->second.size() < count) return false;
    for (const auto& row : found->second)
      if (row.Results == 0) return false;
    return true;
  }

  std::unique_ptr<zent::testing::SensorsimHost> sim;
  std::unique_ptr<RideSys> sys;
  std::unique_ptr<SlowWindow> window;
};

// Every area's counts reach the store from the start of installation mode, whatever the window
// is busy with: with signal files, without them, and while one area's opening waits for a
// sensor that stopped answering.
TEST_F(SlowWindowRideTest, NoAreaLosesCountsWhileTheWindowIsBusy) {
  struct Case {
    const char* name;
    std::string address;
    bool uffRecording;
    bool firstSilent;
  } cases[] = {{"signal files", "127.0.50.20", true, false},
               {"no signal files", "127.0.50.21", false, false},
               {"a silent sensor", "127.0.50.22", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startRide(c.address, 3, {}, c.uffRecording, 30);
    if (c.firstSilent) { ASSERT_TRUE(sim->command("fault 1 all:silent")); }
    for (size_t opening = 1; opening <= 2; ++opening) {
      // Area 1 first: its opening keeps the window busy while the others ride.
      ASSERT_TRUE(sim->command("ride 1 2 20")) << sim->output();
      ASSERT_TRUE(window->WaitUntil([&](const SlowWindow::Rows& rows) {
        return rows.count(1) && rows.at(1).size() == opening;
      }));
      ASSERT_TRUE(sim->command("ride 2 2 20"));
      ASSERT_TRUE(sim->command("ride 3 2 20"));
      EXPECT_TRUE(window->WaitUntil([&](const SlowWindow::Rows& rows) {
        return rowsDone(rows, 1, opening) && rowsDone(rows, 2, opening) && rowsDone(rows, 3, opening);
      })) << logText();
    }
    // Each opening: two single events (category 1 in, category 2 in and out), then the result.
    for (const auto& [fa, rows] : window->TakenRows()) {
      ASSERT_EQ(rows.size(), 2u) << int(fa);
      for (const auto& row : rows) {
        EXPECT_EQ(row.Results, 1) << int(fa);
        EXPECT_EQ(row.In, 2u) << int(fa);
        EXPECT_EQ(row.Out, 1u) << int(fa);
        EXPECT_EQ(row.RunningIn, 2u) << int(fa);
        EXPECT_EQ(row.RunningOut, 1u) << int(fa);
      }
    }
    EXPECT_EQ(window->Failures(), std::vector<int32_t>{});
    endRide();
  }
}

// A result datagram that arrives twice (UDP may duplicate it, a sensor may resend it) is
// announced once, also when the window takes the announcement only after the repeat.
TEST_F(SlowWindowRideTest, ARepeatedResultIsAnnouncedOnce) {
  startRide("127.0.50.23", 1, {"--fault", "C60*:repeat:1"}, true, 60);
  // An opening of door 1 and its two categories' results; the window takes it as the count-th row.
  const auto opening = [&](size_t count, const char* first, const char* second) {
    ASSERT_TRUE(sim->command("door 1 100 100"));
    ASSERT_TRUE(sim->command("door 1 0 0"));
    ASSERT_TRUE(sim->command(std::string("result 1 1 ") + first));
    ASSERT_TRUE(sim->command(std::string("result 1 2 ") + second));
    ASSERT_TRUE(window->WaitUntil([&](const SlowWindow::Rows& rows) { return rowsDone(rows, 1, count); }))
        << window->Announcements() << " " << window->TakenRows()[1].size() << sim->output();
  };
  ASSERT_NO_FATAL_FAILURE(opening(1, "2 0", "1 1"));
  ASSERT_NO_FATAL_FAILURE(opening(2, "4 1", "0 2"));
  // The repeats that came after the window took the result start no result of their own: a third
  // opening, whose messages come after those repeats, is the third announcement.
  ASSERT_NO_FATAL_FAILURE(opening(3, "1 0", "0 0"));
  const auto rows = window->TakenRows().at(1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].In, 3u);
  EXPECT_EQ(rows[0].Out, 1u);
  EXPECT_EQ(rows[1].In, 4u);
  EXPECT_EQ(rows[1].Out, 3u);
  EXPECT_EQ(rows[2].In, 1u);
  EXPECT_EQ(rows[2].Out, 0u);
  EXPECT_EQ(window->Announcements(), 3);
  EXPECT_EQ(window->Failures(), std::vector<int32_t>{});
}


// Takes every post from any thread and only counts it, per message.
class CountingTarget : public IWindowMessageTarget {
public:
  bool PostWindowMessage(uint32_t message, uintptr_t, intptr_t) override { return take(message); }
  bool PostCounterUpdate(uint32_t message, uintptr_t, intptr_t, int32_t, int32_t) override { return take(message); }
  int Count(uint32_t message) const { return fCounts[message & 0xF].load(); }
  int Total() const {
    int total = 0;
    for (const auto& count : fCounts) total += count.load();
    return total;
  }

private:
  bool take(uint32_t message) {
    fCounts[message & 0xF].fetch_add(1);
    return true;
  }
  std::array<std::atomic<int>, 16> fCounts{};
};

using TeardownUdpTest = SimulatedSensorsTest;

// The main window's three ends of a sensor system, in turn, each while every sensor sends a
// counting event and a door change each millisecond (each ten under a sanitizer) and the areas
// record: the stop's two DisableInstMode forms, ClearFAData (a new search), and the destructor
// alone (the window's closing). Each end waits for the callbacks in flight: none comes after it,
// and every signal file that an opening started is whole.
TEST_F(TeardownUdpTest, TheSensorSystemEndsWhileDataStillArrive) {
  const std::string address = "127.0.50.30";
  // A sanitizer build handles each datagram many times slower: at one a millisecond from each of
  // the six streams, its receive thread on a loaded machine falls behind for good, and every reply
  // that the reading of the sensors' data waits for misses the library's fixed time-out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string every = "10";
#else
  const std::string every = "1";
#endif
  const std::vector<std::string> streams = {"--categories", "1,2", "--stream", "counts:" + every, "--stream", "doors:" + every};
  std::vector<std::string> options;
  for (const char* sensor : {"1:55000001", "2:55000002", "3:55000003"}) {
    options.insert(options.end(), {"--sensor", sensor, "--function-area", sensor[0] == '3' ? "2:1" : "1:1"});
    options.insert(options.end(), streams.begin(), streams.end());
  }
  options.insert(options.end(), {"--group", "1,2"});
  startSimulator(address, options);
  // Each system finds the sensors by their URLs, without a scan's wait. Three sensors streaming
  // every millisecond keep a sanitizer build on a loaded machine so busy that a reply can miss
  // the library's fixed reply time-out while the sensors' data are read; that reading is only
  // the way into this test, so it is repeated, within a bound, until it has read everything.
  const auto found = [&]() -> std::unique_ptr<TTavo5Sys> {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int32_t errorNo = 0;
    do {
      auto next = std::make_unique<TTavo5Sys>(rideOutcome, false, false, false, false);
      EXPECT_TRUE(next->Activate(false));
      EXPECT_TRUE(next->StartupSelectedDriver(
          sadUDP, {u"", u"true", u"true", zent::platform::fromUtf8(address) + u"/32"}, {}, {}, 0));
      for (int utp = 1; utp <= 3; ++utp)
        next->SensorURLIncludeList().Add(zent::platform::fromUtf8("udp://" + sim->sensorAddress(utp)));
      std::u16string errorStr;
      if (next->UseSensorUrlIncludeListToGetSysData(nullptr, nullptr, errorNo, errorStr) && next->FACount() == 2)
        return next;
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << "the sensors' data were never read whole; last error " << errorNo << logText();
    return nullptr;
  };
  std::unique_ptr<TTavo5Sys> sys;
  enum End { Stop, NewSearch, Closing };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 12 && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE(round);
    if (!sys) sys = found();
    ASSERT_TRUE(sys);
    ASSERT_EQ(sys->FACount(), 2) << logText();
    ASSERT_EQ(sys->GetFASenCnt(1), 2);
    CountingTarget target;
    sys->AssignDestinationWindowHandle(&target);
    int32_t errorNo = 0;
    ASSERT_TRUE(sys->EnableInstMode(errorNo)) << errorNo;
    std::vector<std::string> files;
    for (uint8_t fa = 1; fa <= 2; ++fa) {
      files.push_back(folder / ("r" + std::to_string(round) + "_" + std::to_string(fa) + ".uff"));
      sys->PrepareUffRecordingOnDoorOpen(fa, zent::platform::fromUtf8(files.back()), u"depot");
    }
    ASSERT_TRUE(zent::testing::eventually([&] {
      return target.Count(0x8103) > 20 && target.Count(0x8105) > 20 &&
             sys->UffRecordingRunning(1, zent::platform::fromUtf8(files[0])) &&
             sys->UffRecordingRunning(2, zent::platform::fromUtf8(files[1]));
    })) << target.Total();
    switch (static_cast<End>(round % 3)) {
    case Stop:
      (void)sys->DisableInstMode(errorNo);
      EXPECT_TRUE(sys->DisableInstMode());
      break;
    case NewSearch: sys->ClearFAData(); break;
    case Closing: break;
    }
    sys.reset();
    const int after = target.Total();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(target.Total(), after);
    for (const std::string& file : files) {
      zent_UffDecoder* decoder = uff_UffDecoder_new();
      EXPECT_TRUE(uff_UffDecoder_open(decoder, NewVantelString(zent::platform::fromUtf8(file)).get())) << file;
      EXPECT_GT(uff_UffDecoder_getDoorStateCount(decoder), 0u) << file;
      uff_UffDecoder_delete(decoder);
    }
  }
}

} // namespace
} // namespace bridgetest
