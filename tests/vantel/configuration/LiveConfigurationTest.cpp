// The live configuration against a simulated sensor behind the in-memory driver: typed reads
// and writes become describe, get and set requests, and the sensor decides.

#include "vantel/configuration/LiveConfiguration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/LiveParameterAccessHandler.h"
#include "vantel/configuration/Lumo600LiveConfiguration.h"
#include "vantel/lumo600/Lumo600.h"

namespace zent::configuration {
namespace {

using sensorsim::ConfigurationState;

// The simulated sensor answers every request here at once; the long time-out keeps a late answer
// on a loaded machine from turning into a retry that the request counts would see.
class LiveConfigurationTest : public ::testing::Test {
protected:
  // The members are initialized in declaration order: the simulator, then its handlers, then the
  // sensor object that talks to them.
  LiveConfigurationTest() : state(sensorsim::addConfigurationHandlers(sim.simulated)), sensor(sim.sensor()) {
    sensor.setUtpTimeout(5000);
  }

  template <typename Change>
  void script(Change change) {
    // The handlers work on the same state object, so a change is made under its mutex.
    std::lock_guard<std::mutex> guard(state->mutex);
    change(*state);
  }
  // Counts the requests since the fixture was built, by command letter: d for describe, g for get,
  // s for set. The count never starts over within a test.
  int requests(char command) const { return sim.requests('K', 0x10, static_cast<uint8_t>(command)); }

  testing::InMemorySimulatedSensor sim;
  std::shared_ptr<ConfigurationState> state;
  lumo600::Lumo600 sensor;
};

TEST_F(LiveConfigurationTest, TypedReadsAskTheSensor) {
  // Written straight into the simulated sensor's memory, so the 2400 read below can only have come
  // from the sensor.
  script([](ConfigurationState& s) { (void)s.ram.getWriteableCountingGroup()->setMountingHeight(2400); });
  Lumo600LiveConfiguration live(&sensor);
  EXPECT_EQ(live.getGroupCount(), 17);
  EXPECT_EQ(live.getTotalParamCount(), 543u);
  EXPECT_EQ(live.getCountingGroup()->getMountingHeight(), 2400);
  // One typed read costs one describe and one get.
  EXPECT_EQ(requests('d'), 1);
  EXPECT_EQ(requests('g'), 1);
  signed char serial[16] = {};
  EXPECT_EQ(live.getComponentGroup()->getSensorSerial(serial), 16);
  EXPECT_STREQ(reinterpret_cast<const char*>(serial), "SN-MEM");
  EXPECT_EQ(static_cast<LiveParameterAccessHandler*>(live.getParameterAccessHandler())->getLumo600(), &sensor);
}

TEST_F(LiveConfigurationTest, ReadsThatTheSensorCannotServeGiveZeroAndLeaveTheBufferAlone) {
  // The pairs are group id and parameter id: the component group's serial number is missing, and
  // the image group's obstacle bitmap is described too large.
  script([](ConfigurationState& s) {
    s.lacking.insert({0x0100, 0x0002});
    s.oversized.insert({0x0D00, 0x0002});
  });
  Lumo600LiveConfiguration live(&sensor);
  signed char serial[16];
  // The dots mark the buffer, so a read that fails but still writes something would be noticed.
  std::memset(serial, '.', sizeof serial);
  EXPECT_EQ(live.getComponentGroup()->getSensorSerial(serial), 0);
  EXPECT_EQ(serial[0], '.');
  EXPECT_EQ(requests('g'), 0) << "not described, not read";

  // The sensor describes 300 bytes where the group holds 80.
  unsigned char bitmap[80];
  std::memset(bitmap, '.', sizeof bitmap);
  EXPECT_EQ(live.getImageGroup()->getObstacleBitmap(bitmap), 0);
  EXPECT_EQ(bitmap[0], '.');
  // The size mismatch shows up in the description already, so no get follows that could overrun
  // the buffer.
  EXPECT_EQ(requests('g'), 0);
}

TEST_F(LiveConfigurationTest, WritesCountOnlyWhenTheSensorKeepsTheValue) {
  // From here on the simulated sensor stores 2500 for anything higher.
  script([](ConfigurationState& s) { s.clampAbove[{0x0A00, 0x0002}] = 2500; });
  Lumo600LiveConfiguration live(&sensor);
  CountingGroup* counting = live.getWriteableCountingGroup();
  // The result is the number of bytes stored, two for this parameter, and 0 when the write does
  // not count.
  EXPECT_EQ(counting->setMountingHeight(2200), 2);
  EXPECT_EQ(counting->getLastWriteOutcome(), ParameterGroup::WRITE_STORED);
  EXPECT_EQ(requests('s'), 1);
  EXPECT_EQ(requests('g'), 1) << "read back";

  // The sensor stores 2500 instead of 2900. The value read back differs from the one sent, so the
  // write counts as refused although the sensor's value has changed.
  EXPECT_EQ(counting->setMountingHeight(2900), 0) << "stored clamped";
  EXPECT_EQ(counting->getLastWriteOutcome(), ParameterGroup::WRITE_REFUSED);
  EXPECT_EQ(counting->getMountingHeight(), 2500);

  // 2100 lies below the clamp, so only the rejection can make this write fail.
  script([](ConfigurationState& s) { s.rejected.insert({0x0A00, 0x0002}); });
  EXPECT_EQ(counting->setMountingHeight(2100), 0);
  EXPECT_EQ(counting->getMountingHeight(), 2500);
}

TEST_F(LiveConfigurationTest, TheSensorInformationIsTheSensorObjects) {
  // The capture state from there; the parameters stay with the configuration's handlers.
  const auto service = sensorsim::addServiceHandlers(sim.simulated);
  // Comes after the service handlers, so that the parameter requests are answered from this state.
  // The member is pointed at the new state object as well.
  state = sensorsim::addConfigurationHandlers(sim.simulated);
  Lumo600LiveConfiguration live(&sensor);
  EXPECT_FALSE(live.hasSensorInfo());
  // False permits a cached answer, but nothing is cached yet, so this call asks the sensor.
  const lumo600::SensorInfo info = live.getSensorInfo(false);
  EXPECT_TRUE(live.hasSensorInfo());
  EXPECT_TRUE(sensor.hasSensorInfo()) << "cached in the sensor object";
  EXPECT_EQ(info.getSerial(), "SN-MEM");
  // The cast selects the FirmwareController base, the type through which the information refers to
  // its sensor.
  EXPECT_EQ(info.getSensor(), static_cast<lumo600::FirmwareController*>(&sensor));
  // The number of requests behind one reading is not fixed here; the later checks only compare
  // with this count.
  const int reads = requests('g');
  EXPECT_EQ(live.getSensorInfo(false).getSerial(), "SN-MEM");
  EXPECT_EQ(requests('g'), reads) << "from the cache";
  (void)live.getSensorInfo(true);
  EXPECT_GT(requests('g'), reads) << "read anew";
  // Dropping the information through the configuration clears it in the sensor object too, since
  // that is where it is cached.
  live.invalidateSensorInfo();
  EXPECT_FALSE(sensor.hasSensorInfo());
  EXPECT_FALSE(live.hasSensorInfo());
}

TEST_F(LiveConfigurationTest, AssignedToAnInMemoryConfigurationTheTargetGoesLive) {
  LiveConfiguration live(&sensor);
  live.registerGroup(std::make_unique<CountingGroup>());
  script([](ConfigurationState& s) { (void)s.ram.getWriteableCountingGroup()->setMountingHeight(2600); });
  InMemoryConfiguration target;
  // The cast selects the assignment of BaseConfiguration, which brings the source's access handler
  // along with its groups.
  static_cast<BaseConfiguration&>(target) = live;
  auto* handler = dynamic_cast<LiveParameterAccessHandler*>(target.getParameterAccessHandler());
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->getLumo600(), &sensor);
  // 2600 was set only in the simulated sensor, so the target's group really reads through the live
  // handler.
  EXPECT_EQ(target.getParameterGroup(0x0A00)->getUshortValue(0x0002), 2600);

  // Copy construction keeps the link to the same sensor object.
  const LiveConfiguration copy(live);
  EXPECT_EQ(static_cast<LiveParameterAccessHandler*>(copy.getParameterAccessHandler())->getLumo600(), &sensor);
}

} // namespace
} // namespace zent::configuration
