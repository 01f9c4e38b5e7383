/*
 * Exercises UdpDriver over real sockets on 127.0.0.x addresses, from options and scans to logging,
 * dropped datagrams, stopping and restarting. The peer is either a UdpSensorHost, which answers
 * like a sensor, or a RawEndpoint, which lets a test send chosen bytes. Level n of a sensor is its
 * port 0x8888 + n, and the PC is UTP address 252. Most tests set options and enable addresses
 * before startupDriver, exchange messages, then check a reply, a mailbox or the traffic log.
 * Callbacks run on the driver's receive thread, so what they touch is atomic, locked or handed
 * over by promises, and must outlive the callback's use.
 */
#include "vantel/drivers/udp/UdpDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/system/system_error.hpp>
#include <boost/token_functions.hpp>
#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/support/TempFile.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/capi/Handles.h"
#include "vantel/capi/Vantel1.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/FrameCodec.h"
#include "vantel/utp/UtpPingMessages.h"

namespace {

using zent::drivers::Driver;
using zent::drivers::Sensor;
using zent::drivers::udp::UdpDriver;
using zent::lumo600::Lumo600;
using zent::sensorsim::Fault;
using zent::sensorsim::UdpSensorHost;
using zent::testing::Bytes;
using zent::testing::RawEndpoint;
using zent::testing::readTrafficLog;
using zent::testing::TempFile;
using zent::testing::TestUdpDriver;
using zent::utp::UtpPingRequestMessage;
using zent::utp::UtpPingResponseMessage;

// For what the simulated sensor answers: a wait that ends with the answer, as long as a loaded
// machine needs.
constexpr int replyTimeoutMs = 20000;

// Returns a new message that the caller hands to a send call, which takes it over. The driver
// deletes it even when it cannot send, as the test with the stopped driver checks.
Utp20Message* ping(uint8_t receiver, std::vector<uint8_t> data = {0xab, 0xcd}) {
  return new UtpPingRequestMessage(receiver, 0, static_cast<uint16_t>(data.size()), data.data());
}

// For a ping reply these bytes start with the data's length, low byte first: the data {9} comes
// back as {1, 0, 9}.
Bytes payloadOf(const Utp20Message& message) {
  const auto* p = reinterpret_cast<const uint8_t*>(message.getPayload());
  return Bytes(p, p + message.getPayloadLen());
}

// A frame as a sensor sends it, from sender to the PC.
Bytes sensorFrame(uint8_t sender, uint8_t type, uint8_t version, Bytes commandAndPayload, uint8_t level = 3) {
  // The frame adds 14 bytes to the command and payload, so 16 leaves room to spare, and the resize
  // cuts the buffer to the length that makeFrame returns. A lone command byte gives 15 bytes.
  Bytes out(commandAndPayload.size() + 16);
  out.resize(makeFrame(reinterpret_cast<char*>(out.data()), 252, sender, type, version,
                       reinterpret_cast<const char*>(commandAndPayload.data()),
                       static_cast<uint16_t>(commandAndPayload.size()), level));
  return out;
}

// One simulated sensor at ip#utp, and a started driver with that address enabled.
class OneSensor {
public:
  // The initialisers run in the order of the members below, so host must stay declared before
  // simulated and address, which are taken from it. With driver declared last, it is destroyed
  // first, while the host still exists.
  OneSensor(const std::string& ip, uint8_t utp, const std::function<void(TestUdpDriver&)>& configure = {})
      : host(ip), simulated(host.addSensor(utp, "SN-" + ip)), address(host.sensorAddress(utp)) {
    host.start();
    // Runs before the start, so that the options it sets apply to that start.
    if (configure) configure(driver);
    driver.enableAddress(address, nullptr);
    driver.startupDriver();
  }

  Sensor& sensor() { return *driver.getSensor(address); }

  UdpSensorHost host;
  zent::sensorsim::SimulatedSensor& simulated;
  const std::string address;
  TestUdpDriver driver;
};

// Logging into file.
std::function<void(TestUdpDriver&)> loggingTo(const TempFile& file) {
  // The lambda keeps a reference to file, so the TempFile must outlive the returned function.
  return [&file](TestUdpDriver& driver) {
    driver.setOption(UdpDriver::EnableLoggingOptionName, "true");
    driver.setOption(UdpDriver::LogfileNameOptionName, file.name());
  };
}

TEST(UdpDriverTest, IdentityAndOptionDefaults) {
  UdpDriver driver;
  EXPECT_EQ(driver.getName(), "UTP-over-UDP");
  EXPECT_EQ(driver.getUrlPrefix(), "udp");
  EXPECT_EQ(UdpDriver::Mnemonic, "udp");
  EXPECT_EQ(driver.getVersion(), "1.0");
  EXPECT_EQ(driver.getExclusionGroupName(), "udp-nolf");
  EXPECT_TRUE(driver.supportsParallelAccess());
  EXPECT_FALSE(driver.isActive());

  const std::pair<const std::string&, const char*> defaults[] = {
      {UdpDriver::AdditionalNetworksOptionName, ""},
      {UdpDriver::AdditionalHostsOptionName, ""},
      {UdpDriver::TimeoutOffsetOptionName, "0"},
      {UdpDriver::TimeoutFactorOptionName, "1.0"},
      {UdpDriver::AutoTimeoutsOptionName, "off"},
      {UdpDriver::BindAddressOptionName, ""},
      {UdpDriver::BindPortOptionName, "0"},
      {UdpDriver::SuppressLocalSubnetBroadcastsOptionName, "false"},
      {UdpDriver::SuppressGlobalBroadcastOptionName, "false"},
      {UdpDriver::EnableLoggingOptionName, "false"},
      {UdpDriver::LogfileNameOptionName, "udpdriver-log.bin"},
  };
  // Compares the number of names too, so an option added to the driver without a row in this table
  // fails here.
  EXPECT_EQ(driver.getOptionNames(false).size(), std::size(defaults));
  for (const auto& [name, value] : defaults) {
    SCOPED_TRACE(name);
    // A default is reported by getOption while the option still counts as not set.
    EXPECT_FALSE(driver.isOptionSet(name));
    EXPECT_EQ(driver.getOption(name, true), value);
  }

  // An address is four octets of 0 to 255, a '#' and a UTP address from 1 to 8. The check concerns
  // the form alone, so broadcast and zero addresses pass.
  for (const char* good : {"192.168.1.20#3", "255.255.255.255#8", "0.0.0.0#1"}) {
    EXPECT_TRUE(driver.isAddressValid(good)) << good;
  }
  for (const char* bad : {"192.168.1.20", "192.168.1.20#9", "192.168.1.20#0", "256.1.1.1#1", "1.2.3#1"}) {
    EXPECT_FALSE(driver.isAddressValid(bad)) << bad;
  }
}

TEST(UdpDriverTest, ScanFindsTheSimulatedSensorsInByteOrderWithoutRepeats) {
  UdpSensorHost near("127.0.0.60");
  near.addSensor(1, "SN-60-1");
  near.addSensor(3, "SN-60-3");
  UdpSensorHost far("127.0.0.160");
  far.addSensor(2, "SN-160-2");
  near.start();
  far.start();
  // 127.0.0.60 twice in the list: its sensors answer twice.
  TestUdpDriver driver("127.0.0.60,127.0.0.160,127.0.0.60");
  driver.enableAddress("127.0.0.60#1", nullptr);
  driver.startupDriver();

  struct Seen {
    const Driver* driver = nullptr;
    std::vector<std::string> answers;
  } seen;
  const auto callback = [](void* context, const Driver& from, const std::string& address) {
    auto* s = static_cast<Seen*>(context);
    s->driver = &from;
    s->answers.push_back(address);
  };
  const std::list<std::string> found = driver.performAddressScan(&seen, callback);
  EXPECT_EQ(found, (std::list<std::string>{"127.0.0.160#2", "127.0.0.60#1", "127.0.0.60#3"}));
  EXPECT_EQ(seen.driver, &driver);
  // The callback hears each answer, repeats included: two sensors at .60 asked twice and one at
  // .160 asked once make 2 * 2 + 1 = 5, while the returned list holds 3.
  EXPECT_EQ(seen.answers.size(), 5u);
  // The answers join the scan only; the enabled sensor's mailbox stays empty.
  EXPECT_EQ(driver.getSensor("127.0.0.60#1")->receiveMessage(0, 0), nullptr);

  // A second scan starts afresh and needs no callback.
  EXPECT_EQ(driver.performAddressScan(nullptr, nullptr).size(), 3u);
}

TEST(UdpDriverTest, BroadcastsGoToEveryDestinationInTurnAtLeastTwentyMillisecondsApart) {
  UdpSensorHost first("127.0.0.61");
  UdpSensorHost second("127.0.0.62");
  first.start();
  second.start();
  TempFile log(".bin");
  TestUdpDriver driver("127.0.0.61,127.0.0.62");
  loggingTo(log)(driver);
  driver.startupDriver();
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty()) << "no sensors behind either host";
  driver.shutdownDriver();
  // One request for each receiver address from 1 to 8 goes to each host, so 8 frames arrive at
  // either and the log holds 16.
  EXPECT_EQ(first.framesReceived(), 8u);
  EXPECT_EQ(second.framesReceived(), 8u);

  const auto entries = readTrafficLog(log.name());
  ASSERT_EQ(entries.size(), 16u);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].category, "TX Data");
    // The receivers 1 to 8, each sent to both destinations before the next.
    const uint8_t receiver = static_cast<uint8_t>(i / 2 + 1);
    // Builds the scan request for this receiver independently of the driver. Entries 4 and 5 both
    // give receiver 4 / 2 + 1 = 5 / 2 + 1 = 3, one for each destination.
    const Bytes expected = [&] {
      Bytes frame(16);
      const char command = 'b';
      frame.resize(makeFrame(reinterpret_cast<char*>(frame.data()), receiver, 252, 'c', 0x10, &command, 1, 1));
      return frame;
    }();
    EXPECT_EQ(entries[i].data, expected);
    if (i > 0) {
      EXPECT_GE(entries[i].timestamp - entries[i - 1].timestamp, 20u);
    }
  }
}

TEST(UdpDriverTest, AnEmptyDestinationListSendsNothing) {
  TempFile log(".bin");
  TestUdpDriver driver;
  loggingTo(log)(driver);
  driver.startupDriver();
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty());
  driver.sendBroadcastMessage(0, ping(1));
  driver.shutdownDriver();
  // A failed send would leave a "TX Errors" entry, so an empty log shows that no send was even
  // tried.
  EXPECT_TRUE(readTrafficLog(log.name()).empty());
}

TEST(UdpDriverTest, AStoppedDriverSendsNothingAndDeletesWhatItIsGiven) {
  // Counts its own deletions through a reference, so a message that the driver keeps or deletes
  // twice shows up as a wrong count. The counter must outlive the messages.
  struct Counted : Utp20Message {
    explicit Counted(int& deleted) : Utp20Message(1, 0, 'p', 0x10, 'p', 0, nullptr), deleted(deleted) {}
    ~Counted() override { ++deleted; }
    int& deleted;
  };
  // Port 0x888A is 0x8888 + 2, where the level 2 messages below would arrive if the driver sent
  // them.
  RawEndpoint sensorPort("127.0.0.74", 0x888A);
  TestUdpDriver driver("127.0.0.74");
  int deleted = 0;
  driver.sendMessage(2, "127.0.0.74", new Counted(deleted));
  driver.sendBroadcastMessage(2, new Counted(deleted));
  EXPECT_EQ(deleted, 2);
  // Repeats the check after a start and a stop, since a driver that has run may behave differently
  // from one that was never started.
  driver.startupDriver();
  driver.shutdownDriver();
  driver.sendMessage(2, "127.0.0.74", new Counted(deleted));
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty());
  EXPECT_TRUE(sensorPort.receive(0).empty());
}

TEST(UdpDriverTest, PingRoundTripThroughTheSensorObject) {
  OneSensor setup("127.0.0.63", 2);
  Lumo600 sensor(setup.sensor());

  const std::vector<uint8_t> data{1, 2, 3, 0xfe, 0xff};
  std::unique_ptr<Utp20Message> reply(sensor.sendAndGetStackReply(ping(2, data), replyTimeoutMs, 1, true));
  ASSERT_TRUE(reply);
  ASSERT_TRUE(UtpPingResponseMessage::isMatchingClass(reply.get()));
  EXPECT_EQ(reply->getSender(), 2);
  EXPECT_EQ(reply->getReceiver(), 252);
  EXPECT_EQ(reply->getLevel(), 0);
  // The length 5 as two bytes, low byte first, then the five data bytes unchanged, including 0xfe
  // and 0xff.
  EXPECT_EQ(payloadOf(*reply), (Bytes{5, 0, 1, 2, 3, 0xfe, 0xff}));
  ASSERT_EQ(setup.simulated.seenRequests().size(), 1u);
  EXPECT_EQ(setup.simulated.seenRequests()[0].level, 0);
}

TEST(UdpDriverTest, ARepliesLevelPicksItsMailbox) {
  OneSensor setup("127.0.0.64", 1);
  Sensor& sensor = setup.sensor();
  // The request to level n goes to port 0x8888 + n and the reply comes back from there. The zero
  // time-out below looks into the other mailboxes without waiting.
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    sensor.sendMessage(level, ping(1));
    std::unique_ptr<Utp20Message> reply(sensor.receiveMessage(level, replyTimeoutMs));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getLevel(), level);
    for (int other : {0, 1, 2}) {
      if (other != level) {
        EXPECT_EQ(sensor.receiveMessage(other, 0), nullptr) << "level " << other;
      }
    }
  }
}

TEST(UdpDriverTest, ASensorThatDoesNotAnswerGivesATimeOut) {
  OneSensor setup("127.0.0.65", 1);
  auto& simulated = setup.simulated;
  Lumo600 sensor(setup.sensor());

  // In a Fault the second value is the delay in milliseconds and the third the false sender.
  // Address 7 is not the one asked, so its reply must not count as the answer.
  const struct {
    const char* what;
    Fault fault;
  } cases[] = {
      {"no reply", Fault{Fault::Kind::NoReply}},
      {"a reply from another UTP address", Fault{Fault::Kind::WrongSender, 0, 7}},
      // Late by far more than the wait, so that a loaded machine does not bring it within.
      {"a reply after the time-out", Fault{Fault::Kind::Late, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simulated.setFault('p', 0x10, 'p', c.fault);
    EXPECT_EQ(sensor.sendAndGetServiceReply(ping(1), 150, 1, true), nullptr);
  }
  // A late reply is drained before the next exchange, which gets its own reply.
  simulated.setFault('p', 0x10, 'p', Fault{});
  // The data {9} tells this reply from the late one, which would carry the default two bytes: {1,
  // 0, 9} against {2, 0, 0xab, 0xcd}.
  std::unique_ptr<Utp20Message> reply(sensor.sendAndGetServiceReply(ping(1, {9}), replyTimeoutMs, 1, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(payloadOf(*reply), (Bytes{1, 0, 9}));
}

TEST(UdpDriverTest, TheTrafficLogReadsBackWithItsEntries) {
  TempFile log(".bin");
  OneSensor setup("127.0.0.66", 2, loggingTo(log));
  TestUdpDriver& driver = setup.driver;
  Sensor& sensor = setup.sensor();
  sensor.sendMessage(2, ping(2));
  // Waiting for the reply before the next send fixes the order of the log entries. The receiver of
  // a message owns it and deletes it.
  delete sensor.receiveMessage(2, replyTimeoutMs);
  // This send fails, yet its frame is logged as "TX Data" first and the error follows as an entry
  // of its own, which makes four entries in all.
  driver.sendMessage(2, "no-such-host", ping(2));
  driver.shutdownDriver();

  const Bytes request{0x54, 0x41, 0x56, 0x4f, 0x00, 0x00, 0x23, 0x02, 0xfc, 0x07,
                      0x00, 0x70, 0x10, 0x70, 0x02, 0x00, 0xab, 0xcd, 0x5d};
  const Bytes reply{0x54, 0x41, 0x56, 0x4f, 0x00, 0x00, 0x23, 0xfc, 0x02, 0x07,
                    0x00, 0x70, 0x10, 0x50, 0x02, 0x00, 0xab, 0xcd, 0x7d};
  const auto entries = readTrafficLog(log.name());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].category, "TX Data");
  EXPECT_EQ(entries[0].data, request);
  EXPECT_EQ(entries[1].category, "RX Data");
  EXPECT_EQ(entries[1].data, reply);
  EXPECT_EQ(entries[2].category, "TX Data");
  EXPECT_EQ(entries[2].data, request);
  // The error number, little-endian: the address does not parse.
  EXPECT_EQ(entries[3].category, "TX Errors");
  EXPECT_EQ(entries[3].data, (Bytes{EINVAL, 0, 0, 0}));
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_GE(entries[i].timestamp, entries[i - 1].timestamp);
}

TEST(UdpDriverTest, ReceivedDatagramsTakeTheirLevelFromThePortAndBadOnesAreDropped) {
  const std::string ip = "127.0.0.70";
  TempFile log(".bin");
  TestUdpDriver driver;
  loggingTo(log)(driver);
  driver.enableAddress(ip + "#4", nullptr);
  struct Heard {
    int level;
    std::string address;
    uint8_t messageLevel;
    uint8_t command;
    uint16_t payloadLength;
  };
  // Filled on the receive thread and read by the test, hence the mutex. The entries are copies, so
  // they hold nothing of the message after the callback returns.
  struct Listener {
    std::mutex mutex;
    std::vector<Heard> heard;
  } listener;
  driver.setDebugListener(
      [](void* user, int level, const std::string& address, const Utp20Message* message) {
        auto* l = static_cast<Listener*>(user);
        std::lock_guard<std::mutex> guard(l->mutex);
        l->heard.push_back({level, address, message->getLevel(), message->getCommand(), message->getPayloadLen()});
      },
      &listener);
  driver.startupDriver();

  Bytes oversized(2100, 0x11);
  // Each row sends one datagram from port 0x8888 + portLevel. A scan answer is dispatched from the
  // service level but not from the stack level, where only the scan takes it. Of the 1501 bytes in
  // the largest payload, one is the command, which leaves 1500; one byte more is refused.
  const struct {
    const char* what;
    int portLevel;
    Bytes datagram;
    bool dispatched;
  } cases[] = {
      {"a reply on the stack level", 0, sensorFrame(4, 'p', 0x10, {'P', 0, 0}), true},
      {"a reply on the service level", 2, sensorFrame(4, 'p', 0x10, {'P', 0, 0}), true},
      {"a port below the stack level", -1, sensorFrame(4, 'p', 0x10, {'P', 0, 0}), true},
      {"a scan answer on the service level", 2, sensorFrame(4, 'c', 0x10, {'B'}), true},
      {"a scan answer on the stack level", 0, sensorFrame(4, 'c', 0x10, {'B'}), false},
      {"the largest payload", 2, sensorFrame(4, 'x', 0x10, Bytes(1501, 'X')), true},
      {"a payload no message holds", 2, sensorFrame(4, 'x', 0x10, Bytes(1502, 'X')), false},
      {"a bad frame", 2, Bytes{'T', 'A', 'V', 'O', 1, 2, 3}, false},
      {"a datagram longer than the buffer", 2, oversized, false},
  };
  std::vector<size_t> loggedLengths;
  size_t expectedHeard = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Bound anew for each case and released at the end of the round. The marker's port 0x8889 is
    // level 1, which no case uses, so both can be open together.
    RawEndpoint port(ip, static_cast<uint16_t>(0x8888 + c.portLevel));
    // The driver's request tells the port where the driver listens.
    driver.sendMessage(c.portLevel, ip, ping(4));
    ASSERT_FALSE(port.receive(replyTimeoutMs).empty());
    port.sendToPeer(c.datagram);
    // A ping answered at once marks the end of the case's delivery.
    {
      // Both datagrams go to the driver's one socket in the order sent, so once the 'M' has been
      // heard, the case's datagram has been either dispatched or dropped. That lets a drop be
      // checked without waiting for a time-out.
      RawEndpoint marker(ip, 0x8889);
      driver.sendMessage(1, ip, ping(4));
      ASSERT_FALSE(marker.receive(replyTimeoutMs).empty());
      marker.sendToPeer(sensorFrame(4, 'p', 0x10, {'M'}));
    }
    // A dispatched case adds itself and its marker, a dropped one the marker alone.
    expectedHeard += c.dispatched ? 2 : 1;
    EXPECT_TRUE(zent::testing::eventually([&] {
      std::lock_guard<std::mutex> guard(listener.mutex);
      return listener.heard.size() >= expectedHeard;
    }));
    std::lock_guard<std::mutex> guard(listener.mutex);
    ASSERT_EQ(listener.heard.size(), expectedHeard);
    EXPECT_EQ(listener.heard.back().command, 'M');
    if (c.dispatched) {
      // The marker is the last entry, so the case's message is the one before it.
      const Heard& h = listener.heard[expectedHeard - 2];
      EXPECT_EQ(h.level, c.portLevel);
      // The message holds its level in an unsigned byte: -1 reads as 255 there, while the
      // listener's own argument stays -1.
      EXPECT_EQ(h.messageLevel, static_cast<uint8_t>(c.portLevel));
      EXPECT_EQ(h.address, ip + "#4");
    }
    // Logged as received, before any check: a longer datagram is cut to the receive buffer.
    loggedLengths.push_back(std::min<size_t>(c.datagram.size(), 2000));
  }
  // The listener is destroyed before the driver, so the driver must let go of it here.
  driver.clearDebugListener();
  driver.shutdownDriver();

  std::vector<size_t> received;
  for (const auto& entry : readTrafficLog(log.name())) {
    // Leaves out the markers, which are 15 bytes long with 'M' at index 13. The length alone would
    // not do, since the scan answers have 15 bytes too.
    if (entry.category == "RX Data" && !(entry.data.size() == 15 && entry.data[13] == 'M')) {
      received.push_back(entry.data.size());
    }
  }
  EXPECT_EQ(received, loggedLengths);
}

TEST(UdpDriverTest, StopReturnsWhileDatagramsKeepArriving) {
  OneSensor setup("127.0.0.67", 1);
  TestUdpDriver& driver = setup.driver;
  Sensor& sensor = setup.sensor();
  std::atomic<int> delivered{0};
  // Returning true tells the driver that the message was taken, so the callback must delete it.
  sensor.setDispatchCallback(&delivered, [](Sensor&, void* user, int, const Utp20Message* message) {
    ++*static_cast<std::atomic<int>*>(user);
    delete message;
    return true;
  });
  // The host learns the driver's address from this ping; sendToLastPeer needs it for the flood.
  sensor.sendMessage(2, ping(1));

  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    const Utp20Message spontaneous(252, 1, 'C', 0x60, '*', 0, nullptr);
    while (flooding) setup.host.sendToLastPeer(spontaneous, 2, 50);
  });
  while (delivered < 100) std::this_thread::yield();
  // A stop that gives the receive thread an hour: it returns only because the thread ended.
  driver.setStopTimeout(3600000);
  // The flood must still be running here, since the test is about a stop under traffic. Ending it
  // first would let the thread finish in quiet.
  driver.shutdownDriver();
  flooding = false;
  flood.join();
  EXPECT_FALSE(driver.isActive());
  // The counter is destroyed before setup, so the callback that points to it has to go first.
  sensor.setDispatchCallback(nullptr, nullptr);
}

TEST(UdpDriverTest, StoppingOneDriverLeavesAnotherReceiving) {
  UdpSensorHost host("127.0.0.68");
  host.addSensor(1, "SN-68-1");
  host.start();
  TestUdpDriver stopped;
  TestUdpDriver running;
  // Both drivers enable the same sensor, each with a socket of its own, and replies go to the port
  // that asked.
  stopped.enableAddress("127.0.0.68#1", nullptr);
  running.enableAddress("127.0.0.68#1", nullptr);
  stopped.startupDriver();
  running.startupDriver();
  stopped.shutdownDriver();
  Lumo600 sensor(*running.getSensor("127.0.0.68#1"));
  // Several exchanges show that the other driver's receive thread keeps running, rather than just
  // finishing one last message.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<Utp20Message> reply(sensor.sendAndGetServiceReply(ping(1), replyTimeoutMs, 1, true));
    EXPECT_TRUE(reply);
  }
}

TEST(UdpDriverTest, AReceiveThreadStuckInACallbackKeepsItsSocketAfterTheStop) {
  // With 100 ms the stop gives up waiting for the blocked thread. A stop without a limit would
  // hang, because the release comes after it.
  OneSensor setup("127.0.0.69", 1, [](TestUdpDriver& driver) { driver.setStopTimeout(100); });
  TestUdpDriver& driver = setup.driver;
  Sensor& sensor = setup.sensor();

  struct Blocker {
    std::promise<void> entered;
    std::promise<void> release;
  } blocker;
  // The held echo is taken by the callback: left in the mailbox once released, it would be the
  // reply that the request after the restart finds.
  sensor.setDispatchCallback(&blocker, [](Sensor&, void* user, int, const Utp20Message* message) {
    auto* b = static_cast<Blocker*>(user);
    // A promise can be set once, so a second message reaching this callback would throw. The
    // single ping below keeps it to one.
    b->entered.set_value();
    b->release.get_future().wait();
    delete message;
    return true;
  });
  sensor.sendMessage(2, ping(1));
  // Makes sure that the receive thread is inside the callback before the stop begins.
  blocker.entered.get_future().wait();

  driver.shutdownDriver();
  EXPECT_FALSE(driver.isActive());
  blocker.release.set_value();

  // Once the old thread has let go of the sensor, a new start works as before.
  sensor.setDispatchCallback(nullptr, nullptr);
  driver.startupDriver();
  Lumo600 object(sensor);
  std::unique_ptr<Utp20Message> reply(object.sendAndGetServiceReply(ping(1, {7}), replyTimeoutMs, 1, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(payloadOf(*reply), (Bytes{1, 0, 7}));
}

// The system's count of datagrams it dropped on the socket bound to ip:port (the last column of
// its line in /proc/net/udp), or -1 while there is no such socket.
long long systemDropsOf(const std::string& ip, uint16_t port) {
  const sockaddr_in address = RawEndpoint::endpoint(ip, port);
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", address.sin_addr.s_addr, port);
  std::ifstream table("/proc/net/udp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, at, field, last;
    fields >> slot >> at;
    // This also passes over the heading line, whose second word is no address.
    if (at != local) continue;
    while (fields >> field) last = field;
    return std::stoll(last);
  }
  return -1;
}

TEST(UdpDriverTest, DatagramsTheSystemDropsWhileTheReceiverIsHeldUpAreCounted) {
  const std::string ip = "127.0.0.75";
  const uint16_t port = 0x9975;
  RawEndpoint sensorPort(ip, 0x888A);
  TestUdpDriver driver;
  driver.setOption(UdpDriver::BindAddressOptionName, ip);
  driver.setOption(UdpDriver::BindPortOptionName, std::to_string(port));
  driver.enableAddress(ip + "#1", nullptr);
  driver.startupDriver();
  // The buffer is the one asked for, or at least what the system allows an unprivileged program.
  long long allowed = 0;
  // If the file cannot be read, allowed stays 0 and the lower bound below holds for whatever size
  // is reported.
  std::ifstream("/proc/sys/net/core/rmem_max") >> allowed;
  EXPECT_GE(driver.getReceiveBufferSize(), std::min<long long>(UdpDriver::receiveBufferRequest, allowed));
  EXPECT_LE(driver.getReceiveBufferSize(), UdpDriver::receiveBufferRequest);
  EXPECT_EQ(driver.getDroppedDatagrams(), 0u);

  // The receive thread is held up in the dispatch of one message.
  struct Blocker {
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<int> calls{0};
  } blocker;
  Sensor& sensor = *driver.getSensor(ip + "#1");
  sensor.setDispatchCallback(&blocker, [](Sensor&, void* user, int, const Utp20Message*) {
    auto* b = static_cast<Blocker*>(user);
    // Only the first call blocks and sets the promise. Later ones return false without deleting,
    // which leaves the message to the driver.
    if (b->calls++ == 0) {
      b->entered.set_value();
      b->release.get_future().wait();
    }
    return false;
  });
  const sockaddr_in to = RawEndpoint::endpoint(ip, port);
  const Bytes frame = sensorFrame(1, 'p', 0x10, {'P', 1, 0, 7});
  const int out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The sender must look like the enabled sensor for the callback to be reached: its IP address, a
  // port just above 0x8888, and UTP address 1 in the frame.
  const sockaddr_in from = RawEndpoint::endpoint(ip, 0x888B);
  ASSERT_EQ(bind(out, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
  const auto send = [&] {
    (void)sendto(out, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  send();
  // The receive thread has to be held before the flood starts, or it would keep emptying the
  // buffer.
  blocker.entered.get_future().wait();

  // Until the buffer is full and the system drops some.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Sends in bursts of 500 between two readings of the table. A missing socket gives -1, which
  // also keeps the loop going until the time limit, and the assertion below then fails.
  while (systemDropsOf(ip, port) < 100 && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 500; ++i) send();
  }
  const long long dropped = systemDropsOf(ip, port);
  ASSERT_GE(dropped, 100);
  EXPECT_EQ(driver.getDroppedDatagrams(), 0u) << "nothing is known before the receiver goes on";
  blocker.release.set_value();

  // The first datagram queued after the drops brings the count the system had then, once the
  // receiver has taken what waited before it (the first sent now may still be dropped).
  const auto agree = [&] {
    return driver.getDroppedDatagrams() == static_cast<uint64_t>(systemDropsOf(ip, port));
  };
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The driver learns the count with a datagram it receives, so new ones must be sent while it
  // lags behind. Once the two agree nothing more is sent, and the count read below stays the same.
  while (!agree() && std::chrono::steady_clock::now() < bound) {
    send();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const long long total = systemDropsOf(ip, port);
  EXPECT_GE(total, dropped);
  EXPECT_EQ(driver.getDroppedDatagrams(), static_cast<uint64_t>(total));
  // The C interface has to report the same count, through a handle made from the Driver pointer.
  EXPECT_EQ(drivers_udp_UdpDriver_getDroppedDatagrams(zent::capi::handleOf(static_cast<Driver*>(&driver))),
            static_cast<uint64_t>(total));
  // The blocker is destroyed before the driver, so the callback must not outlast it.
  sensor.setDispatchCallback(nullptr, nullptr);
  close(out);
}

TEST(UdpDriverTest, BindOptionsChooseTheSourceOfEveryDatagram) {
  RawEndpoint sensorPort("127.0.0.73", 0x888A);
  const struct {
    const char* what;
    const char* port;  // null: not set
    uint16_t expected; // 0: any port the system chose
  } cases[] = {
      {"no port", nullptr, 0},
      {"port 0", "0", 0},
      {"an explicit port", "41873", 41873},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestUdpDriver driver;
    driver.setOption(UdpDriver::BindAddressOptionName, "127.0.0.72");
    if (c.port != nullptr) driver.setOption(UdpDriver::BindPortOptionName, c.port);
    driver.startupDriver();
    driver.sendMessage(2, "127.0.0.73", ping(1));
    // Taking each datagram before the next send matters, because the endpoint is shared by all
    // cases and its peer is that of the datagram last received.
    ASSERT_FALSE(sensorPort.receive(replyTimeoutMs).empty());
    EXPECT_EQ(sensorPort.peerAddress(), "127.0.0.72");
    const uint16_t port = sensorPort.peerPort();
    if (c.expected != 0) {
      EXPECT_EQ(port, c.expected);
    }
    EXPECT_NE(port, 0);

    // A second start changes nothing; a restart binds anew.
    driver.startupDriver();
    driver.sendMessage(2, "127.0.0.73", ping(1));
    ASSERT_FALSE(sensorPort.receive(replyTimeoutMs).empty());
    // An unchanged port shows that the second start did not bind again.
    EXPECT_EQ(sensorPort.peerPort(), port);
    driver.shutdownDriver();
    driver.startupDriver();
    driver.sendMessage(2, "127.0.0.73", ping(1));
    ASSERT_FALSE(sensorPort.receive(replyTimeoutMs).empty());
    // The port is not compared after the restart, since the system may choose another one. With
    // the explicit port, the restart also shows that the stop released it.
    EXPECT_EQ(sensorPort.peerAddress(), "127.0.0.72");
  }
}

TEST(UdpDriverTest, AFailedStartLeavesTheDriverInactive) {
  // Never started: constructing the host is enough to hold its ports, among them 34952, which is
  // 0x8888.
  UdpSensorHost occupant("127.0.0.71");
  const struct {
    const char* what;
    const std::string& option;
    const char* value;
    const char* text;  // the tokenizer's text; null: a system error
  } cases[] = {
      {"a bind address that is no address", UdpDriver::BindAddressOptionName, "127.0.0", nullptr},
      {"a taken port", UdpDriver::BindPortOptionName, "34952", nullptr},
      {"a host that is no address", UdpDriver::AdditionalHostsOptionName, "127.0.0.71,sensor", nullptr},
      {"a network that is no address", UdpDriver::AdditionalNetworksOptionName, "net/24", nullptr},
      {"a list ending in an escape", UdpDriver::AdditionalHostsOptionName, "127.0.0.71\\", "cannot end with escape"},
      {"an unknown escape", UdpDriver::AdditionalNetworksOptionName, "10.0.0.0\\/8", "unknown escape sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestUdpDriver driver;
    driver.setOption(UdpDriver::BindAddressOptionName, "127.0.0.71");
    // In the first case this replaces the bind address just set; in the others the driver binds to
    // the occupant's address.
    driver.setOption(c.option, c.value);
    if (c.text != nullptr) {
      try {
        driver.startupDriver();
        ADD_FAILURE() << "started";
      } catch (const boost::escaped_list_error& e) {
        EXPECT_STREQ(e.what(), c.text);
      }
    } else {
      // Bad addresses and a failed bind come out as the same exception type, while list syntax
      // errors keep the tokenizer's own.
      EXPECT_THROW(driver.startupDriver(), boost::system::system_error);
    }
    EXPECT_FALSE(driver.isActive());
    // Nothing of the failed start stays bound: the same driver starts once the option is mended.
    driver.unsetOption(c.option);
    driver.startupDriver();
    EXPECT_TRUE(driver.isActive());
  }
}

} // namespace
