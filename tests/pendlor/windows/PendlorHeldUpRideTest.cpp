#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pendlor/windows/AutoRunFixture.h"

// An automatic ride of the program against simulated UDP sensors in installation mode while the
// program is held up (stopped, as a process starved of CPU is): the system drops the datagrams
// that its socket's buffer cannot hold, and the ride says so with their count.

namespace {

using namespace autorun;

// The datagrams the system dropped on the UDP sockets of a process: the last column of their
// lines in /proc/net/udp, found by the sockets' inodes among the process's descriptors.
long long DropsOfProcess(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  long long drops = 0;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> all;
    for (std::string field; fields >> field;) all.push_back(field);
    if (all.size() >= 13 && inodes.count(all[9]) != 0) drops += std::stoll(all.back());
  }
  return drops;
}

TEST(PendlorHeldUpRideTest, DatagramsTheSystemDropsFailTheRideWithTheirCount) {
  StartedRun started = StartUntilTheScanFindsTheSensors([](AutoRun& run) {
    const std::string address = "127.0.72.1";
    run.settings = TesselUdp(address);
    // Long enough that the ride still runs when the program goes on.
    run.timeout = 15;
    // Eight areas of one sensor each, streaming their pictures four times over once installation
    // mode is on, so that the socket's buffer of a few MiB fills within seconds.
    std::vector<std::string> options;
    for (int utp = 1; utp <= 8; ++utp) {
      options.insert(options.end(), {"--sensor", std::to_string(utp) + ":49000072" + std::to_string(utp),
                                     "--function-area", std::to_string(utp) + ":" + std::to_string(utp),
                                     "--print-requests", "Y20e", "--fault", "P30*:repeat:3"});
    }
    run.sensors = std::make_unique<zent::testing::SensorsimHost>(SENSORSIM_PROGRAM, address,
                                                                 std::vector<zent::testing::SensorsimHost::Sensor>{},
                                                                 zent::testing::SensorsimHost::startBoundMs, options);
    run.writeFiles();
    return true;
  });
  AutoRun& run = *started.run;
  zent::netns::ChildProcess& program = *started.program;
  ASSERT_TRUE(run.sensors->waitForLine("sensorsim: request 8 Y20e", 60000)) << run.sensors->output();
  const pid_t pid = program.processId();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  // Held up until the system has dropped some.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long long dropped = 0;
  while ((dropped = DropsOfProcess(pid)) < 50 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_GE(dropped, 50);

  int status = -1;
  ASSERT_TRUE(program.waitForExit(120000, status));
  EXPECT_EQ(toUtf8(run.value(u"Result")), "Error");
  EXPECT_NE(status, 0);
  // The first run of losses, as the system counted it when the program took its next datagram.
  const std::string text = toUtf8(run.value(u"Error Text"));
  const std::string head = "UDP driver lost ";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  const long long count = std::stoll(text.substr(head.size()));
  EXPECT_GE(count, dropped) << text;
  EXPECT_EQ(text, head + std::to_string(count) + " datagrams");
  EXPECT_EQ(run.sensors->stop(), 0);
}

} // namespace
