#include "platform/softing/VirtualCanNode.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "tests/platform/softing/PrivateBus.h"
#include "tests/support/Eventually.h"
#include "tests/support/RealTimeWherePermitted.h"

namespace {

using zent::platform::softing::BusFrame;
using zent::platform::softing::VirtualCanNode;

BusFrame frameWith(uint32_t identifier, uint8_t first) {
  BusFrame frame;
  frame.identifier = identifier;
  frame.extended = true;
  frame.dataLength = 1;
  frame.data[0] = first;
  return frame;
}

TEST(VirtualCanNodeTest, FrameReachesEveryOtherNodeButNotItsSender) {
  PrivateBus bus;
  VirtualCanNode a(bus.getName(), 125000), b(bus.getName(), 125000), c(bus.getName(), 125000);
  EXPECT_EQ(a.send(frameWith(0x1D880001, 7)), 2);
  for (VirtualCanNode* node : {&b, &c}) {
    auto got = node->receive(20000);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->bitRateError);
    EXPECT_EQ(got->frame.identifier, 0x1D880001u);
    EXPECT_EQ(got->frame.bitRate, 125000u);
    EXPECT_EQ(got->frame.data[0], 7);
  }
  EXPECT_FALSE(a.receive(0)) << "no echo to the sender";
}

TEST(VirtualCanNodeTest, BusesOfOtherNamesStayApart) {
  PrivateBus bus;
  VirtualCanNode a(bus.getName(), 125000), other("other", 125000);
  EXPECT_EQ(a.send(frameWith(1, 1)), 0);
  EXPECT_FALSE(other.receive(0));
}

TEST(VirtualCanNodeTest, NodeAtAnotherBitRateSeesAnError) {
  PrivateBus bus;
  VirtualCanNode fast(bus.getName(), 500000), slow(bus.getName(), 125000);
  fast.send(frameWith(5, 9));
  auto got = slow.receive(20000);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->bitRateError);
}

TEST(VirtualCanNodeTest, OrderIsKeptAndAFullQueueHoldsTheSenderOnlyBriefly) {
  PrivateBus bus;
  VirtualCanNode sender(bus.getName(), 125000), receiver(bus.getName(), 125000);
  // Far more than a socket queue holds: the sender waits for room while the receiver reads. A
  // reader that the machine holds up for longer than a sender waits misses the frame, as a
  // stalled node does; the frame is then sent again. A reader at a real-time priority is not
  // held up so long, and there no frame may be missed.
  std::atomic<int> prompt{-1};
  std::thread reader([&] {
    const zent::testing::RealTimeWherePermitted realTime;
    prompt = realTime.raised() ? 1 : 0;
    for (int i = 0; i < 500; ++i) {
      auto got = receiver.receive(20000);
      ASSERT_TRUE(got);
      ASSERT_EQ(got->frame.identifier, static_cast<uint32_t>(i));
    }
  });
  ASSERT_TRUE(zent::testing::eventually([&] { return prompt >= 0; }));
  int missed = 0;
  for (int i = 0; i < 500; ++i) {
    int reached = 0;
    const auto end = std::chrono::steady_clock::now() + zent::testing::generousDeadline;
    while ((reached = sender.send(frameWith(static_cast<uint32_t>(i), 0))) == 0 && std::chrono::steady_clock::now() < end) {
      ++missed;
      std::this_thread::yield();
    }
    ASSERT_EQ(reached, 1) << i;
  }
  reader.join();
  if (prompt == 1) {
    EXPECT_EQ(missed, 0);
  }
}

// A reader that the machine holds up for a moment (here a fifth of a second, far longer than its
// queue of ten frames lasts at a sensor's pace) is no stalled node: it misses no frame.
TEST(VirtualCanNodeTest, AReaderHeldUpForAMomentMissesNothing) {
  PrivateBus bus;
  VirtualCanNode sender(bus.getName(), 125000), receiver(bus.getName(), 125000);
  std::thread heldUp([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 50; ++i) {
      auto got = receiver.receive(20000);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->frame.identifier, static_cast<uint32_t>(i));
    }
  });
  int reached = 0;
  for (int i = 0; i < 50; ++i) reached += sender.send(frameWith(static_cast<uint32_t>(i), 0));
  heldUp.join();
  EXPECT_EQ(reached, 50);
}

TEST(VirtualCanNodeTest, StalledNodeMissesFramesWithoutBlockingTheBus) {
  PrivateBus bus;
  VirtualCanNode sender(bus.getName(), 125000), stalled(bus.getName(), 125000);
  int reached = 0;
  for (int i = 0; i < 200; ++i) reached += sender.send(frameWith(static_cast<uint32_t>(i), 0));
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 200);
  // A node that reads again takes frames again.
  while (stalled.receive(0)) {
  }
  EXPECT_EQ(sender.send(frameWith(1000, 0)), 1);
}

TEST(VirtualCanNodeTest, LeftoverOfADeadNodeIsRemoved) {
  PrivateBus bus;
  VirtualCanNode sender(bus.getName(), 125000);
  const std::string dead = bus.getFolder() + "/" + bus.getName() + "/999999-0.node";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, dead.c_str());
  const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);  // bound, never unlinked: what a crashed process leaves
  ASSERT_TRUE(std::filesystem::exists(dead));
  EXPECT_EQ(sender.send(frameWith(1, 1)), 0);
  EXPECT_FALSE(std::filesystem::exists(dead));
}

TEST(VirtualCanNodeTest, WakeEndsAWaitingReceive) {
  PrivateBus bus;
  VirtualCanNode node(bus.getName(), 125000);
  std::thread waker([&] { node.wake(); });
  EXPECT_FALSE(node.receive(60000));
  waker.join();
}

TEST(VirtualCanNodeTest, DescriptorTurnsReadableWhenAFrameIsThere) {
  PrivateBus bus;
  VirtualCanNode sender(bus.getName(), 125000), listener(bus.getName(), 125000);
  pollfd idle{listener.descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&idle, 1, 0), 0);
  ASSERT_EQ(sender.send(frameWith(0x1D880002, 3)), 1);
  pollfd ready{listener.descriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 2000), 1);
  auto got = listener.receive(0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->frame.data[0], 3);
}

TEST(VirtualCanNodeTest, RefusesUnsafeNamesAndFoldersOpenToOthers) {
  PrivateBus bus;
  for (const char* name : {"", "..", "a/b", "has space"}) {
    EXPECT_THROW(VirtualCanNode(name, 125000), std::runtime_error) << name;
  }
  EXPECT_EQ(VirtualCanNode::busNameFromEnvironment(), bus.getName());
  chmod(bus.getFolder().c_str(), 0755);
  EXPECT_THROW(VirtualCanNode(bus.getName(), 125000), std::runtime_error);
}

// A bus folder so deep that a node's socket name does not fit an address: joining fails and
// leaves no descriptor open.
TEST(VirtualCanNodeTest, NodeNameTooLongForAnAddressFailsWithoutLeaking) {
  PrivateBus bus;
  const std::string deep = bus.getFolder() + "/" + std::string(100 - bus.getFolder().size(), 'd');
  setenv(VirtualCanNode::directoryVariable, deep.c_str(), 1);
  const auto openDescriptors = [] {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return std::distance(begin(entries), end(entries));
  };
  const auto before = openDescriptors();
  EXPECT_THROW(VirtualCanNode(bus.getName(), 125000), std::runtime_error);
  EXPECT_EQ(openDescriptors(), before) << "a descriptor was left open";
}

} // namespace
