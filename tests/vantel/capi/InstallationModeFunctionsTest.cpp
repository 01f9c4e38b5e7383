// Installation mode, test-ride mode and the debug data sources through the C functions, over
// the UDP driver against simulated sensors that stream pictures, each on its own loopback
// address.

#include <algorithm>
#include <cstring>
#include <tuple>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/capi/CapiSensor.h"
#include "tests/vantel/lumo600/StreamingSensor.h"
#include "vantel/capi/LiveDataHandles.h"

using zent::capi::handleOf;
using zent::sensorsim::Fault;
using zent::sensorsim::Reply;
using zent::testing::eventually;
using zent::testing::StreamingSensor;

namespace {

using Sensor = zent::testing::CapiSensor<StreamingSensor>;

// What the state and progress callbacks report, in order: on, off, or the progress count.
struct RunLog {
  // Both marks share one list with the picture counts, so they must not equal a count a test
  // checks; -1 cannot be a count, and 1000 lies far above the 1 to 9 compared below.
  static constexpr int on = 1000;
  static constexpr int off = -1;
  // Guards both lists, because the callbacks can arrive on another thread while the test polls
  // seen().
  std::mutex mutex;
  std::vector<int> events;
  std::vector<int32_t> limits;

  // The enable call hands the RunLog pointer back as context, so the log must outlive the run it
  // listens to.
  static void state(void* context, bool on) {
    auto* run = static_cast<RunLog*>(context);
    std::lock_guard<std::mutex> guard(run->mutex);
    run->events.push_back(on ? RunLog::on : RunLog::off);
  }
  static void progress(void* context, int32_t delivered, int32_t limit, uint64_t, uint64_t) {
    auto* run = static_cast<RunLog*>(context);
    std::lock_guard<std::mutex> guard(run->mutex);
    run->events.push_back(delivered);
    run->limits.push_back(limit);
  }
  // Returns a copy, so a test can search or resize it after the lock is released while later
  // events still go into the original.
  std::vector<int> seen() {
    std::lock_guard<std::mutex> guard(mutex);
    return events;
  }
};

// With a limit of 10, pictures 1 to 9 each report progress and the tenth reports the end instead.
// The expected list is therefore one on, nine counts and one off, 11 events, and the next run's on
// is the twelfth.
TEST(CapiInstallationMode, APictureLimitEndsTheRunAtTheLimitWithoutProgressForIt) {
  Sensor s("127.0.14.1");
  RunLog run;
  ASSERT_EQ(lumo600_Lumo600_enableInstallationMode(s.object, ZENT_INSTALLATION_FULL8, &run, &RunLog::state, &RunLog::progress, 10, 0), SENSOR_OK);
  ASSERT_TRUE(eventually([&] {
    const std::vector<int> seen = run.seen();
    return !seen.empty() && seen.back() == RunLog::off;
  }));
  // A second run shows that nothing came after the off: its "on" follows the off at once.
  ASSERT_EQ(lumo600_Lumo600_enableInstallationMode(s.object, ZENT_INSTALLATION_FULL8, &run, &RunLog::state, &RunLog::progress, 10, 0), SENSOR_OK);
  // Waits for the twelfth event; the second run may already have added more, which the resize
  // below cuts off.
  ASSERT_TRUE(eventually([&] { return run.seen().size() >= 12; }));
  std::vector<int> seen = run.seen();
  seen.resize(12);
  EXPECT_EQ(seen, (std::vector<int>{RunLog::on, 1, 2, 3, 4, 5, 6, 7, 8, 9, RunLog::off, RunLog::on}));
  std::vector<int32_t> limits = run.limits;
  // Keeps at most the first run's nine limits. Taking the smaller size avoids padding with zeros,
  // so a missing progress call shows up as a shorter list.
  limits.resize(std::min<size_t>(limits.size(), 9));
  // Nine copies of the value 10: the callback is given the caller's limit with each count.
  EXPECT_EQ(limits, std::vector<int32_t>(9, 10));
  lumo600_Lumo600_disableInstallationMode(s.object);
}

// A limit of 0 means no limit. More than 25 events without an off go well past the 10 pictures
// that end the run in the test above.
TEST(CapiInstallationMode, WithoutLimitsTheRunLastsUntilDisabled) {
  Sensor s("127.0.14.2");
  RunLog run;
  ASSERT_EQ(lumo600_Lumo600_enableInstallationMode(s.object, ZENT_INSTALLATION_FULL8, &run, &RunLog::state, &RunLog::progress, 0, 0), SENSOR_OK);
  ASSERT_TRUE(eventually([&] { return run.seen().size() > 25; }));
  std::vector<int> seen = run.seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), RunLog::off), 0);
  EXPECT_EQ(lumo600_Lumo600_disableInstallationMode(s.object), SENSOR_OK);
  // Read again without waiting: the off must already be in the log when the disable call returns.
  seen = run.seen();
  EXPECT_EQ(seen.back(), RunLog::off);
  // No callback after the disable: a second run's "on" follows the off at once.
  ASSERT_EQ(lumo600_Lumo600_enableInstallationMode(s.object, ZENT_INSTALLATION_FULL8, &run, &RunLog::state, &RunLog::progress, 0, 0), SENSOR_OK);
  // If the first run left 30 events, at indexes 0 to 29, this waits for a 31st, and index 30 must
  // then be the new run's on.
  ASSERT_TRUE(eventually([&] { return run.seen().size() > seen.size(); }));
  EXPECT_EQ(run.seen().at(seen.size()), RunLog::on) << "no callback after the disable";
  EXPECT_EQ(lumo600_Lumo600_disableInstallationMode(s.object), SENSOR_OK);
}

// With the re-trigger flag the sensor is asked for the library's re-trigger run, which the
// request thread renews; without it, for the caller's limits.
TEST(CapiInstallationMode, TheRetriggerFlagChoosesTheLimitsTheSensorIsAskedFor) {
  Sensor s("127.0.14.3");
  struct Case {
    bool retrigger;
    uint32_t askedLimit;
  };
  // The third case switches the flag back on after it was off, on the same sensor object. The
  // caller passes 25 each time, so 400 can come only from the flag.
  for (const Case c : {Case{true, 400}, Case{false, 25}, Case{true, 400}}) {
    if (c.retrigger) {
      lumo600_Lumo600_enableInstallationModeRetrigger(s.object);
    } else {
      lumo600_Lumo600_disableInstallationModeRetrigger(s.object);
    }
    // The flag is set before this call because the enable request carries the limit. State,
    // progress and context are null here, which the call accepts.
    ASSERT_EQ(lumo600_Lumo600_enableInstallationMode(s.object, ZENT_INSTALLATION_DISTANCE8, nullptr, nullptr, nullptr, 25, 0), SENSOR_OK);
    {
      // The simulated sensor's mode record is shared, so it is read under its mutex; the block
      // gives the lock back before the disable request goes out.
      std::lock_guard<std::mutex> guard(s.setup.mode->mutex);
      EXPECT_EQ(s.setup.mode->lastPicLimit, c.askedLimit) << c.retrigger;
      EXPECT_EQ(s.setup.mode->kind, 'd');
    }
    EXPECT_EQ(lumo600_Lumo600_disableInstallationMode(s.object), SENSOR_OK);
  }
}

TEST(CapiInstallationMode, SingleShotAndTestRideMode) {
  Sensor s("127.0.14.4");
  uint32_t number = 0;
  uint64_t timestamp = 0;
  // A fill pattern that shows whether the call wrote to the buffer: after a good reply the pixels
  // must differ from it, after a failed one all 1000 must still match.
  std::vector<uint16_t> pixels(1000, 0xAAAA);
  ASSERT_EQ(lumo600_Lumo600_getImage(s.object, &number, &timestamp, pixels.data()), SENSOR_OK);
  EXPECT_EQ(timestamp, zent::sensorsim::simulatedTimestamp(number));
  EXPECT_NE(pixels, std::vector<uint16_t>(1000, 0xAAAA));

  // Reads the flag as the simulated sensor holds it, so the checks cover what arrived there and
  // not just the return code.
  const auto testride = [&s] {
    std::lock_guard<std::mutex> guard(s.setup.mode->mutex);
    return s.setup.mode->testride;
  };
  ASSERT_EQ(lumo600_InstallationModeController_enableTestrideMode(s.object), SENSOR_OK);
  EXPECT_TRUE(testride());
  ASSERT_EQ(lumo600_InstallationModeController_disableTestrideMode(s.object), SENSOR_OK);
  EXPECT_FALSE(testride());

  // Without a whole reply nothing is written.
  zent::testing::AutomaticRetriesOff noRetries;
  s.setup.simulated.setFault('Y', 0x20, 's', Fault{Fault::Kind::DropPart, 0, 0, 2});
  // Number, time and pixels start with values of their own, so a partial write to one of them
  // would be noticed.
  std::vector<uint16_t> untouched(1000, 0xAAAA);
  uint32_t keptNumber = 77;
  uint64_t keptTime = 88;
  EXPECT_NE(lumo600_Lumo600_getImage(s.object, &keptNumber, &keptTime, untouched.data()), SENSOR_OK);
  EXPECT_EQ(keptNumber, 77u);
  EXPECT_EQ(keptTime, 88u);
  EXPECT_EQ(untouched, std::vector<uint16_t>(1000, 0xAAAA));
}

TEST(CapiInstallationMode, SelectorListsGoOutByteForByte) {
  Sensor s("127.0.14.5");
  // The selections as the sensor received them.
  const auto payloads = [&] {
    // Picks out the selection requests by their type hash, since other requests can be in the same
    // record, and keeps their order so that back() is the latest.
    std::vector<std::vector<uint8_t>> seen;
    for (const auto& request : s.setup.simulated.seenRequests()) {
      if (request.typeHash == Utp20Message::getTypeHash('Y', 0x21, 's')) seen.push_back(request.payload);
    }
    return seen;
  };
  struct Case {
    std::vector<std::tuple<int32_t, bool, int32_t>> selectors;
    std::vector<uint8_t> payload;
  };
  // A payload is a count byte, then nine bytes for each selector: id in four bytes, low byte
  // first, one byte for enabled, and the flags in four bytes, low byte first. Two selectors give 1
  // + 2 * 9 = 19 bytes, and an empty list is the single byte 0.
  const Case cases[] = {
      {{{5, true, 0}}, {1, 5, 0, 0, 0, 1, 0, 0, 0, 0}},
      {{}, {0}},
      {{{0x01020304, false, 0x0A0B0C0D}, {7, true, 1}}, {2, 4, 3, 2, 1, 0, 0x0D, 0x0C, 0x0B, 0x0A, 7, 0, 0, 0, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    zent_DataSourceSelectorList* list = lumo600_InstallationModeController_DataSourceSelectorList_new();
    for (const auto& [id, enabled, flags] : c.selectors) lumo600_InstallationModeController_DataSourceSelectorList_push_back(list, id, enabled, flags);
    EXPECT_EQ(lumo600_InstallationModeController_selectDebugDataSources(s.object, list), SENSOR_OK);
    lumo600_InstallationModeController_DataSourceSelectorList_delete(list);
    // Stops the test before back() would be called on an empty vector.
    ASSERT_FALSE(payloads().empty());
    EXPECT_EQ(payloads().back(), c.payload) << c.selectors.size() << " selectors";
  }
  // One request for each case, three in all: the empty list is sent too, and nothing is sent
  // twice.
  EXPECT_EQ(payloads().size(), std::size(cases));
}

// Takes over the string: it is copied out and then deleted, so the caller must not use the handle
// again. The length is asked first to size the buffer.
std::string textOf(zent_string* string) {
  std::string text(static_cast<size_t>(string_length(string)), '\0');
  string_read(string, text.data(), string_length(string));
  string_delete(string);
  return text;
}

TEST(CapiInstallationMode, DebugDataSourcesAreListedIntoAReusedListAndReadThroughTheScratchRecord) {
  Sensor s("127.0.14.6");
  {
    std::lock_guard<std::mutex> guard(s.setup.mode->mutex);
    s.setup.mode->sources = {{7, 100, "alpha"}, {9, 64, "beta"}};
  }
  zent_DataSourceInfoList* list = lumo600_InstallationModeController_DataSourceInfoList_new();
  // The second round fills the same list again and the size stays 2 rather than growing to 4, so
  // listing replaces the old entries.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(lumo600_InstallationModeController_listDebugDataSources(s.object, list), SENSOR_OK);
    ASSERT_EQ(lumo600_InstallationModeController_DataSourceInfoList_size(list), 2);
  }
  struct Case {
    int32_t i;
    int32_t id;
    const char* name;
    int32_t maxSize;
  };
  // Index -1 gives the same record as index 0 in all three getters, and it is tried before another
  // index has been read.
  for (const Case c : {Case{-1, 7, "alpha", 100}, Case{0, 7, "alpha", 100}, Case{1, 9, "beta", 64}}) {
    EXPECT_EQ(lumo600_InstallationModeController_DataSourceInfo_getSourceId(list, c.i), c.id) << c.i;
    EXPECT_EQ(textOf(lumo600_InstallationModeController_DataSourceInfo_getName(string_new(""), list, c.i)), c.name) << c.i;
    EXPECT_EQ(lumo600_InstallationModeController_DataSourceInfo_getMaxDataSize(list, c.i), c.maxSize) << c.i;
  }
  // With two entries, index 2 is one past the end. A debug build must die with a message
  // containing "size"; a build with NDEBUG runs the statement normally and must get 0.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_InstallationModeController_DataSourceInfo_getSourceId(list, 2), 0), "size");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(textOf(lumo600_InstallationModeController_DataSourceInfo_getName(string_new(""), list, 2)), ""), "size");
  lumo600_InstallationModeController_DataSourceInfoList_delete(list);
}

} // namespace
