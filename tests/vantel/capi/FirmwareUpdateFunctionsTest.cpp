// The firmware update functions: null arguments, the result containers and their
// library-owned lists, the statics of downloading updates, and the operations against simulated
// sensors over UDP on loopback (127.0.16.x).

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "tests/support/UpdateContainer.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tests/vantel/lumo600/UpdaterTestSupport.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "tools/sensorsim/SensorInfoHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/UpdateHandlers.h"
#include "vantel/capi/Handles.h"

using zent::capi::handleOf;
using zent::capi::objectOf;
using Controller = zent::lumo600::FirmwareController;
using zent::testing::UdpSensorSetup;

namespace {

// Simulated sensors at ip#1, ip#2, ... and a sensor object for each, made through the C functions.
class SensorRow {
public:
  // Only prepares the sensors; nothing runs until start(), so a test can add handlers to the
  // simulated sensors in between. Addresses count from 1 and the vectors from 0: simulated[0] is
  // ip#1.
  SensorRow(const std::string& ip, int count) : host(ip), driver(ip) {
    for (int i = 1; i <= count; ++i) simulated.push_back(&host.addSensor(static_cast<uint8_t>(i), "SN-" + std::to_string(i)));
  }
  // The order matters: the host runs before the driver looks for its sensors, the addresses are
  // enabled before the driver starts, and the sensor objects are made last, from what the started
  // driver returns for each address.
  void start() {
    host.start();
    for (size_t i = 1; i <= simulated.size(); ++i) driver.enableAddress(host.sensorAddress(static_cast<uint8_t>(i)), nullptr);
    driver.startupDriver();
    for (size_t i = 1; i <= simulated.size(); ++i) {
      sensors.push_back(lumo600_Lumo600_new(handleOf(driver.getSensor(host.sensorAddress(static_cast<uint8_t>(i))))));
      // The list holds the same handles as the vector without owning them; the destructor deletes
      // the list and then each sensor.
      lumo600_Lumo600List_push_back(list, sensors.back());
    }
  }
  // Runs before the members are destroyed, so the driver and the host still exist while the sensor
  // objects built on them are deleted.
  ~SensorRow() {
    lumo600_Lumo600List_delete(list);
    for (zent_Lumo600* s : sensors) lumo600_Lumo600_delete(s);
  }
  // The C++ object behind the handle at a zero-based index: object(1) belongs to ip#2.
  zent::lumo600::Lumo600& object(size_t i) { return *objectOf(sensors[i]); }

  // Declared before the driver, so it is constructed first and destroyed after it.
  zent::sensorsim::UdpSensorHost host;
  std::vector<zent::sensorsim::SimulatedSensor*> simulated;
  zent::testing::TestUdpDriver driver;
  std::vector<zent_Lumo600*> sensors;
  zent_Lumo600List* list = lumo600_Lumo600List_new();
};

// What the plain-function callbacks of a test received, read through the string functions.
struct Received {
  // Guards the three containers below against callbacks that come on another thread.
  std::mutex mutex;
  std::string lines;
  std::vector<int32_t> states;
  std::vector<std::pair<uint32_t, uint32_t>> reviews;

  // The line and progress callbacks have no context argument, so they reach their store through
  // this one instance. It outlives a test; a test calls clear() before it collects anything.
  static Received& instance() {
    static Received r;
    return r;
  }
  // Copies the text out before taking the lock and appends it without a separator. The lines bring
  // their own line breaks, so the sum of them can be compared directly with an updater's whole
  // log.
  static void line(const zent_string* text) {
    std::vector<char> buffer(static_cast<size_t>(string_length(text)) + 1);
    string_read(text, buffer.data(), string_length(text));
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().lines += buffer.data();
  }
  static void progress(DOWNLOADING_UPDATE_STATE state, float) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().states.push_back(state);
  }
  // The index counts from zero and the count is the total, so a group of two sensors is recorded
  // as {0, 2} and {1, 2}. The context and the configuration are ignored.
  static void review(void*, uint8_t index, uint8_t count, zent_Lumo600Configuration*) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().reviews.emplace_back(index, count);
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex);
    lines.clear();
    states.clear();
    reviews.clear();
  }
};

// The statics of downloading updates as they were, put back at the end of a test.
class StaticsKept {
public:
  StaticsKept()
      : settings(Controller::httpServerSettings), updater(Controller::m_cbStatusUpdater), server(Controller::m_cbStatusServer),
        progress(Controller::m_cbUpdateProgress) {}
  // Runs on an early return from a failed ASSERT too, so changed settings or callbacks don't leak
  // into the next test. The object must be made before the first change, because it restores what
  // it saw when it was constructed.
  ~StaticsKept() {
    Controller::httpServerSettings = settings;
    Controller::setDownloadingUpdateCallbacks(updater, server, progress);
  }

private:
  // Copies, not references: the statics themselves are overwritten in the meantime.
  zent::fileserver::HttpServerSettings settings;
  Controller::StatusLineCallback updater, server;
  Controller::DownloadingProgressCallback progress;
};

} // namespace

TEST(CapiFirmwareUpdate, NullHandlesAndArgumentsGiveTheNeutralResults) {
  zent_UpdateMethodSet* set = lumo600_FirmwareController_UpdateMethodSet_new();
  // The set starts with one method, so a refused query that emptied or replaced it would be
  // noticed.
  lumo600_FirmwareController_UpdateMethodSet_insert(set, UPDATE_METHOD_ADDRESSBASED);
  zent_Lumo600List* list = lumo600_Lumo600List_new();
  EXPECT_FALSE(lumo600_FirmwareController_getSupportedUpdateMethodsForSensors(nullptr, list, set));
  EXPECT_EQ(*objectOf(set), Controller::UpdateMethodSet{zent::lumo600::UPDATE_METHOD_ADDRESSBASED}) << "left untouched";
  lumo600_Lumo600List_delete(list);
  lumo600_FirmwareController_UpdateMethodSet_delete(set);

  // Nine marks an output as unwritten. Two of the refused calls below get v[0], and it must still
  // be 9 after both.
  uint32_t v[4] = {9, 9, 9, 9};
  EXPECT_FALSE(lumo600_FirmwareController_getFirmwareVersion(nullptr, &v[0], &v[1], &v[2], &v[3]));
  EXPECT_FALSE(lumo600_FirmwareController_getApplicationVersionFromFile(nullptr, &v[0]));
  EXPECT_FALSE(lumo600_FirmwareController_getApplicationVersionFromFile("x.l6fc", nullptr));
  EXPECT_EQ(v[0], 9u);
  // A fit check that could not run never reports a fit.
  EXPECT_EQ(lumo600_FirmwareController_firmwareFitsHardware_single(nullptr, nullptr, nullptr), Controller::FIT_CHECK_FAILED);

  // A null set reads as an empty one: size 0, empty, holding no method. Insert and clear on it
  // simply return.
  EXPECT_EQ(lumo600_FirmwareController_UpdateMethodSet_size(nullptr), 0);
  EXPECT_TRUE(lumo600_FirmwareController_UpdateMethodSet_empty(nullptr));
  EXPECT_FALSE(lumo600_FirmwareController_UpdateMethodSet_count(nullptr, UPDATE_METHOD_NONE));
  lumo600_FirmwareController_UpdateMethodSet_insert(nullptr, UPDATE_METHOD_NONE);
  lumo600_FirmwareController_UpdateMethodSet_clear(nullptr);

  EXPECT_EQ(lumo600_SensorUpdater_new(nullptr), nullptr);
  // A null updater counts as done, so a caller that loops until isDone is not kept waiting;
  // isSuccess still says that nothing was updated.
  EXPECT_TRUE(lumo600_SensorUpdater_isDone(nullptr));
  EXPECT_FALSE(lumo600_SensorUpdater_isSuccess(nullptr));
  EXPECT_EQ(lumo600_SensorUpdater_getUpdateId(nullptr), nullptr);
  EXPECT_EQ(lumo600_SensorUpdater_getUpdateLog(nullptr), nullptr);
  lumo600_SensorUpdater_setFileUri(nullptr, "http://127.0.16.1/x");
  lumo600_SensorUpdater_setStatusMessageCallback(nullptr, Received::line);
  lumo600_SensorUpdater_setProgressCallback(nullptr, Received::progress);
  lumo600_SensorUpdater_runUpdate(nullptr, 3);

  {
    // The inner block limits the change to the statics to these lines; they are restored at its
    // closing brace.
    StaticsKept kept;
    zent_HttpServerSettings* settings = fileserver_HttpServerSettings_new();
    fileserver_HttpServerSettings_setListenNicAddress(settings, "127.0.16.9");
    const std::string before = Controller::httpServerSettings.listenNicAddress;
    lumo600_FirmwareController_setHttpServerSettings(nullptr, settings);
    EXPECT_EQ(Controller::httpServerSettings.listenNicAddress, before);
    // Emptied through the C++ setter first, so a callback found afterwards could only have been
    // installed by the C function in spite of its null sensor.
    Controller::setDownloadingUpdateCallbacks(nullptr, nullptr, nullptr);
    lumo600_FirmwareController_setDownloadingUpdateCallbacks(nullptr, Received::line, Received::line, Received::progress);
    EXPECT_EQ(Controller::m_cbStatusUpdater, nullptr);
    EXPECT_EQ(Controller::m_cbStatusServer, nullptr);
    EXPECT_EQ(Controller::m_cbUpdateProgress, nullptr);
    fileserver_HttpServerSettings_delete(settings);
  }

  // The delete functions take different handle types, so each call is wrapped in a lambda. Two
  // lambdas never share a type; the unary plus turns each into a plain function pointer, which
  // gives the braced list the single element type it needs.
  for (auto* destroy : {+[] { lumo600_Lumo600_FirmwareController_FirmwareControllerList_delete(nullptr); },
                        +[] { lumo600_FirmwareController_UpdateResultMap_delete(nullptr); },
                        +[] { lumo600_FirmwareController_FirmwareFitHardwareResultMap_delete(nullptr); },
                        +[] { lumo600_FirmwareController_UpdateMethodSet_delete(nullptr); },
                        +[] { lumo600_SensorUpdater_delete(nullptr); }}) {
    destroy();
  }
}

TEST(CapiFirmwareUpdate, VersionUpdateMethodsAndTheStaticsOfDownloadingUpdates) {
  SensorRow row("127.0.16.20", 1);
  auto service = zent::sensorsim::addServiceHandlers(*row.simulated[0]);
  zent::sensorsim::addSensorInfoHandlers(*row.simulated[0]);
  {
    // The entry is added under the state's mutex and before the row starts, so it is in place when
    // the sensor is first asked.
    std::lock_guard<std::mutex> guard(service->mutex);
    service->supported.push_back({'W', 0x20, 'i'});
  }
  row.start();
  zent_Lumo600* sensor = row.sensors[0];

  // Each expected part, 3, 1, 0 and 0, differs from the starting 9, so all four outputs must have
  // been written, the zeros included.
  uint32_t v[4] = {9, 9, 9, 9};
  ASSERT_TRUE(lumo600_FirmwareController_getFirmwareVersion(sensor, &v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(std::vector<uint32_t>(v, v + 4), (std::vector<uint32_t>{3, 1, 0, 0}));

  zent_UpdateMethodSet* set = lumo600_FirmwareController_UpdateMethodSet_new();
  // Put in beforehand to show that the query replaces the content of the set and does not add to
  // it: afterwards the size is 1 and this method is gone.
  lumo600_FirmwareController_UpdateMethodSet_insert(set, UPDATE_METHOD_NONE);
  ASSERT_TRUE(lumo600_FirmwareController_getSupportedUpdateMethodsForSensors(sensor, row.list, set));
  EXPECT_EQ(lumo600_FirmwareController_UpdateMethodSet_size(set), 1);
  EXPECT_TRUE(lumo600_FirmwareController_UpdateMethodSet_count(set, UPDATE_METHOD_DOWNLOAD));
  EXPECT_FALSE(lumo600_FirmwareController_UpdateMethodSet_count(set, UPDATE_METHOD_NONE));
  lumo600_FirmwareController_UpdateMethodSet_insert(set, UPDATE_METHOD_DOWNLOAD);
  EXPECT_EQ(lumo600_FirmwareController_UpdateMethodSet_size(set), 1) << "a set holds a method once";
  lumo600_FirmwareController_UpdateMethodSet_clear(set);
  EXPECT_TRUE(lumo600_FirmwareController_UpdateMethodSet_empty(set));
  lumo600_FirmwareController_UpdateMethodSet_delete(set);

  // Made before the first write to the statics, which follows a few lines down.
  StaticsKept kept;
  zent_HttpServerSettings* settings = fileserver_HttpServerSettings_new();
  fileserver_HttpServerSettings_setListenNicAddress(settings, "127.0.16.9");
  fileserver_HttpServerSettings_setPathPrefix(settings, "upd");
  fileserver_HttpServerSettings_setListenPort(settings, 8081);
  fileserver_HttpServerSettings_setTimeoutReadMs(settings, 500);
  lumo600_FirmwareController_setHttpServerSettings(sensor, settings);
  // Deleted before the checks, which therefore depend on the values having been copied into the
  // static record. The call with null settings after it must leave those values standing.
  fileserver_HttpServerSettings_delete(settings);
  lumo600_FirmwareController_setHttpServerSettings(sensor, nullptr);
  const auto& copied = Controller::httpServerSettings;
  EXPECT_EQ(copied.listenNicAddress, "127.0.16.9");
  EXPECT_EQ(copied.pathPrefix, "upd");
  EXPECT_EQ(copied.listenPort, 8081);
  // This member was not set above, so the record's default comes through along with the changed
  // values.
  EXPECT_EQ(copied.socketReadSizeMax, 16384);
  EXPECT_EQ(copied.timeoutReadMs, 500);

  Received::instance().clear();
  // The null in the middle must leave that static empty, not wrap a null pointer in something that
  // looks callable.
  lumo600_FirmwareController_setDownloadingUpdateCallbacks(sensor, Received::line, nullptr, Received::progress);
  // An ASSERT, because the callback is called two lines further on.
  ASSERT_NE(Controller::m_cbStatusUpdater, nullptr);
  EXPECT_EQ(Controller::m_cbStatusServer, nullptr);
  Controller::m_cbStatusUpdater("\tline\n");
  // Calling the statics directly sends a line and a state through the adapters to the C callbacks.
  // The state goes in as the C++ enumerator and must arrive as the C one.
  Controller::m_cbUpdateProgress(zent::lumo600::DL_UPDATE_STATE_DONE, 1.0f);
  EXPECT_EQ(Received::instance().lines, "\tline\n");
  EXPECT_EQ(Received::instance().states, std::vector<int32_t>{DL_UPDATE_STATE_DONE});
}

TEST(CapiFirmwareUpdate, ResultMapsAndTheLibraryOwnedListsOfFind) {
  SensorRow row("127.0.16.21", 2);
  row.start();
  zent_Lumo600* first = row.sensors[0];
  zent_Lumo600* second = row.sensors[1];
  zent_UpdateResultMap* map = lumo600_FirmwareController_UpdateResultMap_new();
  // The map is filled on the C++ side, with the address of the sensor object as its key. The C
  // lookup is given a handle and must get from it to the same object to find the entry.
  objectOf(map)->emplace(&row.object(0), Controller::_UpdateInformation{
      {Controller::COMMUNICATION_FIRMWARE, Controller::FPGA2_FIRMWARE}, zent::lumo600::CONTAINER_UPDATE_PASSED,
      {{0x0500, 0x0400, zent::lumo600::CONTAINER_UNKNOWN_PARAMETER}, {0x0100, 2, zent::lumo600::CONTAINER_PARAMETER_NOT_WRITE}}});

  int32_t result = 7;
  // Both pointers start as non-null values that point at no list and are not dereferenced. A miss
  // must replace them with null, which a null start could not show.
  const zent_SensorFirmwareList* firmware = reinterpret_cast<const zent_SensorFirmwareList*>(&result);
  const zent_ParameterUpdateInformationList* parameters = reinterpret_cast<const zent_ParameterUpdateInformationList*>(&result);
  // A miss still writes all its outputs: the result becomes CONTAINER_UPDATE_FAILED, not the
  // earlier 7, and both lists become null.
  EXPECT_FALSE(lumo600_FirmwareController_UpdateResultMap_find(map, second, &result, &firmware, &parameters));
  EXPECT_EQ(result, CONTAINER_UPDATE_FAILED);
  EXPECT_EQ(firmware, nullptr);
  EXPECT_EQ(parameters, nullptr);

  ASSERT_TRUE(lumo600_FirmwareController_UpdateResultMap_find(map, first, &result, &firmware, &parameters));
  EXPECT_EQ(result, CONTAINER_UPDATE_PASSED);
  // The sizes are asserted, because the calls after them read by index and need those entries to
  // exist.
  ASSERT_EQ(lumo600_FirmwareController_SensorFirmwareList_size(firmware), 2);
  EXPECT_EQ(lumo600_FirmwareController_SensorFirmwareList_at(firmware, 0), COMMUNICATION_FIRMWARE);
  EXPECT_EQ(lumo600_FirmwareController_SensorFirmwareList_at(firmware, 1), FPGA2_FIRMWARE);
  ASSERT_EQ(lumo600_FirmwareController_ParameterUpdateInformationList_size(parameters), 2);
  // Index 1 is the second entry given to the map, {0x0100, 2, CONTAINER_PARAMETER_NOT_WRITE}; the
  // lists keep the order of the entries.
  const zent_ParameterUpdateInformation p = lumo600_FirmwareController_ParameterUpdateInformationList_at(parameters, 1);
  EXPECT_EQ(p.groupId, 0x0100);
  EXPECT_EQ(p.parameterId, 2);
  EXPECT_EQ(p.result, CONTAINER_PARAMETER_NOT_WRITE);

  // The lists are the library's: a second find overwrites what the first handed out.
  objectOf(map)->emplace(&row.object(1), Controller::_UpdateInformation{{}, zent::lumo600::CONTAINER_RESTART_FAILED, {}});
  const zent_SensorFirmwareList* firmware2 = nullptr;
  const zent_ParameterUpdateInformationList* parameters2 = nullptr;
  ASSERT_TRUE(lumo600_FirmwareController_UpdateResultMap_find(map, second, &result, &firmware2, &parameters2));
  EXPECT_EQ(result, CONTAINER_RESTART_FAILED);
  // Both finds hand out the same list object. The pointer from the first find stays usable but now
  // shows the second sensor's entry, so its size has gone from 2 to 0. A caller that needs both
  // results copies the first before it asks again.
  EXPECT_EQ(firmware2, firmware);
  EXPECT_EQ(lumo600_FirmwareController_SensorFirmwareList_size(firmware), 0);
  EXPECT_EQ(lumo600_FirmwareController_ParameterUpdateInformationList_size(parameters), 0);
  lumo600_FirmwareController_UpdateResultMap_delete(map);

  zent_FirmwareFitHardwareResultMap* fits = lumo600_FirmwareController_FirmwareFitHardwareResultMap_new();
  objectOf(fits)->emplace(&row.object(1), Controller::FIT_FIRMWARE_TOO_OLD);
  result = 7;
  EXPECT_FALSE(lumo600_FirmwareController_FirmwareFitHardwareResultMap_find(fits, first, &result));
  // A miss in this map writes its output too: the 7 becomes 1.
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(lumo600_FirmwareController_FirmwareFitHardwareResultMap_find(fits, second, &result));
  EXPECT_EQ(result, Controller::FIT_FIRMWARE_TOO_OLD);
  lumo600_FirmwareController_FirmwareFitHardwareResultMap_delete(fits);
}

// Covers both sides of a version lookup, then gives a missing file to each operation that would
// need it. The simulated flash counts its erases and writes, and both counts must still be zero at
// the end.
TEST(CapiFirmwareUpdate, FilesThatCannotBeUsedAreRefusedBeforeTheSensorIsTouched) {
  SensorRow row("127.0.16.22", 1);
  auto flash = zent::sensorsim::addFlashHandlers(*row.simulated[0]);
  row.start();
  zent::testing::TempFolder folder("capi-firmware");
  const std::string container = folder / "Lumo600_Application_5.l6fc";
  // The container is named with a 5 and the image inside it with a 3, so the version read below
  // tells which of the two names counts.
  ASSERT_TRUE(zent::testing::writeUpdateContainer(container, "Lumo600_Application_3.ldr", zent::testing::imageBytes(64, 1)));
  uint32_t version = 0;
  ASSERT_TRUE(lumo600_FirmwareController_getApplicationVersionFromFile(container.c_str(), &version));
  EXPECT_EQ(version, 5u) << "from the file name that the container keeps";
  // Reset to a value no file here has, to show that a failed lookup leaves the output alone.
  version = 9;
  EXPECT_FALSE(lumo600_FirmwareController_getApplicationVersionFromFile((folder / "missing.l6fc").c_str(), &version));
  EXPECT_EQ(version, 9u);

  zent_string* missing = string_new((folder / "missing.hex").c_str());
  struct Calls {
    // A static member of a local struct is a plain function, which the C interface needs; the
    // counter reaches it through the context pointer.
    static void count(void* context, uint32_t, uint32_t, double, double) { ++*static_cast<int*>(context); }
  };
  int calls = 0;
  // The missing file comes back as an error code, not as an exception.
  EXPECT_EQ(lumo600_FirmwareController_performApplicationFirmwareUpdate(row.sensors[0], missing, &calls, Calls::count), SENSOR_ERROR);
  EXPECT_EQ(lumo600_FirmwareController_performBootloaderFirmwareUpdate(row.sensors[0], missing, &calls, Calls::count), SENSOR_ERROR);
  // Compared with FIT_OK alone, so the test doesn't depend on which reason is reported.
  EXPECT_NE(lumo600_FirmwareController_firmwareFitsHardware_single(row.sensors[0], missing, nullptr), Controller::FIT_OK);
  zent_FirmwareFitHardwareResultMap* fits = lumo600_FirmwareController_FirmwareFitHardwareResultMap_new();
  // The call returns false and still makes an entry for the sensor, so the find below succeeds and
  // the reason is read from the map.
  EXPECT_FALSE(lumo600_FirmwareController_firmwareFitsHardwareForSensors(missing, row.list, fits, nullptr));
  int32_t result = 0;
  EXPECT_TRUE(lumo600_FirmwareController_FirmwareFitHardwareResultMap_find(fits, row.sensors[0], &result));
  EXPECT_NE(result, Controller::FIT_OK);
  // With an empty list of others the check concerns only the sensor passed first.
  zent_Lumo600List* none = lumo600_Lumo600List_new();
  EXPECT_FALSE(lumo600_FirmwareController_firmwareFitsHardware(row.sensors[0], missing, none, fits, nullptr));
  lumo600_Lumo600List_delete(none);
  lumo600_FirmwareController_FirmwareFitHardwareResultMap_delete(fits);
  string_delete(missing);
  // The state belongs to the simulated sensor, so it is read under its mutex. The guard is the
  // last local and is released before the row is destroyed. Neither count goes below zero, so a
  // sum of 0 means both are 0.
  std::lock_guard<std::mutex> guard(flash->mutex);
  EXPECT_EQ(flash->erases + flash->writes, 0);
}

TEST(CapiFirmwareUpdate, FlashMemoryIsWrittenReadAndErased) {
  SensorRow row("127.0.16.23", 1);
  auto flash = zent::sensorsim::addFlashHandlers(*row.simulated[0]);
  row.start();
  zent_Lumo600* sensor = row.sensors[0];
  // The start of the second sector: the base plus one sector size.
  constexpr uint32_t sector = zent::sensorsim::FlashState::base + zent::sensorsim::FlashState::sectorSize;
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(lumo600_FlashController_writeMemory(sensor, sector + 8, data, 4, false), SENSOR_OK);
  uint8_t back[6] = {0, 0, 0, 0, 0, 0};
  // Reads one byte more on each side than was written. The data lies at offsets 8 to 11 and the
  // read covers 7 to 12, which gives 0xFF, 1, 2, 3, 4, 0xFF: the neighbours are still in the
  // erased state.
  ASSERT_EQ(lumo600_FlashController_readMemory(sensor, sector + 7, back, 6), SENSOR_OK);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{0xFF, 1, 2, 3, 4, 0xFF}));
  // The same four bytes to the same place: even unchanged data is refused where something has
  // already been written.
  EXPECT_NE(lumo600_FlashController_writeMemory(sensor, sector + 8, data, 4, false), SENSOR_OK) << "not erased";
  ASSERT_EQ(lumo600_FlashController_eraseMemory(sensor, sector), SENSOR_OK);
  ASSERT_EQ(lumo600_FlashController_readMemory(sensor, sector + 8, back, 1), SENSOR_OK);
  EXPECT_EQ(back[0], 0xFF);
  // A null buffer with a length of 4 is refused in both directions with SENSOR_ERROR.
  EXPECT_EQ(lumo600_FlashController_writeMemory(sensor, sector, nullptr, 4, false), SENSOR_ERROR);
  EXPECT_EQ(lumo600_FlashController_readMemory(sensor, sector, nullptr, 4), SENSOR_ERROR);
}

TEST(CapiFirmwareUpdate, AnUpdaterRunThatFailsIsDoneWithoutSuccess) {
  zent::testing::TestTime time;
  const zent::testing::AutomaticRetriesOff retriesOff;
  UdpSensorSetup setup("127.0.16.24", 1);
  // From here on the simulated sensor gives no reply, so the run started below cannot reach it.
  setup.simulated.setFault(zent::sensorsim::Fault{zent::sensorsim::Fault::Kind::NoReply});
  zent_SensorUpdater* updater = lumo600_SensorUpdater_new(handleOf(&setup.sensor()));
  ASSERT_NE(updater, nullptr);
  // Set on the C++ object; the silent sensor is then given up after this time-out.
  objectOf(updater)->setUtpTimeout(100);
  Received::instance().clear();
  lumo600_SensorUpdater_setFileUri(updater, "http://127.0.16.1:8080/Lumo600.l6fc");
  lumo600_SensorUpdater_setStatusMessageCallback(updater, Received::line);
  lumo600_SensorUpdater_setProgressCallback(updater, Received::progress);
  EXPECT_FALSE(lumo600_SensorUpdater_isDone(updater));
  // Returns when the run is over, so the state can be checked at once without waiting.
  lumo600_SensorUpdater_runUpdate(updater, 0);
  EXPECT_TRUE(lumo600_SensorUpdater_isDone(updater));
  EXPECT_FALSE(lumo600_SensorUpdater_isSuccess(updater));
  // Copied into a string of its own, which does not depend on the updater's text.
  const std::string log = lumo600_SensorUpdater_getUpdateLog(updater);
  EXPECT_NE(log.find("\tConnection to sensor not established.\n"), std::string::npos) << log;
  // Holds because Received::line appends each text unchanged and in order, and because the store
  // was cleared before the callback was set.
  EXPECT_EQ(Received::instance().lines, log) << "every log line reached the callback";
  // An ASSERT, since back() on an empty vector is undefined.
  ASSERT_FALSE(Received::instance().states.empty());
  EXPECT_EQ(Received::instance().states.back(), DL_UPDATE_STATE_FAILED);
  EXPECT_NE(lumo600_SensorUpdater_getUpdateId(updater), nullptr);
  lumo600_SensorUpdater_delete(updater);
}

// Configures both sensors as a group and then the second one alone. Two things are checked: the
// reviews that reach the C callback, and the parameters left in each simulated sensor.
TEST(CapiFirmwareUpdate, TheGroupAndStandaloneConfigurationReviewEachSensor) {
  SensorRow row("127.0.16.25", 2);
  std::vector<std::shared_ptr<zent::sensorsim::ConfigurationState>> states;
  for (auto* s : row.simulated) states.push_back(zent::sensorsim::addConfigurationHandlers(*s));
  row.start();
  zent_ConfigurationInterceptor* interceptor = lumo600_ConfigurationInterceptorCallbackAdapter_new(Received::review, nullptr);
  // The C interface gives no controller address; a C++ caller takes it from its sensor object.
  zent_FirmwareControllerList* others = lumo600_Lumo600_FirmwareController_FirmwareControllerList_new();
  // The list takes controllers, so the sensor object is cast to its controller base before a
  // handle is made. It holds just the second sensor; the first is passed separately and leads the
  // group.
  lumo600_Lumo600_FirmwareController_FirmwareControllerList_push_back(others, handleOf(static_cast<Controller*>(&row.object(1))));
  const uint8_t ip[4] = {10, 0, 0, 5}, mask[4] = {255, 255, 255, 0}, gateway[4] = {10, 0, 0, 1}, sntp[4] = {10, 0, 0, 2};

  Received::instance().clear();
  ASSERT_EQ(lumo600_FirmwareController_configureSensorGroup(row.sensors[0], others, ip, mask, gateway, 2000, sntp, sntp, interceptor),
            SENSOR_OK);
  // The leading sensor is reviewed first, as index 0, and the one from the list follows as index
  // 1.
  EXPECT_EQ(Received::instance().reviews, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 2}}));
  for (size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(i);
    std::lock_guard<std::mutex> guard(states[i]->mutex);
    // Set back to 0 for each sensor, so a value left from the previous one can't pass.
    uint8_t value = 0;
    ASSERT_EQ(configuration_Lumo600Configuration_getParameter_1(handleOf(&states[i]->ram), 0x0500, 0x0400, &value), 1);
    // The address follows the place in the group: index 0 gets 1 and index 1 gets 2. The sensor
    // count is 2 in both.
    EXPECT_EQ(value, i + 1) << "own UTP address";
    ASSERT_EQ(configuration_Lumo600Configuration_getParameter_1(handleOf(&states[i]->ram), 0x0500, 0x0300, &value), 1);
    EXPECT_EQ(value, 2) << "sensor count";
    EXPECT_EQ(states[i]->saves, 1);
  }

  Received::instance().clear();
  ASSERT_EQ(lumo600_FirmwareController_configureStandalone(row.sensors[1], ip, mask, gateway, 2000, sntp, sntp, interceptor), SENSOR_OK);
  // On its own the same sensor is index 0 of 1, although it was index 1 in the group before.
  EXPECT_EQ(Received::instance().reviews, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(lumo600_FirmwareController_configureStandalone(row.sensors[1], nullptr, mask, gateway, 2000, sntp, sntp, interceptor),
            SENSOR_ERROR);
  // The list and the interceptor are deleted after the last call that was given them.
  lumo600_Lumo600_FirmwareController_FirmwareControllerList_delete(others);
  lumo600_ConfigurationInterceptorCallbackAdapter_delete(interceptor);
}

namespace {

// The container callback's reports and the threads they came on.
struct ContainerReports {
  // One lock covers all three additions of a report, so the vectors stay in step: the same index
  // in each belongs to the same report.
  std::mutex mutex;
  std::vector<zent_Lumo600*> sensors;
  std::vector<void*> users;
  std::vector<std::thread::id> threads;

  // The user pointer is one of the things checked, so the callback finds its store through this
  // instance and records the pointer as it came.
  static ContainerReports& instance() {
    static ContainerReports r;
    return r;
  }
  static void report(void* user, zent_Lumo600* sensor, CONTAINER_UPDATE_STATE, uint32_t, uint32_t, double, double) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().sensors.push_back(sensor);
    instance().users.push_back(user);
    instance().threads.push_back(std::this_thread::get_id());
  }
};

} // namespace

// Runs a whole update from the container file to the new version on a simulated sensor. The
// statics are saved first, so they are restored last, after the host and the drivers declared
// below have been destroyed.
TEST(CapiFirmwareUpdate, AContainerUpdateOfOneSensorFillsTheResultMap) {
  StaticsKept kept;
  // Every wait of the update is a hundredth of its length.
  zent::testing::TestTime time{100};
  zent::testing::RegisteredDrivers drivers("127.0.16.30");
  zent::sensorsim::UdpSensorHost host("127.0.16.30");
  zent::sensorsim::SimulatedSensor& simulated = host.addSensor(1, "SN-1");
  auto device = std::make_shared<zent::sensorsim::UpdateState>();
  // The update state and the flash handlers share one flash memory, so what one of them changes
  // the other sees.
  device->flashMemory = zent::sensorsim::addFlashHandlers(simulated);
  device->restartSilentMs = 30;
  // Added before the host starts, so the sensor has its full set of handlers from the first
  // request.
  zent::sensorsim::addUpdateHandlers(simulated, device);
  host.start();

  zent::testing::TempFolder folder("capi-container");
  const std::string container = folder / "Lumo600_Application_5.l6fc";
  ASSERT_TRUE(zent::testing::writeUpdateContainer(container, "Lumo600_Application_5.ldr", zent::testing::imageBytes(20000, 5)));
  // The address names the sensor added above: the host's IP address and, after the #, its number
  // 1.
  zent_Lumo600* sensor = lumo600_Lumo600_new(handleOf(drivers.registry.getSensorFor("udp://127.0.16.30#1")));
  zent_HttpServerSettings* settings = fileserver_HttpServerSettings_new();
  fileserver_HttpServerSettings_setListenNicAddress(settings, "127.0.0.1");
  fileserver_HttpServerSettings_setListenPort(settings, zent::testing::freePort());
  // The settings are static and not part of the sensor, and they are copied, so the record can be
  // deleted right away.
  lumo600_FirmwareController_setHttpServerSettings(sensor, settings);
  fileserver_HttpServerSettings_delete(settings);
  Received::instance().clear();
  lumo600_FirmwareController_setDownloadingUpdateCallbacks(sensor, Received::line, nullptr, Received::progress);

  zent_string* path = string_new(container.c_str());
  // Stays empty: the sensor passed first is updated without being in the list, and it gets its own
  // entry in the result map.
  zent_Lumo600List* others = lumo600_Lumo600List_new();
  zent_UpdateResultMap* results = lumo600_FirmwareController_UpdateResultMap_new();
  int user = 0;
  // Returns when the update has finished, so the map and the simulated device can be checked
  // straight afterwards.
  EXPECT_TRUE(lumo600_FirmwareController_performContainerUpdateDefaults(sensor, path, others, results, false, false, &user,
                                                                        ContainerReports::report));
  int32_t result = -1;
  const zent_SensorFirmwareList* firmware = nullptr;
  const zent_ParameterUpdateInformationList* parameters = nullptr;
  ASSERT_TRUE(lumo600_FirmwareController_UpdateResultMap_find(results, sensor, &result, &firmware, &parameters));
  EXPECT_EQ(result, CONTAINER_UPDATE_PASSED);
  {
    std::lock_guard<std::mutex> guard(device->mutex);
    // One entry means that the update was installed once, not repeated. The running version 5
    // agrees with the number in the file names.
    EXPECT_EQ(device->installedUris.size(), 1u);
    EXPECT_EQ(device->runningVersion, "5");
  }
  {
    ContainerReports& r = ContainerReports::instance();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Without a report the loop below would check nothing and still pass.
    ASSERT_FALSE(r.threads.empty());
    for (size_t i = 0; i < r.threads.size(); ++i) {
      EXPECT_EQ(r.threads[i], std::this_thread::get_id()) << "progress on the caller's thread";
      // The callback gets the very handle the caller passed in, so a C caller can compare it with
      // its own.
      EXPECT_EQ(r.sensors[i], sensor);
      EXPECT_EQ(r.users[i], &user);
    }
  }
  EXPECT_NE(Received::instance().lines.find("[runUpdate]\n"), std::string::npos);
  EXPECT_EQ(Received::instance().states.back(), DL_UPDATE_STATE_DONE);

  // The results go before the sensor, whose object is the key of their entry.
  lumo600_FirmwareController_UpdateResultMap_delete(results);
  lumo600_Lumo600List_delete(others);
  string_delete(path);
  lumo600_Lumo600_delete(sensor);
}
