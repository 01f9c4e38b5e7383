// The logger side of the sensor object end to end: over the UDP driver against a simulated
// sensor on its own loopback address.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/LoggerHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::LoggerState;
using zent::sensorsim::SimulatedError;
using zent::sensorsim::SimulatedLogEntry;
using zent::sensorsim::SimulatedUpdate;
using zent::testing::UdpSensorSetup;

namespace {

// Derives the time stamp, info code and texts from the id, so a field taken from another entry
// shows: entry 2 has time stamp 5002, info code 0x10002, "cat2" and "text 2". The start count 3
// and the levels 2 and 1 differ so that a mix-up shows.
SimulatedLogEntry entry(uint32_t id) {
  return SimulatedLogEntry{id, 5000 + id, 3, 2, 1, 0x10000 + id, "cat" + std::to_string(id), "text " + std::to_string(id)};
}

// Adds the logger handlers to the simulated sensor and fills its log with ids 1 to entries. The
// sensor's side uses the returned state too, so tests change it under its mutex, as here.
std::shared_ptr<LoggerState> logOf(UdpSensorSetup& setup, int entries) {
  auto state = zent::sensorsim::addLoggerHandlers(setup.simulated);
  std::lock_guard<std::mutex> guard(state->mutex);
  for (int i = 1; i <= entries; ++i) state->log.push_back(entry(static_cast<uint32_t>(i)));
  return state;
}

} // namespace

TEST(LoggerUdpTest, ALogWhoseSecondEntryIsLostOnTheFirstAttemptIsReadWhole) {
  UdpSensorSetup setup("127.0.4.40");
  const auto logger = logOf(setup, 3);
  {
    // The guard ends with its block, before the first exchange; a lock held across the read would
    // keep out a handler that needs the same mutex.
    std::lock_guard<std::mutex> guard(logger->mutex);
    logger->loseEntryOnce = 2;
  }
  Lumo600 object(setup.sensor());
  LogMap entries;
  std::string text;
  ASSERT_EQ(object.getLogEntries(10, 1, entries, text), SENSOR_OK);
  EXPECT_EQ(text, "");
  // The first request brings entries 1 and 3, the second all three.
  EXPECT_EQ(setup.requestsOf('L', 0x30, 'r'), 2);
  ASSERT_EQ(entries.size(), 3u);
  for (uint16_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const LogMessage& m = entries.at(i);
    // Entry numbers start at 1 and so do the ids from logOf, hence the two agree.
    EXPECT_EQ(m.messageId, i);
    EXPECT_EQ(m.timestamp, 5000u + i);
    EXPECT_EQ(m.sensorStartCount, 3u);
    EXPECT_EQ(m.logLevel.getValue(), 2);
    EXPECT_EQ(m.supportLevel.getValue(), 1);
    EXPECT_EQ(m.infoCode.getValue(), 0x10000u + i);
    EXPECT_EQ(m.messageCategory, "cat" + std::to_string(i));
    EXPECT_EQ(m.messageText, "text " + std::to_string(i));
  }
}

TEST(LoggerUdpTest, AnEmptyLogIsReadAndTheLogIsDeleted) {
  UdpSensorSetup setup("127.0.4.41");
  const auto logger = logOf(setup, 2);
  Lumo600 object(setup.sensor());
  std::string text;
  ASSERT_EQ(object.deleteAllLogEntries(text), SENSOR_OK);
  LogMap entries;
  text = "unchanged";
  // An empty log is a success after one request, not an incomplete read that is tried again.
  EXPECT_EQ(object.getLogEntries(10, 1, entries, text), SENSOR_OK);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(setup.requestsOf('L', 0x30, 'r'), 1);
  {
    std::lock_guard<std::mutex> guard(logger->mutex);
    EXPECT_EQ(logger->deletes, 1);
    // From here on the sensor refuses both the delete and the read.
    logger->logError = SimulatedError{7, "log locked"};
  }
  text.clear();
  EXPECT_EQ(object.deleteAllLogEntries(text), SENSOR_ERROR);
  EXPECT_EQ(text, "log locked");
  text.clear();
  EXPECT_EQ(object.getLogEntries(10, 1, entries, text), SENSOR_ERROR);
  // The read adds the sensor's text to the caller's, which is why text was cleared before;
  // repeated attempts with the same text leave it there once.
  EXPECT_EQ(text, "log locked");
}

TEST(LoggerUdpTest, TheUpdateHistoryAndTheOperationTimeCountersAreRead) {
  UdpSensorSetup setup("127.0.4.42");
  const auto logger = zent::sensorsim::addLoggerHandlers(setup.simulated);
  {
    std::lock_guard<std::mutex> guard(logger->mutex);
    SimulatedUpdate first{"2024-update-1", 1700000000, 3, {1, 0, 0, 1}, {"app 2.1", "", "", "cfg 7"}, "http://h/u", "fine"};
    // The id and the first FPGA version fill their 32-byte fields to the last byte, so no zero
    // ends them.
    SimulatedUpdate second{std::string(32, 'u'), 1700000100, 23, {0, 1, 1, 0}, {"", std::string(32, 'f'), "fpga b", ""}, "", ""};
    logger->history = {first, second};
    // Too large for 32 bits: 28 * 4294967296 + 3197704724, so the read has to join both halves.
    logger->counters[1] = {123456789012ull, 42};
  }
  Lumo600 object(setup.sensor());
  UpdateHistoryMap history;
  std::string text;
  ASSERT_EQ(object.getUpdateHistoryEntries(5, history, text), SENSOR_OK);
  ASSERT_EQ(history.size(), 2u);
  const UpdateHistoryEntry& a = history.at(1);
  EXPECT_EQ(a.updateId, "2024-update-1");
  EXPECT_EQ(a.updateTimestamp, 1700000000u);
  EXPECT_EQ(a.updateStatus.getValue(), 3);
  EXPECT_TRUE(a.componentApplicationVersionChanged);
  EXPECT_EQ(a.componentApplicationVersion, "app 2.1");
  EXPECT_FALSE(a.componentFpga1VersionChanged);
  EXPECT_TRUE(a.componentConfigurationVersionChanged);
  EXPECT_EQ(a.componentConfigurationVersion, "cfg 7");
  EXPECT_EQ(a.updateUrl, "http://h/u");
  EXPECT_EQ(a.updateDetails, "fine");
  const UpdateHistoryEntry& b = history.at(2);
  EXPECT_EQ(b.updateId, std::string(32, 'u'));
  EXPECT_EQ(b.componentFpga1Version, std::string(32, 'f'));
  EXPECT_TRUE(b.componentFpga2VersionChanged);
  EXPECT_EQ(b.componentFpga2Version, "fpga b");
  EXPECT_EQ(b.updateUrl, "");

  uint64_t time = 0;
  uint32_t events = 0;
  ASSERT_EQ(object.getOperationTimeCounter(1, time, events, text), SENSOR_OK);
  EXPECT_EQ(time, 123456789012ull);
  EXPECT_EQ(events, 42u);
  // Only counter 1 was set up, so the sensor refuses counter 2.
  EXPECT_EQ(object.getOperationTimeCounter(2, time, events, text), SENSOR_ERROR);
  EXPECT_EQ(text, "unknown counter");
}

TEST(LoggerUdpTest, ALogReadWhileAnotherThreadExchangesWithTheSensorGetsEveryEntry) {
  UdpSensorSetup setup("127.0.4.43");
  const auto logger = logOf(setup, 60);
  {
    std::lock_guard<std::mutex> guard(logger->mutex);
    // 60 entries at 2 ms stretch a read to about 120 ms, which lets the other thread ask for its
    // own exchange while entries are still arriving.
    logger->entryIntervalMs = 2;
  }
  (void)zent::sensorsim::addServiceHandlers(setup.simulated);
  Lumo600 object(setup.sensor());
  std::atomic<bool> reading{true};
  std::atomic<int> exchanges{0};
  std::atomic<int> failures{0};
  std::thread other([&] {
    while (reading) {
      Lumo600Base::WorkingMode mode;
      (object.getWorkingMode(mode) == SENSOR_OK ? exchanges : failures)++;
    }
  });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    LogMap entries;
    std::string text;
    // These are EXPECTs because an ASSERT would return and destroy a thread that is still
    // joinable, which terminates the program.
    EXPECT_EQ(object.getLogEntries(100, 1, entries, text), SENSOR_OK);
    EXPECT_EQ(entries.size(), 60u);
  }
  // Must come before join(), which would otherwise never return. After the join the counters no
  // longer change.
  reading = false;
  other.join();
  // One request per read: no entry went to the other thread's exchanges.
  EXPECT_EQ(setup.requestsOf('L', 0x30, 'r'), 3);
  EXPECT_GT(exchanges, 0);
  EXPECT_EQ(failures, 0);
}
