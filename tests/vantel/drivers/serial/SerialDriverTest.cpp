/*
 * Drives SerialDriver over pseudo-terminals, either against raw bytes from the test or against a
 * simulated device. The raw tests fix the wire form: a message for a CAN sensor is wrapped in an
 * outer frame of type A, and replies are unwrapped and queued for the sensor by address and level.
 * The scan tests let the driver send IBIS telegrams, probe the device and list its sensors.
 * Further tests cover failures, stops and restarts. A started driver has to be finished before the
 * terminal it uses is destroyed.
 */
#include "vantel/drivers/serial/SerialDriver.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/PseudoTerminal.h"
#include "tests/support/Eventually.h"
#include "tests/vantel/drivers/serial/RequestedLines.h"
#include "tools/sensorsim/SerialDeviceSim.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/serial/IbisTelegram.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::serial::SerialDriver;
using zent::platform::serial::PseudoTerminal;
using zent::sensorsim::SerialDeviceSim;

// Reads from the device end of a bare pty until count bytes have come or the time is up.
Bytes readLine(PseudoTerminal& pty, size_t count, int timeoutMs = 2000) {
  Bytes got;
  // One deadline covers the whole loop, so a read gets only the time that is left.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t buffer[2000];
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const long n = pty.readSome(buffer, sizeof buffer, static_cast<int>(left.count()));
    if (n < 0) break;
    // Bytes past count are kept as well, so surplus output makes a comparison with the expected
    // frame fail.
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// Builds a complete 2.0 frame. The length counts type, version and body, low byte first, and the
// check byte is 0xFF combined by XOR with the bytes before it. An empty body gives length 2 and 14
// bytes in total.
Bytes frame20(uint8_t levelByte, uint8_t rx, uint8_t tx, uint8_t type, uint8_t version, const Bytes& body) {
  const auto length = static_cast<uint16_t>(body.size() + 2);
  Bytes f = {'T', 'A', 'V', 'O', 0, 0, levelByte, rx, tx, uint8_t(length & 0xFF), uint8_t(length >> 8), type, version};
  f.insert(f.end(), body.begin(), body.end());
  uint8_t check = 0xFF;
  for (uint8_t b : f) check ^= b;
  f.push_back(check);
  return f;
}

Bytes payloadOf(const Utp20Message& m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m.getPayload());
  return Bytes(p, p + m.getPayloadLen());
}

// Whoever destroys a driver shuts it down and disables its addresses first.
void finish(SerialDriver& driver) {
  driver.shutdownDriver();
  driver.disableAllAddresses();
}

// A driver started on the slave of a pty; finished before the far end goes away.
class Started {
public:
  explicit Started(const std::string& port) {
    // The port name has to be set before the start, which opens the port.
    driver.setOption(SerialDriver::PortNameOptionName, port);
    driver.startupDriver();
  }
  ~Started() { finish(driver); }
  SerialDriver driver;
};

TEST(SerialDriverTest, WritesWrappedAndPlainFramesByteExact) {
  PseudoTerminal pty;
  Started s(pty.slavePath());
  ASSERT_TRUE(s.driver.isActive());

  // The outer length 0x0D counts 41 60 and eleven bytes behind them: 73, four address bytes, a
  // level byte, two bytes of inner length and the message 70 10 70. The address lies low byte
  // first, 0x01A2B as 2B 1A, with further bits set above it. The inner level byte ends in 3 for
  // level 2.
  s.driver.sendMessage(2, "01a2b", new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
  EXPECT_EQ(readLine(pty, 25), (Bytes{0x54, 0x41, 0x56, 0x4F, 0x00, 0x00, 0x22, 0x01, 0xFC, 0x0D, 0x00, 0x41, 0x60,
                                      0x73, 0x2B, 0x1A, 0x08, 0x00, 0x33, 0x03, 0x00, 0x70, 0x10, 0x70, 0x6A}));
  // An address that reads as 0 is the broadcast identifier.
  for (const char* address : {"00000", "00000#1", "not-hex"}) {
    s.driver.sendMessage(2, address, new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
    EXPECT_EQ(readLine(pty, 25), (Bytes{0x54, 0x41, 0x56, 0x4F, 0x00, 0x00, 0x22, 0x01, 0xFC, 0x0D, 0x00, 0x41, 0x60,
                                        0x73, 0x00, 0x00, 0x28, 0x00, 0x33, 0x03, 0x00, 0x70, 0x10, 0x70, 0x7B}))
        << address;
  }
  // Broadcasts go out unwrapped, with the driver's own sender address.
  s.driver.setSenderAddress(250);
  // The message names 9 as its sender, but 250 goes out. It has no command byte, so the frame ends
  // right after type and version.
  auto* probe = new Utp20Message(3, 9, 'I', 0x10, 0, 0, nullptr);
  probe->setLevel(0);
  s.driver.sendBroadcastMessage(0, probe);
  EXPECT_EQ(readLine(pty, 14), frame20(0x20, 3, 250, 'I', 0x10, {}));
  // Too long to wrap: nothing goes out rather than a cut message.
  const std::vector<char> big(1495, 'x');
  s.driver.sendMessage(2, "01a2b", new Utp20Message(1, 252, 'x', 0x10, 'x', 1495, big.data()));
  // The wait is short because it has to run out in full when nothing is sent.
  EXPECT_TRUE(readLine(pty, 1, 200).empty());
}

TEST(SerialDriverTest, UnwrapsAndDispatchesWithTheCanAddress) {
  PseudoTerminal pty;
  Started s(pty.slavePath());
  s.driver.enableAddress("01a2b#1", nullptr);
  zent::drivers::Sensor* sensor = s.driver.getSensor("01a2b#1");

  // Begins like a frame and then breaks off, so the driver has to find the next real start.
  const Bytes noise = {'T', 'A', 0x00, 'x'};
  // Its L announces more than the wrapper holds: dropped.
  const Bytes overlong = frame20(0x22, 252, 1, 'A', 0x60, {'*', 0x2B, 0x1A, 0x04, 0x00, 0x33, 0x09, 0x00, 'p', 0x10, 'P'});
  // Bits above the 18-bit device address are not part of the address.
  const Bytes reply = frame20(0x22, 252, 1, 'A', 0x60, {'*', 0x2B, 0x1A, 0x04, 0x00, 0x33, 0x05, 0x00, 'p', 0x10, 'P', 7, 8});
  // With 64 1D in the upper bytes the address field reads 0x1D641A2B, whose low 18 bits are
  // 0x01A2B. The level byte 0x31 puts the message on sensor level 0.
  const Bytes stackReply = frame20(0x22, 252, 1, 'A', 0x60, {'*', 0x2B, 0x1A, 0x64, 0x1D, 0x31, 0x03, 0x00, 'k', 0x10, 'K'});
  // Carries no wrapped message, so it must leave nothing in the sensor's queue.
  const Bytes ack = frame20(0x22, 252, 1, 'A', 0x60, {'S'});
  Bytes line;
  // All parts go out in one write, so the driver has to separate them itself. Those without a
  // result come before the replies: once a reply is there they have been dealt with, and the last
  // receive can look for leftovers without waiting.
  for (const Bytes* part : {&noise, &overlong, &ack, &reply, &stackReply}) line.insert(line.end(), part->begin(), part->end());
  ASSERT_TRUE(pty.writeAll(line.data(), line.size()));

  std::unique_ptr<Utp20Message> got(sensor->receiveMessage(2, 20000));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->getType(), 'p');
  EXPECT_EQ(got->getCommand(), 'P');
  // Fetched on level 2, yet the message keeps the 3 of its frame: the level in the frame is one
  // higher than the sensor's.
  EXPECT_EQ(got->getLevel(), 3);
  EXPECT_EQ(got->getReceiver(), 252);
  EXPECT_EQ(got->getSender(), 1);
  EXPECT_EQ(payloadOf(*got), (Bytes{7, 8}));
  std::unique_ptr<Utp20Message> stack(sensor->receiveMessage(0, 20000));
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->getType(), 'k');
  EXPECT_EQ(stack->getLevel(), 1);
  std::unique_ptr<Utp20Message> none(sensor->receiveMessage(2, 0));
  EXPECT_FALSE(none);
}

// A forwarding device with three CAN sensors behind it, reached through the IBIS switch.
class SerialScanTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the start, so the device leaves UTP frames unanswered until a telegram has
    // switched it.
    device.requireIbisSwitch();
    device.addCanSensor(0x01A2B, "SN-1");
    device.addCanSensor(0x00042, "SN-2");
    device.addCanSensor(0x3FFFF, "SN-3");
    device.start();
    zent::testing::clearRequestedLines();
  }

  // The device has address 1, which is why the sensors found behind it end in #1.
  SerialDeviceSim device{1};
};

TEST_F(SerialScanTest, FindsTheWrappedSensorsAfterTheTelegram) {
  // With both options off the telegram goes out as 7E2 with one address character, with both on as
  // 8N1 with two.
  const struct {
    const char* bvg;
    const char* eightN1;
    Bytes telegram;
    int dataBits;
    char parity;
    int stopBits;
  } cases[] = {
      {"off", "off", {'b', '!', '1', 'T', 'A', 'V', 'O', 0x0D, 0x0C}, 7, 'E', 2},
      {"on", "on", {'b', '!', '0', '1', 'T', 'A', 'V', 'O', 0x0D, 0x3C}, 8, 'N', 1},
  };
  // The device lives through both cases and its list of telegrams grows, so each case looks only
  // behind this count.
  size_t telegramsBefore = 0;
  for (const auto& c : cases) {
    SerialDriver driver;
    driver.setOption(SerialDriver::PortNameOptionName, device.portPath());
    driver.setOption(SerialDriver::IbisSwitchOptionName, "on");
    driver.setOption(SerialDriver::IbisBvgOptionName, c.bvg);
    driver.setOption(SerialDriver::Ibis8n1OptionName, c.eightN1);
    driver.startupDriver();
    // Each probe and the scan itself listen for a fixed time, which a loaded machine can let
    // the device's answer miss: the scan is repeated until it finds all three.
    const std::list<std::string> all{"00042#1", "01a2b#1", "3ffff#1"};
    std::list<std::string> found;
    size_t probesBefore = 0;
    for (int scan = 0; scan < 20 && found != all; ++scan) {
      // Taken anew for each scan, so after the loop it marks where the probes of the last scan
      // begin.
      probesBefore = device.probes().size();
      found = driver.performAddressScan(nullptr, nullptr);
    }
    // Stopped before the checks, so that a failing ASSERT cannot skip it.
    driver.shutdownDriver();
    EXPECT_EQ(found, all) << c.bvg;

    // A scan sends two telegrams here, for address 1 and for address 2. They are waited for, as
    // the device may not have noted the last one yet.
    ASSERT_TRUE(zent::testing::eventually([&] { return device.telegrams().size() >= telegramsBefore + 2; })) << c.bvg;
    const auto telegrams = device.telegrams();
    const auto& first = telegrams[telegramsBefore];
    EXPECT_EQ(first.bytes, c.telegram) << c.bvg;
    EXPECT_TRUE(first.line.is(1200, c.dataBits, c.parity, c.stopBits)) << c.bvg;
    // In the scan that found them, the telegram for address 2 followed; the device at 1 did not
    // answer that probe, which ended the probing.
    const Bytes probes = device.probes();
    EXPECT_EQ(Bytes(probes.begin() + static_cast<std::ptrdiff_t>(probesBefore), probes.end()), (Bytes{1, 2})) << c.bvg;
    telegramsBefore = telegrams.size();
    const auto lines = zent::testing::requestedLines(device.portPath());
    ASSERT_FALSE(lines.empty());
    // After the telegrams the line has to be back in the form that the UTP frames use.
    EXPECT_TRUE(lines.back().is(38400, 8, 'N', 1)) << c.bvg;
  }
  EXPECT_TRUE(device.inUtpMode());
  // Ignored bytes would mean that frames reached the device before it was switched over.
  EXPECT_EQ(device.bytesIgnored(), 0u);
}

TEST_F(SerialScanTest, PingThroughTheWrapper) {
  SerialDriver driver;
  driver.setOption(SerialDriver::PortNameOptionName, device.portPath());
  driver.setOption(SerialDriver::IbisSwitchOptionName, "on");
  driver.startupDriver();
  // Repeated where a loaded machine lets an answer miss the scan's fixed listening time.
  ASSERT_TRUE(zent::testing::eventually([&] { return driver.performAddressScan(nullptr, nullptr).size() == 3u; }));
  driver.enableAddress("01a2b#1", nullptr);
  zent::drivers::Sensor* sensor = driver.getSensor("01a2b#1");
  const char body[] = {0x10, 0x20, 0x30};
  sensor->sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', 3, body));
  std::unique_ptr<Utp20Message> pong(sensor->receiveMessage(2, 20000));
  // Finished before the checks, so that a failing ASSERT does not leave the driver running when
  // the test returns.
  finish(driver);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->getCommand(), 'P');
  // The payload comes back unchanged, so it passed through the wrapper in both directions.
  EXPECT_EQ(payloadOf(*pong), (Bytes{0x10, 0x20, 0x30}));
  const auto seen = device.findCanSensor(0x01A2B)->seenRequests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().typeHash, Utp20Message::getTypeHash('p', 0x10, 'p'));
  // The level as it was given to the driver, not the 3 that the wrapped frame carries.
  EXPECT_EQ(seen.back().level, 2);
}

TEST_F(SerialScanTest, WithoutTheSwitchTheDeviceStaysSilent) {
  SerialDriver driver;
  driver.setOption(SerialDriver::PortNameOptionName, device.portPath());
  driver.startupDriver();
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty());
  driver.shutdownDriver();
  EXPECT_TRUE(device.telegrams().empty());
  EXPECT_FALSE(device.inUtpMode());
  // Bytes did arrive at the device, so the empty scan comes from its silence and not from a dead
  // line.
  EXPECT_GT(device.bytesIgnored(), 0u);
}

// Probing starts at address 1 and stops at the first one that does not answer, so a lone device at
// 5 is not found.
TEST(SerialDriverTest, ScanWithoutAnAnswerProbesOnlyTheFirstAddress) {
  SerialDeviceSim device(5);
  device.start();
  Started s(device.portPath());
  EXPECT_TRUE(s.driver.performAddressScan(nullptr, nullptr).empty());
  EXPECT_EQ(device.probes(), (Bytes{1}));
}

TEST(SerialDriverTest, PortErrorsNameTheOperation) {
  SerialDriver driver;
  for (const char* name : {"/dev/no-such-serial-port", "COM250"}) {
    driver.setOption(SerialDriver::PortNameOptionName, name);
    try {
      driver.startupDriver();
      FAIL() << name << " opened";
    } catch (const boost::system::system_error& e) {
      // With position 0 rfind matches only at the start, so the text has to begin with the name of
      // the operation.
      EXPECT_EQ(std::string(e.what()).rfind("open", 0), 0u) << e.what();
    }
    // The same driver is started again below, so a failed start has to leave it inactive and ready
    // for another try.
    EXPECT_FALSE(driver.isActive());
  }

  SerialDeviceSim device(1);
  device.addCanSensor(0x01A2B, "SN-1");
  device.start();
  driver.setOption(SerialDriver::PortNameOptionName, device.portPath());
  driver.setOption(SerialDriver::IbisSwitchOptionName, "on");
  // The serial port knows no rate of 1234. The option and the start are still accepted; the error
  // comes when the scan sets the line for its telegram.
  driver.setOption(SerialDriver::IbisSpeedOptionName, "1234");
  driver.startupDriver();
  zent::testing::clearRequestedLines();
  try {
    driver.performAddressScan(nullptr, nullptr);
    // Goes on, unlike FAIL, so the state after the scan is checked in either case.
    ADD_FAILURE() << "an unknown speed was set";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("set_option", 0), 0u) << e.what();
  }
  // The line is back at 38400 8N1 and frames go out in the 2.0 form again.
  const auto lines = zent::testing::requestedLines(device.portPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().is(38400, 8, 'N', 1));
  driver.enableAddress("01a2b#1", nullptr);
  zent::drivers::Sensor* sensor = driver.getSensor("01a2b#1");
  sensor->sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
  std::unique_ptr<Utp20Message> pong(sensor->receiveMessage(2, 20000));
  EXPECT_TRUE(pong);
  finish(driver);
}

TEST(SerialDriverTest, EachDriverStopsOnlyItsOwnThreadAndRestarts) {
  SerialDeviceSim first(1), second(1);
  first.addCanSensor(0x00001, "SN-A");
  second.addCanSensor(0x00002, "SN-B");
  first.start();
  second.start();
  SerialDriver a, b;
  a.setOption(SerialDriver::PortNameOptionName, first.portPath());
  b.setOption(SerialDriver::PortNameOptionName, second.portPath());
  a.startupDriver();
  b.startupDriver();
  b.enableAddress("00002#1", nullptr);
  // No address was enabled on this driver, so the shutdown is all it needs before it is destroyed.
  a.shutdownDriver();

  zent::drivers::Sensor* sensor = b.getSensor("00002#1");
  sensor->sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
  std::unique_ptr<Utp20Message> pong(sensor->receiveMessage(2, 20000));
  EXPECT_TRUE(pong) << "the other driver still receives";

  b.shutdownDriver();
  b.startupDriver();
  // The sensor from before the restart is used again: a shutdown stops the traffic but leaves
  // enabled addresses and their sensors in place.
  sensor->sendMessage(2, new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
  pong.reset(sensor->receiveMessage(2, 20000));
  EXPECT_TRUE(pong) << "after a restart";
  finish(b);
}

// A reply from CAN device 01a2b through the wrapper, on level 2.
Bytes wrappedPong() {
  return frame20(0x22, 252, 1, 'A', 0x60, {'*', 0x2B, 0x1A, 0x04, 0x00, 0x33, 0x03, 0x00, 'p', 0x10, 'P'});
}

// CPU time of all threads of the process together, so the work of the receive thread counts
// although the test thread asks.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(SerialDriverTest, StopLetsGoOfAReceiveThreadHeldByACallback) {
  struct Gate {
    std::atomic<int> calls{0};
    std::promise<void> entered;
    std::promise<void> release;
    // Has to stand behind release, as members are initialised in order and this one takes its
    // future.
    std::shared_future<void> released{release.get_future().share()};
  } gate;
  PseudoTerminal pty;
  SerialDriver driver;
  driver.setOption(SerialDriver::PortNameOptionName, pty.slavePath());
  driver.setStopTimeout(200);
  driver.startupDriver();
  driver.enableAddress("01a2b#1", nullptr);
  zent::drivers::Sensor* sensor = driver.getSensor("01a2b#1");
  sensor->setDispatchCallback(&gate, [](zent::drivers::Sensor&, void* g, int, const Utp20Message*) {
    auto* gate = static_cast<Gate*>(g);
    // Only the first call waits. A promise can be set once, so a second set_value on entered would
    // throw; later messages pass straight through.
    if (gate->calls++ == 0) {
      gate->entered.set_value();
      // The limit keeps a failing test from hanging here for good.
      gate->released.wait_for(std::chrono::seconds(10));
    }
    // Returning false leaves the message for receiveMessage, which fetches one after the restart.
    return false;
  });
  const Bytes pong = wrappedPong();
  ASSERT_TRUE(pty.writeAll(pong.data(), pong.size()));
  // Goes on only when the receive thread is inside the callback, as a stop before that would not
  // meet the case.
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // The stop runs on a thread of its own, so that this one stays free to open the gate.
  auto stopped = std::async(std::launch::async, [&] { driver.shutdownDriver(); });
  // EXPECT lets a failing test go on and open the gate. A return from here would block in the
  // destructor of stopped until the shutdown had ended.
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop waits for the callback";
  gate.release.set_value();
  stopped.get();

  // The next start has a port and a thread of its own.
  driver.startupDriver();
  ASSERT_TRUE(pty.writeAll(pong.data(), pong.size()));
  std::unique_ptr<Utp20Message> got(sensor->receiveMessage(2, 20000));
  EXPECT_TRUE(got);
  finish(driver);
}

TEST(SerialDriverTest, AHangUpIsReportedOnceAndRetriedWithoutSpinning) {
  auto pty = std::make_unique<PseudoTerminal>();
  SerialDriver driver;
  driver.setOption(SerialDriver::PortNameOptionName, pty->slavePath());
  driver.startupDriver();
  ::testing::internal::CaptureStderr();
  // From here on the driver's reads fail, as the far end of its line is gone.
  pty->close();
  const double before = processCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const double used = processCpuSeconds() - before;
  const std::string reported = ::testing::internal::GetCapturedStderr();
  // A read retried without a pause would use about the whole second of CPU time, while waiting
  // costs next to nothing. Half a second leaves room for other work in the process.
  EXPECT_LT(used, 0.5) << "the read is re-armed at once after the hang-up";
  size_t reports = 0;
  for (size_t at = reported.find("serial: reading"); at != std::string::npos; at = reported.find("serial: reading", at + 1))
    ++reports;
  // Retries that fail in the same way add no further line to the log.
  EXPECT_EQ(reports, 1u) << reported;

  // Still stoppable, and a start on a working line receives again.
  driver.shutdownDriver();
  // The old terminal is destroyed here, so the driver was shut down first. The new one may have
  // another path, which is why the port is set again.
  pty = std::make_unique<PseudoTerminal>();
  driver.setOption(SerialDriver::PortNameOptionName, pty->slavePath());
  driver.startupDriver();
  driver.enableAddress("01a2b#1", nullptr);
  const Bytes pong = wrappedPong();
  ASSERT_TRUE(pty->writeAll(pong.data(), pong.size()));
  std::unique_ptr<Utp20Message> got(driver.getSensor("01a2b#1")->receiveMessage(2, 20000));
  EXPECT_TRUE(got);
  finish(driver);
}

TEST(SerialDriverTest, IdentityAndOptions) {
  SerialDriver driver;
  EXPECT_EQ(driver.getName(), "UTP-over-Serial");
  EXPECT_EQ(driver.getUrlPrefix(), "ser");
  EXPECT_EQ(driver.getVersion(), "1.0");
  EXPECT_FALSE(driver.supportsParallelAccess());
  // No option was set, so these are the values a driver starts with. The scan tests rely on them:
  // they expect telegrams at 1200 without setting ibisSpeed.
  EXPECT_EQ(driver.getOption("portName", true), "//./COM1");
  EXPECT_EQ(driver.getOption("ibisSwitch", true), "off");
  EXPECT_EQ(driver.getOption("ibisSpeed", true), "1200");
  EXPECT_EQ(driver.getOption("ibisBvg", true), "off");
  EXPECT_EQ(driver.getOption("ibis8n1", true), "off");
  EXPECT_TRUE(driver.isAddressValid("01a2b#1"));
  // Off: the switch touches nothing, active or not.
  driver.sendIbisSwitch(1);
}

} // namespace
