// The sensor log functions against a simulated sensor over UDP on loopback: the three requests
// with their kept error texts, and the getters of the two maps.

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/LoggerHandlers.h"
#include "vantel/capi/Handles.h"

using zent::capi::handleOf;
using zent::capi::objectOf;
using zent::sensorsim::LoggerState;
using zent::sensorsim::SimulatedError;
using zent::sensorsim::SimulatedLogEntry;
using zent::sensorsim::SimulatedUpdate;
using zent::testing::UdpSensorSetup;

namespace {

// A simulated sensor with a log of three entries and a sensor object made through the C functions.
class LoggingSensor {
public:
  // Checks what the caller's variables, error texts and maps hold after a success, a failed
  // request and a refused call. The constructor adds the log handlers to a simulated sensor, makes
  // the C sensor object and an empty map, and seeds three log entries and counter 1. Tests then
  // change that state under its mutex, send a request through the C functions and read the map by
  // key. Texts come back as pointers to storage kept by the library, so the tests also follow how
  // long an earlier pointer keeps its content.
  explicit LoggingSensor(const std::string& ip)
      : setup(ip), state(zent::sensorsim::addLoggerHandlers(setup.simulated)),
        sensor(lumo600_Lumo600_new(handleOf(&setup.sensor()))), map(lumo600_LoggerController_LogMap_new()) {
    std::lock_guard<std::mutex> guard(state->mutex);
    for (uint32_t i = 1; i <= 3; ++i) {
      // The fields are given different values so that a getter reading the wrong one is noticed:
      // entry 2 has timestamp 5002, start count 3, log level 2, support level 1 and info code
      // 0x10002.
      state->log.push_back(SimulatedLogEntry{i, 5000 + i, 3, 2, 1, 0x10000 + i, "cat" + std::to_string(i), "text " + std::to_string(i)});
    }
    // The time is larger than 32 bits can hold (4294967295), so a counter cut short on the way
    // would fail the comparison.
    state->counters[1] = {123456789012ull, 42};
  }
  // Runs before the members are destroyed, so the sensor object is deleted while the setup it was
  // made from still exists.
  ~LoggingSensor() {
    lumo600_LoggerController_LogMap_delete(map);
    lumo600_Lumo600_delete(sensor);
  }
  // With a text, log requests fail with code 7 and that text until the next call; with null they
  // succeed again.
  void failLogRequests(const char* details) {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (details == nullptr) {
      state->logError.reset();
    } else {
      state->logError = SimulatedError{7, details};
    }
  }

  // Must stay the first member: the initialisers of state and sensor use it, and members are built
  // in the order of their declaration.
  UdpSensorSetup setup;
  std::shared_ptr<LoggerState> state;
  zent_Lumo600* sensor;
  zent_LogMap* map;
};

// EXPECT_EQ on this pointer compares addresses and proves that a function did not store a text;
// EXPECT_STREQ compares the characters.
const char* const untouched = "untouched";

} // namespace

TEST(CapiSensorLog, NullHandlesGiveTheNeutralResults) {
  const char* text = untouched;
  // Even without a sensor the delete function stores an empty text, while the two reading
  // functions below leave the caller's pointer as it was.
  EXPECT_EQ(lumo600_LoggerController_deleteAllLogEntries(nullptr, &text), SENSOR_ERROR);
  EXPECT_STREQ(text, "");
  // The place for the text is optional.
  EXPECT_EQ(lumo600_LoggerController_deleteAllLogEntries(nullptr, nullptr), SENSOR_ERROR);

  zent_LogMap* map = lumo600_LoggerController_LogMap_new();
  text = untouched;
  EXPECT_EQ(lumo600_LoggerController_getLogEntries(nullptr, 10, 1, map, &text), SENSOR_ERROR);
  EXPECT_EQ(text, untouched);
  // Arbitrary marks: if the call wrote even a zero, the checks below would see it.
  uint64_t time = 7;
  uint32_t events = 8;
  EXPECT_EQ(lumo600_LoggerController_getOperationTimeCounter(nullptr, 1, &time, &events, &text), SENSOR_ERROR);
  EXPECT_EQ(time, 7u);
  EXPECT_EQ(events, 8u);
  EXPECT_EQ(text, untouched);
  lumo600_LoggerController_LogMap_delete(map);

  EXPECT_EQ(lumo600_LoggerController_LogMap_getSize(nullptr), 0);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageId(nullptr, 0), 0u);
  // Text getters give a null pointer here, not an empty text, so a caller has to test it before
  // use.
  EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageText(nullptr, 0), nullptr);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getSize(nullptr), 0);
  // The neutral status is 0xFF, whereas the other numeric getters in this test give 0.
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateStatus(nullptr, 0), 0xFF);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateTimestamp(nullptr, 0), 0u);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateId(nullptr, 0), nullptr);
  // These four calls return nothing to compare; the test passes if they accept null and return.
  lumo600_LoggerController_LogMap_clear(nullptr);
  lumo600_LoggerController_LogMap_delete(nullptr);
  lumo600_LoggerController_UpdateHistoryMap_clear(nullptr);
  lumo600_LoggerController_UpdateHistoryMap_delete(nullptr);
}

TEST(CapiSensorLog, TheLogIsReadIntoTheMapAndEachRequestKeepsItsOwnErrorText) {
  LoggingSensor s("127.0.16.10");
  const char* text = untouched;
  EXPECT_EQ(lumo600_LoggerController_getLogEntries(s.sensor, 10, 1, nullptr, &text), SENSOR_ERROR);
  EXPECT_EQ(text, untouched) << "a null map writes nothing";

  // Asserted, as the getters below have nothing to find unless the read has filled the map.
  ASSERT_EQ(lumo600_LoggerController_getLogEntries(s.sensor, 10, 1, s.map, &text), SENSOR_OK);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(lumo600_LoggerController_LogMap_getSize(s.map), 3);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageId(s.map, 2), 2u);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getTimestamp(s.map, 2), 5002u);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getSensorStartCount(s.map, 2), 3u);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getLogLevel(s.map, 2), 2);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getSupportLevel(s.map, 2), 1);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getInfoCode(s.map, 2), 0x10002u);
  EXPECT_STREQ(lumo600_LoggerController_LogMap_getMessageCategory(s.map, 2), "cat2");
  EXPECT_STREQ(lumo600_LoggerController_LogMap_getMessageText(s.map, 2), "text 2");

  // An error text of the log read survives a delete and goes with the next log read.
  s.failLogRequests("log locked");
  // Kept apart from text so that this pointer can be followed through the later calls.
  const char* readText = nullptr;
  EXPECT_EQ(lumo600_LoggerController_getLogEntries(s.sensor, 10, 1, s.map, &readText), SENSOR_ERROR);
  EXPECT_STREQ(readText, "log locked");
  // Cleared so that the delete succeeds with an empty text of its own. If both requests shared one
  // text, "log locked" would now be gone from readText.
  s.failLogRequests(nullptr);
  const char* deleteText = untouched;
  EXPECT_EQ(lumo600_LoggerController_deleteAllLogEntries(s.sensor, &deleteText), SENSOR_OK);
  EXPECT_STREQ(deleteText, "");
  EXPECT_STREQ(readText, "log locked");
  // The read adds to the map: it is emptied first so that it matches the now empty log.
  lumo600_LoggerController_LogMap_clear(s.map);
  EXPECT_EQ(lumo600_LoggerController_LogMap_getSize(s.map), 0);
  // readText is not passed here, yet its content changes, because it points to the text kept for
  // log reads. A caller that wants to keep an error text must copy it before the next read.
  EXPECT_EQ(lumo600_LoggerController_getLogEntries(s.sensor, 10, 1, s.map, &text), SENSOR_OK);
  EXPECT_STREQ(readText, "") << "replaced by the next read";
}

TEST(CapiSensorLog, TheOperationTimeCounterIsWrittenOnlyOnSuccess) {
  LoggingSensor s("127.0.16.11");
  uint64_t time = 0;
  uint32_t events = 0;
  const char* text = untouched;
  ASSERT_EQ(lumo600_LoggerController_getOperationTimeCounter(s.sensor, 1, &time, &events, &text), SENSOR_OK);
  EXPECT_EQ(time, 123456789012ull);
  EXPECT_EQ(events, 42u);
  EXPECT_STREQ(text, "");

  // Replaces the good values of the first call with marks, so that a write by the failed call
  // would show.
  time = 7;
  events = 8;
  // The constructor seeded counter 1 alone, so the sensor refuses counter 2. Its error text is
  // passed on, although time and events stay as they were.
  EXPECT_EQ(lumo600_LoggerController_getOperationTimeCounter(s.sensor, 2, &time, &events, &text), SENSOR_ERROR);
  EXPECT_EQ(time, 7u);
  EXPECT_EQ(events, 8u);
  EXPECT_STREQ(text, "unknown counter");
  EXPECT_EQ(lumo600_LoggerController_getOperationTimeCounter(s.sensor, 1, &time, &events, nullptr), SENSOR_OK);
}

TEST(CapiSensorLog, MapGettersLookTheEntryUpByItsKeyOnly) {
  // The sensor's entry numbers need not start at 0: keys 5 to 9 in a map of five.
  zent_LogMap* map = lumo600_LoggerController_LogMap_new();
  // The map is filled through the C++ object, without a sensor. Message ids 105 to 109 differ from
  // both key and position, so a getter that mixed these up would return a wrong number.
  for (uint16_t key = 5; key <= 9; ++key) {
    zent::lumo600::LogMessage m;
    m.messageId = 100u + key;
    m.logLevel = static_cast<unsigned char>(key);
    m.messageText = "entry " + std::to_string(key);
    objectOf(map)->emplace(key, m);
  }
  ASSERT_EQ(lumo600_LoggerController_LogMap_getSize(map), 5);
  for (uint16_t key = 5; key <= 9; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageId(map, key), 100u + key);
    EXPECT_EQ(lumo600_LoggerController_LogMap_getLogLevel(map, key), key);
    EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageText(map, key), "entry " + std::to_string(key));
  }
  // The keys lie just outside both ends and at the limits of the type. A getter that compared the
  // key with the size of 5 would accept 0 and 4 and refuse all the real keys, 5 to 9.
  for (uint16_t key : {0, 4, 10, 0xFFFF}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageId(map, key), 0u);
    EXPECT_EQ(lumo600_LoggerController_LogMap_getInfoCode(map, key), 0u);
    EXPECT_EQ(lumo600_LoggerController_LogMap_getMessageCategory(map, key), nullptr);
  }
  lumo600_LoggerController_LogMap_delete(map);
}

TEST(CapiSensorLog, UpdateHistoryGettersReadWhatTheLibraryFilled) {
  LoggingSensor s("127.0.16.12");
  {
    std::lock_guard<std::mutex> guard(s.state->mutex);
    // Flags and versions are listed in the order application, FPGA 1, FPGA 2, configuration. FPGA
    // 1 is the one without a change, so a getter that reads a neighbour's flag there fails.
    s.state->history = {
        SimulatedUpdate{"2024-update-1", 1700000000, 3, {1, 0, 1, 1}, {"app 2.1", "", "fpga b", "cfg 7"}, "http://h/u", "fine"}};
  }
  zent_UpdateHistoryMap* history = lumo600_LoggerController_UpdateHistoryMap_new();
  std::string text;
  // The request is made on the C++ object and fills the map behind the C handle, which the C
  // getters then read.
  ASSERT_EQ(static_cast<zent::lumo600::Lumo600*>(objectOf(s.sensor))->getUpdateHistoryEntries(5, *objectOf(history), text),
            SENSOR_OK);
  ASSERT_EQ(lumo600_LoggerController_UpdateHistoryMap_getSize(history), 1);
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateId(history, 1), "2024-update-1");
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateTimestamp(history, 1), 1700000000u);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateStatus(history, 1), 3);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getComponentApplicationVersionChanged(history, 1), 1);
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getComponentApplicationVersion(history, 1), "app 2.1");
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getComponentFpga1VersionChanged(history, 1), 0);
  // A component without a version gives an empty text; null is the answer for a key that is not in
  // the map.
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getComponentFpga1Version(history, 1), "");
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getComponentFpga2VersionChanged(history, 1), 1);
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getComponentFpga2Version(history, 1), "fpga b");
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getComponentConfigurationVersionChanged(history, 1), 1);
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getComponentConfigurationVersion(history, 1), "cfg 7");
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateUrl(history, 1), "http://h/u");
  EXPECT_STREQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateDetails(history, 1), "fine");

  // A key that the map lacks gives the null-map results.
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateStatus(history, 2), 0xFF);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateTimestamp(history, 2), 0u);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getUpdateDetails(history, 2), nullptr);
  // Clearing removes the entries but keeps the handle usable, so it still has to be deleted.
  lumo600_LoggerController_UpdateHistoryMap_clear(history);
  EXPECT_EQ(lumo600_LoggerController_UpdateHistoryMap_getSize(history), 0);
  lumo600_LoggerController_UpdateHistoryMap_delete(history);
}
