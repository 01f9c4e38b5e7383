/*
 * Runs CanDriver against an in-process fake adapter instead of a real CAN interface. The driver
 * creates the fake through a registered factory when it starts, and the fake records outgoing
 * frames and hands incoming ones back through forwardReceivedFrame. Tests build sensor traffic
 * with UtpCanSegmenter, push it in with feed, and read the outcome from the Sensor objects or from
 * the debug listeners, which write into Seen. The fixture must point the global bus at its own Bus
 * before the driver starts, because the fake reports through that pointer from its constructor to
 * its destructor.
 */
#include "vantel/drivers/can/CanDriver.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/drivers/Sensor.h"
#include "vantel/drivers/can/CanTavoIdentifier.h"
#include "vantel/drivers/can/UtpCanSegmenter.h"
#include "vantel/runtime/Exception.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::can::CanDriver;
using zent::drivers::can::CanDriverImplementation;
using zent::drivers::can::CanFrame;
using zent::drivers::can::CanTavoIdentifier;
using zent::drivers::can::UtpCanSegmenter;
using zent::drivers::can::UtpCanTavoRecombinerStatus;
using zent::exceptions::Exception;

class FakeImplementation;

// What the fake implementations of the running test saw, and what they should do.
struct Bus {
  int made = 0;
  // Starts at -1 so that "never started" differs from speed 0, which is what the driver passes for
  // an option that is not a number.
  int startedAt = -1;
  int shutdowns = 0;
  int destroyed = 0;
  bool failShutdown = false;
  std::vector<CanFrame> sent;
  std::vector<CanFrame> broadcastAnswers;  // what sensors send back to a broadcast
  // The newest fake. It stays null until the driver has started once, and it is not reset when the
  // fake is destroyed.
  FakeImplementation* current = nullptr;
};
// A factory is a plain function that receives just the driver, so the fake has no other way to
// find the state of the running test.
Bus* bus = nullptr;

class FakeImplementation : public CanDriverImplementation {
public:
  explicit FakeImplementation(CanDriver& driver) : CanDriverImplementation(driver) {
    ++bus->made;
    bus->current = this;
  }
  ~FakeImplementation() override { ++bus->destroyed; }
  bool startup(int busSpeed) override {
    bus->startedAt = busSpeed;
    return true;
  }
  void shutdown() override {
    ++bus->shutdowns;
    if (bus->failShutdown) throw Exception(0, "Operation failed on Softing CAN interface API call");
  }
  // Records the frame first, then answers a broadcast on the calling thread. The driver therefore
  // receives the sensors' answers before its own send has returned, which lets a scan find them
  // without any waiting.
  void sendFrame(CanFrame& frame) override {
    bus->sent.push_back(frame);
    if (CanTavoIdentifier::isBroadcast(frame.identifier)) {
      for (const CanFrame& answer : bus->broadcastAnswers) forwardReceivedFrame(answer);
    }
  }
};

// The driver owns the returned object and deletes it, which the destroyed counter makes visible.
CanDriverImplementation* makeFake(CanDriver& driver) { return new FakeImplementation(driver); }
CanDriverImplementation* makeNothing(CanDriver&) { return nullptr; }

// Counts the messages that are freed, to see that the driver frees what it takes.
struct Counted : Utp20Message {
  // Keeps counting across tests in the same process, so a test must compare it with a value taken
  // beforehand.
  static inline int freed = 0;
  Counted(uint8_t type, uint8_t command, const Bytes& payload = {})
      : Utp20Message(1, 252, type, 0x10, command, static_cast<uint16_t>(payload.size()),
                     reinterpret_cast<const char*>(payload.data())) {}
  ~Counted() override { ++freed; }
};

// Copies just the dataLength bytes in use, so leftovers in the rest of the frame's buffer cannot
// affect a comparison.
Bytes bytesOf(const CanFrame& frame) { return Bytes(frame.data, frame.data + frame.dataLength); }

// Splits a message as a sensor would send it. The mode has to match the driver's canTavoServicePc
// option, otherwise the driver ignores the frames.
std::vector<CanFrame> fromSensor(bool servicePc, uint32_t device, const Utp20Message& message, int level) {
  return UtpCanSegmenter::split(level, message, CanTavoIdentifier::fromSensor(servicePc, device));
}

// Has no payload, so it fits one frame: four header bytes plus type, version and command make
// seven.
const Utp20Message broadcastResponse(252, 1, 'c', 0x10, 'B', 0, nullptr);

struct Seen {
  std::vector<uint32_t> raw;
  // Flat list with three entries per frame: message type, receiver class, device address.
  std::vector<int> tavoFields;
  std::vector<int> statuses;
  std::vector<std::string> debugAddresses;
};

class CanDriverTest : public ::testing::Test {
protected:
  // Runs for each test, so registering the name "fake" again has to be accepted. The listeners are
  // captureless lambdas passed as function pointers, which is why they get Seen through the void
  // pointer.
  void SetUp() override {
    bus = &state;
    CanDriver::registerCanDriverImplementation("fake", &makeFake);
    driver.setOption(CanDriver::ImplementationOptionName, "fake");
    driver.setRawCanDebugListener([](void* s, const CanFrame& f) { static_cast<Seen*>(s)->raw.push_back(f.identifier); },
                                  &seen);
    driver.setCanTavoDebugListener(
        [](void* s, const CanFrame&, int type, int recClass, int dev) {
          auto& fields = static_cast<Seen*>(s)->tavoFields;
          fields.insert(fields.end(), {type, recClass, dev});
        },
        &seen);
    driver.setUtpCanTavoDebugListener(
        [](void* s, const CanFrame&, UtpCanTavoRecombinerStatus status) {
          static_cast<Seen*>(s)->statuses.push_back(status);
        },
        &seen);
    driver.setDebugListener(
        [](void* s, int, const std::string& address, const Utp20Message*) {
          static_cast<Seen*>(s)->debugAddresses.push_back(address);
        },
        &seen);
  }
  // Clears failShutdown first, since the clean-up shutdown would otherwise throw as well.
  void TearDown() override {
    state.failShutdown = false;
    if (driver.isActive()) driver.shutdownDriver();
    driver.disableAllAddresses();
  }

  // Bypasses the bus and enters at the driver's receiving side. The driver must have been started,
  // because current is null before that.
  void feed(const std::vector<CanFrame>& frames) {
    for (const CanFrame& frame : frames) bus->current->forwardReceivedFrame(frame);
  }

  // Declared before the driver, and so destroyed after it: the fake's destructor still counts in
  // state, and the listeners point at seen.
  Bus state;
  Seen seen;
  CanDriver driver;
};

TEST_F(CanDriverTest, IdentityOptionsAndAddresses) {
  EXPECT_EQ(driver.getName(), "UTP-over-CAN");
  EXPECT_EQ(driver.getUrlPrefix(), "can");
  EXPECT_EQ(driver.getVersion(), "1.1");
  EXPECT_FALSE(driver.supportsParallelAccess());
  EXPECT_EQ(driver.getOption("busSpeed", true), "125");
  EXPECT_EQ(driver.getOption("canTavoServicePc", true), "true");
  // The fixture's driver already has its implementation option changed, so the defaults are read
  // from an untouched one.
  CanDriver fresh;
  EXPECT_EQ(fresh.getOption("implementation", true), "softingCanUsb");
  EXPECT_EQ(fresh.getOptionNames(false), (std::set<std::string>{"busSpeed", "canTavoServicePc", "implementation"}));
  EXPECT_NO_THROW(fresh.setOption("busSpeed", "not a number")) << "no validators";
  EXPECT_THROW(fresh.setOption(CanDriver::CanInterfaceOptionName, "x"), Exception);
  for (const char* good : {"01a2b#1", "3ffff#8", "00000#1"}) EXPECT_TRUE(driver.isAddressValid(good)) << good;
  // Each entry breaks one rule: first digit above 3, four digits, upper case, suffix above 8, no
  // suffix, six digits.
  for (const char* bad : {"41a2b#1", "1a2b#1", "01A2B#1", "01a2b#9", "01a2b", "001a2b#1"}) {
    EXPECT_FALSE(driver.isAddressValid(bad)) << bad;
  }
}

TEST_F(CanDriverTest, FactoriesAndTheirErrors) {
  // Expects startup to throw the given text with code 0 and to leave the driver inactive.
  auto failsWith = [&](const char* text) {
    try {
      driver.startupDriver();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.getMessage(), text);
      EXPECT_EQ(e.getCode(), 0);
    }
    EXPECT_FALSE(driver.isActive());
  };
  driver.setOption("implementation", "noSuchAdapter");
  failsWith("Unknown CAN driver implementation name");
  CanDriver::registerCanDriverImplementation("nothing", &makeNothing);
  driver.setOption("implementation", "nothing");
  failsWith("Implementation factory has returned a null pointer");

  // The null pointer is cast so that both tuples have the same type, which the braced list needs.
  for (auto [name, factory, text] :
       {std::tuple{"", &makeFake, "Implementation name must not be empty"},
        std::tuple{"x", static_cast<CanDriver::ImplementationFactory>(nullptr), "Factory function pointer must not be null"}}) {
    try {
      CanDriver::registerCanDriverImplementation(name, factory);
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.getMessage(), text);
    }
  }
}

TEST_F(CanDriverTest, StartupReadsTheOptionsAndRestartMakesAFreshImplementation) {
  struct Case {
    const char* busSpeed;
    const char* servicePc;
    int speed;
    bool mode;
  };
  int round = 0;
  // "abc" is not rejected but starts the bus with speed 0, and "TRUE" counts as false because the
  // comparison is case-sensitive.
  for (const Case& c : {Case{"250", "true", 250, true}, Case{"abc", "false", 0, false}, Case{"500", "TRUE", 500, false}}) {
    SCOPED_TRACE(c.busSpeed);
    driver.setOption("busSpeed", c.busSpeed);
    driver.setOption("canTavoServicePc", c.servicePc);
    driver.startupDriver();
    driver.startupDriver();  // already active: nothing happens
    ++round;
    EXPECT_TRUE(driver.isActive());
    EXPECT_EQ(state.made, round);
    // Shutdown keeps the implementation, and the next start replaces it. In round 2, two have been
    // made and one destroyed.
    EXPECT_EQ(state.destroyed, round - 1) << "the previous implementation is freed";
    EXPECT_EQ(state.startedAt, c.speed);
    EXPECT_EQ(driver.isServicePcMode(), c.mode);
    driver.shutdownDriver();
    EXPECT_FALSE(driver.isActive());
    EXPECT_EQ(state.shutdowns, round);
  }
}

// The exception reaches the caller, yet the driver must already count as stopped, or it could not
// be started again.
TEST_F(CanDriverTest, FailingShutdownLeavesTheDriverInactive) {
  driver.startupDriver();
  state.failShutdown = true;
  EXPECT_THROW(driver.shutdownDriver(), Exception);
  EXPECT_FALSE(driver.isActive());
}

TEST_F(CanDriverTest, SendsUnicastAndBroadcastFramesOfBothModes) {
  for (bool servicePc : {true, false}) {
    SCOPED_TRACE(servicePc);
    // The mode is read at startup, so the loop sets it first and restarts the driver for each
    // value.
    driver.setOption("canTavoServicePc", servicePc ? "true" : "false");
    driver.startupDriver();
    state.sent.clear();
    const int freedBefore = Counted::freed;
    driver.sendBroadcastMessage(0, new Counted('c', 'b'));
    driver.sendMessage(2, "01a2b", new Counted('p', 'p', {0xA0, 0xA1, 0xA2}));
    // The driver takes ownership of both messages and has freed them by the time the send calls
    // return.
    EXPECT_EQ(Counted::freed, freedBefore + 2);
    ASSERT_EQ(state.sent.size(), 3u);
    EXPECT_EQ(state.sent[0].identifier, servicePc ? 0x1DA80000u : 0x1D280000u);
    // Byte 0 is the frame number, the low nibble of byte 1 is the level plus one, and bytes 2 and
    // 3 hold the length, low byte first. The length counts type, version and command too, so an
    // empty payload gives 3.
    EXPECT_EQ(bytesOf(state.sent[0]), (Bytes{0x01, 0x31, 0x03, 0x00, 'c', 0x10, 'b'}));
    EXPECT_EQ(state.sent[1].identifier, servicePc ? 0x1D881A2Bu : 0x1D081A2Bu);
    // Three payload bytes give length 6. The first frame has room for four of them after its
    // header, and the other two follow in frame 2 behind its number.
    EXPECT_EQ(bytesOf(state.sent[1]), (Bytes{0x01, 0x33, 0x06, 0x00, 'p', 0x10, 'p', 0xA0}));
    EXPECT_EQ(bytesOf(state.sent[2]), (Bytes{0x02, 0xA1, 0xA2}));
    for (const CanFrame& frame : state.sent) {
      EXPECT_TRUE(frame.extended);
      EXPECT_EQ(frame.frameKind, CanFrame::DATA_FRAME);
    }
    driver.shutdownDriver();
  }
}

TEST_F(CanDriverTest, ReceivedMessagesReachTheirSensorWithAddressEndingInHash1) {
  driver.startupDriver();
  driver.enableAddress("01a2b#1", nullptr);
  const Bytes payload{1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Utp20Message reply(252, 1, 'p', 0x10, 'P', 9, reinterpret_cast<const char*>(payload.data()));
  // The 9 payload bytes plus type, version and command make 12, sent as 4 + 7 + 1. The last frame
  // reports two statuses, accepted (5) and complete (6).
  feed(fromSensor(true, 0x1A2B, reply, 2));
  std::unique_ptr<Utp20Message> got(driver.getSensor("01a2b#1")->receiveMessage(2, 20000));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->getReceiver(), 252);
  EXPECT_EQ(got->getSender(), 1);
  EXPECT_EQ(Bytes(got->getPayload(), got->getPayload() + got->getPayloadLen()), payload);
  EXPECT_EQ(seen.debugAddresses, (std::vector<std::string>{"01a2b#1"}));
  EXPECT_EQ(seen.statuses, (std::vector<int>{5, 5, 5, 6})) << "three frames for 9 payload bytes";
  EXPECT_EQ(seen.tavoFields, (std::vector<int>{0x77, 0, 0x1A2B, 0x77, 0, 0x1A2B, 0x77, 0, 0x1A2B}));
}

TEST_F(CanDriverTest, FramesThatCarryNoSensorUtpAreIgnoredButSeenRaw) {
  driver.setOption("canTavoServicePc", "false");
  driver.startupDriver();
  driver.enableAddress("00005#1", nullptr);
  std::vector<CanFrame> frames = fromSensor(true, 5, broadcastResponse, 2);   // 0x77: the other mode
  // The standard and the remote frame each differ in one property from a frame the driver would
  // accept, so that property alone must be the reason they are ignored.
  CanFrame standard = fromSensor(false, 5, broadcastResponse, 2)[0];
  standard.extended = false;
  CanFrame remote = fromSensor(false, 5, broadcastResponse, 2)[0];
  remote.frameKind = CanFrame::REMOTE_FRAME;
  frames.push_back(standard);
  frames.push_back(remote);
  feed(frames);
  EXPECT_EQ(seen.raw.size(), 3u);
  EXPECT_EQ(seen.tavoFields.size(), 3u) << "only the extended data frame is split into fields";
  // No status means that none of the three frames got as far as reassembly.
  EXPECT_TRUE(seen.statuses.empty());
  EXPECT_EQ(driver.getSensor("00005#1")->receiveMessage(2, 0), nullptr);

  feed(fromSensor(false, 5, broadcastResponse, 2));  // 0x75, class 4: taken
  std::unique_ptr<Utp20Message> got(driver.getSensor("00005#1")->receiveMessage(2, 20000));
  EXPECT_TRUE(got);
}

TEST_F(CanDriverTest, TwoDevicesInterleavedAreReassembledApart) {
  driver.startupDriver();
  driver.enableAddress("00100#1", nullptr);
  driver.enableAddress("00200#1", nullptr);
  const Bytes a(20, 0xAA), b(13, 0xBB);
  const auto framesA = fromSensor(true, 0x100, Utp20Message(252, 1, 'p', 0x10, 'P', 20, (const char*)a.data()), 2);
  const auto framesB = fromSensor(true, 0x200, Utp20Message(252, 1, 'p', 0x10, 'P', 13, (const char*)b.data()), 2);
  // Device 0x100 needs four frames (23 bytes as 4 + 7 + 7 + 5) and 0x200 needs three (16 bytes as
  // 4 + 7 + 5). With shared reassembly state, the first frame of one device would restart the
  // other's message.
  for (size_t i = 0; i < std::max(framesA.size(), framesB.size()); ++i) {
    if (i < framesA.size()) feed({framesA[i]});
    if (i < framesB.size()) feed({framesB[i]});
  }
  std::unique_ptr<Utp20Message> gotA(driver.getSensor("00100#1")->receiveMessage(2, 20000));
  std::unique_ptr<Utp20Message> gotB(driver.getSensor("00200#1")->receiveMessage(2, 20000));
  ASSERT_TRUE(gotA && gotB);
  EXPECT_EQ(gotA->getPayloadLen(), 20);
  EXPECT_EQ(gotB->getPayloadLen(), 13);
}

TEST_F(CanDriverTest, AddressScanReturnsEachAnswerOnceSortedAndDispatchesNone) {
  driver.startupDriver();
  driver.enableAddress("01a2b#1", nullptr);
  // One device answers twice, and the higher address comes first, so the result shows both the
  // removal of duplicates and the sorting.
  for (uint32_t device : {0x1A2Bu, 0x00007u, 0x1A2Bu}) {
    for (const CanFrame& frame : fromSensor(true, device, broadcastResponse, 0)) state.broadcastAnswers.push_back(frame);
  }
  const auto found = driver.performAddressScan(nullptr, nullptr);
  EXPECT_EQ(found, (std::list<std::string>{"00007#1", "01a2b#1"}));
  EXPECT_EQ(bytesOf(state.sent.at(0)), (Bytes{0x01, 0x31, 0x03, 0x00, 'c', 0x10, 'b'}));
  EXPECT_EQ(seen.debugAddresses.size(), 3u) << "the debug listener sees every answer";
  // The address is enabled, so an ordinary message would have been queued here. Answers that
  // arrive during a scan go into its result instead.
  EXPECT_EQ(driver.getSensor("01a2b#1")->receiveMessage(0, 0), nullptr) << "scan answers are not dispatched";

  state.broadcastAnswers.clear();
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty()) << "each scan starts afresh";
}

TEST_F(CanDriverTest, ErrorConditionsReachTheRawErrorListener) {
  driver.startupDriver();
  int conditions = 0;
  driver.setRawCanErrorListener([](void* n, const CanDriver::CanErrorCondition&) { ++*static_cast<int*>(n); },
                                &conditions);
  // The same condition is forwarded before and after the listener is cleared, and just the first
  // one may count.
  bus->current->forwardErrorCondition(CanDriver::CanErrorCondition());
  driver.clearRawCanErrorListener();
  bus->current->forwardErrorCondition(CanDriver::CanErrorCondition());
  EXPECT_EQ(conditions, 1);
}

} // namespace
