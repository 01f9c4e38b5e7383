// The downloading update end to end: sensor objects over the UDP driver on loopback, simulated
// sensors that set their working mode, fetch the container from the update file server on
// 127.0.0.1 (a free port), write its application image into their flash, restart and finalize.
// Waits are shortened to a hundredth. Addresses 127.0.9.40 to 127.0.9.49.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/UpdateContainer.h"
#include "tests/support/Eventually.h"
#include "tests/vantel/lumo600/UpdaterTestSupport.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "tools/sensorsim/UpdateHandlers.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::FlashState;
using zent::sensorsim::UdpSensorHost;
using zent::sensorsim::UpdateState;

namespace {

using Controller = FirmwareController;

// What the three callbacks of the update received, in order, from whichever thread.
struct Streams {
  // The arguments of one container callback, kept as they came so that the user pointer and the
  // sensor can be compared by identity.
  struct ContainerReport {
    void* user;
    Lumo600* sensor;
    CONTAINER_UPDATE_STATE state;
    unsigned step, steps;
    double stepPercent, totalPercent;
  };
  // Guards the four records below; the callbacks lock it, and a test has to lock it before reading
  // them.
  std::mutex mutex;
  std::vector<ContainerReport> container;
  // Runs in step with the container reports: entry i of one belongs to entry i of the other.
  std::vector<std::pair<DOWNLOADING_UPDATE_STATE, float>> progress;
  // One text instead of a list, because the updater's output brings its own line ends; the test
  // searches for "[runUpdate]\n" in it.
  std::string updaterLines;
  std::vector<std::string> serverLines;

  // The updater, server and progress callbacks are plain functions with no user pointer, so what
  // they record has to live in one static object.
  static Streams& instance() {
    static Streams streams;
    return streams;
  }
  static void containerCallback(void* user, Lumo600* sensor, CONTAINER_UPDATE_STATE state, unsigned step,
                                unsigned steps, double stepPercent, double totalPercent) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().container.push_back({user, sensor, state, step, steps, stepPercent, totalPercent});
  }
  static void progressCallback(DOWNLOADING_UPDATE_STATE state, float value) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().progress.emplace_back(state, value);
  }
  static void updaterLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().updaterLines += line;
  }
  static void serverLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().serverLines.push_back(line);
  }
  // The object outlives the single test, so SetUp empties it before a new one begins.
  void clear() {
    std::lock_guard<std::mutex> guard(mutex);
    container.clear();
    progress.clear();
    updaterLines.clear();
    serverLines.clear();
  }
};

// One simulated device: its update state and flash, on a host of its address.
struct Device {
  // Shared with the handlers of the simulated sensor, so a test can set faults before an update
  // and read the outcome after it. The flash is filled in by hostAt and is null until then.
  std::shared_ptr<UpdateState> state = std::make_shared<UpdateState>();
  std::shared_ptr<FlashState> flash;
};

// A test first creates the drivers for its addresses, then the hosts, then the sensor objects, as
// sensorAt looks its sensor up in the drivers' registry. The server settings and callbacks are
// static in the controller, so they are set afresh for each test.
class DownloadingUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The blank in the file name is intended: it has to appear as %20 in the address sent to the
    // sensors.
    container = server.folder / "Lumo600 X.l6fc";
    ASSERT_TRUE(zent::testing::writeUpdateContainer(container, "Lumo600_Application_5.ldr", application, 400000));
    // The test fixture's server only reserved the port; the update makes its own server there.
    Controller::httpServerSettings = zent::fileserver::HttpServerSettings{};
    Controller::httpServerSettings.listenNicAddress = "127.0.0.1";
    Controller::httpServerSettings.listenPort = server.settings.listenPort;
    Controller::setDownloadingUpdateCallbacks(Streams::updaterLine, Streams::serverLine, Streams::progressCallback);
    Streams::instance().clear();
  }
  void TearDown() override {
    // The sensor objects go first, while the drivers and hosts they use still exist.
    sensors.clear();
    Controller::setDownloadingUpdateCallbacks(nullptr, nullptr, nullptr);
  }

  // The host at ip, started, with devices at the UTP addresses.
  UdpSensorHost& hostAt(const std::string& ip, std::initializer_list<uint8_t> addresses) {
    // The hosts are held by pointer, so the returned reference stays valid when a later call makes
    // the vector grow.
    auto& host = *hosts.emplace_back(std::make_unique<UdpSensorHost>(ip));
    for (uint8_t utp : addresses) {
      zent::sensorsim::SimulatedSensor& simulated = host.addSensor(utp, "SN-" + ip + "-" + std::to_string(utp));
      Device& device = devices[ip + "#" + std::to_string(utp)];
      device.flash = zent::sensorsim::addFlashHandlers(simulated);
      // The update handlers write to the same flash that the flash handlers serve, so the test can
      // compare what an update has really stored. This is linked before the host starts.
      device.state->flashMemory = device.flash;
      device.state->restartSilentMs = 30;
      zent::sensorsim::addUpdateHandlers(simulated, device.state);
    }
    host.start();
    return host;
  }
  // Makes a separate object from the registry's sensor. The fixture owns it, and the returned
  // pointer is good until TearDown.
  Lumo600* sensorAt(const std::string& address) {
    return sensors.emplace_back(std::make_unique<Lumo600>(*drivers->registry.getSensorFor("udp://" + address))).get();
  }
  // The address must have been given to hostAt before, as the lookup would otherwise add a device
  // whose flash is null.
  bool flashHoldsApplication(const std::string& address) {
    Device& device = devices[address];
    std::lock_guard<std::mutex> guard(device.flash->mutex);
    // Turns the absolute flash address into an index of the memory block, which begins at the base
    // address.
    auto area = device.flash->memory.begin() + (0x20200000 - FlashState::base);
    // The cast matters where char is signed: a byte such as 0x80 would be -128 on one side and 128
    // on the other.
    return std::equal(application.begin(), application.end(), area,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  }
  // Counts the install requests the device recorded, repeated ones included. An address that was
  // not set up yields 0, since the lookup adds an empty device.
  int installsOf(const std::string& address) {
    std::lock_guard<std::mutex> guard(devices[address].state->mutex);
    return static_cast<int>(devices[address].state->installedUris.size());
  }

  const std::vector<char> application = zent::testing::imageBytes(100000, 5);
  zent::testing::ServerFixture server;
  std::string container;
  zent::testing::TestTime time{100};
  // Left empty by SetUp, because each test registers its own addresses.
  std::unique_ptr<zent::testing::RegisteredDrivers> drivers;
  std::vector<std::unique_ptr<UdpSensorHost>> hosts;
  std::map<std::string, Device> devices;
  // Declared last and so destroyed first, before the hosts and drivers.
  std::vector<std::unique_ptr<Lumo600>> sensors;
};

} // namespace

TEST_F(DownloadingUpdateTest, TwoGroupsAreUpdatedAndSlavesTakeTheirMastersResult) {
  drivers = std::make_unique<zent::testing::RegisteredDrivers>("127.0.9.40,127.0.9.41");
  hostAt("127.0.9.40", {1, 2, 3});
  hostAt("127.0.9.41", {1, 2});
  // The first group starts with a slave on purpose, so the update has to find the master by its
  // UTP address 1 and not by its place in the list.
  Controller::Lumo600List list{sensorAt("127.0.9.40#2"), sensorAt("127.0.9.40#1"), sensorAt("127.0.9.40#3"),
                               sensorAt("127.0.9.41#1"), sensorAt("127.0.9.41#2")};
  Controller::UpdateResultMap results;
  // Starting from failed means that a passed result can only come from the update itself.
  for (Lumo600* sensor : list) results[sensor].result = CONTAINER_UPDATE_FAILED;
  int user = 0;

  // The caller's sensor objects keep their spontaneous messages through the updaters' temporary objects.
  static std::atomic<int> spontaneous{0};
  for (Lumo600* sensor : list) {
    // The handler captures nothing and reaches the counter because that is static.
    sensor->getSpontaneousHandlers().registerHandler('x', 0x10, [](Lumo600Base*, const Utp20Message*) { ++spontaneous; });
  }

  EXPECT_TRUE(Controller::performDownloadingUpdate(container, list, results, &user, Streams::containerCallback));

  const Utp20Message message(252, 1, 'x', 0x10, '*', 0, nullptr);
  ASSERT_TRUE(hosts[0]->sendToLastPeer(message, 2));
  EXPECT_TRUE(zent::testing::eventually([&] { return spontaneous > 0; }));
  // Five objects registered the handler, but the message comes from one sensor, so it may be
  // counted once only.
  EXPECT_EQ(spontaneous, 1);

  for (Lumo600* sensor : list) EXPECT_EQ(results[sensor].result, CONTAINER_UPDATE_PASSED);
  for (const char* master : {"127.0.9.40#1", "127.0.9.41#1"}) {
    SCOPED_TRACE(master);
    EXPECT_TRUE(flashHoldsApplication(master));
    std::lock_guard<std::mutex> guard(devices[master].state->mutex);
    EXPECT_EQ(devices[master].state->runningVersion, "5");
    EXPECT_EQ(devices[master].state->workingMode, 67);
    // Comparing the whole list also shows that one install request was enough.
    EXPECT_EQ(devices[master].state->installedUris,
              std::vector<std::string>{"http://127.0.0.1:" + std::to_string(server.settings.listenPort) +
                                       "/Lumo600%20X.l6fc"});
  }
  // Slaves are set to the update's working mode and asked nothing else.
  for (const char* slave : {"127.0.9.40#2", "127.0.9.40#3", "127.0.9.41#2"}) {
    SCOPED_TRACE(slave);
    EXPECT_EQ(installsOf(slave), 0);
    std::lock_guard<std::mutex> guard(devices[slave].state->mutex);
    EXPECT_EQ(devices[slave].state->workingMode, 67);
  }

  Streams& streams = Streams::instance();
  std::lock_guard<std::mutex> guard(streams.mutex);
  // The container callback: every report of the first master, then of the second.
  ASSERT_FALSE(streams.container.empty());
  // Each progress value must have led to one container report; the comparison by index below
  // relies on that.
  EXPECT_EQ(streams.container.size(), streams.progress.size());
  Lumo600* first = list.front();
  // The masters are at positions 1 and 3 of the list.
  Lumo600* masters[] = {*std::next(list.begin()), *std::next(list.begin(), 3)};
  // Index of the second master's first report. 0 can mean "not seen yet" because report 0 has to
  // belong to the first master.
  size_t switchAt = 0;
  for (size_t i = 0; i < streams.container.size(); ++i) {
    const auto& report = streams.container[i];
    EXPECT_EQ(report.user, &user);
    EXPECT_EQ(report.state, UNDEFINED_STATE);
    EXPECT_EQ(report.steps, 6u);
    // This is the float 0.3 widened to double, so it can be compared exactly; 0.3 as a double
    // would differ.
    EXPECT_EQ(report.totalPercent, 0.30000001192092896);
    EXPECT_EQ(report.step, static_cast<unsigned>(streams.progress[i].first));
    EXPECT_EQ(report.stepPercent, static_cast<double>(streams.progress[i].second));
    if (switchAt == 0 && report.sensor == masters[1]) switchAt = i;
    // If the second master began at report 12, reports 0 to 11 must name the first master and
    // those from 12 on the second. A return to the first master would fail here.
    EXPECT_EQ(report.sensor, switchAt == 0 || i < switchAt ? masters[0] : masters[1]);
  }
  EXPECT_NE(first, masters[0]);
  // Needed before switchAt - 1 is used as an index below, since 0 would wrap around.
  ASSERT_GT(switchAt, 0u);
  // Each updater begins with its initial report and ends with its final one.
  EXPECT_EQ(streams.progress.front(), std::make_pair(DL_UPDATE_STATE_INITIAL, 0.0f));
  EXPECT_EQ(streams.progress[switchAt - 1], std::make_pair(DL_UPDATE_STATE_DONE, 1.0f));
  EXPECT_EQ(streams.progress[switchAt], std::make_pair(DL_UPDATE_STATE_INITIAL, 0.0f));
  EXPECT_EQ(streams.progress.back(), std::make_pair(DL_UPDATE_STATE_DONE, 1.0f));
  // The updaters' lines and the server's.
  size_t runs = 0;
  for (size_t at = streams.updaterLines.find("[runUpdate]\n"); at != std::string::npos;
       at = streams.updaterLines.find("[runUpdate]\n", at + 1)) {
    ++runs;
  }
  // One run per group: slaves get no updater of their own.
  EXPECT_EQ(runs, 2u);
  // One server serves both groups, so it announces itself once.
  EXPECT_EQ(std::count(streams.serverLines.begin(), streams.serverLines.end(),
                       "Now listening on interface 127.0.0.1:" + std::to_string(server.settings.listenPort)),
            1);
  // A lower bound, as each of the two masters has to fetch the file but may ask for it more than
  // once.
  EXPECT_GE(std::count_if(streams.serverLines.begin(), streams.serverLines.end(),
                          [](const std::string& line) { return line.find("GET /Lumo600%20X.l6fc") != std::string::npos; }),
            2);
}

TEST_F(DownloadingUpdateTest, AFailedMasterFailsItsOwnGroupOnly) {
  drivers = std::make_unique<zent::testing::RegisteredDrivers>("127.0.9.42,127.0.9.43");
  hostAt("127.0.9.42", {1, 2});
  hostAt("127.0.9.43", {1, 2});
  {
    // The block frees the mutex before the update starts, because the simulated device needs its
    // state then.
    std::lock_guard<std::mutex> guard(devices["127.0.9.42#1"].state->mutex);
    devices["127.0.9.42#1"].state->downloadFails = true;
  }
  Controller::Lumo600List list{sensorAt("127.0.9.42#1"), sensorAt("127.0.9.42#2"), sensorAt("127.0.9.43#1"),
                               sensorAt("127.0.9.43#2")};
  Controller::UpdateResultMap results;
  for (Lumo600* sensor : list) results[sensor].result = CONTAINER_UPDATE_FAILED;

  // One failed group makes the whole call return false, although the other group is still updated.
  EXPECT_FALSE(Controller::performDownloadingUpdate(container, list, results, nullptr, nullptr));
  auto it = list.begin();
  EXPECT_EQ(results[*it++].result, CONTAINER_UPDATE_FAILED);
  EXPECT_EQ(results[*it++].result, CONTAINER_UPDATE_FAILED);
  EXPECT_EQ(results[*it++].result, CONTAINER_UPDATE_PASSED) << "its own updater ended finalized";
  EXPECT_EQ(results[*it++].result, CONTAINER_UPDATE_PASSED);
  EXPECT_EQ(installsOf("127.0.9.42#1"), 2) << "one retry";
  EXPECT_TRUE(flashHoldsApplication("127.0.9.43#1"));
  EXPECT_FALSE(flashHoldsApplication("127.0.9.42#1"));
}

// A refused working mode is reported in the result map alone: the call still returns true, and no
// install request goes to the sensor that refused.
TEST_F(DownloadingUpdateTest, WorkingModeFailuresAndASlaveWithoutItsMaster) {
  drivers = std::make_unique<zent::testing::RegisteredDrivers>("127.0.9.44,127.0.9.45,127.0.9.46");
  hostAt("127.0.9.44", {1});
  hostAt("127.0.9.45", {1});
  hostAt("127.0.9.46", {1, 4});
  for (const char* refused : {"127.0.9.44#1", "127.0.9.45#1"}) {
    std::lock_guard<std::mutex> guard(devices[refused].state->mutex);
    devices[refused].state->workingModeRefused = true;
  }
  Lumo600* refusedFirst = sensorAt("127.0.9.44#1");
  Lumo600* refusedSecond = sensorAt("127.0.9.45#1");
  Lumo600* orphan = sensorAt("127.0.9.46#4");
  // Exists during the first update but is not in its list, which shows that the orphan's master is
  // not brought in on its own.
  Lumo600* asked = sensorAt("127.0.9.46#1");
  Controller::Lumo600List list{refusedFirst, refusedSecond, orphan};
  Controller::UpdateResultMap results;
  for (Lumo600* sensor : list) results[sensor].result = CONTAINER_UPDATE_FAILED;
  // The orphan's master is not in the list; the orphan is still set to the working mode.
  EXPECT_TRUE(Controller::performDownloadingUpdate(container, list, results, nullptr, nullptr));
  EXPECT_EQ(results[refusedFirst].result, CONTAINER_SET_WORKING_MODE_FAILED);
  EXPECT_EQ(results[refusedSecond].result, CONTAINER_SET_WORKING_MODE_FAILED);
  // Still the value it was given above: with no master in the list there is no result to take
  // over.
  EXPECT_EQ(results[orphan].result, CONTAINER_UPDATE_FAILED);
  // Uses count because the index operator would add the very entry whose absence is checked.
  EXPECT_EQ(results.count(asked), 0u);
  {
    std::lock_guard<std::mutex> guard(devices["127.0.9.46#4"].state->mutex);
    EXPECT_EQ(devices["127.0.9.46#4"].state->workingMode, 67);
  }
  EXPECT_EQ(installsOf("127.0.9.44#1") + installsOf("127.0.9.45#1"), 0);

  // Two refusals in a row, then a master that is asked and updated.
  Controller::Lumo600List next{refusedFirst, refusedSecond, asked};
  // The map is empty this time, so the passed result below must have been entered by the update.
  results.clear();
  EXPECT_TRUE(Controller::performDownloadingUpdate(container, next, results, nullptr, nullptr));
  EXPECT_EQ(results[asked].result, CONTAINER_UPDATE_PASSED);
  EXPECT_EQ(installsOf("127.0.9.46#1"), 1);
}

TEST_F(DownloadingUpdateTest, APathPrefixIsWhereTheServerOffersTheFile) {
  drivers = std::make_unique<zent::testing::RegisteredDrivers>("127.0.9.47");
  hostAt("127.0.9.47", {1});
  // Given without slashes; the address gets them on both sides, as in "/upd/Lumo600%20X.l6fc".
  // SetUp replaces the settings, so the prefix does not reach later tests.
  Controller::httpServerSettings.pathPrefix = "upd";
  Controller::Lumo600List list{sensorAt("127.0.9.47#1")};
  Controller::UpdateResultMap results;
  EXPECT_TRUE(Controller::performDownloadingUpdate(container, list, results, nullptr, nullptr));
  EXPECT_EQ(results[list.front()].result, CONTAINER_UPDATE_PASSED);
  std::lock_guard<std::mutex> guard(devices["127.0.9.47#1"].state->mutex);
  EXPECT_EQ(devices["127.0.9.47#1"].state->installedUris,
            std::vector<std::string>{"http://127.0.0.1:" + std::to_string(server.settings.listenPort) +
                                     "/upd/Lumo600%20X.l6fc"});
}

TEST_F(DownloadingUpdateTest, AFileTheServerCannotReadStopsTheUpdateAndFreesThePort) {
  drivers = std::make_unique<zent::testing::RegisteredDrivers>("127.0.9.48");
  hostAt("127.0.9.48", {1});
  Controller::Lumo600List list{sensorAt("127.0.9.48#1")};
  Controller::UpdateResultMap results;
  results[list.front()].result = CONTAINER_UPDATE_FAILED;
  // The exception leaves the call before any result is written, so the entry keeps its starting
  // value.
  EXPECT_ANY_THROW(Controller::performDownloadingUpdate(server.folder / "missing.l6fc", list, results, nullptr, nullptr));
  EXPECT_EQ(results[list.front()].result, CONTAINER_UPDATE_FAILED);
  // The server is gone: the next update listens on the same port.
  EXPECT_TRUE(Controller::performDownloadingUpdate(container, list, results, nullptr, nullptr));
}

// With port 0 the system picks the server's port, and the sensors are sent that one.
TEST_F(DownloadingUpdateTest, WithPortZeroTheUriNamesThePortTheServerListensOn) {
  drivers = std::make_unique<zent::testing::RegisteredDrivers>("127.0.9.49");
  hostAt("127.0.9.49", {1});
  // Replaces the port reserved by the fixture, so the real number is known only from the server's
  // own log line.
  Controller::httpServerSettings.listenPort = 0;
  Controller::Lumo600List list{sensorAt("127.0.9.49#1")};
  Controller::UpdateResultMap results;
  EXPECT_TRUE(Controller::performDownloadingUpdate(container, list, results, nullptr, nullptr));
  EXPECT_EQ(results[list.front()].result, CONTAINER_UPDATE_PASSED);
  std::string listening;
  {
    std::lock_guard<std::mutex> guard(Streams::instance().mutex);
    for (const auto& line : Streams::instance().serverLines) {
      // rfind with position 0 tests whether the line starts with the text. That text is 37
      // characters long, so what is left is the port.
      if (line.rfind("Now listening on interface 127.0.0.1:", 0) == 0) listening = line.substr(37);
    }
  }
  ASSERT_FALSE(listening.empty());
  // The log must name the port the system chose, not the 0 that was asked for.
  EXPECT_NE(listening, "0");
  std::lock_guard<std::mutex> guard(devices["127.0.9.49#1"].state->mutex);
  EXPECT_EQ(devices["127.0.9.49#1"].state->installedUris,
            std::vector<std::string>{"http://127.0.0.1:" + listening + "/Lumo600%20X.l6fc"});
}
