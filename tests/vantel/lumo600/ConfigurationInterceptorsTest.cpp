/*
 * Checks the two interceptors that pass a configuration to a plain callback, and the rewrite that
 * one of them applies first. The callback record stores its arguments and the door count at that
 * moment in a Seen, then changes a door delay. The order of rewrite and callback can therefore be
 * read from both sides: the stored count shows what the callback found, and the delay shows whose
 * change stayed.
 */
#include "vantel/lumo600/ConfigurationInterceptorCallbackAdapters.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FailureText.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/LegacyConfigurationInterceptor.h"

namespace zent::lumo600 {
namespace {

using configuration::DoorGroup;
using configuration::Lumo600Configuration;
using zent::testing::failureOf;

// Filled through the callback's user data pointer, so each test owns its own record and needs no
// global state. The configuration is kept as a pointer to compare identity, which shows that the
// callback got the caller's object and not a copy.
struct Seen {
  void* userData = nullptr;
  unsigned char index = 0, count = 0;
  Lumo600Configuration* configuration = nullptr;
  unsigned char doorCount = 0;
  int calls = 0;
};

// The door count is read before the delay is changed and the old call count before the record is
// replaced, so a Seen must be passed as user data and must outlive the call.
void record(void* userData, unsigned char index, unsigned char count, Lumo600Configuration& configuration) {
  auto* seen = static_cast<Seen*>(userData);
  *seen = Seen{userData, index, count, &configuration, configuration.getDoorGroup()->getDoorCount(), seen->calls + 1};
  // A delay that no test passes in as a setting (they use 250 or 3), so finding 4321 afterwards
  // proves that the callback could write to the caller's configuration.
  configuration.getWriteableDoorGroup()->setDoorDelay(0, 4321);
}

LegacyConfigurationInterceptor legacy() {
  // Settings that differ from the defaults, with y count curtain and the threshold apart, so
  // that the two (stored in another order than they are passed) cannot be swapped unseen.
  return LegacyConfigurationInterceptor(0x0102, 7, 250, DoorGroup::DoorPolarity::Plus, 300, 2400, 900, -55, 1300);
}

TEST(ConfigurationInterceptorAdapters, NullCallbackThrowsCodeZero) {
  EXPECT_EQ(failureOf([] { ConfigurationInterceptorCallbackAdapter(nullptr, nullptr); }),
            "Callback must not be NULL");
  // All nine settings are valid to pass here, so the null callback is what the constructor has to
  // refuse.
  EXPECT_EQ(failureOf([] {
              LegacyConfigurationInterceptorCallbackAdapter(1, 2, 3, DoorGroup::DoorPolarity::Plus, 4, 5, 6, 7, 8,
                                                            nullptr, nullptr);
            }),
            "Callback must not be NULL");
}

TEST(ConfigurationInterceptorAdapters, PlainAdapterHandsEverythingThrough) {
  Seen seen;
  ConfigurationInterceptorCallbackAdapter adapter(record, &seen);
  Lumo600Configuration configuration;
  // Taken before the call, because the plain adapter must show the callback the configuration as
  // it came in, whatever the default door count is.
  const unsigned char doorsBefore = configuration.getDoorGroup()->getDoorCount();
  // The call goes through the base interface, the way a firmware controller would hold the
  // interceptor, so this also covers the virtual dispatch to the adapter.
  FirmwareController::ConfigurationInterceptor& interceptor = adapter;
  interceptor.reviewConfiguration(3, 5, configuration);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.userData, &seen);
  EXPECT_EQ(seen.index, 3);
  EXPECT_EQ(seen.count, 5);
  EXPECT_EQ(seen.configuration, &configuration);
  EXPECT_EQ(seen.doorCount, doorsBefore);
  EXPECT_EQ(configuration.getDoorGroup()->getDoorDelay(0), 4321);
}

TEST(ConfigurationInterceptorAdapters, LegacyAdapterRewritesBeforeItsCallback) {
  Seen seen;
  LegacyConfigurationInterceptorCallbackAdapter adapter(0x0102, 7, 250, DoorGroup::DoorPolarity::Minus, 300, 2400,
                                                        900, -55, 1300, record, &seen);
  Lumo600Configuration configuration;
  // Two doors make the rewrite visible: it reduces the count to 1, so a callback that ran before
  // the rewrite would have recorded 2.
  configuration.getWriteableDoorGroup()->setDoorCount(2);
  adapter.reviewConfiguration(2, 4, configuration);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.doorCount, 1);
  EXPECT_EQ(seen.index, 2);
  EXPECT_EQ(seen.count, 4);
  // The callback's change comes after the rewrite and stays.
  EXPECT_EQ(configuration.getDoorGroup()->getDoorDelay(0), 4321);
  // The x position is the sensor index times the width setting: index 2 with a width of 300 gives
  // 600.
  EXPECT_EQ(configuration.getCountingGroup()->getXPosition(), 600);
  EXPECT_EQ(configuration.getCountingGroup()->getThresholdCildAdult(), 1300);
}

TEST(LegacyConfigurationInterceptor, RewritesForOneDoorByTheSensorIndex) {
  LegacyConfigurationInterceptor interceptor = legacy();
  // One position per sensor index in steps of the 300 passed by legacy(): index 0 gives 0 and
  // index 4 gives 1200.
  const short xPositions[] = {0, 300, 600, 900, 1200};
  // The frequency repeats after four sensors: indexes 0 to 3 give 1 to 4 and index 4 starts again
  // at 1. The fifth pass exists to reach that wrap.
  const unsigned short frequencies[] = {1, 2, 3, 4, 1};
  for (unsigned char index = 0; index < 5; ++index) {
    SCOPED_TRACE(int(index));
    Lumo600Configuration configuration;
    // These three settings start away from the 1 expected later, so the checks below fail if the
    // rewrite leaves them alone.
    configuration.getWriteableFunctionAreaDoorGroup()->setAssignmentDoorIndex(0, 2);
    configuration.getWriteableFunctionAreaDoorGroup()->setAssignmentFaIndex(0, 2);
    configuration.getWriteableCountingGroup()->setMasterSensor(3);
    interceptor.reviewConfiguration(index, 9, configuration);
    const auto& counting = *configuration.getCountingGroup();
    EXPECT_EQ(counting.getMasterSensor(), 1);
    EXPECT_EQ(counting.getXPosition(), xPositions[index]);
    EXPECT_EQ(counting.getMountingHeight(), 2400);
    EXPECT_EQ(counting.getMinObjectHeight(), 900);
    EXPECT_EQ(counting.getYCountCurtain(0), -55);
    EXPECT_EQ(counting.getThresholdCildAdult(), 1300);
    const auto& door = *configuration.getDoorGroup();
    EXPECT_EQ(door.getDoorCount(), 1);
    EXPECT_EQ(door.getDoorAddress(0), 7);
    EXPECT_EQ(door.getDoorDelay(0), 250);
    EXPECT_EQ(door.getDoorPolarity(0), DoorGroup::DoorPolarity::Plus);
    EXPECT_EQ(configuration.getFunctionAreaGroup()->getFunctionAreaCount(), 1);
    EXPECT_EQ(configuration.getFunctionAreaGroup()->getFunctionArea(0), 0x0102);
    const auto& areaDoor = *configuration.getFunctionAreaDoorGroup();
    EXPECT_EQ(areaDoor.getFaDoorCount(), 1);
    EXPECT_EQ(areaDoor.getAssignmentDoorIndex(0), 1);
    EXPECT_EQ(areaDoor.getAssignmentFaIndex(0), 1);
    // The getter's value is cast to a number for the comparison, so a failing check prints the
    // frequency as a number.
    EXPECT_EQ(static_cast<unsigned short>(configuration.getFpgaPictureGroup()->getFrequency()), frequencies[index]);
  }
}

} // namespace
} // namespace zent::lumo600
