// The address-based container update end to end: simulated sensors over the UDP driver on
// loopback, with their flash, configuration and restarts, and the scaled sleeper.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/HexText.h"
#include "tests/support/TempFolder.h"
#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tests/vantel/lumo600/UpdaterTestSupport.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "tools/sensorsim/UpdateHandlers.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"

namespace {

using namespace zent::lumo600;
using zent::sensorsim::ConfigurationState;
using zent::sensorsim::FlashState;
using zent::sensorsim::MacAddress;
using zent::sensorsim::SimulatedSensor;
using zent::sensorsim::UdpSensorHost;
using zent::sensorsim::UpdateState;
using zent::testing::ContainerContents;
using Controller = FirmwareController;

constexpr uint32_t hardwareId = 0x5232;  // serials starting with 03

struct Progress {
  Lumo600* sensor;
  CONTAINER_UPDATE_STATE state;
  unsigned int phase, phases;
  double phasePercent, totalPercent;
};

// Collects progress through a static function, as the controller takes a plain function pointer
// and the tests pass no user data with it. The one instance is shared by the tests of this
// process, so SetUp empties it. The mutex lets the callback run on whichever thread the update
// reports from.
struct Reports {
  static Reports& instance() {
    static Reports reports;
    return reports;
  }
  static void callback(void*, Lumo600* sensor, CONTAINER_UPDATE_STATE state, unsigned int phase, unsigned int phases,
                       double phasePercent, double totalPercent) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().all.push_back({sensor, state, phase, phases, phasePercent, totalPercent});
  }
  // Returns a copy in order of arrival, so the caller can walk through it without holding the
  // lock. The check that the total never falls depends on that order.
  std::vector<Progress> of(Lumo600* sensor) {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<Progress> out;
    for (const Progress& p : all) {
      if (p.sensor == sensor) out.push_back(p);
    }
    return out;
  }
  std::mutex mutex;
  std::vector<Progress> all;
};

// One simulated device; a second place makes it come back there after a restart.
struct Device {
  // Shared by both places of a device. Its place number decides which of the two simulated sensors
  // answers; a number that neither was registered with, such as 5, makes the device silent.
  std::shared_ptr<UpdateState> update = std::make_shared<UpdateState>();
  // The flash of the first place only; addDevice does not keep the one it creates for the second.
  std::shared_ptr<FlashState> flash;
  std::shared_ptr<ConfigurationState> configuration;
  // Stays null, like the pointer named there, unless the device was set up to move.
  std::shared_ptr<ConfigurationState> configurationThere;
  SimulatedSensor* simulated = nullptr;
  SimulatedSensor* there = nullptr;
};

// A test first calls devicesAt, which starts the simulated devices and creates a Lumo600 for each,
// then hands a container, list and results to the controller. What arrived is afterwards read
// straight from the devices' states, each under its own mutex.
class ContainerUpdateUdpTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string application = zent::testing::hexText({{0x1000, appBytes}});
    const std::string communication = zent::testing::hexText(
        {{0x2000, {'T', 'H', 'I', 'S', ' ', 'I', 'S', ' ', 'T', 'H', 'E', ' ', 'B', 'O', 'O', 'T', ' ', 'L', 'O',
                   'A', 'D', 'E', 'R', ' ', '!', 1, 2, 3}}});
    // The tests pick files by position: 0 is the application, 1 the communication loader, 2 and 3
    // the FPGA images. Changing the order would break holdsImages as well as the containers made
    // from single entries.
    files = {{"Lumo_Application_2.ldr", {application.begin(), application.end()}},
             {"Lumo_Communication_7.ldr", {communication.begin(), communication.end()}},
             {"fpga_00.bit", fpga1},
             {"fpga_01.bit", fpga2}};
    Reports::instance().all.clear();
  }

  // Devices at 127.0.15.<n>#1 for each n, with their group configured; moved: the first one
  // comes back at 127.0.15.<first + 50> after a restart.
  void devicesAt(std::vector<int> hostNumbers, bool moved = false) {
    // This text hides the fixture's member of the same name inside this method. The member, which
    // owns the running hosts, is filled by addDevice.
    std::string hosts;
    std::vector<MacAddress> macs;
    // Built ahead of the devices, because each of them is given the addresses of the whole group.
    for (int n : hostNumbers) macs.push_back({0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(n)});
    for (size_t i = 0; i < hostNumbers.size(); ++i) {
      const std::string ip = "127.0.15." + std::to_string(hostNumbers[i]);
      hosts += (hosts.empty() ? "" : ",") + ip;
      // The reference is good only until the next emplace_back, which may move the vector's
      // elements, so it is not kept beyond this round of the loop.
      Device& device = devices.emplace_back();
      const std::string serial = "03_0041" + std::to_string(i);
      device.simulated = &addDevice(ip, serial, device, device.configuration, 0);
      zent::sensorsim::setGroupIdentity(*device.configuration, macs[i], macs, static_cast<uint8_t>(i + 1));
      if (moved && i == 0) {
        const std::string there = "127.0.15." + std::to_string(hostNumbers[i] + 50);
        hosts += "," + there;
        // The second place gets the same serial number and MAC address, so it can be recognised as
        // the same sensor at another address. For host 10 that address ends in 60.
        device.there = &addDevice(there, serial, device, device.configurationThere, 1);
        zent::sensorsim::setGroupIdentity(*device.configurationThere, macs[i], macs, 1);
        std::lock_guard<std::mutex> guard(device.update->mutex);
        device.update->restartPlace = 1;
      }
    }
    drivers = std::make_unique<zent::testing::RegisteredDrivers>(hosts);
    // Sensor objects are made for the first addresses alone. Where a moved device has gone is for
    // the update to find out.
    for (int n : hostNumbers) {
      sensors.push_back(std::make_unique<Lumo600>(
          *drivers->registry.getSensorFor("udp://127.0.15." + std::to_string(n) + "#1")));
      list.push_back(sensors.back().get());
    }
  }

  SimulatedSensor& addDevice(const std::string& ip, const std::string& serial, Device& device,
                             std::shared_ptr<ConfigurationState>& configuration, int place) {
    // Held by pointer so that the reference returned below stays valid when the vector grows.
    auto& host = *hosts.emplace_back(std::make_unique<UdpSensorHost>(ip));
    SimulatedSensor& simulated = host.addSensor(1, serial);
    configuration = zent::sensorsim::addConfigurationHandlers(simulated);
    auto flash = zent::sensorsim::addFlashHandlers(simulated);
    zent::sensorsim::addServiceHandlers(simulated);
    // For the second place the new flash is not recorded, so device.flash keeps pointing to the
    // one that receives the images before a restart.
    if (place == 0) device.flash = flash;
    {
      std::lock_guard<std::mutex> guard(device.update->mutex);
      device.update->restartSilentMs = 30;
    }
    zent::sensorsim::addUpdateHandlers(simulated, device.update, place);
    // Comes last: the handlers are in place before the host begins to answer requests.
    host.start();
    return simulated;
  }

  std::string container(const ContainerContents& contents) {
    // The name carries no version number, which keeps these containers on the address-based way;
    // compare the last test, whose file name ends in _3. A second call in the same test overwrites
    // the file.
    const std::string path = folder / "Lumo600 update.l6fc";
    EXPECT_TRUE(zent::testing::writeContainer(path, contents));
    return path;
  }

  // Counts requests at both places, since a moved device splits them between two simulated
  // sensors. Each comparison adds 1 or 0, so erase and write requests weigh the same.
  int writes(const Device& device) {
    int n = 0;
    for (SimulatedSensor* s : {device.simulated, device.there}) {
      if (s == nullptr) continue;
      for (const auto& seen : s->seenRequests()) {
        n += seen.typeHash == Utp20Message::getTypeHash('M', 0x20, 'w') ||
             seen.typeHash == Utp20Message::getTypeHash('M', 0x20, 'e');
      }
    }
    return n;
  }

  // Lets the sensor compare its flash with the four files instead of looking into the simulated
  // memory. The chain stops at the first image that does not match, and the later ones are then
  // not asked for.
  bool holdsImages(Lumo600& sensor) {
    std::vector<char> application(files[0].data.begin(), files[0].data.end());
    std::vector<char> communication(files[1].data.begin(), files[1].data.end());
    return sensor.performApplicationFirmwareVerification(application.data(), application.size(), nullptr, nullptr) ==
               SENSOR_OK &&
           sensor.performBootloaderFirmwareVerification(communication.data(), communication.size(), nullptr,
                                                        nullptr) == SENSOR_OK &&
           sensor.performFpgaImageVerification(fpga1.data(), static_cast<unsigned int>(fpga1.size()), true, nullptr,
                                               nullptr) == SENSOR_OK &&
           sensor.performFpgaImageVerification(fpga2.data(), static_cast<unsigned int>(fpga2.size()), false, nullptr,
                                               nullptr) == SENSOR_OK;
  }

  void expectProgressEndsAt100(Lumo600* sensor, unsigned int phases) {
    const auto reports = Reports::instance().of(sensor);
    // Ends only this helper when it fails, not the calling test, but that is enough to keep back()
    // below from being used on an empty vector.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().phases, phases);
    EXPECT_EQ(reports.back().phase, phases);
    EXPECT_NEAR(reports.back().totalPercent, 100.0, 1e-9);
    EXPECT_NEAR(reports.back().phasePercent, 100.0, 1e-9);
    // The total never goes back, but for a search for the restarted sensors that missed one
    // (a loaded machine answers a broadcast late): the next search waits anew from 5 %.
    const Progress* last = nullptr;
    for (const Progress& p : reports) {
      // A drop is accepted only within one restart phase and only after a wait that had reached
      // 100 %. In an update with parameters the total may then fall from 85 to 80.25, which is 80
      // for the firmware plus 5 % of the restart's 5.
      const bool searchAgain = last != nullptr && p.state == PERFORM_SENSOR_RESTART &&
                               last->state == PERFORM_SENSOR_RESTART && p.phase == last->phase &&
                               std::abs(last->phasePercent - 100.0) < 1e-9;
      if (last != nullptr && !searchAgain) {
        EXPECT_GE(p.totalPercent + 1e-9, last->totalPercent) << "the total never goes back";
      }
      last = &p;
    }
  }

  const std::vector<uint8_t> appBytes = zent::testing::loaderFile(3000, 5);
  const std::vector<unsigned char> fpga1 = zent::testing::fpgaFile(hardwareId, 16, 600, 1);
  const std::vector<unsigned char> fpga2 = zent::testing::fpgaFile(hardwareId, 16, 600, 2);
  std::vector<zent::testing::ContainerFile> files;
  zent::testing::TempFolder folder{"containerupdate"};
  zent::testing::TestTime time{100};
  // Declared before the drivers and sensors so that it is destroyed after them: the sensor objects
  // go first, then the drivers, and the hosts they talk to last.
  std::vector<std::unique_ptr<UdpSensorHost>> hosts;
  std::vector<Device> devices;
  std::unique_ptr<zent::testing::RegisteredDrivers> drivers;
  std::vector<std::unique_ptr<Lumo600>> sensors;
  Controller::Lumo600List list;
  Controller::UpdateResultMap results;
};

TEST_F(ContainerUpdateUdpTest, FullUpdateWithParametersRestartsAndFindsTheMovedSensor) {
  devicesAt({10, 11, 19}, true);
  // The parameter's bytes F4 01 are 500 with the low byte first. That is the distance between
  // neighbours, so the three sensors are expected at 0, 500 and 1000 further down.
  const std::string path = container({true, files, {}, {{0x0A00, 0, {0xF4, 0x01}}}});
  EXPECT_TRUE(Controller::performContainerUpdateForSensors(path, list, results, true, nullptr, Reports::callback));

  for (Lumo600* sensor : list) {
    EXPECT_EQ(results[sensor].result, CONTAINER_UPDATE_PASSED);
    EXPECT_TRUE(results[sensor].unchangedFirmware.empty());
    expectProgressEndsAt100(sensor, 4);
  }
  EXPECT_EQ(list.front()->getSensor()->getUrl(), "udp://127.0.15.60#1") << "the shepherd moved it";
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    EXPECT_EQ(devices[0].update->restarts, 2) << "the first restart and the final one";
  }
  // The first device is looked up in its second configuration, because it had already moved when
  // the parameters were written.
  for (const auto& [configuration, xPosition] :
       {std::pair{devices[0].configurationThere, 0}, std::pair{devices[1].configuration, 500},
        std::pair{devices[2].configuration, 1000}}) {
    std::lock_guard<std::mutex> guard(configuration->mutex);
    EXPECT_EQ(configuration->flash.getCountingGroup()->getXPosition(), xPosition) << "saved with its place in the row";
    EXPECT_EQ(configuration->saves, 1);
  }
  // The moved sensor's images are in the flash it had before the restart.
  sensors.push_back(std::make_unique<Lumo600>(*drivers->registry.getSensorFor("udp://127.0.15.10#1")));
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    // Puts the device back to its first place so that it answers there again. The lock is released
    // before the verification, which needs the device to reply.
    devices[0].update->place = 0;
  }
  EXPECT_TRUE(holdsImages(*sensors.back()));
  EXPECT_TRUE(holdsImages(*list.back()));
}

TEST_F(ContainerUpdateUdpTest, OneFailedApplicationWriteLeavesTheOtherUpdated) {
  devicesAt({12, 13});
  {
    std::lock_guard<std::mutex> guard(devices[0].flash->mutex);
    // Replaces the first device's reply to write requests by one with the command '!', so its
    // application write fails while the second device works as usual.
    devices[0].flash->edits[{0x20, 'w'}] = zent::sensorsim::replyWithCommand('!');
  }
  // The return value is true although one sensor fails: it does not stand for success on each
  // sensor, so a caller has to look into the results as well.
  ASSERT_TRUE(Controller::performContainerUpdateForSensors(container({true, files}), list, results, false, nullptr,
                                                           Reports::callback));
  EXPECT_EQ(results[list.front()].result, CONTAINER_APPLICATION_UPDATE_FAILED);
  EXPECT_EQ(results[list.back()].result, CONTAINER_UPDATE_PASSED);
  EXPECT_TRUE(holdsImages(*list.back()));
  expectProgressEndsAt100(list.back(), 2);
  std::lock_guard<std::mutex> guard(devices[0].update->mutex);
  EXPECT_EQ(devices[0].update->restarts, 0) << "a failed sensor is not restarted";
  EXPECT_EQ(devices[0].update->workingMode, 67) << "and stays in the update's working mode";
}

TEST_F(ContainerUpdateUdpTest, PartsTheSensorHasAreSkippedWithoutWrites) {
  devicesAt({14});
  ASSERT_TRUE(Controller::performContainerUpdateForSensors(container({true, files}), list, results, false, nullptr,
                                                           nullptr));
  ASSERT_EQ(results[list.front()].result, CONTAINER_UPDATE_PASSED);
  // Remembered as the baseline. The check that it is above zero matters, as otherwise an update
  // that wrote nothing at all would pass the comparison at the end.
  const int firstWrites = writes(devices[0]);
  ASSERT_GT(firstWrites, 0);
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    // Matches the 2 in Lumo_Application_2.ldr, so the application counts as present already. The
    // communication loader is recognised by the file name set below, and the FPGA images by what
    // the first run left in the flash.
    devices[0].update->runningVersion = "2";
  }
  {
    std::lock_guard<std::mutex> guard(devices[0].configuration->mutex);
    signed char name[64] = "Lumo_Communication_7.ldr";
    (void)devices[0].configuration->ram.getWriteableFirmwareGroup()->setCommunicationHexFile(name);
  }
  // Cleared between runs so that the expectations cannot be met by entries of the first one.
  results.clear();
  ASSERT_TRUE(Controller::performContainerUpdateForSensors(container({true, files}), list, results, false, nullptr,
                                                           nullptr));
  EXPECT_EQ(results[list.front()].result, CONTAINER_UPDATE_PASSED);
  EXPECT_EQ(results[list.front()].unchangedFirmware,
            (Controller::SensorFirmwareList{Controller::APPLICATION_FIRMWARE, Controller::COMMUNICATION_FIRMWARE,
                                            Controller::FPGA1_FIRMWARE, Controller::FPGA2_FIRMWARE}));
  EXPECT_EQ(writes(devices[0]), firstWrites) << "no erase or write request";
}

TEST_F(ContainerUpdateUdpTest, StopsBeforeAnyWrite) {
  devicesAt({16, 17});
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    devices[0].update->place = 5;  // silent
  }
  // One sensor that does not answer stops the update for the whole list. It gets the ping failure
  // itself, while the one that could be reached is marked with the general failure.
  EXPECT_FALSE(Controller::performContainerUpdateForSensors(container({true, files}), list, results, false, nullptr,
                                                            nullptr));
  EXPECT_EQ(results[list.front()].result, CONTAINER_PING_FAILED);
  EXPECT_EQ(results[list.back()].result, CONTAINER_UPDATE_FAILED);
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    devices[0].update->place = 0;
  }
  // The second image is made for hardware id 0x7777, so just one of the two fits these sensors.
  // The call still returns true, and the mismatch appears in each sensor's result.
  std::vector<zent::testing::ContainerFile> oneFitting = {files[0], files[2],
                                                          {"fpga_01.bit", zent::testing::fpgaFile(0x7777)}};
  results.clear();
  EXPECT_TRUE(Controller::performContainerUpdateForSensors(container({true, oneFitting}), list, results, false,
                                                           nullptr, nullptr));
  for (Lumo600* sensor : list) EXPECT_EQ(results[sensor].result, CONTAINER_FPGA_FILE_COUNT_MISMATCH);

  // Here the container itself is refused, so the call returns false and both sensors get the same
  // result. The third .ldr file is one more than the application and communication loaders.
  const std::vector<std::pair<std::vector<zent::testing::ContainerFile>, CONTAINER_UPDATE_RESULT>> refused = {
      {{files[0], {"fpga_00.bit", zent::testing::fpgaFile(hardwareId, 0)}}, CONTAINER_FPGA_FILE_INVALID},
      {{files[0], files[1], {"other.ldr", {1}}}, CONTAINER_TOO_MANY_LOADER_FILES}};
  for (const auto& [refusedFiles, result] : refused) {
    results.clear();
    EXPECT_FALSE(Controller::performContainerUpdateForSensors(container({true, refusedFiles}), list, results, false,
                                                              nullptr, nullptr));
    for (Lumo600* sensor : list) EXPECT_EQ(results[sensor].result, result);
  }
  // Checked once at the end for all the attempts above, since the count covers the whole test.
  for (const Device& device : devices) EXPECT_EQ(writes(device), 0);
}

TEST_F(ContainerUpdateUdpTest, OlderApplicationsTakeFpgaImagesWithoutTheirIdBytes) {
  devicesAt({15});
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    devices[0].update->runningVersion = "1.0.0.3500";
  }
  {
    std::lock_guard<std::mutex> guard(devices[0].configuration->mutex);
    (void)devices[0].configuration->ram.getWriteableFirmwareGroup()->setActiveDspFirmware(
        static_cast<zent::configuration::FirmwareGroup::DspFirmware>(0));
  }
  // Removes the eight bytes from offset 20 up to, but not including, 28. The 16 is the value given
  // to fpgaFile when the images were made, and the 4 and 12 count from there.
  const auto stripped = [](std::vector<unsigned char> file) {
    file.erase(file.begin() + 16 + 4, file.begin() + 16 + 12);
    return file;
  };
  const std::vector<zent::testing::ContainerFile> fpgaOnly = {files[2], files[3]};
  // The second run shows that the images are not recognised as present: the flash holds the
  // shortened form, so comparing it with the full file fails and they are sent again.
  for (int run = 0; run < 2; ++run) {
    results.clear();
    ASSERT_TRUE(Controller::performContainerUpdateForSensors(container({true, fpgaOnly}), list, results, false,
                                                             nullptr, nullptr));
    EXPECT_EQ(results[list.front()].result, CONTAINER_UPDATE_PASSED);
    EXPECT_TRUE(results[list.front()].unchangedFirmware.empty()) << "the check compares the unstripped file";
  }
  Lumo600& sensor = *list.front();
  for (const auto& [file, first] : {std::pair{fpga1, true}, std::pair{fpga2, false}}) {
    const auto image = stripped(file);
    EXPECT_EQ(sensor.performFpgaImageVerification(image.data(), static_cast<unsigned int>(image.size()), first,
                                                  nullptr, nullptr),
              SENSOR_OK);
    // The counterpart to the check above: if the full file matched too, the bytes would not have
    // been left out.
    EXPECT_NE(sensor.performFpgaImageVerification(file.data(), static_cast<unsigned int>(file.size()), first, nullptr,
                                                  nullptr),
              SENSOR_OK);
  }

  // A file larger than the copy's buffer is refused before anything is copied.
  results.clear();
  const std::vector<zent::testing::ContainerFile> oversized = {
      {"fpga_00.bit", zent::testing::fpgaFile(hardwareId, 16, 0x20400)}, files[3]};
  // Returns true once more, as the container is accepted and only the sensor's own update fails,
  // at the first image.
  EXPECT_TRUE(Controller::performContainerUpdateForSensors(container({true, oversized}), list, results, false, nullptr,
                                                           nullptr));
  EXPECT_EQ(results[list.front()].result, CONTAINER_FIRST_FPGA_UPDATE_FAILED);
}

TEST_F(ContainerUpdateUdpTest, AVersionThreeContainerIsDownloadedByTheSensors) {
  devicesAt({18});
  // These settings are static and would carry over into other tests, so they start from defaults
  // here and go back to them right after the update.
  Controller::httpServerSettings = zent::fileserver::HttpServerSettings{};
  Controller::httpServerSettings.listenNicAddress = "127.0.0.1";
  Controller::httpServerSettings.listenPort = zent::testing::freePort();
  // The 3 in the name is what selects the download, so the container helper with its name without
  // a version cannot be used here.
  const std::string path = folder / "Lumo600_Application_3.l6fc";
  ASSERT_TRUE(zent::testing::writeContainer(path, {true, files}));
  EXPECT_TRUE(Controller::performContainerUpdateForSensors(path, list, results, false, nullptr, nullptr));
  Controller::httpServerSettings = zent::fileserver::HttpServerSettings{};
  EXPECT_EQ(results[list.front()].result, CONTAINER_UPDATE_PASSED);
  {
    std::lock_guard<std::mutex> guard(devices[0].update->mutex);
    // The update must have been asked for exactly once, by address. Together with the zero writes
    // below this shows that the sensor fetched the file itself.
    EXPECT_EQ(devices[0].update->installedUris.size(), 1u);
  }
  EXPECT_EQ(writes(devices[0]), 0) << "nothing written address-based";
}

} // namespace
