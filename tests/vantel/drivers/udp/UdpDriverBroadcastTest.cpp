// Real subnet broadcasts, only inside two network namespaces that the test makes, joins with a
// veth pair and removes again: nothing it sends can reach another network.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/drivers/udp/NetworkInfo.h"
#include "vantel/drivers/udp/UdpDriver.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/utp/UtpPingMessages.h"

extern char** environ;

namespace {

using zent::drivers::udp::NetworkInfo;
using zent::drivers::udp::UdpDriver;
using zent::sensorsim::UdpSensorHost;

// Runs a program with its arguments, no shell; true when it exits with 0.
bool run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two namespaces, "pc" and "sensors", joined by a veth pair on 10.213.7.0/24.
class NamespacePair {
public:
  static constexpr const char* pcAddress = "10.213.7.1";
  static constexpr const char* sensorAddress = "10.213.7.2";

  NamespacePair() {
    const std::string id = std::to_string(getpid());
    pc = "zent-udp-pc-" + id;
    sensors = "zent-udp-sn-" + id;
    const std::string pcLink = "zup" + id;
    const std::string sensorLink = "zus" + id;
    if (geteuid() != 0) {
      why = "making network namespaces needs root";
      return;
    }
    if (!run({"ip", "netns", "add", pc})) {
      why = "ip netns add is not possible here";
      return;
    }
    madePc = true;
    madeSensors = run({"ip", "netns", "add", sensors});
    ready = madeSensors &&
            run({"ip", "link", "add", pcLink, "netns", pc, "type", "veth", "peer", "name", sensorLink, "netns",
                 sensors}) &&
            run({"ip", "-n", pc, "addr", "add", std::string(pcAddress) + "/24", "dev", pcLink}) &&
            run({"ip", "-n", sensors, "addr", "add", std::string(sensorAddress) + "/24", "dev", sensorLink}) &&
            run({"ip", "-n", pc, "link", "set", pcLink, "up"}) &&
            run({"ip", "-n", sensors, "link", "set", sensorLink, "up"}) &&
            run({"ip", "-n", pc, "link", "set", "lo", "up"}) && run({"ip", "-n", sensors, "link", "set", "lo", "up"});
    if (!ready) why = "the veth pair between the namespaces could not be set up";
  }
  NamespacePair(const NamespacePair&) = delete;
  NamespacePair& operator=(const NamespacePair&) = delete;
  // Removing a namespace removes its end of the pair, and with it the other end.
  ~NamespacePair() {
    if (madeSensors) run({"ip", "netns", "del", sensors});
    if (madePc) run({"ip", "netns", "del", pc});
  }

  // Runs body on a thread of its own inside the namespace; sockets made there stay in it.
  static void runIn(const std::string& name, const std::function<void()>& body) {
    std::thread worker([&] {
      const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << "no namespace " << name;
      const int joined = setns(fd, CLONE_NEWNET);
      close(fd);
      ASSERT_EQ(joined, 0) << "cannot join " << name;
      body();
    });
    worker.join();
  }

  bool ready = false;
  std::string why;
  std::string pc;
  std::string sensors;

private:
  bool madePc = false;
  bool madeSensors = false;
};

std::string dotted(uint32_t networkOrder) {
  in_addr a{networkOrder};
  return inet_ntoa(a);
}

TEST(UdpDriverBroadcastTest, ASubnetBroadcastScanFindsTheSensorsBehindTheAdapter) {
  NamespacePair namespaces;
  if (!namespaces.ready) GTEST_SKIP() << "skipped: " << namespaces.why;

  // A socket bound to the sensor's unicast address would not hear the subnet broadcast.
  std::unique_ptr<UdpSensorHost> host;
  NamespacePair::runIn(namespaces.sensors, [&] {
    host = std::make_unique<UdpSensorHost>(NamespacePair::sensorAddress, "0.0.0.0");
    host->addSensor(1, "SN-NS-1");
    host->addSensor(5, "SN-NS-5");
    host->start();
  });
  ASSERT_TRUE(host);

  NamespacePair::runIn(namespaces.pc, [&] {
    const auto bindings = NetworkInfo::getBindings();
    ASSERT_EQ(bindings.size(), 1u) << "the veth end only, loopback left out";
    EXPECT_EQ(dotted(bindings.front().getLocalAddress()), NamespacePair::pcAddress);
    EXPECT_EQ(dotted(bindings.front().getNetworkMask()), "255.255.255.0");
    EXPECT_EQ(dotted(bindings.front().getBroadcastAddress()), "10.213.7.255");

    // Subnet broadcasts on, the global broadcast off, no additional destinations.
    zent::testing::TestUdpDriver driver;
    driver.unsetOption(UdpDriver::SuppressLocalSubnetBroadcastsOptionName);
    driver.enableAddress(host->sensorAddress(5), nullptr);
    driver.startupDriver();
    EXPECT_EQ(driver.performAddressScan(nullptr, nullptr),
              (std::list<std::string>{host->sensorAddress(1), host->sensorAddress(5)}));

    zent::lumo600::Lumo600 sensor(*driver.getSensor(host->sensorAddress(5)));
    const uint8_t data[] = {0x42};
    std::unique_ptr<Utp20Message> reply(
        sensor.sendAndGetStackReply(new zent::utp::UtpPingRequestMessage(5, 0, 1, data), 2000, 1, true));
    EXPECT_TRUE(reply);
  });
  host->stop();
}

} // namespace
