/*
 * Tests the simulated Ethernet sensors over a virtual link whose two ends lie in separate network
 * namespaces. The fixture puts the host at one end and a raw socket, acting as the PC, at the
 * other. request() builds a payload with the driver's own framing code, the test sends it, and
 * receive() gives the answer for comparison byte by byte. Sensors must be added and the host
 * started before a request is sent.
 */
#include "tools/sensorsim/EthernetSensorHost.h"

#include <memory>
#include <poll.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nolf/NolfWire.h"
#include "tools/netns/VethPair.h"
#include "vantel/utp/FrameCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::netns::VethPair;
using zent::platform::nolf::MacAddress;
using zent::platform::nolf::RawEthernetSocket;
using zent::sensorsim::EthernetSensorHost;

// The Nolf payload of a request from 252 as the driver sends it.
Bytes request(uint8_t rx, uint8_t type, uint8_t version, const Bytes& commandAndPayload, int level) {
  char frame[64];
  // The level inside the frame is one higher than the level in the header: the answers below show
  // 0x21 for level 0 and 0x23 for level 2.
  const uint16_t length = makeFrame(frame, rx, 252, type, version, reinterpret_cast<const char*>(commandAndPayload.data()),
                                    static_cast<uint16_t>(commandAndPayload.size()), static_cast<uint8_t>(level + 1));
  zent::drivers::nolf::NolfFrame record;
  // Only a filler: the payload taken from the record below is all that leaves this function, and
  // the tests name the real destination when they send.
  const uint8_t any[6] = {};
  EXPECT_TRUE(zent::drivers::nolf::fillNolfFrame(record, any, static_cast<uint16_t>(level),
                                                 reinterpret_cast<uint8_t*>(frame), length));
  const uint8_t* payload = nullptr;
  size_t size = 0;
  EXPECT_TRUE(zent::platform::nolf::wirePayloadOf(record, payload, size));
  return Bytes(payload, payload + size);
}

class EthernetSensorHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Without the link the test body does not run, so host and pc may stay null here.
    if (!link.available()) GTEST_SKIP() << "raw Ethernet test skipped: " << link.reason();
    // Each interface is visible only in its own namespace, so each end is created there. A socket
    // stays in the namespace where it was opened, which lets the tests use it from outside
    // afterwards.
    ASSERT_TRUE(VethPair::runInNamespace(link.namespaceB(), [&] {
      host = std::make_unique<EthernetSensorHost>(link.interfaceB());
    }));
    ASSERT_TRUE(VethPair::runInNamespace(link.namespaceA(), [&] {
      pc = std::make_unique<RawEthernetSocket>(link.interfaceA(), zent::platform::nolf::nolfEtherType);
    }));
  }

  // The next frame that reaches the PC end: its source and its payload up to the used length.
  std::pair<MacAddress, Bytes> receive() {
    pollfd p{pc->descriptor(), POLLIN, 0};
    // A time-out or an error gives an empty payload, which the callers' size checks turn into a
    // failure.
    if (poll(&p, 1, 20000) <= 0) return {};
    uint8_t payload[1500];
    MacAddress destination, source;
    const ssize_t n = pc->receive(destination, source, payload, sizeof payload, true);
    if (n < 0) return {};
    return {source, Bytes(payload, payload + n)};
  }

  // Declared first and so destroyed last, after the host and the socket that use its interfaces.
  VethPair link;
  std::unique_ptr<EthernetSensorHost> host;
  std::unique_ptr<RawEthernetSocket> pc;
  const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

TEST_F(EthernetSensorHostTest, AnswersTheBroadcastDiscoveryAndThePingByteExact) {
  host->addSensor(3, "SN-3");
  host->start();
  EXPECT_EQ(host->sensorAddress(3), link.macB() + "#3");

  const Bytes discovery = request(255, 'c', 0x10, {'b'}, 0);
  ASSERT_TRUE(pc->send(broadcast, discovery.data(), discovery.size()));
  auto [from, answer] = receive();
  EXPECT_EQ(host->getAddress(), link.macB());
  uint8_t sensorEnd[6];
  zent::drivers::nolf::parseMacAddress(link.macB(), sensorEnd);
  EXPECT_EQ(Bytes(from.begin(), from.end()), Bytes(sensorEnd, sensorEnd + 6));
  // Header: markers, length 28, level 0, frame length 15, the two checksums; then the frame.
  const Bytes utp{'T', 'A', 'V', 'O', 0, 0, 0x21, 252, 3, 3, 0, 'c', 0x10, 'B', 0x1F};
  // 28 bytes of header and 15 of frame. The frame's length field is 3, low byte first, for type,
  // version and command. Its last byte is the inverted XOR of all those before it: 0xE0 becomes
  // 0x1F.
  ASSERT_GE(answer.size(), 43u);
  // Compares the header only up to the frame length; the checksums after it are left out.
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 10), (Bytes{0x00, 0x01, 28, 0, 0, 0, 0x00, 0x01, 15, 0}));
  EXPECT_EQ(Bytes(answer.begin() + 28, answer.begin() + 43), utp);

  // The bytes 2, 0 are the count of the echoed data, low byte first, ahead of 0xAB and 0xCD.
  const Bytes ping = request(3, 'p', 0x10, {'p', 2, 0, 0xAB, 0xCD}, 2);
  // Sent to the broadcast address as well: the receiver byte 3 inside the frame selects the
  // sensor, not the Ethernet destination.
  ASSERT_TRUE(pc->send(broadcast, ping.data(), ping.size()));
  auto [echoFrom, echo] = receive();
  const Bytes echoed{'T', 'A', 'V', 'O', 0, 0, 0x23, 252, 3, 7, 0, 'p', 0x10, 'P', 2, 0, 0xAB, 0xCD, 0x7C};
  ASSERT_GE(echo.size(), 28u + echoed.size());
  EXPECT_EQ(echo[4], 2) << "level in the header";
  EXPECT_EQ(Bytes(echo.begin() + 28, echo.begin() + 28 + static_cast<long>(echoed.size())), echoed);
}

TEST_F(EthernetSensorHostTest, OtherAddressesAndBadFramesGetNothing) {
  host->addSensor(1, "SN-1");
  host->start();
  Bytes bad = request(1, 'p', 0x10, {'p', 0, 0}, 2);
  bad.back() ^= 0xFF;  // the check byte
  ASSERT_TRUE(pc->send(broadcast, bad.data(), bad.size()));
  // A well-formed frame for address 5, where no sensor was added.
  const Bytes other = request(5, 'p', 0x10, {'p', 0, 0}, 2);
  ASSERT_TRUE(pc->send(broadcast, other.data(), other.size()));
  const Bytes good = request(1, 'p', 0x10, {'p', 0, 0}, 2);
  ASSERT_TRUE(pc->send(broadcast, good.data(), good.size()));
  // Frames arrive in order, so the first answer belongs to the good request.
  auto [from, answer] = receive();
  ASSERT_GE(answer.size(), 28u + 11u);
  EXPECT_EQ(answer[28 + 13], 'P');
  // Only the bad check byte counts as a rejection. The frame for address 5 is received and left
  // unanswered, so it appears in the total of 3 alone.
  EXPECT_EQ(host->framesRejected(), 1u);
  EXPECT_EQ(host->framesReceived(), 3u);
}

} // namespace
