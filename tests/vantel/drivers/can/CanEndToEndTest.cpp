// The CAN driver through the Softing adapter library and the virtual bus to simulated sensors
// running in a second process.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/softing/PrivateBus.h"
#include "tests/tools/sensorsim/SensorsimProcess.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/can/CanDriver.h"

namespace {

using zent::drivers::can::CanDriver;

// Sends a 'p' request on level 2 and waits for the reply on the same level. The sensor takes over
// the request, the caller owns the reply, and the result is empty if none arrives.
std::unique_ptr<Utp20Message> ping(zent::drivers::Sensor& sensor, const std::vector<uint8_t>& payload) {
  sensor.sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', static_cast<uint16_t>(payload.size()),
                                         reinterpret_cast<const char*>(payload.data())));
  return std::unique_ptr<Utp20Message>(sensor.receiveMessage(2, 20000));
}

// The parameter is the service PC mode. The bus belongs to the fixture, so it exists before the
// simulator is given its name and outlives that process handle.
class CanEndToEndTest : public ::testing::TestWithParam<bool> {
protected:
  PrivateBus bus;
};

TEST_P(CanEndToEndTest, ScanPingAndTheLargestMessageCrossBetweenProcesses) {
  const bool servicePc = GetParam();
  SensorsimProcess simulator(SENSORSIM_PROGRAM,
                             {"--can", bus.getName(), "--sensor", "01a2b:SN-1", "--sensor", "00042:SN-2"});
  CanDriver driver;
  driver.setOption("canTavoServicePc", servicePc ? "true" : "false");
  driver.startupDriver();
  ASSERT_TRUE(driver.isActive());

  // The scan needs no enabled address, and its result is sorted, unlike the simulator's arguments.
  EXPECT_EQ(driver.performAddressScan(nullptr, nullptr), (std::list<std::string>{"00042#1", "01a2b#1"}));

  // The address is enabled before its Sensor is fetched and used.
  driver.enableAddress("01a2b#1", nullptr);
  zent::drivers::Sensor& sensor = *driver.getSensor("01a2b#1");
  auto echo = ping(sensor, {0xCA, 0xFE});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->getCommand(), 'P');
  EXPECT_EQ(echo->getPayloadLen(), 2);

  // Adding type, version and command gives 1500 bytes, the longest length the reassembly accepts.
  std::vector<uint8_t> largest(1497);
  // The pattern repeats after 256 bytes, not after the 7 that a following frame carries, so
  // swapped or lost frames show up in the comparison.
  for (size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<uint8_t>(i * 31 + 7);
  auto whole = ping(sensor, largest);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->getPayloadLen(), 1497);
  EXPECT_EQ(0, std::memcmp(whole->getPayload(), largest.data(), largest.size()));

  driver.shutdownDriver();
  driver.disableAllAddresses();
  EXPECT_EQ(simulator.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes, CanEndToEndTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ServicePc" : "NotServicePc"; });

TEST(CanEndToEndBitRateTest, SensorAtAnotherBitRateIsNotFound) {
  PrivateBus bus;
  SensorsimProcess simulator(SENSORSIM_PROGRAM, {"--can", bus.getName(), "--bitrate", "500", "--sensor", "00001:SN"});
  CanDriver driver;
  // The simulated sensor runs at 500, so the two sides never understand each other. The scan then
  // ends with an empty list and no exception.
  driver.startupDriver();  // 125 kbit/s by default
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty());
  driver.shutdownDriver();
}

} // namespace
