/*
 * Checks how the firmware controller gathers, caches and marks a sensor's information record, and
 * how its process-wide settings, codes and buffer helpers behave. The fixture puts a simulated
 * sensor behind an in-memory driver; a test changes the simulated parameters or injects a fault,
 * asks the controller for the record and compares the fields. Whether a call really went to the
 * sensor is judged by counting capture-state requests, of which a reading of the record makes one.
 * The remaining tests use static members and free functions and need no sensor. One of them
 * expects untouched process-wide state, so tests that change a global have to put it back.
 */
#include "vantel/lumo600/FirmwareController.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/lumo600/SimulatedSensorDevice.h"
#include "tools/sensorsim/HandlerSupport.h"
#include "tools/sensorsim/SensorInfoHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/signalfiles/ChunkRecords.h"

using namespace zent::lumo600;
using zent::sensorsim::Fault;
using zent::sensorsim::SensorInfoState;
using zent::sensorsim::SimulatedSensor;
using zent::testing::InMemoryDriver;

namespace {

// The same number stands after the # in the address below, and the record reports it as the group
// index.
constexpr uint8_t utp = 4;
const std::string address = "10.0.0.7#4";
using Key = std::pair<uint16_t, uint16_t>;
// Pairs of group and parameter id, used as keys into the simulated sensor's parameter table.
const Key sensorName{0x0100, 0x0000}, sensorSerial{0x0100, 0x0002}, activeFirmware{0x0300, 0x0500},
    firmwareVersion{0x0300, 0x0501}, fpgaVersion{0x0300, 0x0502}, ownAddress{0x0500, 0x0400},
    doorNumber{0x0800, 0x0100};

// The bytes of the text without a terminating zero; the length of the value marks its end.
std::vector<uint8_t> text(const std::string& value) { return std::vector<uint8_t>(value.begin(), value.end()); }

// The members are public because the case tables below reach them from lambdas through a
// FirmwareControllerTest reference. A derived test class may not use protected members through a
// reference to its base.
class FirmwareControllerTest : public ::testing::Test {
public:
  // The sensor's handlers and the device behind the address are in place before the controller is
  // made from the driver's sensor, so its first request already finds someone to answer.
  void SetUp() override {
    state = zent::sensorsim::addSensorInfoHandlers(simulated);
    service = zent::sensorsim::addServiceHandlers(simulated);
    driver.enableAddress(address, nullptr);
    driver.setDevice(zent::testing::simulatedSensorDevice(simulated, address));
    // Every answer is in the mailbox before its read waits: the time-out only ends the reads
    // that the sensor leaves unanswered, and no answer comes late to be read twice.
    driver.answerOnTheSendersThread();
    controller = std::make_unique<FirmwareController>(*driver.getSensor(address));
    controller->setUtpTimeout(250);
  }

  // Adds the parameter or replaces its value on the sensor's side only. A record that the
  // controller has cached does not notice.
  void setParameter(Key key, std::vector<uint8_t> value) {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->parameters[key] = std::move(value);
  }
  // The sensor does not answer the parameter.
  void dropParameter(Key key) {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->parameters.erase(key);
  }
  // From now on the capture state names this application as the holder of the sensor.
  void holdBy(const std::string& application) {
    std::lock_guard<std::mutex> guard(service->mutex);
    service->capturedBy = application;
  }
  // Requests add up over the life of the simulated sensor, so tests compare running totals: a
  // cached answer leaves the number as it is, a new reading raises it by one.
  int captureReads() {
    int n = 0;
    for (const auto& seen : simulated.seenRequests()) n += seen.typeHash == Utp20Message::getTypeHash('c', 0x10, 'g');
    return n;
  }

  SimulatedSensor simulated{utp, "03_00417"};
  std::shared_ptr<SensorInfoState> state;
  std::shared_ptr<zent::sensorsim::ServiceState> service;
  InMemoryDriver driver;
  // Declared last and therefore destroyed first, while the driver whose sensor it was made from
  // still exists.
  std::unique_ptr<FirmwareController> controller;
};

} // namespace

// Follows the cache through its life: empty, filled by the first call, served without traffic,
// replaced on request and dropped by invalidation.
TEST_F(FirmwareControllerTest, TheRecordIsReadOnceAndKeptUntilRefreshedOrInvalidated) {
  EXPECT_FALSE(controller->hasSensorInfo());
  const SensorInfo info = controller->getSensorInfo(false);
  EXPECT_EQ(info.getSerial(), "03_00417");
  EXPECT_EQ(info.getTypeName(), "LUMO600-E 3");
  EXPECT_EQ(info.getUrl(), "mem://10.0.0.7#4");
  EXPECT_EQ(info.getDriverName(), "UTP-in-memory");
  EXPECT_EQ(info.getDriverVersion(), "1.0");
  EXPECT_EQ(info.getFirmwareName(), "Application");
  EXPECT_EQ(info.getFirmwareVersion(), "3.1.0");
  EXPECT_EQ(info.getFpgaFirmwareVersion(), "1A2");
  EXPECT_EQ(info.getFirmwareTimestamp(), "");
  EXPECT_EQ(info.getLocation(), "");
  EXPECT_EQ(info.getUsage(), "-");
  EXPECT_EQ(info.getIconName(), "m3e");
  EXPECT_EQ(info.getFunctionArea(), 0x0102);
  EXPECT_EQ(info.getDoorNumber(), 7);
  EXPECT_EQ(info.getGroupIndex(), utp);
  EXPECT_EQ(info.getSensor(), controller.get());
  EXPECT_FALSE(info.containsErrors());
  EXPECT_TRUE(controller->hasSensorInfo());
  EXPECT_EQ(captureReads(), 1);

  // The sensor's serial changes behind the controller's back. Without a refresh the old serial
  // comes back and the request count stays at 1; with a refresh the new one is read and the count
  // becomes 2.
  setParameter(sensorSerial, text("03_00418"));
  EXPECT_EQ(controller->getSensorInfo(false).getSerial(), "03_00417");
  EXPECT_EQ(captureReads(), 1);
  EXPECT_EQ(controller->getSensorInfo(true).getSerial(), "03_00418");
  EXPECT_EQ(captureReads(), 2);
  // Invalidation only forgets the record. The next call reads it again even though it does not ask
  // for a refresh, which makes the third request.
  controller->invalidateSensorInfo();
  EXPECT_FALSE(controller->hasSensorInfo());
  controller->getSensorInfo(false);
  EXPECT_EQ(captureReads(), 3);
}

// Being held is a regular state and not a failure: name, serial and firmware are left unread, the
// holder goes into the usage text, and the record is not marked as faulty. Function area, door
// number and FPGA version are still read.
TEST_F(FirmwareControllerTest, ASensorHeldByAnotherApplicationTellsOnlyWhereItCounts) {
  holdBy("Pendlor on ride 4");
  const SensorInfo held = controller->getSensorInfo(false);
  EXPECT_EQ(held.getUsage(), "Currently in use:\nPendlor on ride 4");
  EXPECT_EQ(held.getSerial(), "???");
  EXPECT_EQ(held.getTypeName(), "");
  EXPECT_EQ(held.getFirmwareName(), "???");
  EXPECT_EQ(held.getFirmwareVersion(), "???");
  EXPECT_EQ(held.getIconName(), controller->getFallbackIconName());
  EXPECT_EQ(held.getFunctionArea(), 0x0102);
  EXPECT_EQ(held.getDoorNumber(), 7);
  EXPECT_EQ(held.getFpgaFirmwareVersion(), "1A2");
  EXPECT_FALSE(held.containsErrors());

  // One of the reads that every record makes fails: marked.
  dropParameter(ownAddress);
  // The own address is one of the reads made even while the sensor is held. Its failure leaves the
  // group index at 0 and marks the record.
  const SensorInfo marked = controller->getSensorInfo(true);
  EXPECT_TRUE(marked.containsErrors());
  EXPECT_EQ(marked.getGroupIndex(), 0);
}

// Each case breaks exactly one read and checks which fields suffer. A failed read must not end the
// reading as a whole, and the record must be marked in every case.
TEST_F(FirmwareControllerTest, FailedReadsGiveQuestionMarksAndMarkTheRecord) {
  struct Case {
    const char* name;
    std::function<void(FirmwareControllerTest&)> arrange;
    std::function<void(const SensorInfo&)> check;
  };
  const Case cases[] = {
      {"capture state", [](FirmwareControllerTest& t) { t.simulated.setFault('c', 0x10, 'g', Fault{Fault::Kind::NoReply}); },
       [](const SensorInfo& i) {
         // If it is not known whether the sensor is held, the fields that a held sensor keeps back
         // are not read either, so the serial is unknown too and the fallback icon is used.
         EXPECT_EQ(i.getUsage(), "???");
         EXPECT_EQ(i.getSerial(), "???");
         EXPECT_EQ(i.getIconName(), FirmwareController::defaultFallbackIconName);
       }},
      {"name", [](FirmwareControllerTest& t) { t.dropParameter(sensorName); },
       [](const SensorInfo& i) {
         // The icon is derived from the name and falls back with it, while the serial, read
         // separately, is still there.
         EXPECT_EQ(i.getTypeName(), "???");
         EXPECT_EQ(i.getIconName(), "eval");
         EXPECT_EQ(i.getSerial(), "03_00417");
       }},
      {"serial", [](FirmwareControllerTest& t) { t.dropParameter(sensorSerial); },
       [](const SensorInfo& i) { EXPECT_EQ(i.getSerial(), "???"); }},
      {"active firmware", [](FirmwareControllerTest& t) { t.dropParameter(activeFirmware); },
       [](const SensorInfo& i) {
         // Without knowing which firmware is active its version is not shown as unknown but left
         // empty. The next case is the other way round: the name is known and the version gives
         // the question marks.
         EXPECT_EQ(i.getFirmwareName(), "???");
         EXPECT_EQ(i.getFirmwareVersion(), "");
       }},
      {"firmware version", [](FirmwareControllerTest& t) { t.dropParameter(firmwareVersion); },
       [](const SensorInfo& i) {
         EXPECT_EQ(i.getFirmwareName(), "Application");
         EXPECT_EQ(i.getFirmwareVersion(), "???");
       }},
      {"FPGA version", [](FirmwareControllerTest& t) { t.dropParameter(fpgaVersion); },
       [](const SensorInfo& i) { EXPECT_EQ(i.getFpgaFirmwareVersion(), "0"); }},
      {"door", [](FirmwareControllerTest& t) { t.dropParameter(doorNumber); },
       [](const SensorInfo& i) { EXPECT_EQ(i.getDoorNumber(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case: an empty fault removes the injected one, and fresh handlers bring
    // back the dropped parameter. The new state must be stored in the fixture, because
    // dropParameter works on that pointer.
    simulated.setFault('c', 0x10, 'g', Fault{});
    state = zent::sensorsim::addSensorInfoHandlers(simulated);
    c.arrange(*this);
    // A refresh is needed here, since the record of the previous case is still cached.
    const SensorInfo info = controller->getSensorInfo(true);
    EXPECT_TRUE(info.containsErrors());
    c.check(info);
  }
}

// Tables of raw parameter values and the texts expected from them. Each value is written to the
// sensor and followed by a refresh, so that no cached record answers.
TEST_F(FirmwareControllerTest, TheIconFollowsTheSensorNameAndTheFpgaVersionIsUpperCaseHex) {
  const struct {
    std::vector<uint8_t> name;
    std::string type, icon;
  } cases[] = {
      {text("LUMO600-E 3"), "LUMO600-E 3", "m3e"},
      {text("LUMO600-F"), "LUMO600-F", "m3e"},
      {text("LUMO600"), "LUMO600", "m3a"},
      {text("Lumo600-E"), "Lumo600-E", "eval"},
      // A name that fills its field without a terminator ends with the field.
      {std::vector<uint8_t>(80, 'L'), std::string(64, 'L'), "eval"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    setParameter(sensorName, c.name);
    const SensorInfo info = controller->getSensorInfo(true);
    EXPECT_EQ(info.getTypeName(), c.type);
    EXPECT_EQ(info.getIconName(), c.icon);
  }
  const struct {
    std::vector<uint8_t> value;
    const char* text;
  } versions[] = {{{0xAB, 0x00}, "AB"}, {{0, 0}, "0"}, {{0xEF, 0xBE}, "BEEF"}};
  for (const auto& v : versions) {
    setParameter(fpgaVersion, v.value);
    EXPECT_EQ(controller->getSensorInfo(true).getFpgaFirmwareVersion(), v.text);
  }
  setParameter(activeFirmware, {2});
  EXPECT_EQ(controller->getSensorInfo(true).getFirmwareName(), "Communication");
}

TEST_F(FirmwareControllerTest, TheLegacyFallbackAsksForTheOlderDeviceInformation) {
  // Selector pair (1, 1) is the firmware version, (1, 5) the firmware name.
  {
    std::lock_guard<std::mutex> guard(service->mutex);
    service->deviceInfo[{1, 1}] = "2.7";
    service->deviceInfo[{1, 5}] = "LegacyApp";
  }
  // The ordinary way to the firmware name is blocked, so the name and version expected below can
  // only come from the older device information.
  dropParameter(activeFirmware);
  // This switch is a global and not part of the controller. It is turned off again further down,
  // because a later test in the same process expects it to be off.
  enableSensorInfoLegacyFallback = true;
  const SensorInfo info = controller->getSensorInfo(false);
  EXPECT_EQ(info.getFirmwareVersion(), "2.7");
  EXPECT_EQ(info.getFirmwareName(), "LegacyApp");
  EXPECT_FALSE(info.containsErrors());

  // Only the first of the two requests is answered.
  simulated.setFault('I', 0x50, 'g', Fault{Fault::Kind::AnswerOnlyAttempt, 0, 0, 1});
  // The version is asked for first and so gets the one answer; the name request stays unanswered,
  // gives question marks and marks the record.
  const SensorInfo partly = controller->getSensorInfo(true);
  enableSensorInfoLegacyFallback = false;
  EXPECT_EQ(partly.getFirmwareVersion(), "2.7");
  EXPECT_EQ(partly.getFirmwareName(), "???");
  EXPECT_TRUE(partly.containsErrors());
}

namespace {

// Counts calls so that the test can tell that the stored pointer really leads to the function. The
// other two callbacks are only compared by address.
int updaterLines = 0;
void countUpdaterLine(const std::string&) { ++updaterLines; }
void ignoreServerLine(const std::string&) {}
void ignoreProgress(DOWNLOADING_UPDATE_STATE, float) {}

} // namespace

// Looks at static members that the whole process shares. The checks for empty values come before
// the callbacks are set, as they would fail afterwards.
TEST(FirmwareControllerStaticsTest, TheProcessWideStateStartsEmptyAndTheDownloadingCallbacksAreSetAndCleared) {
  EXPECT_EQ(FirmwareController::m_containerCallback, nullptr);
  EXPECT_EQ(FirmwareController::m_instanceForContainerCallback, nullptr);
  EXPECT_EQ(FirmwareController::m_sensorForContainerCallback, nullptr);
  EXPECT_EQ(FirmwareController::m_cbStatusUpdater, nullptr);
  EXPECT_EQ(FirmwareController::m_cbStatusServer, nullptr);
  EXPECT_EQ(FirmwareController::m_cbUpdateProgress, nullptr);
  EXPECT_EQ(FirmwareController::releaseInfoFirmware, nullptr);
  EXPECT_EQ(FirmwareController::minHexFileReleaseInfoAddress, 0u);
  EXPECT_EQ(FirmwareController::maxHexFileReleaseInfoAddress, 0u);
  EXPECT_FALSE(FirmwareController::determineHexFileReleaseInfoAddressRange);
  EXPECT_FALSE(enableSensorInfoLegacyFallback);
  // Empty texts and zero numbers until the C interface copies settings in.
  const auto& settings = FirmwareController::httpServerSettings;
  // The joined text is empty only if all three parts are empty.
  EXPECT_EQ(settings.hostedFile + settings.listenNicAddress + settings.pathPrefix, "");
  EXPECT_EQ(settings.listenPort, 0);
  EXPECT_EQ(settings.socketReadSizeMax, 0);
  EXPECT_EQ(settings.timeoutReadMs, 0);
  EXPECT_FALSE(settings.autoStart);

  FirmwareController::setDownloadingUpdateCallbacks(countUpdaterLine, ignoreServerLine, ignoreProgress);
  EXPECT_EQ(FirmwareController::m_cbStatusUpdater, &countUpdaterLine);
  EXPECT_EQ(FirmwareController::m_cbStatusServer, &ignoreServerLine);
  EXPECT_EQ(FirmwareController::m_cbUpdateProgress, &ignoreProgress);
  FirmwareController::m_cbStatusUpdater("line");
  EXPECT_EQ(updaterLines, 1);
  // The three callbacks are independent slots: a null pointer clears its own slot and leaves the
  // one in the middle set.
  FirmwareController::setDownloadingUpdateCallbacks(nullptr, ignoreServerLine, nullptr);
  EXPECT_EQ(FirmwareController::m_cbStatusUpdater, nullptr);
  EXPECT_EQ(FirmwareController::m_cbStatusServer, &ignoreServerLine);
  EXPECT_EQ(FirmwareController::m_cbUpdateProgress, nullptr);
}

// The numbers are compared as literals on purpose. Callers behind the C interface see plain
// integers, so a change that still compiles here would silently change the meaning of a code
// there.
TEST(FirmwareControllerStaticsTest, CodesThatCrossTheCInterfaceKeepTheirValues) {
  // The last value of each enumeration: a dropped or reordered name moves it.
  EXPECT_EQ(UPDATE_METHOD_DOWNLOAD, 2);
  EXPECT_EQ(PERFORM_CHANGE_CONFIGURATION, 13);
  EXPECT_EQ(CONTAINER_PARAMETER_WRONG_UPDATE_STATE, 4);
  EXPECT_EQ(DL_UPDATE_STATE_FAILED, 7);
  EXPECT_EQ(CONTAINER_PING_FAILED, 25);
  EXPECT_EQ(CONTAINER_UPDATE_FAILED, 1);
  EXPECT_EQ(CONTAINER_FPGA_FILE_INVALID, 20);
  EXPECT_EQ(FirmwareController::FPGA2_FIRMWARE, 3);
  // The record with its checksum is 336 = 0x150 bytes long. Starting at 0x1FFEB0 it ends exactly
  // at 0x200000, and starting at 0xFFEB0 at 0x100000, so start and size have to change together.
  EXPECT_EQ(FirmwareController::START_FIRMWARE_INFO_APPL, 0x1FFEB0u);
  EXPECT_EQ(FirmwareController::START_FIRMWARE_INFO_BOOT, 0xFFEB0u);
  EXPECT_EQ(FirmwareController::FIRMWARE_INFO_SIZE, 332u);
  // The 332 bytes of information plus 4 bytes of checksum.
  EXPECT_EQ(FirmwareController::FIRMWARE_INFO_WITH_CRC_SIZE, 336u);
  // The width counts as well as the values: these enumerations must stay four bytes wide, which is
  // checked at compile time.
  static_assert(sizeof(CONTAINER_UPDATE_RESULT) == 4 && sizeof(DOWNLOADING_UPDATE_STATE) == 4);
}

// A new record starts as failed, so an update that ends before it sets a result cannot be taken
// for a success.
TEST(FirmwareControllerStaticsTest, AnUpdateRecordCountsAsFailedUntilSetAndCopiesWhole) {
  FirmwareController::_UpdateInformation fresh;
  EXPECT_EQ(fresh.result, CONTAINER_UPDATE_FAILED);
  EXPECT_TRUE(fresh.unchangedFirmware.empty());
  EXPECT_TRUE(fresh.notAppliedParameters.empty());

  fresh.result = CONTAINER_CHANGE_CONFIGURATION_FAILED;
  fresh.unchangedFirmware = {FirmwareController::APPLICATION_FIRMWARE, FirmwareController::FPGA2_FIRMWARE};
  fresh.notAppliedParameters.push_back({0x0500, 0x0103, CONTAINER_UNKNOWN_SENSOR_PARAMETER});
  FirmwareController::UpdateResultMap results;
  // The null pointer serves only as a map key here and is never followed. The assignment copies
  // the lists along with the result code.
  results[nullptr] = fresh;
  const FirmwareController::_UpdateInformation& copy = results[nullptr];
  EXPECT_EQ(copy.result, CONTAINER_CHANGE_CONFIGURATION_FAILED);
  EXPECT_EQ(copy.unchangedFirmware, fresh.unchangedFirmware);
  ASSERT_EQ(copy.notAppliedParameters.size(), 1u);
  EXPECT_EQ(copy.notAppliedParameters.front().parameterId, 0x0103);
  EXPECT_EQ(copy.notAppliedParameters.front().result, CONTAINER_UNKNOWN_SENSOR_PARAMETER);
}

// The texts and the data are released by two separate functions. Both set what they freed to null,
// which is what makes a second call harmless.
TEST(FirmwareControllerStaticsTest, EmbeddedFileBuffersAreFreedAndForgotten) {
  // As the container decoder makes them: texts and data of new[].
  zent::legacy::_EMBEDDED_FILE file{};
  file.fileName = new char[1000]();
  file.secondText = new char[1000]();
  file.thirdText = new char[1000]();
  file.size = 16;
  file.data = new unsigned char[16]();
  deleteEmbeddedFileInfoStrings(file);
  EXPECT_EQ(file.fileName, nullptr);
  EXPECT_EQ(file.secondText, nullptr);
  EXPECT_EQ(file.thirdText, nullptr);
  // Freeing the texts must leave the data alone, so that a caller can drop the names and go on
  // using the content.
  EXPECT_NE(file.data, nullptr);
  deleteEmbeddedFileData(file);
  EXPECT_EQ(file.data, nullptr);
  // Again, on the emptied record: nothing left to free.
  deleteEmbeddedFileInfoStrings(file);
  deleteEmbeddedFileData(file);
}
