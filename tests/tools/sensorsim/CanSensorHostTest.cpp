/*
 * Tests the simulated CAN sensors from the PC's end of a virtual bus. Each test joins a host, or a
 * whole simulator process, and a Pc to the same PrivateBus by name. Pc splits a request into CAN
 * frames, gathers the answering frames by identifier and hands out whole messages. The tests then
 * compare type, command, level, payload and the identifier that tells which sensor answered. A
 * host must be started before the request goes out.
 */
#include "tools/sensorsim/CanSensorHost.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/softing/VirtualCanNode.h"
#include "tests/platform/softing/PrivateBus.h"
#include "tests/tools/sensorsim/SensorsimProcess.h"
#include "vantel/drivers/can/CanTavoIdentifier.h"
#include "vantel/drivers/can/Recombiner.h"
#include "vantel/drivers/can/UtpCanSegmenter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::can::CanFrame;
using zent::drivers::can::CanTavoIdentifier;
using zent::drivers::can::Recombiner;
using zent::drivers::can::UtpCanSegmenter;
using zent::platform::softing::BusFrame;
using zent::platform::softing::VirtualCanNode;
using zent::sensorsim::CanSensorHost;
using zent::sensorsim::Fault;

// The PC's side in its barest form: a bus node, the segmenter and one recombiner per answer.
class Pc : public Recombiner::Owner {
public:
  explicit Pc(const std::string& bus, uint32_t bitRate = 125000) : node(bus, bitRate) {}

  // The segmenter turns the message into frames of at most 8 data bytes, all under the same
  // extended identifier. The full 8 bytes are copied each time, and dataLength tells how many of
  // them count.
  void send(uint32_t identifier, const Utp20Message& message, int level) {
    for (const CanFrame& frame : UtpCanSegmenter::split(level, message, identifier)) {
      BusFrame out;
      out.identifier = frame.identifier;
      out.extended = true;
      out.dataLength = frame.dataLength;
      std::memcpy(out.data, frame.data, 8);
      node.send(out);
    }
  }

  // Frames until a message is whole or timeoutMs passes between two frames.
  std::unique_ptr<Utp20Message> receive(int timeoutMs, uint32_t* identifier = nullptr) {
    // The time limit starts anew with each frame, so a long message may take far longer than
    // timeoutMs in all. The result is null once the bus stays quiet for that long.
    while (messages.empty()) {
      auto got = node.receive(timeoutMs);
      if (!got) return nullptr;
      const uint32_t id = got->frame.identifier;
      // Holds the identifier of the last frame read. It stays untouched when a message was already
      // queued, since the loop then does not run.
      if (identifier != nullptr) *identifier = id;
      // Two sensors that answer a broadcast may interleave their frames. A recombiner for each
      // identifier keeps the parts of one answer out of the other.
      auto& recombiner = recombiners[id];
      if (!recombiner) recombiner = std::make_unique<Recombiner>(*this, static_cast<int>(CanTavoIdentifier::devAddr(id)));
      CanFrame frame;
      frame.extended = got->frame.extended;
      frame.identifier = id;
      frame.dataLength = got->frame.dataLength;
      std::memcpy(frame.data, got->frame.data, 8);
      // A frame that completes a message leads to utpReceptionCallback, which fills messages and
      // so ends the loop.
      recombiner->processPartialFrame(frame);
    }
    auto first = std::move(messages.front());
    messages.erase(messages.begin());
    return first;
  }

  void recombinerStatus(const CanFrame&, zent::drivers::can::UtpCanTavoRecombinerStatus) override {}
  // Takes ownership of the raw pointer. The level arrives beside the message and is stored in it,
  // so that the tests can read it with getLevel().
  void utpReceptionCallback(int level, int, Utp20Message* message) override {
    message->setLevel(static_cast<uint8_t>(level));
    messages.emplace_back(message);
  }

  VirtualCanNode node;
  // The recombiners call back into this object, so it must stay at one address while they exist.
  std::map<uint32_t, std::unique_ptr<Recombiner>> recombiners;
  std::vector<std::unique_ptr<Utp20Message>> messages;
};

// The payload counts upwards and wraps at 256, so byte 299 is 43; lost or swapped parts then show
// when the echo is compared.
Utp20Message ping(uint16_t length) {
  Bytes payload(length);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  return Utp20Message(1, 252, 'p', 0x10, 'p', length, reinterpret_cast<const char*>(payload.data()));
}

TEST(CanSensorHostTest, AnswersBroadcastAndPingInTheModeOfTheRequest) {
  PrivateBus bus;
  CanSensorHost host(bus.getName(), 125000);
  host.addSensor(0x01A2B, "SN-A");
  host.addSensor(0x00007, "SN-B");
  host.start();
  Pc pc(bus.getName());

  for (bool servicePc : {true, false}) {
    SCOPED_TRACE(servicePc);
    pc.send(CanTavoIdentifier::broadcast(servicePc), Utp20Message(1, 252, 'c', 0x10, 'b', 0, nullptr), 0);
    std::vector<uint32_t> answered;
    for (int i = 0; i < 2; ++i) {
      uint32_t identifier = 0;
      auto answer = pc.receive(2000, &identifier);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->getType(), 'c');
      EXPECT_EQ(answer->getCommand(), 'B');
      EXPECT_EQ(answer->getLevel(), 0);
      EXPECT_TRUE(CanTavoIdentifier::isFromSensor(identifier, servicePc));
      answered.push_back(CanTavoIdentifier::devAddr(identifier));
    }
    // The sensors may answer in either order, so the addresses are sorted before they are
    // compared.
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<uint32_t>{0x7, 0x1A2B}));

    pc.send(CanTavoIdentifier::unicast(servicePc, 0x1A2B), ping(3), 2);
    uint32_t identifier = 0;
    auto echo = pc.receive(2000, &identifier);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->getCommand(), 'P');
    EXPECT_EQ(echo->getLevel(), 2);
    EXPECT_EQ(identifier, CanTavoIdentifier::fromSensor(servicePc, 0x1A2B));
    EXPECT_EQ(Bytes(echo->getPayload(), echo->getPayload() + 3), (Bytes{0, 1, 2}));
  }
  // One broadcast for each of the two modes; the pings went to 0x1A2B alone.
  EXPECT_EQ(host.findSensor(0x7)->seenRequests().size(), 2u) << "the other sensor saw only the broadcasts";
  EXPECT_EQ(CanSensorHost::sensorAddress(0x1A2B), "01a2b#1");
}

TEST(CanSensorHostTest, LargestPingComesBackWholeAndFaultsApply) {
  PrivateBus bus;
  CanSensorHost host(bus.getName(), 125000);
  auto& sensor = host.addSensor(0x1, "SN");
  host.start();
  Pc pc(bus.getName());
  // At 8 data bytes a frame this takes at least 188 frames each way, which puts the splitting and
  // the joining to a long test.
  const Utp20Message large = ping(1497);
  pc.send(CanTavoIdentifier::unicast(true, 1), large, 2);
  auto echo = pc.receive(20000);
  ASSERT_TRUE(echo);
  ASSERT_EQ(echo->getPayloadLen(), 1497);
  EXPECT_EQ(0, std::memcmp(echo->getPayload(), large.getPayload(), 1497));

  // A fault is bound to type, version and command. The Late fault set below for the same three
  // replaces this one, and its answer does arrive.
  sensor.setFault('p', 0x10, 'p', Fault{Fault::Kind::NoReply});
  pc.send(CanTavoIdentifier::unicast(true, 1), ping(0), 2);
  EXPECT_FALSE(pc.receive(150));
  sensor.setFault('p', 0x10, 'p', Fault{Fault::Kind::Late, 100});
  pc.send(CanTavoIdentifier::unicast(true, 1), ping(0), 2);
  EXPECT_TRUE(pc.receive(20000));
}

TEST(CanSensorHostTest, SensorAtAnotherBitRateHearsOnlyErrors) {
  PrivateBus bus;
  CanSensorHost host(bus.getName(), 500000);
  host.addSensor(0x1, "SN");
  host.start();
  Pc pc(bus.getName(), 125000);
  pc.send(CanTavoIdentifier::broadcast(true), Utp20Message(1, 252, 'c', 0x10, 'b', 0, nullptr), 0);
  EXPECT_FALSE(pc.receive(200));
  // The host is stopped before its counter is read, so that the count is final. One request
  // without payload was sent, and it makes exactly one error.
  host.stop();
  EXPECT_EQ(host.errorsSeen(), 1u);
}

TEST(CanSensorHostTest, RunsAsASecondProcess) {
  PrivateBus bus;
  // The bus name is passed on so that the other process joins the same bus. The sensor's address
  // is read as hexadecimal: 00042 comes back as the low digits of 0x1DC00042.
  SensorsimProcess simulator(SENSORSIM_PROGRAM, {"--can", bus.getName(), "--sensor", "00042:SN-42"});
  Pc pc(bus.getName());
  pc.send(CanTavoIdentifier::broadcast(true), Utp20Message(1, 252, 'c', 0x10, 'b', 0, nullptr), 0);
  uint32_t identifier = 0;
  auto answer = pc.receive(5000, &identifier);
  ASSERT_TRUE(answer);
  EXPECT_EQ(identifier, 0x1DC00042u);
  EXPECT_EQ(simulator.stop(), 0);
}

} // namespace
