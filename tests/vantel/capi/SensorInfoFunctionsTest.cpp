// Sensor information, sensor groups, FPGA registers and the sensor-wide requests through the C
// functions, over the UDP driver against simulated sensors on their own loopback addresses.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/DeviceHandlers.h"
#include "tools/sensorsim/FpgaHandlers.h"
#include "tools/sensorsim/SensorInfoHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/capi/Handles.h"

using zent::capi::handleOf;
using zent::sensorsim::Fault;
using zent::sensorsim::UdpSensorHost;

namespace {

// Calls the C functions as a C program would and compares each result with the state of the
// simulated sensors. Tests that need a sensor build a SimulatedSensors, which starts the hosts,
// then the driver, then makes one C sensor object per host. Requests go out through those objects,
// and the tests plant or read register and device values in the handlers' state while holding its
// mutex. A text getter fills a string that the caller makes and must free; this helper copies the
// text out before it deletes the string.
std::string textOf(zent_string* (*get)(zent_string*, const zent_SensorInfo*), const zent_SensorInfo* info) {
  zent_string* result = get(string_new(""), info);
  std::string text = *zent::capi::objectOf(result);
  string_delete(result);
  return text;
}

// Simulated sensors at ip#1 of one host each, with the sensor-information, FPGA and device
// handlers, and one started driver that reaches them all.
class SimulatedSensors {
public:
  // The vectors run in parallel: index i in each of them belongs to ips[i]. Every host is started
  // and its address enabled before the driver starts, and the sensor objects come last because
  // they are made from the sensors that the running driver returns.
  explicit SimulatedSensors(const std::vector<std::string>& ips) : driver(join(ips)) {
    for (const auto& ip : ips) {
      hosts.push_back(std::make_unique<UdpSensorHost>(ip));
      auto& simulated = hosts.back()->addSensor(1, "SN-" + ip);
      simulatedSensors.push_back(&simulated);
      zent::sensorsim::addSensorInfoHandlers(simulated);
      service.push_back(zent::sensorsim::addServiceHandlers(simulated));
      fpga.push_back(zent::sensorsim::addFpgaHandlers(simulated));
      device.push_back(zent::sensorsim::addDeviceHandlers(simulated));
      // The handlers are added before the host starts, so that the first request already finds
      // them.
      hosts.back()->start();
      driver.enableAddress(hosts.back()->sensorAddress(1), nullptr);
    }
    driver.startupDriver();
    for (auto& host : hosts) sensors.push_back(lumo600_Lumo600_new(handleOf(driver.getSensor(host->sensorAddress(1)))));
  }
  // The C sensor objects go first, while the driver they were made from still exists. The members
  // then fall in reverse order of declaration: the driver before the hosts it talks to.
  ~SimulatedSensors() {
    for (zent_Lumo600* sensor : sensors) lumo600_Lumo600_delete(sensor);
  }

  static std::string join(const std::vector<std::string>& ips) {
    std::string text;
    for (const auto& ip : ips) text += (text.empty() ? "" : ",") + ip;
    return text;
  }

  // Declared before the driver so that the hosts outlive it. The pointers to hosts keep each one
  // in place while the vector grows.
  std::vector<std::unique_ptr<UdpSensorHost>> hosts;
  // Not owned: each points to the sensor that addSensor returned from the host at the same index.
  std::vector<zent::sensorsim::SimulatedSensor*> simulatedSensors;
  std::vector<std::shared_ptr<zent::sensorsim::FpgaState>> fpga;
  std::vector<std::shared_ptr<zent::sensorsim::DeviceState>> device;
  std::vector<std::shared_ptr<zent::sensorsim::ServiceState>> service;
  zent::testing::TestUdpDriver driver;
  std::vector<zent_Lumo600*> sensors;
};

TEST(CapiSensorInfo, OneLibraryOwnedRecordHoldsTheLastSensorsValues) {
  SimulatedSensors s({"127.0.10.40", "127.0.10.41"});
  zent_SensorInfo* first = lumo600_Lumo600_getSensorInfo(s.sensors[0], false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(textOf(lumo600_SensorInfo_getSerial, first), "SN-127.0.10.40");
  // This value, the door number and the firmware version are not set by the test; they are what
  // the simulated sensor reports by default.
  EXPECT_EQ(lumo600_SensorInfo_getFunctionArea(first), 0x0102);
  EXPECT_EQ(lumo600_SensorInfo_getDoorNumber(first), 7);
  EXPECT_EQ(textOf(lumo600_SensorInfo_getFirmwareVersion, first), "3.1.0");
  // Position 0 means that the URL begins with this text; what follows the address is left open.
  EXPECT_EQ(textOf(lumo600_SensorInfo_getUrl, first).find("udp://127.0.10.40"), 0u);
  zent_SensorInfo* second = lumo600_Lumo600_getSensorInfo(s.sensors[1], false);
  EXPECT_EQ(second, first);
  EXPECT_EQ(textOf(lumo600_SensorInfo_getSerial, first), "SN-127.0.10.41");
  EXPECT_EQ(textOf(lumo600_SensorInfo_getDriverName, first), "UTP-over-UDP");

  // A caller's own record has empty texts and is freed by the caller.
  zent_SensorInfo* own = lumo600_SensorInfo_new();
  // The getters share one signature, which lets the braced list deduce a single function pointer
  // type.
  for (auto get : {lumo600_SensorInfo_getSerial, lumo600_SensorInfo_getTypeName, lumo600_SensorInfo_getUrl,
                   lumo600_SensorInfo_getDriverName, lumo600_SensorInfo_getDriverVersion, lumo600_SensorInfo_getFirmwareName,
                   lumo600_SensorInfo_getFirmwareVersion, lumo600_SensorInfo_getFirmwareTimestamp, lumo600_SensorInfo_getLocation,
                   lumo600_SensorInfo_getUsage, lumo600_SensorInfo_getIconName}) {
    EXPECT_EQ(textOf(get, own), "");
  }
  lumo600_SensorInfo_delete(own);

  zent_SensorInfoProvider* view = lumo600_SensorInfoProvider_assignLumo600(s.sensors[0]);
  ASSERT_NE(view, nullptr);
  // The shared record last held the second sensor's values, so the first sensor's serial shows
  // that the view asks its own sensor.
  EXPECT_EQ(zent::capi::objectOf(view)->getSensorInfo(false).getSerial(), "SN-127.0.10.40");
  EXPECT_EQ(lumo600_SensorInfoProvider_assignLumo600(nullptr), nullptr);
}

TEST(CapiSensorGroups, CountsTextsAndRemoveAndDeleteAll) {
  SimulatedSensors s({"127.0.10.50"});
  // Made with new because the C delete function at the end of the test takes it over.
  auto* group = new zent::lumo600::SensorGroup(4, "front door", "car 1", "left", 0x0102, 7);
  // Three sensor objects over the one simulated sensor: the group destroys them itself.
  std::vector<zent_Lumo600*> members;
  // The sensor object in s.sensors is a fourth one outside the group; the fixture deletes that one
  // itself.
  for (int i = 0; i < 3; ++i) {
    members.push_back(lumo600_Lumo600_new(handleOf(s.driver.getSensor(s.hosts[0]->sensorAddress(1)))));
    group->addSensor(zent::capi::objectOf(members.back()));
  }
  zent_SensorGroup* handle = handleOf(group);
  EXPECT_EQ(lumo600_SensorGroup_getGroupNumber(handle), 4);
  EXPECT_EQ(lumo600_SensorGroup_getSensorCount(handle), 3);
  // The first sensor added is the master and the other two are slaves. Slave index 1 is therefore
  // members[2], and index 2 lies past the end and gives null.
  EXPECT_EQ(lumo600_SensorGroup_getSlaveCount(handle), 2);
  EXPECT_EQ(lumo600_SensorGroup_getMasterSensor(handle), members[0]);
  EXPECT_EQ(lumo600_SensorGroup_getSlaveSensor(handle, 1), members[2]);
  EXPECT_EQ(lumo600_SensorGroup_getSlaveSensor(handle, 2), nullptr);
  const std::pair<zent_string* (*)(zent_string*, const zent_SensorGroup*), const char*> texts[] = {
      {lumo600_SensorGroup_getDescription, "front door"}, {lumo600_SensorGroup_getLocation, "car 1"}, {lumo600_SensorGroup_getSubLocation, "left"}};
  for (const auto& [get, expected] : texts) {
    zent_string* text = get(string_new(""), handle);
    EXPECT_EQ(*zent::capi::objectOf(text), expected);
    string_delete(text);
  }
  // From here on the pointers in members are dangling and must not be used. With no sensor left
  // the slave count has to be 0, not the total less one master, which would be -1.
  lumo600_SensorGroup_removeAndDeleteAll(handle);
  EXPECT_EQ(lumo600_SensorGroup_getSlaveCount(handle), 0);
  EXPECT_EQ(lumo600_SensorGroup_getMasterSensor(handle), nullptr);
  lumo600_SensorGroup_delete(handle);
}

TEST(CapiFpga, SixteenBitRegistersLowByteFirst) {
  SimulatedSensors s({"127.0.10.60"});
  zent_Lumo600* sensor = s.sensors[0];
  // The 16-bit value is sent as two single-byte writes: 0x3B, the low byte, to register 4 and then
  // 0x2A to register 5.
  ASSERT_EQ(lumo600_FpgaController_setThresholdRegister(sensor, 0x2A3B), SENSOR_OK);
  {
    // The lock ends with this block, so it is not held while the next C call waits for the
    // simulated sensor's answer.
    std::lock_guard<std::mutex> guard(s.fpga[0]->mutex);
    EXPECT_EQ(s.fpga[0]->registers[4], 0x3B);
    EXPECT_EQ(s.fpga[0]->registers[5], 0x2A);
    // Asserted because the next line reads the first element.
    ASSERT_EQ(s.fpga[0]->writes.size(), 2u);
    EXPECT_EQ(s.fpga[0]->writes[0].first, 4);
    // Plants the value that the picture period getter has to return further down.
    s.fpga[0]->registers[13] = 0x21;
  }
  uint16_t threshold = 0;
  ASSERT_EQ(lumo600_FpgaController_getThresholdRegister(sensor, &threshold), SENSOR_OK);
  EXPECT_EQ(threshold, 0x2A3B);
  // The two bytes differ, so a setter and getter that disagreed on their order would give 0x0201.
  ASSERT_EQ(lumo600_FpgaController_setSaturationRegister(sensor, 0x0102), SENSOR_OK);
  uint16_t saturation = 0;
  ASSERT_EQ(lumo600_FpgaController_getSaturationRegister(sensor, &saturation), SENSOR_OK);
  EXPECT_EQ(saturation, 0x0102);
  uint8_t period = 0;
  ASSERT_EQ(lumo600_FpgaController_getPicturePeriodRegister(sensor, &period), SENSOR_OK);
  EXPECT_EQ(period, 0x21);
  ASSERT_EQ(lumo600_FpgaController_setDebugModeRegister(sensor, 3), SENSOR_OK);
  std::lock_guard<std::mutex> guard(s.fpga[0]->mutex);
  EXPECT_EQ(s.fpga[0]->registers[31], 3);
}

// A setter stops at the failed low byte; a getter whose second read fails writes nothing.
TEST(CapiFpga, FailuresLeaveTheCallersVariableAndStopTheWrite) {
  SimulatedSensors s({"127.0.10.61"});
  // The switch is static and so outlives this test; the last line turns retries on again. With
  // retries on, the unanswered request could be sent again and the count of 1 below would not
  // hold.
  zent::lumo600::Lumo600Base::disableAutomaticRetries();
  zent_Lumo600* sensor = s.sensors[0];
  s.simulatedSensors[0]->setFault('F', 0x20, 's', Fault{Fault::Kind::NoReply});
  EXPECT_EQ(lumo600_FpgaController_setThresholdRegister(sensor, 0x2A3B), SENSOR_NO_REPLY);
  {
    std::lock_guard<std::mutex> guard(s.fpga[0]->mutex);
    EXPECT_TRUE(s.fpga[0]->writes.empty());
    // The setter is still blocked by the fault, so the bytes for the read are placed directly.
    s.fpga[0]->registers[4] = 0x3B;
    s.fpga[0]->registers[5] = 0x2A;
  }
  int seenBefore = 0;
  // Each comparison adds 0 or 1. A total of 1 means the low byte was tried once and the high byte
  // was not sent after it failed.
  for (const auto& seen : s.simulatedSensors[0]->seenRequests()) seenBefore += seen.typeHash == Utp20Message::getTypeHash('F', 0x20, 's');
  EXPECT_EQ(seenBefore, 1);

  Fault onlyFirst{Fault::Kind::AnswerOnlyAttempt};
  // The first read is answered with 0x3B and the second is not, so the getter fails with half a
  // value in hand. The 0x1111 below would reveal that half if it were stored.
  onlyFirst.number = 1;
  s.simulatedSensors[0]->setFault('F', 0x20, 'g', onlyFirst);
  uint16_t threshold = 0x1111;
  EXPECT_EQ(lumo600_FpgaController_getThresholdRegister(sensor, &threshold), SENSOR_NO_REPLY);
  EXPECT_EQ(threshold, 0x1111);
  zent::lumo600::Lumo600Base::enableAutomaticRetries();
}

TEST(CapiSensorObject, EchoTestAndWorkingMode) {
  SimulatedSensors s({"127.0.10.63"});
  zent_Lumo600* sensor = s.sensors[0];
  const char data[] = "echo me";
  // The size is 8: seven characters and the closing zero, which is echoed as well.
  EXPECT_EQ(lumo600_Lumo600Base_echoTest(sensor, data, sizeof data, 500), SENSOR_OK);
  // A sensor that changes the last byte, then one that answers with fewer bytes.
  for (const Fault::Kind wrong : {Fault::Kind::Garble, Fault::Kind::Cut}) {
    s.simulatedSensors[0]->setFault('p', 0x10, 'p', Fault{wrong, 0, 0, -1});
    // In both cases a reply does arrive, so the result is SENSOR_ERROR and not SENSOR_NO_REPLY.
    EXPECT_EQ(lumo600_Lumo600Base_echoTest(sensor, data, sizeof data, 500), SENSOR_ERROR) << static_cast<int>(wrong);
  }
  s.simulatedSensors[0]->setFault('p', 0x10, 'p', Fault{Fault::Kind::NoReply});
  EXPECT_EQ(lumo600_Lumo600Base_echoTest(sensor, data, sizeof data, 100), SENSOR_NO_REPLY);

  EXPECT_EQ(lumo600_Lumo600_setWorkingMode(sensor, 'C'), SENSOR_OK);
  // Declared after s, so the lock is released before the fixture and its state are torn down.
  std::lock_guard<std::mutex> guard(s.service[0]->mutex);
  EXPECT_EQ(s.service[0]->workingMode, 'C');
}

TEST(CapiSensorInfo, ConfigurationIsAProviderOfItsOwnValues) {
  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
  zent_SensorInfoProvider* view = lumo600_SensorInfoProvider_assignLumo600Configuration(configuration);
  ASSERT_NE(view, nullptr);
  // No driver or sensor exists in this test: a newly made configuration already offers sensor
  // information by itself.
  EXPECT_TRUE(zent::capi::objectOf(view)->hasSensorInfo());
  EXPECT_EQ(lumo600_SensorInfoProvider_assignLumo600Configuration(nullptr), nullptr);
  configuration_Lumo600Configuration_delete(configuration);
}

TEST(CapiSensorObject, ResetAndExposureControl) {
  SimulatedSensors s({"127.0.10.62"});
  EXPECT_EQ(lumo600_Lumo600_resetDsp(s.sensors[0]), SENSOR_OK);
  EXPECT_EQ(lumo600_Lumo600_enableExposureControl(s.sensors[0]), SENSOR_OK);
  {
    std::lock_guard<std::mutex> guard(s.device[0]->mutex);
    // The exact count also shows that one call causes one reset.
    EXPECT_EQ(s.device[0]->dspResets, 1);
    EXPECT_TRUE(s.device[0]->exposureControl);
  }
  EXPECT_EQ(lumo600_Lumo600_disableExposureControl(s.sensors[0]), SENSOR_OK);
  std::lock_guard<std::mutex> guard(s.device[0]->mutex);
  EXPECT_FALSE(s.device[0]->exposureControl);
}

} // namespace

