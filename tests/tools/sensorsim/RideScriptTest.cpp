#include "tools/sensorsim/RideScript.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/utp/FrameCodec.h"
#include "vantel/utp/UtpInstallationModeMessages.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::sensorsim::RideSpec;

// The PC side: sends requests to the sensors and keeps the codes of what comes back.
class Pc {
public:
  Pc() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Pc() { close(fd); }

  void send(const std::string& ip, const Utp20Message& request) {
    Bytes body{request.getCommand()};
    const auto* payload = reinterpret_cast<const uint8_t*>(request.getPayload());
    body.insert(body.end(), payload, payload + request.getPayloadLen());
    Bytes frame(body.size() + 14);
    frame.resize(makeFrame(reinterpret_cast<char*>(frame.data()), request.getReceiver(), 252, request.getType(),
                           request.getVersion(), reinterpret_cast<const char*>(body.data()),
                           static_cast<uint16_t>(body.size()), 3));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(0x8888 + 2);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  // What arrives until count messages have come, as "TX:T*" (sender, type letter, command) in
  // order; the pictures of installation mode left out. The bound is one that a loaded machine
  // stays inside.
  std::vector<std::string> receive(size_t count) {
    return receiveWhile([count](const std::vector<std::string>& got) { return got.size() < count; });
  }
  // What arrives up to and with the message last.
  std::vector<std::string> receiveThrough(const std::string& last) {
    return receiveWhile([&last](const std::vector<std::string>& got) { return got.empty() || got.back() != last; });
  }

private:
  std::vector<std::string> receiveWhile(const std::function<bool(const std::vector<std::string>&)>& more) {
    std::vector<std::string> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (more(got)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return got;
      uint8_t buffer[2000];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      uint8_t rx = 0, tx = 0, type = 0, version = 0, level = 0;
      int16_t length = 0;
      char body[2000];
      if (n <= 0 || !decodeFrame(buffer, static_cast<uint16_t>(n), &rx, &tx, &type, &version, body, &length, false, &level))
        continue;
      if (type == 'P') continue;
      got.push_back(std::to_string(tx) + ":" + std::string(1, static_cast<char>(type)) + std::string(1, body[0]));
    }
    return got;
  }

  int fd;
};

zent::utp::UtpEnableInstallationModeRequestMessage enable(uint8_t utp) {
  using namespace zent::utp;
  return UtpEnableInstallationModeRequestMessage(utp, 252, TypedEnum<__inst_mode, unsigned char>('F'), 1, 0, 0, nullptr);
}
Utp20Message disable(uint8_t utp) { return Utp20Message(utp, 252, 'Y', 0x20, 'd', 0, nullptr); }

struct Host {
  Host(const std::string& ip, const RideSpec& spec) : ip(ip), host(ip) {
    gateway = zent::sensorsim::addWholeSensor(host, 1, "SN-1", {2, 0, 0, 0, 0, 1});
    other = zent::sensorsim::addWholeSensor(host, 2, "SN-2", {2, 0, 0, 0, 0, 2});
    zent::sensorsim::setSensorDataValue(other, "GatewayAddr=7");
    zent::sensorsim::setCategories(gateway, "1,2");
    for (auto* w : {&gateway, &other})
      zent::sensorsim::rideOnInstallationMode(host, *w, spec, [] { return 1u; });
    host.start();
  }
  std::string ip;
  zent::sensorsim::UdpSensorHost host;
  zent::sensorsim::WholeSensor gateway, other;
};

TEST(RideScriptTest, AGatewayRidesItsOpeningsOnceInstallationModeIsEnabled) {
  Host h("127.0.0.46", RideSpec{2, 1, 10, 60});
  Pc pc;
  // Not the gateway: only the answer (what came after it would come before the next answers).
  pc.send(h.ip, enable(2));
  EXPECT_EQ(pc.receive(1), (std::vector<std::string>{"2:YE"}));
  // The gateway: each opening is door open, a single event, door closed, a result per category.
  pc.send(h.ip, enable(1));
  const std::vector<std::string> opening{"1:D*", "1:C*", "1:D*", "1:C*", "1:C*"};
  std::vector<std::string> expected{"1:YE"};
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), opening.begin(), opening.end());
  EXPECT_EQ(pc.receive(expected.size()), expected);
  // After a disable the next enable starts the ride again; an enable while it runs does not.
  pc.send(h.ip, disable(1));
  pc.send(h.ip, enable(1));
  pc.send(h.ip, enable(1));
  std::vector<std::string> again{"1:YD", "1:YE", "1:YE"};
  for (int i = 0; i < 2; ++i) again.insert(again.end(), opening.begin(), opening.end());
  EXPECT_EQ(pc.receive(again.size()), again);
  // No third opening: the answer to a later request is the next message.
  pc.send(h.ip, enable(2));
  EXPECT_EQ(pc.receive(1), (std::vector<std::string>{"2:YE"}));
}

TEST(RideScriptTest, ARideWithoutACountEndsWithTheDisable) {
  Host h("127.0.0.47", RideSpec{0, 0, 10, 10});
  Pc pc;
  pc.send(h.ip, enable(1));
  // Far more than one opening (door open, closed, the result).
  EXPECT_EQ(pc.receive(10).size(), 10u);
  pc.send(h.ip, disable(1));
  EXPECT_EQ(pc.receiveThrough("1:YD").back(), "1:YD");
  // Nothing after the disable: the answer to a later request is the next message.
  pc.send(h.ip, enable(2));
  EXPECT_EQ(pc.receive(1), (std::vector<std::string>{"2:YE"}));
}

TEST(RideScriptTest, ASpecOutsideItsBoundsIsRefused) {
  EXPECT_EQ(zent::sensorsim::parseRideSpec("3:5:200").pauseMs, 1000);
  EXPECT_EQ(zent::sensorsim::parseRideSpec("0:0:1:0").openings, 0);
  for (const char* text : {"", "1:2", "1:2:3:4:5", "-1:2:3", "1:1001:3", "1:2:0", "1:2:60001", "1:2:3:x", "1:2:3:600001", "a:2:3"})
    EXPECT_THROW(zent::sensorsim::parseRideSpec(text), std::invalid_argument) << text;
}

} // namespace
