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
  for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(group.getSlaveSensor(i), sensors[i + 1].get());
  EXPECT_EQ(group.getSlaveSensor(3), nullptr);
  EXPECT_EQ(group.getGroupNumber(), 7);
  EXPECT_EQ(group.getFunctionArea(), 2);
  EXPECT_EQ(group.getDoorNumber(), 1);
}
