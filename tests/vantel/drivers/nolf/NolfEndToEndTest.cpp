// The driver against the helper program running as the services "NolfProt" and
// "NolfProtHelper" on one end of a veth pair, and simulated sensors on the other end, each end
// in a network namespace of the test's own.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nolf/NolfWire.h"
#include "tests/support/Eventually.h"
#include "platform/pipes/PipeDirectory.h"
#include "platform/pipes/PipeServer.h"
#include "tools/netns/ChildProcess.h"
#include "tools/netns/VethPair.h"
#include "tools/sensorsim/EthernetSensorHost.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/nolf/NolfDriver.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/QtServiceController.h"
#include "vantel/utp/FrameCodec.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using zent::drivers::nolf::NolfDriver;
using zent::netns::VethPair;
using zent::service::QtServiceController;

// The bound of every wait for the helper, the link or a sensor: a loaded machine stays inside it.
constexpr int generousMs = 20000;

// Waits until both pipes exist in dir, at most ms milliseconds. A pipe appears under its name
// only once it listens, so the names are enough.
bool waitForPipes(const fs::path& dir, int ms) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool there = false;
  for (;;) {
    there = fs::exists(dir / "nolf_outbound") && fs::exists(dir / "nolf_inbound");
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (there || left <= 0) break;
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) {
      char events[4096];
      (void)!read(watch, events, sizeof events);
    }
  }
  close(watch);
  return there;
}

std::string serviceCheckFailure() {
  try {
    NolfDriver::prepareServices();
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    return e.getMessage();
  }
  return "";
}

class NolfEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!link.available()) GTEST_SKIP() << "Nolf end-to-end test skipped: " << link.reason();
    char pattern[] = "/tmp/nolf-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    pipeDir = root / "pipes";
    ASSERT_EQ(mkdir(pipeDir.c_str(), 0700), 0);
    setenv("ZENT_SERVICE_STATE_DIR", (root / "services").c_str(), 1);
    setenv(zent::platform::pipes::pipeDirectoryVariable, pipeDir.c_str(), 1);
  }
  void TearDown() override {
    if (root.empty()) return;
    // The driver leaves its connections to whoever enabled them.
    driver->disableAllAddresses();
    driver.reset();
    for (QtServiceController* service : {&protocol, &helper}) {
      if (service->isRunning()) {
        EXPECT_TRUE(service->stop());
      }
      service->uninstall();
    }
    unsetenv(zent::platform::pipes::pipeDirectoryVariable);
    unsetenv("ZENT_SERVICE_STATE_DIR");
    fs::remove_all(root);
  }

  void installBoth() {
    ASSERT_EQ(zent::netns::runProgram({NOLF_HELPER, "--install", "--interface", link.interfaceA(), "--netns",
                                       link.namespaceA(), "--pipe-dir", pipeDir.string()}),
              0);
  }
  void startHelper() {
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(waitForPipes(pipeDir, generousMs)) << "the helper service serves no pipes";
  }
  void startBoth() {
    installBoth();
    ASSERT_TRUE(protocol.start());
    startHelper();
  }
  // Sensors on the other end of the link, in their own namespace.
  zent::sensorsim::EthernetSensorHost& sensorsOnTheLink(std::initializer_list<uint8_t> addresses) {
    EXPECT_TRUE(VethPair::runInNamespace(link.namespaceB(), [&] {
      sensors = std::make_unique<zent::sensorsim::EthernetSensorHost>(link.interfaceB());
    }));
    for (uint8_t a : addresses) sensors->addSensor(a, "SN-" + std::to_string(a));
    sensors->start();
    return *sensors;
  }
  // A ping with four bytes to the sensor, and its echo.
  void expectPing(const std::string& address) {
    zent::drivers::Sensor* sensor = driver->getSensor(address);
    const char data[] = {4, 0, 'a', 'b', 'c', 'd'};
    sensor->sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', sizeof data, data));
    std::unique_ptr<Utp20Message> echo(sensor->receiveMessage(2, generousMs));
    ASSERT_TRUE(echo) << "no answer to the ping";
    EXPECT_EQ(echo->getCommand(), 'P');
    ASSERT_EQ(echo->getPayloadLen(), sizeof data);
    EXPECT_EQ(std::memcmp(echo->getPayload(), data, sizeof data), 0);
  }

  VethPair link;
  fs::path root, pipeDir;
  QtServiceController protocol{u"NolfProt"};
  QtServiceController helper{u"NolfProtHelper"};
  std::unique_ptr<zent::sensorsim::EthernetSensorHost> sensors;
  std::unique_ptr<NolfDriver> driver = std::make_unique<NolfDriver>();
};

TEST_F(NolfEndToEndTest, ServicesAreCheckedInOrder) {
  struct Step {
    std::function<void()> change;
    const char* failure;
  };
  const Step steps[] = {
      {[] {}, "NOLF protocol NDIS driver is not installed"},
      {[&] { installBoth(); }, "NOLF protocol NDIS driver is not running"},
      {[&] { startHelper(); }, "NOLF protocol NDIS driver is not running"},  // the helper is not looked at
      {[&] { ASSERT_TRUE(protocol.start()); }, ""},
      {[&] { ASSERT_TRUE(helper.stop()); }, "NOLF protocol helper service is not running"},
      {[&] { ASSERT_TRUE(helper.uninstall()); }, "NOLF protocol helper service is not installed"},
  };
  int n = 0;
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(serviceCheckFailure(), step.failure) << "step " << n;
    if (*step.failure != '\0') {
      EXPECT_THROW(driver->startupDriver(), zent::exceptions::Exception);
      EXPECT_FALSE(driver->isActive());
    }
    ++n;
  }
}

TEST_F(NolfEndToEndTest, ScanFindsTheSensorsAndAPingCrossesTheLinkAlsoAfterARestart) {
  startBoth();
  auto& host = sensorsOnTheLink({2, 1});
  driver->startupDriver();
  ASSERT_TRUE(driver->isActive());
  driver->startupDriver();  // a second start changes nothing

  // A scan listens for a fixed time; on a loaded machine an answer that crosses the helper and
  // the link can come after it, so the scan is repeated until both sensors have answered one.
  const std::list<std::string> both{link.macB() + "#1", link.macB() + "#2"};
  std::list<std::string> found;
  EXPECT_TRUE(zent::testing::eventually([&] { return (found = driver->performAddressScan(nullptr, nullptr)) == both; }))
      << "the last scan found " << found.size() << " sensors";
  driver->enableAddress(host.sensorAddress(1), nullptr);
  expectPing(host.sensorAddress(1));

  // The stop ends the receive thread and frees both pipes, so the next start gets them.
  driver->shutdownDriver();
  EXPECT_FALSE(driver->isActive());
  driver->startupDriver();
  expectPing(host.sensorAddress(1));
  driver->shutdownDriver();
  EXPECT_EQ(driver->getDroppedCount(), 0u);
}

TEST_F(NolfEndToEndTest, AnOutgoingRecordTravelsAsOneFrameWithItsHeader) {
  startBoth();
  std::unique_ptr<zent::platform::nolf::RawEthernetSocket> wire;
  ASSERT_TRUE(VethPair::runInNamespace(link.namespaceB(), [&] {
    wire = std::make_unique<zent::platform::nolf::RawEthernetSocket>(link.interfaceB(),
                                                                     zent::platform::nolf::nolfEtherType);
  }));
  driver->startupDriver();
  driver->sendMessage(2, link.macB(), new Utp20Message(1, 0, 'p', 0x10, 'p', 0, nullptr));

  pollfd p{wire->descriptor(), POLLIN, 0};
  ASSERT_GT(poll(&p, 1, generousMs), 0);
  zent::platform::nolf::MacAddress destination, source;
  uint8_t payload[1500];
  const ssize_t size = wire->receive(destination, source, payload, sizeof payload, true);
  ASSERT_GE(size, 43);
  char mac[18];
  std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", destination[0], destination[1], destination[2],
                destination[3], destination[4], destination[5]);
  EXPECT_EQ(mac, link.macB());
  EXPECT_EQ(Bytes(payload, payload + 10), (Bytes{0x00, 0x01, 28, 0, 2, 0, 0x00, 0x01, 15, 0}));
  const Bytes frame{'T', 'A', 'V', 'O', 0, 0, 0x23, 1, 252, 3, 0, 'p', 0x10, 'p', 0x3E};
  EXPECT_EQ(Bytes(payload + 28, payload + 43), frame) << "the sender is the driver's own address";
  EXPECT_EQ(zent::drivers::nolf::inet_chksum(payload, 28), 0) << "the header checksum holds";
  driver->shutdownDriver();
}

TEST_F(NolfEndToEndTest, PipesThatCannotBeOpenedFailTheStartWithTheirText) {
  startBoth();
  // The library looks for the pipes in another folder than the helper serves them in.
  const fs::path elsewhere = root / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  setenv(zent::platform::pipes::pipeDirectoryVariable, elsewhere.c_str(), 1);
  try {
    driver->startupDriver();
    ADD_FAILURE() << "started without pipes";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getMessage(), "Cannot establish outbound communication with NOLF protocol helper service");
  }
  zent::platform::pipes::PipeServer outboundOnly("nolf_outbound");
  std::thread accepting([&] {
    zent::platform::pipes::PipeSocket client;
    EXPECT_TRUE(outboundOnly.accept(client));
  });
  try {
    driver->startupDriver();
    ADD_FAILURE() << "started without an inbound pipe";
  } catch (const zent::exceptions::Exception& e) {
    EXPECT_EQ(e.getMessage(), "Cannot establish inbound communication with NOLF protocol helper service");
  }
  accepting.join();
  EXPECT_FALSE(driver->isActive());
}

TEST_F(NolfEndToEndTest, InboundMessagesOfOtherKindsAreIgnoredAndShortRecordsDropped) {
  startBoth();
  // A scripted helper: both pipes in a folder of the test's own.
  const fs::path scripted = root / "scripted";
  ASSERT_EQ(mkdir(scripted.c_str(), 0700), 0);
  setenv(zent::platform::pipes::pipeDirectoryVariable, scripted.c_str(), 1);
  zent::platform::pipes::PipeServer outboundServer("nolf_outbound");
  zent::platform::pipes::PipeServer inboundServer("nolf_inbound");
  zent::platform::pipes::PipeSocket outboundClient, inboundClient;
  std::thread accepting([&] {
    EXPECT_TRUE(outboundServer.accept(outboundClient));
    EXPECT_TRUE(inboundServer.accept(inboundClient));
  });
  driver->startupDriver();
  accepting.join();
  const std::string address = "00:0a:1b:2c:3d:4e#1";
  driver->enableAddress(address, nullptr);

  // A ping echo from sensor 1, as a whole inbound message.
  char frame[64];
  const char echo[] = {'P', 0, 0};
  const uint16_t length = makeFrame(frame, 252, 1, 'p', 0x10, echo, sizeof echo, 3);
  zent::drivers::nolf::NolfFrame record{};
  const uint8_t self[6] = {0x02, 0, 0, 0, 0, 1};
  ASSERT_TRUE(zent::drivers::nolf::fillNolfFrame(record, self, 2, reinterpret_cast<uint8_t*>(frame), length));
  const uint8_t source[6] = {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  std::memcpy(record.sourceMac, source, 6);
  Bytes whole(1420, 0);
  whole[0] = 3;
  std::memcpy(whole.data() + 4, &record, sizeof record);

  Bytes otherKind = whole;
  otherKind[0] = 8;
  const Bytes shortRecord(whole.begin(), whole.begin() + 1419);
  for (const Bytes& message : {otherKind, shortRecord, whole}) {
    ASSERT_TRUE(inboundClient.send(message.data(), message.size()));
  }
  // Messages are handled in order, so once the echo is here the others have been seen.
  std::unique_ptr<Utp20Message> reply(driver->getSensor(address)->receiveMessage(2, generousMs));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->getCommand(), 'P');
  EXPECT_EQ(driver->getDroppedCount(), 1u) << "only the short record counts as dropped";
  EXPECT_FALSE(driver->getSensor(address)->receiveMessage(2, 0)) << "the other kind delivered nothing";
  driver->shutdownDriver();
}

TEST_F(NolfEndToEndTest, ASendToAHelperThatStoppedReadingFailsWithinItsBoundAndTheStopReturns) {
  startBoth();
  const fs::path scripted = root / "scripted";
  ASSERT_EQ(mkdir(scripted.c_str(), 0700), 0);
  setenv(zent::platform::pipes::pipeDirectoryVariable, scripted.c_str(), 1);
  zent::platform::pipes::PipeServer outboundServer("nolf_outbound");
  zent::platform::pipes::PipeServer inboundServer("nolf_inbound");
  zent::platform::pipes::PipeSocket outboundClient, inboundClient;
  std::thread accepting([&] {
    EXPECT_TRUE(outboundServer.accept(outboundClient));
    EXPECT_TRUE(inboundServer.accept(inboundClient));
  });
  driver->startupDriver();
  accepting.join();

  // The helper never reads its outbound pipe: once its buffer is full a send must give up.
  std::atomic<bool> stop{false};
  std::promise<void> gaveUp;
  auto sender = std::async(std::launch::async, [&] {
    bool told = false;
    while (!stop) {
      const auto begun = std::chrono::steady_clock::now();
      driver->sendMessage(2, "00:0a:1b:2c:3d:4e#1", new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
      if (!told && std::chrono::steady_clock::now() - begun >= std::chrono::milliseconds(800)) {
        told = true;
        gaveUp.set_value();
      }
    }
  });
  const bool bounded = gaveUp.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(bounded) << "a send blocks on the helper without limit";
  if (bounded) {
    // Blocked for good, the send would hold the stop; its own bound is about a second.
    auto stopping = std::async(std::launch::async, [&] { driver->shutdownDriver(); });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(generousMs)), std::future_status::ready)
        << "the stop waits for the send";
  }
  stop = true;
  // Reading now lets a send that is still blocked go on. Once the stop has closed the driver's
  // end, the pipe stays readable with nothing but its end to read, so draining stops there.
  uint8_t drain[2048];
  bool open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sender.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    while (open && outboundClient.waitReadable(0)) open = outboundClient.receive(drain, sizeof drain) > 0;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the sender does not end";
      break;
    }
  }
  driver->shutdownDriver();
}

} // namespace
