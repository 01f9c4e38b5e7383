// Whole-configuration reads and writes against the simulated sensor over the in-memory driver.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace zent::lumo600 {
namespace {

using configuration::Lumo600Configuration;
using configuration::ParameterGroup;
using sensorsim::ConfigurationState;
using testing::InMemorySimulatedSensor;

constexpr uint16_t componentGroup = 0x0100;
constexpr uint16_t countingGroup = 0x0A00;
constexpr uint16_t sensorNameShort = 0x0001;  // a 32-byte immanent string
constexpr uint16_t mountingHeight = 0x0002;   // ushort, 0 to 3000, default 2050
constexpr uint16_t minObjectHeight = 0x0104;

// Collects the progress callbacks of one transfer. The fields start at zero, so a test can tell a
// transfer that reported nothing from one that reported its first parameter as done 0.
struct Progress {
  uint32_t calls = 0, lastDone = 0, total = 0;
  bool ordered = true;
  std::vector<std::pair<uint16_t, uint16_t>> order;
  // Static, so that it can be passed as a plain function pointer; the Progress object itself comes
  // back through context.
  static void record(void* context, uint32_t done, uint32_t total, uint16_t groupId, uint16_t parameterId) {
    auto* p = static_cast<Progress*>(context);
    // The done value has to equal the number of calls before this one: 0 on the first call, 1 on
    // the second. A single gap or repeat clears ordered for good.
    p->ordered = p->ordered && done == p->calls;
    p->lastDone = done;
    p->total = total;
    p->order.emplace_back(groupId, parameterId);
    ++p->calls;
  }
};

// The simulated sensor answers at once: an exchange waits long for an answer, which a loaded
// machine needs, and a test whose point is silence shortens the wait.
constexpr int answeredUtpTimeoutMs = 5000;
// Used where a handler has been removed and no answer can come, so the full wait is spent on each
// attempt.
constexpr int silentUtpTimeoutMs = 60;

// Runs each test twice, once with a sensor that supports group requests and once without. The bool
// parameter is that support flag, and tests use it where the two paths differ in their requests.
class ConfigurationTransferTest : public ::testing::TestWithParam<bool> {
protected:
  // The members are built in the order of their declaration: state and base both come from sim, so
  // sim has to stay the first member and is destroyed last.
  ConfigurationTransferTest() : state(sensorsim::addConfigurationHandlers(sim.simulated)), base(sim.sensor()) {
    base.setUtpTimeout(answeredUtpTimeoutMs);
    std::lock_guard<std::mutex> guard(state->mutex);
    state->groupRequestsSupported = GetParam();
  }
  // Gives f the simulated sensor's state under its mutex, because the sensor may answer on another
  // thread. The function must not call withState again, as a std::mutex cannot be locked twice by
  // one thread.
  template <typename F>
  void withState(F f) {
    std::lock_guard<std::mutex> guard(state->mutex);
    f(*state);
  }
  // Adds a one-byte parameter to the sensor that the PC's configuration model does not have.
  void addSensorOnly(uint16_t groupId, uint16_t id, const std::string& groupName, const std::string& name,
                     uint8_t value) {
    withState([&](ConfigurationState& s) {
      ConfigurationState::SensorOnlyParameter p;
      p.groupName = groupName;
      p.name = name;
      p.value = {value};
      s.sensorOnly[{groupId, id}] = p;
    });
  }
  // Counts configuration requests of one version and command that have reached the simulated
  // sensor since the test began, including those of earlier transfers in the same test.
  int requests(uint8_t version, uint8_t command) { return sim.requests('K', version, command); }

  InMemorySimulatedSensor sim;
  std::shared_ptr<ConfigurationState> state;
  Lumo600Base base;
};

// The suffix shows which path a failing test took: true gives Optimized and false gives Legacy.
INSTANTIATE_TEST_SUITE_P(BothPaths, ConfigurationTransferTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Optimized" : "Legacy"; });

// Sets up one read with all three kinds of parameter: known to both sides, to the sensor alone,
// and to the PC alone.
TEST_P(ConfigurationTransferTest, ReadRecordsBothSidesMismatchesWithItsRequestCounts) {
  const bool optimized = GetParam();
  addSensorOnly(0x7000, 1, "extra", "p1", 0x11);
  addSensorOnly(0x7000, 2, "extra", "p2", 0x22);
  // This one sits in a group that both sides know, so the PC lacks the parameter but not the
  // group. The group name is left empty here; the read is expected to report the sensor's own
  // name, counting.
  addSensorOnly(countingGroup, 0x7777, "", "sensoronly", 0x33);
  withState([](ConfigurationState& s) {
    s.lacking.insert({countingGroup, minObjectHeight});
    // The value and all constraints differ from the PC's defaults (0 to 3000, default 2050), so
    // each of them has to come from the sensor to pass the checks below.
    s.ram.getWritableParameterGroup(countingGroup)->setUshortValue(mountingHeight, 2999);
    s.ram.getWritableParameterGroup(countingGroup)
        ->setParamConstraints(mountingHeight, ParameterGroup::UPDATE_TYPE_3, 100, 3100, 2200);
  });

  Lumo600Configuration pc;
  const uint32_t pcCount = pc.getTotalParamCount();
  // The sensor lacks this parameter, so 777 can reach unknownToSensor only from the PC side.
  pc.getWritableParameterGroup(countingGroup)->setUshortValue(minObjectHeight, 777);
  Lumo600Base::ConfigurationMismatches mismatches;
  // A leftover from an earlier use of the record. The read has to clear it, or old mismatches
  // would mix with new ones.
  mismatches.getUnknownToPc().addGroup(0x6666, "stale");
  Progress progress;
  ASSERT_EQ(base.readConfiguration(pc, mismatches, Progress::record, &progress), SENSOR_OK);

  // Requests: the names only for the three parameters that the PC lacks and the two groups
  // that unknownToPc takes them into.
  const int reported = static_cast<int>(pcCount) - 1 + 3;
  // Five is three parameter names plus two group names, 0x7000 and the counting group. Parameters
  // known to the PC cost no name request.
  EXPECT_EQ(requests(0x10, 'n') + requests(0x10, 'm'), 5);
  EXPECT_EQ(requests(0x10, 'o'), 1);
  if (optimized) {
    // The optimized path asks by group with version 0x12 and sends no version 0x10 request per
    // parameter; the legacy path below does the reverse.
    EXPECT_EQ(requests(0x12, 'd'), 18);
    EXPECT_EQ(requests(0x12, 'g'), 18);
    EXPECT_EQ(requests(0x10, 'd') + requests(0x10, 'g'), 0);
  } else {
    EXPECT_EQ(requests(0x10, 'd'), reported);
    EXPECT_EQ(requests(0x10, 'g'), reported);
    EXPECT_EQ(requests(0x12, 'd') + requests(0x12, 'g'), 0);
  }
  // The count leaves out the one parameter that the sensor lacks and adds the three that the PC
  // lacks, which makes pcCount + 2.
  EXPECT_EQ(progress.calls, uint32_t(reported));
  EXPECT_TRUE(progress.ordered);
  // The total covers the PC's own parameters alone, so done can pass it: the last call here
  // reports pcCount + 1. Code that shows a percentage has to allow for that.
  EXPECT_EQ(progress.total, pcCount);

  // Both sides know it: the sensor's value and constraints.
  const ParameterGroup* counting = pc.getParameterGroup(countingGroup);
  EXPECT_EQ(counting->getUshortValue(mountingHeight), 2999);
  EXPECT_EQ(counting->getUpdateType(mountingHeight), ParameterGroup::UPDATE_TYPE_3);
  EXPECT_EQ(counting->getMinValue(mountingHeight), 100);
  EXPECT_EQ(counting->getMaxValue(mountingHeight), 3100);
  EXPECT_EQ(counting->getDefaultValue(mountingHeight), 2200);

  // Sensor only, under the sensor's names; the stale group of the record is gone.
  auto& toPc = mismatches.getUnknownToPc();
  EXPECT_EQ(toPc.getParameterGroup(0x6666), nullptr);
  ASSERT_NE(toPc.getParameterGroup(0x7000), nullptr);
  EXPECT_EQ(toPc.getGroupName(0x7000), "extra");
  EXPECT_EQ(toPc.getParameterGroup(0x7000)->getParamName(2), "p2");
  EXPECT_EQ(toPc.getParameterGroup(0x7000)->getUbyteValue(2), 0x22);
  ASSERT_NE(toPc.getParameterGroup(countingGroup), nullptr);
  EXPECT_EQ(toPc.getParameterGroup(countingGroup)->getGroupName(), "counting");
  EXPECT_EQ(toPc.getParameterGroup(countingGroup)->getUbyteValue(0x7777), 0x33);
  // Exactly the three added parameters, which also shows that nothing known to both sides was
  // copied into the record.
  EXPECT_EQ(toPc.getTotalParamCount(), 3u);

  // PC only, with the PC side's value.
  auto& toSensor = mismatches.getUnknownToSensor();
  EXPECT_EQ(toSensor.getTotalParamCount(), 1u);
  ASSERT_NE(toSensor.getParameterGroup(countingGroup), nullptr);
  EXPECT_EQ(toSensor.getParameterGroup(countingGroup)->getParamName(minObjectHeight), "minobjectheight");
  EXPECT_EQ(toSensor.getParameterGroup(countingGroup)->getUshortValue(minObjectHeight), 777);
  // Both records have to stay open for writing immanent values, since the read fills them with
  // parameters that may be immanent.
  EXPECT_TRUE(toSensor.isImmanentDataOverwriteAllowed());
  EXPECT_TRUE(toPc.isImmanentDataOverwriteAllowed());
}

TEST_P(ConfigurationTransferTest, APcOnlyGroupGoesWholeToUnknownToSensor) {
  withState([](ConfigurationState& s) { s.lackingGroups.insert(0x0D00); });
  Lumo600Configuration pc;
  Lumo600Base::ConfigurationMismatches mismatches;
  ASSERT_EQ(base.readConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_OK);
  const auto* group = mismatches.getUnknownToSensor().getParameterGroup(0x0D00);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getGroupName(), pc.getGroupName(0x0D00));
  EXPECT_EQ(group->getParamCount(), pc.getParameterGroup(0x0D00)->getParamCount());
  // The two totals match, so the lacking group is the whole record and no other group slipped in.
  EXPECT_EQ(mismatches.getUnknownToSensor().getTotalParamCount(), group->getParamCount());
  // getRawArray is given no buffer length, so 80 bytes must be enough for this parameter. Bytes it
  // does not write stay zero in both vectors and compare equal.
  std::vector<unsigned char> a(80), b(80);
  group->getRawArray(0x0002, a.data());
  pc.getParameterGroup(0x0D00)->getRawArray(0x0002, b.data());
  EXPECT_EQ(a, b);
}

TEST_P(ConfigurationTransferTest, ALockedConfigurationIsLockedAgainWithTheSensorsImmanentValues) {
  withState([](ConfigurationState& s) {
    // The initializer fills the other 27 bytes with zero, and the loop below expects to find them
    // again on the PC side.
    signed char name[32] = "abcde";
    s.ram.getWritableParameterGroup(componentGroup)->setRawArray(sensorNameShort, name);
  });
  Lumo600Configuration pc;
  // The read has to put the sensor's name into a locked configuration and still leave it locked,
  // so both the new value and the lock are checked.
  pc.lockImmanentData();
  ASSERT_EQ(base.readConfiguration(pc, nullptr, nullptr), SENSOR_OK);
  EXPECT_FALSE(pc.isImmanentDataOverwriteAllowed());
  unsigned char bytes[32];
  // The filler is not zero, so the zeros found after the name must have been written by
  // getRawArray.
  std::memset(bytes, 0xAA, sizeof bytes);
  pc.getParameterGroup(componentGroup)->getRawArray(sensorNameShort, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "abcde");
  for (int i = 5; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;

  // The counterpart: a configuration that was open before the read must not come back locked.
  Lumo600Configuration unlocked;
  unlocked.unlockImmanentData();
  ASSERT_EQ(base.readConfiguration(unlocked, nullptr, nullptr), SENSOR_OK);
  EXPECT_TRUE(unlocked.isImmanentDataOverwriteAllowed());
}

TEST_P(ConfigurationTransferTest, TheSupportCheckFailingLeavesEverythingAlone) {
  // Without this handler the support check gets no answer, and the read has to give up before it
  // touches the configuration or the mismatches.
  sim.simulated.removeHandler('u', 0x10, 's');
  base.setUtpTimeout(silentUtpTimeoutMs);
  Lumo600Configuration pc;
  Lumo600Base::ConfigurationMismatches mismatches;
  mismatches.getUnknownToPc().addGroup(0x6666, "kept");
  EXPECT_EQ(base.readConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_NO_REPLY);
  // The group survives here, unlike the stale one of a successful read, so the record is cleared
  // after the support check and not before it.
  EXPECT_NE(mismatches.getUnknownToPc().getParameterGroup(0x6666), nullptr);
  EXPECT_EQ(requests(0x10, 'o'), 0);
}

// The first read fills unknownToPc with the sensor's extra parameter; without it the write would
// have nothing to send beyond the PC's own configuration.
TEST_P(ConfigurationTransferTest, WriteSendsTheConfigurationThenUnknownToPcAndRecordsRejections) {
  addSensorOnly(0x7000, 1, "extra", "p1", 0x11);
  Lumo600Configuration pc;
  Lumo600Base::ConfigurationMismatches mismatches;
  ASSERT_EQ(base.readConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_OK);
  pc.getWritableParameterGroup(countingGroup)->setUshortValue(mountingHeight, 1234);
  mismatches.getUnknownToPc().getWritableParameterGroup(0x7000)->setUbyteValue(1, 0x44);
  withState([](ConfigurationState& s) {
    // One rejection near the end of a group's range and one in a later group show that the write
    // carries on past a refusal. A refusal is recorded and does not turn the result into an error.
    s.rejected = {{countingGroup, minObjectHeight}, {0x0D00, 0x0001}};
    s.immanentLocked = false;
  });

  // A baseline, so that the comparison below covers the requests of this write alone.
  const int setsBefore = requests(0x10, 's');
  Progress progress;
  ASSERT_EQ(base.writeConfiguration(pc, mismatches, Progress::record, &progress), SENSOR_OK);
  // One more than the PC's own parameters, for 0x7000/1 from unknownToPc, which has to be sent
  // last. Rejected parameters are counted as well.
  const uint32_t count = pc.getTotalParamCount() + 1;
  EXPECT_EQ(progress.calls, count);
  EXPECT_EQ(progress.total, count);
  EXPECT_TRUE(progress.ordered);
  EXPECT_EQ(progress.order.back(), std::make_pair(uint16_t(0x7000), uint16_t(1)));
  // A lower bound, because an exchange may be sent more than once.
  EXPECT_GE(requests(0x10, 's') - setsBefore, int(count));
  EXPECT_EQ(mismatches.getRejectedParameters(),
            (std::vector<std::pair<uint16_t, uint16_t>>{{0x0A00, minObjectHeight}, {0x0D00, 0x0001}}));
  withState([](ConfigurationState& s) {
    EXPECT_EQ(s.ram.getParameterGroup(countingGroup)->getUshortValue(mountingHeight), 1234);
    EXPECT_EQ((s.sensorOnly[{0x7000, 1}].value), std::vector<uint8_t>{0x44});
  });
}

TEST_P(ConfigurationTransferTest, AFailingWriteStopsAtThatParameter) {
  Lumo600Configuration pc;
  // With the set handler gone, the first parameter already fails.
  sim.simulated.removeHandler('K', 0x10, 's');
  base.setUtpTimeout(silentUtpTimeoutMs);
  Progress progress;
  EXPECT_NE(base.writeConfiguration(pc, Progress::record, &progress), SENSOR_OK);
  // Zero calls show that progress is reported for a parameter after its exchange has succeeded,
  // not when it starts.
  EXPECT_EQ(progress.calls, 0u);
}

// Optimized path only.
class OptimizedReadTest : public ConfigurationTransferTest {};
// The tests of the base suite are not repeated here; this suite runs its own tests with the flag
// true.
INSTANTIATE_TEST_SUITE_P(Optimized, OptimizedReadTest, ::testing::Values(true));

TEST_P(OptimizedReadTest, AnEmptyValueResetsToTheDefault) {
  Lumo600Configuration pc;
  // The sensor still holds the default. If the read skipped an empty value instead of resetting
  // the parameter, 5 would remain instead of 2050.
  pc.getWritableParameterGroup(countingGroup)->setUshortValue(mountingHeight, 5);
  ASSERT_EQ(base.readConfiguration(pc, nullptr, nullptr), SENSOR_OK);
  EXPECT_EQ(pc.getParameterGroup(countingGroup)->getUshortValue(mountingHeight), 2050);
}

TEST_P(OptimizedReadTest, ADescriptionTheModelCannotHoldIsNotRegisteredAndTheReadGoesOn) {
  addSensorOnly(0x7000, 1, "extra", "wide", 0x11);
  addSensorOnly(0x7000, 2, "extra", "fine", 0x22);
  addSensorOnly(0x7000, 3, "extra", "scalarwithcount", 0x33);
  withState([](ConfigurationState& s) {
    // A data type that the model has no storage for. The other bad description, for parameter 3,
    // gives a count of 4 to a parameter whose value is a single byte.
    s.sensorOnly[{0x7000, 1}].type = static_cast<ParameterGroup::DataType>(30);
    s.sensorOnly[{0x7000, 3}].count = 4;
  });
  Lumo600Configuration pc;
  Lumo600Base::ConfigurationMismatches mismatches;
  Progress progress;
  ASSERT_EQ(base.readConfiguration(pc, mismatches, Progress::record, &progress), SENSOR_OK);
  const auto* extra = mismatches.getUnknownToPc().getParameterGroup(0x7000);
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(extra->isParamKnown(1));
  EXPECT_FALSE(extra->isParamKnown(3));
  EXPECT_EQ(extra->getUbyteValue(2), 0x22);
  // Progress counts all three sensor-only parameters, including the two that were not registered,
  // so the number of calls does not tell how many were stored.
  EXPECT_EQ(progress.calls, pc.getTotalParamCount() + 3);
}

TEST_P(OptimizedReadTest, AFailureInTheThirdOfFiveGroupsFillsTwoAndListsTheRest) {
  Lumo600Configuration reference;
  std::vector<uint16_t> ids;
  // The group order of a fresh configuration stands for the order in which the read asks for
  // groups, so ids[0] and ids[1] come before the silent group.
  for (unsigned short i = 0; i < reference.getGroupCount(); ++i) ids.push_back(reference.getGroupId(i));
  withState([&](ConfigurationState& s) {
    // Declaring the groups from index 5 on as lacking leaves the sensor with five, of which the
    // third stays silent.
    for (size_t i = 5; i < ids.size(); ++i) s.lackingGroups.insert(ids[i]);
    s.silentGroupValues.insert(ids[2]);
  });
  // The read waits for the silent group nine times; the answers before it are in the mailbox
  // before their reads wait, however late the device's thread would run.
  sim.driver.answerOnTheSendersThread();
  // Nine waits of 500 ms take about 4.5 seconds; with the fixture's 5000 ms they would take 45.
  base.setUtpTimeout(500);
  Lumo600Configuration pc;
  Lumo600Base::ConfigurationMismatches mismatches;
  EXPECT_EQ(base.readConfiguration(pc, mismatches, nullptr, nullptr), SENSOR_NO_REPLY);
  // Everything from the silent group on counts as unknown to the sensor: that group, the two after
  // it that were not read, and the groups the sensor lacks. A failed read thus still leaves a
  // usable record.
  uint32_t expected = 0;
  for (size_t i = 2; i < ids.size(); ++i) expected += reference.getParameterGroup(ids[i])->getParamCount();
  EXPECT_EQ(mismatches.getUnknownToSensor().getTotalParamCount(), expected);
  EXPECT_EQ(mismatches.getUnknownToSensor().getParameterGroup(ids[0]), nullptr);
  EXPECT_EQ(mismatches.getUnknownToSensor().getParameterGroup(ids[1]), nullptr);
  EXPECT_NE(mismatches.getUnknownToSensor().getParameterGroup(ids[2]), nullptr);
}

} // namespace
} // namespace zent::lumo600
