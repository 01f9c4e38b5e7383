// The service operations of the sensor object end to end: over the UDP driver against a
// simulated sensor on its own loopback address.

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::sensorsim::Fault;
using zent::sensorsim::ServiceState;
using zent::testing::UdpSensorSetup;
using zent::utp::_messageTypeDef;

TEST(ServiceOperationsUdpTest, PingAndEchoCarry0And1400Bytes) {
  UdpSensorSetup setup("127.0.4.20");
  Lumo600 object(setup.sensor());
  EXPECT_EQ(object.pingSensor(nullptr, 0, 1000), SENSOR_OK);
  std::string data(1400, '\0');
  // The pattern runs through all 256 byte values before it repeats, because 7 and 256 share no
  // factor; at i = 37 the product 259 wraps to 3. Bytes that are lost or shifted therefore rarely
  // match by chance.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_EQ(object.pingSensor(data.data(), 1400, 1000), SENSOR_OK);
  // The echo test goes out as the same 'p' 0x10 'p' message as the two pings before it, which
  // makes the 3 requests counted below. A repeated request would raise that count.
  EXPECT_EQ(object.echoTest(data.data(), 1400, 1000), SENSOR_OK);
  // Every ping went on the stack level, once.
  EXPECT_EQ(setup.requestsOf('p', 0x10, 'p'), 3);
  for (const auto& seen : setup.simulated.seenRequests()) EXPECT_EQ(seen.level, 0);
}

TEST(ServiceOperationsUdpTest, TheNeighbourPingWaitsForTheSensorsPings) {
  UdpSensorSetup setup("127.0.4.21");
  const std::shared_ptr<ServiceState> service = zent::sensorsim::addServiceHandlers(setup.simulated);
  {
    // The block gives the mutex back before the first request, so the test never holds it while it
    // waits for a reply.
    std::lock_guard<std::mutex> guard(service->mutex);
    service->neighbours = {7};
    service->neighbourAverageMs = 12;
  }
  Lumo600 object(setup.sensor());
  // Ten pings of 100 ms take their time: the reply comes long after the UTP time-out.
  setup.simulated.setFault('p', 0x10, 'n', Fault{Fault::Kind::Late, 1700});
  uint16_t successes = 0, average = 0;
  const auto start = std::chrono::steady_clock::now();
  // Ten pings of 100 ms make 1000 ms, yet the reply comes only after 1700 ms and must still be
  // accepted. The wait therefore needs a margin on top of the pings' own time.
  EXPECT_EQ(object.pingNeighbour(7, 16, 10, 100, successes, average), SENSOR_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1700));
  EXPECT_EQ(successes, 10);
  EXPECT_EQ(average, 12);
  // The long wait must not lead to a second request, which would start the pings over.
  EXPECT_EQ(setup.requestsOf('p', 0x10, 'n'), 1);

  setup.simulated.setFault('p', 0x10, 'n', Fault{});
  {
    std::lock_guard<std::mutex> guard(service->mutex);
    // The reply now names neighbour 8 although 7 was asked for, and the call has to notice the
    // difference.
    service->answeringNeighbour = 8;
  }
  // 99 differs from both expected results, so the 10 and 12 below prove that the outputs are
  // filled in even when the call returns SENSOR_ERROR.
  successes = average = 99;
  EXPECT_EQ(object.pingNeighbour(7, 16, 10, 100, successes, average), SENSOR_ERROR);
  EXPECT_EQ(successes, 10);
  EXPECT_EQ(average, 12);
}

TEST(ServiceOperationsUdpTest, ASensorCapturedByAnotherApplicationIsTakenOverAndReleased) {
  UdpSensorSetup setup("127.0.4.22");
  const std::shared_ptr<ServiceState> service = zent::sensorsim::addServiceHandlers(setup.simulated);
  {
    std::lock_guard<std::mutex> guard(service->mutex);
    service->capturedBy = "Other tool";
  }
  Lumo600 object(setup.sensor());
  char name[99];
  ASSERT_EQ(object.getCaptureState(name, sizeof name), SENSOR_OK);
  EXPECT_STREQ(name, "Other tool");
  // Capturing succeeds without a release first, although the other application still holds the
  // sensor; the new name simply replaces the old one.
  EXPECT_EQ(object.captureDevice("Pendlor"), SENSOR_OK);
  ASSERT_EQ(object.getCaptureState(name, sizeof name), SENSOR_OK);
  EXPECT_STREQ(name, "Pendlor");
  EXPECT_EQ(object.releaseDevice(), SENSOR_OK);
  ASSERT_EQ(object.getCaptureState(name, sizeof name), SENSOR_OK);
  // An empty name is how a sensor that nobody holds is reported.
  EXPECT_STREQ(name, "");
}

TEST(ServiceOperationsUdpTest, WorkingModesDeviceInformationAndTheSupportedMessages) {
  UdpSensorSetup setup("127.0.4.23");
  const std::shared_ptr<ServiceState> service = zent::sensorsim::addServiceHandlers(setup.simulated);
  {
    std::lock_guard<std::mutex> guard(service->mutex);
    service->deviceInfo[{1, 1}] = "LUMO600";
    service->deviceInfo[{1, 5}] = "revision B";
    service->supported = {{'D', 0x30, 'g'}, {'K', 0x10, 'x'}, {'p', 0x10, 'p'}};
  }
  Lumo600 object(setup.sensor());
  // Two different modes are written and read back, so a sensor that merely stayed in one mode
  // would fail one of the rounds.
  for (const char mode : {'C', 'N'}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(object.setWorkingMode(mode), SENSOR_OK);
    Lumo600Base::WorkingMode read;
    ASSERT_EQ(object.getWorkingMode(read), SENSOR_OK);
    EXPECT_EQ(read.getValue(), mode);
  }

  // The call takes no length, so the caller must provide a buffer of this size.
  char info[Lumo600Base::legacyDeviceInfoBufferSize];
  ASSERT_EQ(object._legacyGetDeviceInfo(1, 1, info), SENSOR_OK);
  EXPECT_STREQ(info, "LUMO600");
  ASSERT_EQ(object._legacyGetDeviceInfo(1, 5, info), SENSOR_OK);
  EXPECT_STREQ(info, "revision B");

  std::list<_messageTypeDef> messages;
  ASSERT_EQ(object.listAllSupportedMessages(messages), SENSOR_OK);
  std::string listed;
  // Only type and command go into the string, so {'D', 0x30, 'g'} adds "Dg" and the versions are
  // not compared.
  for (const auto& m : messages) listed += std::string{char(m.type), char(m.command)};
  EXPECT_EQ(listed, "DgKxpp");
  bool supported = false;
  ASSERT_EQ(object.checkSupportForMessage('K', 0x10, 'x', supported), SENSOR_OK);
  EXPECT_TRUE(supported);
  // The flag is still true from the call before, so this also shows that a negative answer is
  // written and not just left out.
  ASSERT_EQ(object.checkSupportForMessage('K', 0x10, 'y', supported), SENSOR_OK);
  EXPECT_FALSE(supported);
  {
    std::lock_guard<std::mutex> guard(service->mutex);
    service->supported.clear();
  }
  // The list still holds the three entries of the first call; it must come back empty, not
  // appended to.
  ASSERT_EQ(object.listAllSupportedMessages(messages), SENSOR_OK);
  EXPECT_TRUE(messages.empty());
}
