#include "tools/sensorsim/UdpSensorHost.h"

#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "vantel/utp/FrameCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::sensorsim::Fault;
using zent::sensorsim::UdpSensorHost;

// A bare UDP peer standing in for the PC side.
class Peer {
public:
  Peer() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Peer() { close(fd); }

  void send(const std::string& ip, int level, const Bytes& frame) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(0x8888 + level));
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  // The next datagram and the port it came from, or an empty frame after timeoutMs.
  std::pair<Bytes, int> receive(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {{}, 0};
    uint8_t buffer[2000];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    return {Bytes(buffer, buffer + (n > 0 ? n : 0)), ntohs(from.sin_port)};
  }

private:
  int fd;
};

Bytes frame(uint8_t rx, uint8_t type, uint8_t version, const Bytes& commandAndPayload, int level) {
  Bytes out(commandAndPayload.size() + 14);
  out.resize(makeFrame(reinterpret_cast<char*>(out.data()), rx, 252, type, version,
                       reinterpret_cast<const char*>(commandAndPayload.data()),
                       static_cast<uint16_t>(commandAndPayload.size()), static_cast<uint8_t>(level + 1)));
  return out;
}

TEST(UdpSensorHostTest, AnswersDiscoveryAndPingByteExact) {
  UdpSensorHost host("127.0.0.41");
  host.addSensor(3, "SN-3");
  host.start();
  Peer pc;
  pc.send("127.0.0.41", 0, frame(3, 'c', 0x10, {'b'}, 0));
  auto [answer, port] = pc.receive(20000);
  EXPECT_EQ(answer, (Bytes{'T', 'A', 'V', 'O', 0, 0, 0x21, 252, 3, 3, 0, 'c', 0x10, 'B', 0x1F}));
  EXPECT_EQ(port, 0x8888);

  pc.send("127.0.0.41", 2, frame(3, 'p', 0x10, {'p', 2, 0, 0xAB, 0xCD}, 2));
  auto [echo, echoPort] = pc.receive(20000);
  EXPECT_EQ(echo, (Bytes{'T', 'A', 'V', 'O', 0, 0, 0x23, 252, 3, 7, 0, 'p', 0x10, 'P', 2, 0, 0xAB, 0xCD, 0x7C}));
  EXPECT_EQ(echoPort, 0x888A);
  ASSERT_EQ(host.findSensor(3)->seenRequests().size(), 2u);
  EXPECT_EQ(host.findSensor(3)->seenRequests()[1].level, 2);
}

TEST(UdpSensorHostTest, ScriptedFaults) {
  UdpSensorHost host("127.0.0.42");
  auto& sensor = host.addSensor(1, "SN-1");
  host.start();
  Peer pc;
  const Bytes ping = frame(1, 'p', 0x10, {'p', 0, 0}, 2);
  // A request's fault is taken when the sensor sees it; the next fault is set only after that,
  // since a loaded machine may hold the host's thread up.
  const auto seen = [&](size_t n) {
    return zent::testing::eventually([&] { return sensor.seenRequests().size() >= n; });
  };

  sensor.setFault('p', 0x10, 'p', Fault{Fault::Kind::NoReply});
  pc.send("127.0.0.42", 2, ping);
  ASSERT_TRUE(seen(1));
  EXPECT_TRUE(pc.receive(150).first.empty());

  sensor.setFault('p', 0x10, 'p', Fault{Fault::Kind::WrongSender, 0, 77});
  pc.send("127.0.0.42", 2, ping);
  Bytes wrong = pc.receive(20000).first;
  ASSERT_GT(wrong.size(), 9u);
  EXPECT_EQ(wrong[8], 77);

  sensor.setFault('p', 0x10, 'p', Fault{Fault::Kind::Late, 120});
  auto start = std::chrono::steady_clock::now();
  pc.send("127.0.0.42", 2, ping);
  EXPECT_FALSE(pc.receive(20000).first.empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(110));

  sensor.setFault(Fault{Fault::Kind::NoReply});
  sensor.setFault('p', 0x10, 'p', Fault{});
  pc.send("127.0.0.42", 2, ping);
  ASSERT_TRUE(seen(4));
  EXPECT_TRUE(pc.receive(150).first.empty()) << "the fault for all requests still holds";
}

TEST(UdpSensorHostTest, UnknownAddressesAndBadFramesGetNothingAndBurstsReachTheLastPeer) {
  UdpSensorHost host("127.0.0.43");
  host.addSensor(2, "SN-2");
  host.start();
  Peer pc;
  Utp20Message spontaneous(252, 2, 'C', 0x60, '*', 0, nullptr);
  EXPECT_FALSE(host.sendToLastPeer(spontaneous, 2)) << "nobody has spoken yet";

  pc.send("127.0.0.43", 2, frame(5, 'p', 0x10, {'p', 0, 0}, 2));
  EXPECT_TRUE(pc.receive(150).first.empty());
  Bytes bad = frame(2, 'p', 0x10, {'p', 0, 0}, 2);
  bad.back() ^= 0xFF;
  pc.send("127.0.0.43", 2, bad);
  EXPECT_TRUE(pc.receive(150).first.empty());
  EXPECT_EQ(host.framesRejected(), 1u);

  ASSERT_TRUE(host.sendToLastPeer(spontaneous, 2, 5));
  int got = 0;
  while (!pc.receive(20000).first.empty() && ++got < 5) {
  }
  EXPECT_EQ(got, 5);
  EXPECT_EQ(host.sensorAddress(2), "127.0.0.43#2");
}

TEST(UdpSensorHostTest, BroadcastsReachEverySensorAndScheduledMessagesGoToTheLastPeer) {
  UdpSensorHost host("127.0.0.45");
  host.addSensor(2, "SN-2");
  host.addSensor(3, "SN-3");
  host.start();
  Peer pc;
  pc.send("127.0.0.45", 0, frame(255, 'p', 0x10, {'p', 0, 0}, 0));
  int pongs = 0;
  while (!pc.receive(20000).first.empty() && ++pongs < 2) {
  }
  EXPECT_EQ(pongs, 2);

  host.scheduleSpontaneous(
      [](int i) { return std::make_unique<Utp20Message>(252, 2, 'C', 0x60, '*', 1, reinterpret_cast<const char*>(&i)); },
      2, 0, 2, 4);
  std::vector<uint8_t> indexes;
  while (indexes.size() < 4) {
    const auto got = pc.receive(20000);
    ASSERT_FALSE(got.first.empty()) << indexes.size();
    EXPECT_EQ(got.second, 0x8888 + 2);
    uint8_t rx = 0, tx = 0, type = 0, version = 0, level = 0;
    int16_t n = 0;
    char body[2000];
    ASSERT_TRUE(decodeFrame(got.first.data(), static_cast<uint16_t>(got.first.size()), &rx, &tx, &type, &version, body,
                            &n, false, &level));
    ASSERT_EQ(n, 2);
    indexes.push_back(static_cast<uint8_t>(body[1]));
  }
  EXPECT_EQ(indexes, (std::vector<uint8_t>{0, 1, 2, 3}));
  // The host counts a message once its send has returned, which may be after it arrived.
  EXPECT_TRUE(zent::testing::eventually([&] { return host.spontaneousSent() >= 4u; }));
  EXPECT_EQ(host.spontaneousSent(), 4u);
}

TEST(UdpSensorHostTest, TakenPortFailsClearly) {
  UdpSensorHost first("127.0.0.44");
  EXPECT_THROW(UdpSensorHost second("127.0.0.44"), std::runtime_error);
  EXPECT_THROW(UdpSensorHost bad("not-an-address"), std::runtime_error);
}

} // namespace

namespace {

// A stream of four spontaneous messages, one every 200 ms (payload: the index), counts ('C' 0x60
// '*') and door changes ('D' 0x30 '*') in turn, under one fault of the counts each: the order in
// which they reach the PC.
TEST(UdpSensorHostTest, SpontaneousMessagesLateLostAndRepeated) {
  struct Case {
    const char* name;
    Fault fault;
    std::vector<uint8_t> arrived;
  } cases[] = {
      {"none", Fault{}, {0, 1, 2, 3}},
      // 500 ms late: each count comes after the door change made after it.
      {"late", Fault{Fault::Kind::Late, 500}, {1, 0, 3, 2}},
      {"lose the second", Fault{Fault::Kind::Lose, 0, 0, 2}, {0, 1, 3}},
      {"lose every one", Fault{Fault::Kind::Lose, 0, 0, 0}, {1, 3}},
      {"repeat", Fault{Fault::Kind::Repeat, 0, 0, 1}, {0, 0, 1, 2, 2, 3}},
      // Once more 300 ms later: the copy comes behind the door change made after it.
      {"echo", Fault{Fault::Kind::Echo, 300}, {0, 1, 0, 2, 3, 2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ip = "127.0.0." + std::to_string(230 + n++);
    UdpSensorHost host(ip);
    auto& sensor = host.addSensor(2, "SN-2");
    sensor.setFault('C', 0x60, '*', c.fault);
    host.start();
    // A request, so that the host knows its peer.
    Peer pc;
    pc.send(ip, 0, frame(2, 'p', 0x10, {'p', 0, 0}, 0));
    ASSERT_FALSE(pc.receive(20000).first.empty());
    host.scheduleSpontaneous(
        [](int i) {
          return std::make_unique<Utp20Message>(252, 2, i % 2 == 0 ? 'C' : 'D', i % 2 == 0 ? 0x60 : 0x30, '*', 1,
                                                reinterpret_cast<const char*>(&i));
        },
        2, 0, 200, 4);
    // Once as many have gone out as should arrive, the rest of the stream (if any) follows soon.
    ASSERT_TRUE(zent::testing::eventually([&] { return host.spontaneousSent() >= c.arrived.size(); }));
    std::vector<uint8_t> arrived;
    for (auto got = pc.receive(1500); !got.first.empty(); got = pc.receive(1500)) {
      uint8_t rx = 0, tx = 0, type = 0, version = 0, level = 0;
      int16_t length = 0;
      char body[2000];
      ASSERT_TRUE(decodeFrame(got.first.data(), static_cast<uint16_t>(got.first.size()), &rx, &tx, &type, &version,
                              body, &length, false, &level));
      arrived.push_back(static_cast<uint8_t>(body[1]));
    }
    EXPECT_EQ(arrived, c.arrived);
  }
}

TEST(UdpSensorHostTest, ARestartIsSilentAndThenCountsPicturesFromOne) {
  UdpSensorHost host("127.0.0.236");
  auto& sensor = host.addSensor(2, "SN-2");
  host.start();
  Peer pc;
  pc.send("127.0.0.236", 0, frame(2, 'p', 0x10, {'p', 0, 0}, 0));
  ASSERT_FALSE(pc.receive(20000).first.empty());
  EXPECT_EQ(sensor.pictureOf(500), 500u);
  // Silent far longer than the look for an answer below, which a loaded machine may delay.
  sensor.setFault(Fault{Fault::Kind::Restart, 3000});
  // Silent: no answer to a ping, no spontaneous message.
  pc.send("127.0.0.236", 0, frame(2, 'p', 0x10, {'p', 0, 0}, 0));
  host.scheduleSpontaneous(
      [](int i) { return std::make_unique<Utp20Message>(252, 2, 'C', 0x60, '*', 1, reinterpret_cast<const char*>(&i)); },
      2, 0, 1, 1);
  EXPECT_TRUE(pc.receive(200).first.empty());
  // Once the silence is over it answers, and its pictures count from 1 at the clock's next one.
  EXPECT_TRUE(zent::testing::eventually([&] {
    pc.send("127.0.0.236", 0, frame(2, 'p', 0x10, {'p', 0, 0}, 0));
    return !pc.receive(100).first.empty();
  }));
  EXPECT_EQ(sensor.pictureOf(900), 1u);
  EXPECT_EQ(sensor.pictureOf(905), 6u);
}

} // namespace
