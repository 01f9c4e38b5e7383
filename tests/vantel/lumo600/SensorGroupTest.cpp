/*
 * Fills sensor groups over an in-memory driver and checks that the order of adding decides the
 * roles: the first sensor becomes the master, later ones become slaves. Adding also writes the
 * group and the index back into the sensor. Ownership differs between the tests: in the first the
 * test keeps the sensors, in the second removeAndDeleteAll has to delete them. The last test
 * covers the order of the groups themselves.
 */
#include "vantel/lumo600/SensorGroup.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/lumo600/Lumo600.h"

using zent::lumo600::Lumo600;
using zent::lumo600::SensorGroup;
using zent::testing::InMemoryDriver;

TEST(SensorGroupTest, FirstSensorIsTheMasterAndLaterOnesNumberedSlaves) {
  // Declared first so that it is destroyed last: every sensor below is built over a Sensor that
  // this driver hands out.
  InMemoryDriver driver;
  std::vector<std::unique_ptr<Lumo600>> sensors;
  for (int utp = 1; utp <= 4; ++utp) {
    const std::string address = "10.0.0.5#" + std::to_string(utp);
    driver.enableAddress(address, nullptr);
    sensors.push_back(std::make_unique<Lumo600>(*driver.getSensor(address)));
  }
  SensorGroup group(7, "front door", "bus 12", "left", 2, 1);
  EXPECT_EQ(group.getMasterSensor(), nullptr);
  for (auto& sensor : sensors) group.addSensor(sensor.get());

  EXPECT_EQ(group.getMasterSensor(), sensors[0].get());
  ASSERT_EQ(group.getSlaveCount(), 3u);
  for (unsigned int i = 0; i < 4; ++i) {
    EXPECT_EQ(sensors[i]->getGroupIndex(), i);
    EXPECT_EQ(sensors[i]->getSensorGroup(), &group);
  }
  // Slave indices leave the master out, so slave i has group index i + 1: getSlaveSensor(1) is
  // sensors[2].
  for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(group.getSlaveSensor(i), sensors[i + 1].get());
  // One past the last slave gives null.
  EXPECT_EQ(group.getSlaveSensor(3), nullptr);
  EXPECT_EQ(group.getGroupNumber(), 7);
  EXPECT_EQ(group.getFunctionArea(), 2);
  EXPECT_EQ(group.getDoorNumber(), 1);
}

namespace {

// A sensor object that counts its destruction.
class CountedLumo600 : public Lumo600 {
public:
  // Lumo600Base is a virtual base, so the most derived class has to construct it itself.
  CountedLumo600(zent::drivers::Sensor& sensor, std::vector<int>& destroyed, int id)
      : Lumo600Base(sensor), Lumo600(sensor), destroyed(destroyed), id(id) {}
  ~CountedLumo600() override { destroyed.push_back(id); }

private:
  // Refers to the test's vector, which must outlive the sensor because the destructor writes to
  // it.
  std::vector<int>& destroyed;
  int id;
};

} // namespace

TEST(SensorGroupTest, RemoveAndDeleteAllDeletesSlavesInOrderThenTheMaster) {
  InMemoryDriver driver;
  std::vector<int> destroyed;
  SensorGroup group(1, "d", "l", "s", 3, 4);
  for (int utp = 1; utp <= 3; ++utp) {
    const std::string address = "10.0.0.6#" + std::to_string(utp);
    driver.enableAddress(address, nullptr);
    group.addSensor(new CountedLumo600(*driver.getSensor(address), destroyed, utp));
  }
  EXPECT_EQ(group.getSensorCount(), 3u);
  EXPECT_EQ(group.getSlaveCount(), 2u);
  EXPECT_EQ(group.getDescription(), "d");
  EXPECT_EQ(group.getLocation(), "l");
  EXPECT_EQ(group.getSubLocation(), "s");
  group.removeAndDeleteAll();
  // Sensor 1 was added first and is the master, so it goes last.
  EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(group.getMasterSensor(), nullptr);
  EXPECT_EQ(group.getSlaveCount(), 0u);
  EXPECT_EQ(group.getSlaveSensor(0), nullptr);
}

TEST(SensorGroupTest, GroupsOrderByFunctionAreaAlone) {
  // Group and door numbers run against the function areas here (9 and 9 against 1 and 1), so
  // ordering by either of them would fail.
  const SensorGroup area2(9, "", "", "", 2, 9);
  const SensorGroup area10(1, "", "", "", 10, 1);
  const SensorGroup area2Again(0, "", "", "", 2, 0);
  const SensorGroup high(0, "", "", "", 0xFFFF, 0);
  EXPECT_TRUE(area2 < area10);
  EXPECT_FALSE(area10 < area2);
  // Equal areas are equivalent whatever the other fields hold.
  EXPECT_FALSE(area2 < area2Again);
  EXPECT_FALSE(area2Again < area2);
  // Unsigned: 0xFFFF is the largest.
  EXPECT_TRUE(area10 < high);
  SensorGroup renumbered(5, "", "", "", 1, 1);
  renumbered.setGroupNumber(6);
  EXPECT_EQ(renumbered.getGroupNumber(), 6);
}
