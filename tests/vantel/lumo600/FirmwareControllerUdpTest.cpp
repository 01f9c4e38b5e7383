// The firmware controller of sensor objects over the UDP driver against simulated sensors that
// tell their identity and firmware: the cached sensor information, the firmware version and
// the update methods of a list of sensors. Each test has its own loopback address.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/DeviceHandlers.h"
#include "tools/sensorsim/SensorInfoHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::SensorInfoState;
using zent::sensorsim::ServiceState;
using zent::sensorsim::SimulatedSensor;
using zent::testing::TestUdpDriver;

namespace {

// Group and parameter id of the firmware version text, which the tests replace or remove.
constexpr uint16_t firmwareGroup = 0x0300;
constexpr uint16_t versionParameter = 0x0501;

// Takes no lock: the caller must hold the state's mutex, as setVersion and the version test do.
// The text is stored without a terminating zero.
void setText(SensorInfoState& state, uint16_t group, uint16_t parameter, const std::string& text) {
  state.parameters[{group, parameter}] = std::vector<uint8_t>(text.begin(), text.end());
}

// The level of each parameter read that the sensor saw.
std::vector<int> parameterReadLevels(const SimulatedSensor& sensor) {
  // Levels are listed in the order of the requests, one entry for each parameter read, so
  // comparing the whole list checks the channel and the number of reads together.
  std::vector<int> levels;
  for (const auto& seen : sensor.seenRequests()) {
    if (seen.typeHash == Utp20Message::getTypeHash('K', 0x10, 'g')) levels.push_back(seen.level);
  }
  return levels;
}

// One simulated sensor over UDP with device, service and information handlers. The states are kept
// so that a test can change, under their mutexes, what the sensor answers.
class InfoSensor : public zent::testing::UdpSensorSetup {
public:
  explicit InfoSensor(const std::string& ip)
      : UdpSensorSetup(ip), device(zent::sensorsim::addDeviceHandlers(simulated)),
        service(zent::sensorsim::addServiceHandlers(simulated)), info(zent::sensorsim::addSensorInfoHandlers(simulated)) {}
  std::shared_ptr<zent::sensorsim::DeviceState> device;
  std::shared_ptr<ServiceState> service;
  std::shared_ptr<SensorInfoState> info;
};

// Simulated sensors behind one address, one sensor object each, for the queries on a list.
class SensorList {
public:
  // The simulated sensor belongs to the host and is only pointed to here; the two states are
  // shared with its handlers.
  struct Member {
    SimulatedSensor* simulated;
    std::shared_ptr<SensorInfoState> info;
    std::shared_ptr<ServiceState> service;
  };

  // The order matters: sensors and handlers are added before the host starts to answer, the
  // addresses are enabled before the driver starts, and only then are sensor objects made from the
  // driver's sensors. Index i stands for UTP address i + 1 throughout, so the first sensor is
  // SN-1.
  SensorList(const std::string& ip, int count) : host(ip), driver(ip) {
    for (int i = 0; i < count; ++i) {
      const auto utp = static_cast<uint8_t>(1 + i);
      SimulatedSensor& s = host.addSensor(utp, "SN-" + std::to_string(utp));
      members.push_back({&s, zent::sensorsim::addSensorInfoHandlers(s), zent::sensorsim::addServiceHandlers(s)});
    }
    host.start();
    for (int i = 0; i < count; ++i) driver.enableAddress(host.sensorAddress(static_cast<uint8_t>(1 + i)), nullptr);
    driver.startupDriver();
    for (int i = 0; i < count; ++i) {
      objects.push_back(std::make_unique<Lumo600>(*driver.getSensor(host.sensorAddress(static_cast<uint8_t>(1 + i)))));
      objects.back()->setUtpTimeout(answeredMs);
    }
  }

  // The simulated sensors answer from the host's thread: the time-out only bounds a lost reply.
  static constexpr int answeredMs = 20000;
  // What never comes is not waited for long.
  static constexpr int unansweredMs = 100;

  // An empty version leaves the sensor without one, so that its read fails (and is not waited
  // for long).
  void setVersion(size_t i, const std::string& version, bool knowsInstall) {
    // The time-out follows the version: a sensor that will not answer is given 100 ms, and one
    // made readable again by a later case gets the long limit back.
    objects[i]->setUtpTimeout(version.empty() ? unansweredMs : answeredMs);
    {
      // The inner block releases the information mutex before the service mutex is taken, so the
      // two are never held together.
      std::lock_guard<std::mutex> guard(members[i].info->mutex);
      if (version.empty()) {
        members[i].info->parameters.erase({firmwareGroup, versionParameter});
      } else {
        setText(*members[i].info, firmwareGroup, versionParameter, version);
      }
    }
    std::lock_guard<std::mutex> guard(members[i].service->mutex);
    // Rebuilt from empty each time, so that a sensor which knew the install request in one case
    // does not still know it in the next.
    members[i].service->supported.clear();
    if (knowsInstall) members[i].service->supported.push_back({'W', 0x20, 'i'});
  }

  // The first n sensors as plain pointers. The objects stay with this class, so the list may not
  // outlive it.
  FirmwareController::Lumo600List list(size_t n) const {
    FirmwareController::Lumo600List sensors;
    for (size_t i = 0; i < n; ++i) sensors.push_back(objects[i].get());
    return sensors;
  }

  // Destruction runs from the bottom up: the sensor objects go first, then the driver they were
  // made from, and the host with the simulated sensors last.
  zent::sensorsim::UdpSensorHost host;
  std::vector<Member> members;
  TestUdpDriver driver;
  std::vector<std::unique_ptr<Lumo600>> objects;
};

} // namespace

// Walks one sensor object through caching, a reset and a change of icon. The number of
// capture-state requests tells at each stage whether the sensor was asked again.
TEST(FirmwareControllerUdpTest, TheInformationIsAskedOnceUntilARefreshOrADspResetAndHeldSensorsGetTheFallbackIcon) {
  InfoSensor setup("127.0.8.20");
  Lumo600 object(setup.sensor());
  const SensorInfo first = object.getSensorInfo(false);
  EXPECT_EQ(first.getUrl(), "udp://" + setup.address);
  EXPECT_EQ(first.getDriverName(), "UTP-over-UDP");
  EXPECT_EQ(first.getDriverVersion(), "1.0");
  EXPECT_EQ(first.getTypeName(), "LUMO600-E 3");
  EXPECT_EQ(first.getIconName(), "m3e");
  EXPECT_EQ(first.getGroupIndex(), zent::testing::UdpSensorSetup::defaultUtp);
  EXPECT_FALSE(first.containsErrors());
  // Every read of the information goes on the stack channel.
  EXPECT_EQ(parameterReadLevels(setup.simulated), std::vector<int>(10, Lumo600Base::stackLevel));

  {
    std::lock_guard<std::mutex> guard(setup.service->mutex);
    setup.service->capturedBy = "Pendlor at door 2";
  }
  // The sensor is already held by another application, but the cached record still says it is
  // free, and the count stays at 1.
  EXPECT_EQ(object.getSensorInfo(false).getUsage(), "-");
  EXPECT_EQ(setup.requestsOf('c', 0x10, 'g'), 1);

  // A reset may change what the sensor reports, so it drops the cached record. The next call asks
  // again, without a refresh, and finds the holder.
  ASSERT_EQ(object.resetDsp(), SENSOR_OK);
  EXPECT_FALSE(object.hasSensorInfo());
  const SensorInfo held = object.getSensorInfo(false);
  EXPECT_EQ(held.getUsage(), "Currently in use:\nPendlor at door 2");
  EXPECT_EQ(held.getIconName(), "eval");
  EXPECT_EQ(held.getSerial(), "???");
  EXPECT_FALSE(held.containsErrors());
  EXPECT_EQ(setup.requestsOf('c', 0x10, 'g'), 2);

  // The icon name is fixed when a record is read. A new fallback name therefore leaves the cached
  // record at eval and shows only after a refresh.
  object.setFallbackIconName("busy");
  EXPECT_EQ(object.getSensorInfo(false).getIconName(), "eval");
  EXPECT_EQ(object.getSensorInfo(true).getIconName(), "busy");
  EXPECT_EQ(setup.requestsOf('c', 0x10, 'g'), 3);
}

TEST(FirmwareControllerUdpTest, TheFirmwareVersionIsReadOnTheServiceChannelAndSplitAtDots) {
  InfoSensor setup("127.0.8.21");
  Lumo600 object(setup.sensor());
  // Missing parts count as zero, so 3.1 becomes 3, 1, 0, 0 and an empty text gives four zeros.
  // Parts after the fourth are ignored: 2.10.4.7.9 loses its 9.
  const struct {
    const char* text;
    unsigned int numbers[4];
  } cases[] = {
      {"3.1", {3, 1, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"2.10.4.7.9", {2, 10, 4, 7}},
      // The whole 16-character field, without a terminator.
      {"10.2.3.4.5678901", {10, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    {
      std::lock_guard<std::mutex> guard(setup.info->mutex);
      setText(*setup.info, firmwareGroup, versionParameter, c.text);
    }
    // Filled with nines, so that a zero in the result must have been written by the call and is
    // not merely left over.
    unsigned int v[4] = {9, 9, 9, 9};
    ASSERT_TRUE(FirmwareController::getFirmwareVersion(object, v[0], v[1], v[2], v[3]));
    EXPECT_EQ(std::vector<unsigned int>(v, v + 4), std::vector<unsigned int>(c.numbers, c.numbers + 4));
  }
  // One read for each of the four cases, on the service channel, whereas the information record
  // uses the stack channel. The version is read anew on each call and not taken from a cache.
  EXPECT_EQ(parameterReadLevels(setup.simulated), std::vector<int>(4, Lumo600Base::serviceLevel));

  {
    std::lock_guard<std::mutex> guard(setup.info->mutex);
    setup.info->parameters.erase({firmwareGroup, versionParameter});
  }
  // The sensor leaves the read unanswered.
  const zent::testing::AutomaticRetriesOff retriesOff;
  object.setUtpTimeout(100);
  unsigned int v[4] = {9, 9, 9, 9};
  EXPECT_FALSE(FirmwareController::getFirmwareVersion(object, v[0], v[1], v[2], v[3]));
  // A failed read leaves the caller's four numbers untouched; only the return value tells of the
  // failure.
  EXPECT_EQ(std::vector<unsigned int>(v, v + 4), std::vector<unsigned int>(4, 9));
}

// The result is what the sensors of a list have in common. In these cases versions below 3 support
// the address-based method, and versions from 3 on support the download if they know the install
// request.
TEST(FirmwareControllerUdpTest, AListSupportsOnlyTheUpdateMethodsThatAllItsSensorsSupport) {
  SensorList sensors("127.0.8.22", 3);
  const zent::testing::AutomaticRetriesOff retriesOff;
  struct Sensor {
    const char* version;  // empty: cannot be read
    bool knowsInstall;
  };
  const struct {
    const char* name;
    std::vector<Sensor> list;
    FirmwareController::UpdateMethodSet methods;
    bool readable;
  } cases[] = {
      {"empty list", {}, {UPDATE_METHOD_ADDRESSBASED, UPDATE_METHOD_DOWNLOAD}, true},
      {"versions 2 and 1", {{"2.5", true}, {"1.0", false}}, {UPDATE_METHOD_ADDRESSBASED}, true},
      {"versions 3 and 4, both knowing the install request", {{"3.1", true}, {"4.0", true}},
       {UPDATE_METHOD_DOWNLOAD}, true},
      {"versions 2 and 3", {{"2.9", true}, {"3.0", true}}, {UPDATE_METHOD_NONE}, true},
      {"version 3 without the install request", {{"3.0", true}, {"3.2", false}}, {UPDATE_METHOD_NONE}, true},
      {"an unreadable sensor first", {{"", true}, {"2.0", true}, {"2.1", true}}, {UPDATE_METHOD_NONE}, false},
      {"an unreadable sensor last", {{"3.0", true}, {"3.0", true}, {"", true}}, {UPDATE_METHOD_NONE}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.list.size(); ++i) sensors.setVersion(i, c.list[i].version, c.list[i].knowsInstall);
    FirmwareController::Lumo600List list = sensors.list(c.list.size());
    // Starts with entries that no case expects in this combination, so the call must replace the
    // set and not add to it, also when it fails.
    FirmwareController::UpdateMethodSet methods{UPDATE_METHOD_NONE, UPDATE_METHOD_DOWNLOAD};
    EXPECT_EQ(FirmwareController::getSupportedUpdateMethodsForSensors(list, methods), c.readable);
    EXPECT_EQ(methods, c.methods);
  }
}

// Two answers are kept apart: the return value says whether the sensor replied, and the reference
// argument says what it replied. A sensor without the install request is thus a success with the
// answer no.
TEST(FirmwareControllerUdpTest, DownloadingSupportIsTheAnswerToTheInstallRequestQuery) {
  SensorList sensors("127.0.8.23", 1);
  bool supported = false;
  sensors.setVersion(0, "3.0", true);
  ASSERT_TRUE(FirmwareController::getDownloadingUpdateSupport(*sensors.objects[0], supported));
  EXPECT_TRUE(supported);
  sensors.setVersion(0, "3.0", false);
  ASSERT_TRUE(FirmwareController::getDownloadingUpdateSupport(*sensors.objects[0], supported));
  EXPECT_FALSE(supported);
  // A sensor that does not answer the query: the answer is not known.
  sensors.members[0].simulated->setFault('u', 0x10, 's', zent::sensorsim::Fault{zent::sensorsim::Fault::Kind::NoReply});
  // The query will stay unanswered, so the long limit set by setVersion is replaced to keep the
  // wait short.
  sensors.objects[0]->setUtpTimeout(SensorList::unansweredMs);
  const zent::testing::AutomaticRetriesOff retriesOff;
  EXPECT_FALSE(FirmwareController::getDownloadingUpdateSupport(*sensors.objects[0], supported));
}
