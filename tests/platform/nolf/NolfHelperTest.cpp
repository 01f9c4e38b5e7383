/*
 * Runs the helper on its own thread between a fake Ethernet port and real pipe clients, and checks
 * what comes out at either end. Records and adapter requests go in through the outbound client;
 * received frames and the answers to requests come back through the inbound one. The fixture sets
 * the pipe directory before it starts the helper and opens the clients. An eventfd ends the
 * helper's loop, and its counters are read only after the thread has been joined.
 */
#include "platform/nolf/NolfHelper.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/nolf/NolfWire.h"
#include "platform/pipes/PipeDirectory.h"
#include "tests/support/TempFolder.h"
#include "vantel/drivers/nolf/ReadingNolfPipeClient.h"
#include "vantel/drivers/nolf/WritingNolfPipeClient.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace zent::platform::nolf;
using namespace zent::drivers::nolf;

// An Ethernet port whose wire is a socket pair: the test sees every sent frame as
// destination + payload and injects received frames as destination + source + payload.
class FakePort final : public EthernetPort {
public:
  // SOCK_SEQPACKET keeps each frame a message of its own, so one recv returns exactly one frame.
  // The helper uses wire[0] and the test uses wire[1].
  FakePort() { socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, wire); }
  ~FakePort() override {
    close(wire[0]);
    close(wire[1]);
  }
  int descriptor() const override { return wire[0]; }
  const MacAddress& mac() const override { return ownMac; }
  const std::string& interfaceName() const override { return name; }
  bool send(const MacAddress& destination, const uint8_t* payload, size_t size) override {
    Bytes frame(destination.begin(), destination.end());
    frame.insert(frame.end(), payload, payload + size);
    return ::send(wire[0], frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
  }
  ssize_t receive(MacAddress& destination, MacAddress& source, uint8_t* payload, size_t size, bool) override {
    uint8_t frame[2000];
    // MSG_DONTWAIT keeps the helper's thread from blocking when no frame is there. That case gives
    // -1 and, like a frame too short for its two 6-byte addresses, is reported as -1.
    const ssize_t got = recv(wire[0], frame, sizeof frame, MSG_DONTWAIT);
    if (got < 12) return -1;
    std::memcpy(destination.data(), frame, 6);
    std::memcpy(source.data(), frame + 6, 6);
    // A payload larger than the caller's buffer is cut to fit, and the rest of that frame is lost.
    const size_t length = std::min(static_cast<size_t>(got - 12), size);
    std::memcpy(payload, frame + 12, length);
    return static_cast<ssize_t>(length);
  }

  void inject(const Bytes& frame) { ::send(wire[1], frame.data(), frame.size(), 0); }
  // The helper sends from another thread, so this waits for the frame to arrive. An empty result
  // means that none came in time.
  Bytes sent(int timeoutMs = 2000) {
    pollfd p{wire[1], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    uint8_t frame[2000];
    const ssize_t got = recv(wire[1], frame, sizeof frame, 0);
    return Bytes(frame, frame + (got > 0 ? got : 0));
  }

private:
  int wire[2];
  MacAddress ownMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  std::string name = "veth0";
};

class NolfHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both the server side and the clients find the pipes through this variable, so it must be set
    // before either exists. Setting it before the thread starts also avoids changing the
    // environment under a running reader.
    setenv(zent::platform::pipes::pipeDirectoryVariable, dir.c_str(), 1);
    stop = eventfd(0, EFD_CLOEXEC);
    helper = std::make_unique<NolfHelper>(port);
    serving = std::thread([this] { helper->run(stop); });
    ASSERT_TRUE(outbound.openPipe());
    ASSERT_TRUE(inbound.openPipe());
  }
  void TearDown() override { stopHelper(); }
  void stopHelper() {
    // A test may stop the helper itself, and TearDown then calls this again. The joined thread
    // marks the work as done, so the descriptor is not closed twice.
    if (!serving.joinable()) return;
    const uint64_t one = 1;
    // An eventfd takes exactly 8 bytes, and a nonzero count makes it readable, which ends run. The
    // descriptor is closed only after the join because the helper uses it until then.
    ASSERT_EQ(write(stop, &one, sizeof one), 8);
    serving.join();
    close(stop);
    unsetenv(zent::platform::pipes::pipeDirectoryVariable);
  }
  Bytes readInbound() {
    uint8_t buffer[3000];
    int length = 0;
    if (!inbound.readData(buffer, sizeof buffer, &length)) return {};
    return Bytes(buffer, buffer + length);
  }

  zent::testing::TempFolder temp{"nolfhelper-"};
  fs::path dir = temp.path;
  int stop = -1;
  // Declared before the helper that is built on it, so the helper is destroyed first.
  FakePort port;
  std::unique_ptr<NolfHelper> helper;
  std::thread serving;
  WritingNolfPipeClient outbound;
  ReadingNolfPipeClient inbound;
};

TEST_F(NolfHelperTest, OutboundRecordGoesOutAsOneFrameWithHeaderAndUtpFrame) {
  const uint8_t mac[6] = {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  const Bytes utp{'T', 'A', 'V', 'O', 0, 0, 0x23, 1, 252, 3, 0, 'p', 0x10, 'p', 0x3E};
  NolfFrame record;
  ASSERT_TRUE(fillNolfFrame(record, mac, 2, utp.data(), static_cast<uint16_t>(utp.size())));
  ASSERT_TRUE(outbound.forwardOutboundFrameToServer(record));
  const Bytes frame = port.sent();
  // The 6 address bytes are followed by 43 bytes: a 28-byte header and the 15 bytes of utp.
  ASSERT_EQ(frame.size(), 6u + 43u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), Bytes(mac, mac + 6));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  // The first 16 bytes of the record hold the address and bookkeeping for the pipe and do not go
  // on the wire; the frame continues from offset 16.
  EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()), Bytes(bytes + 16, bytes + 16 + 43));
}

TEST_F(NolfHelperTest, ReceivedFrameBecomesAnInboundRecordWithItsSource) {
  Bytes frame{0x02, 0, 0, 0, 0, 0x01, 0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  const Bytes payload{0x00, 0x01, 28, 0, 0, 0, 0x00, 0x01, 15, 0};
  frame.insert(frame.end(), payload.begin(), payload.end());
  port.inject(frame);
  const Bytes message = readInbound();
  // The message has a fixed size whatever the frame carries: 20 bytes in front and 1400 for the
  // payload. Here 10 payload bytes are used and the other 1390 must be zero.
  ASSERT_EQ(message.size(), 1420u);
  Bytes expected(1420, 0);
  // The message starts with its kind, 3, as four bytes, then come the destination, the source and
  // the payload length, 10, low byte first.
  const Bytes head{3, 0, 0, 0, 0x02, 0, 0, 0, 0, 0x01, 0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 10, 0, 0, 0};
  std::copy(head.begin(), head.end(), expected.begin());
  std::copy(payload.begin(), payload.end(), expected.begin() + 20);
  EXPECT_EQ(message, expected);
}

TEST_F(NolfHelperTest, AdapterRequestsAreAnsweredForTheOneInterface) {
  ASSERT_TRUE(outbound.requestAdapterList());
  // The name comes as UTF-16, low byte first, and ends with a zero unit: 4 + 10 + 2 bytes.
  EXPECT_EQ(readInbound(), (Bytes{1, 0, 0, 0, 'v', 0, 'e', 0, 't', 0, 'h', 0, '0', 0, 0, 0}));
  ASSERT_TRUE(outbound.requestAdapterSelection(u"veth0"));
  EXPECT_EQ(readInbound(), (Bytes{6, 0, 0, 0, 1, 0, 0, 0}));
  // This name is the tail of the real one, so a partial match would wrongly accept it.
  ASSERT_TRUE(outbound.requestAdapterSelection(u"eth0"));
  EXPECT_EQ(readInbound(), (Bytes{6, 0, 0, 0, 0, 0, 0, 0})) << "no other adapter is ever taken";
  ASSERT_TRUE(outbound.requestAdapterMac());
  EXPECT_EQ(readInbound(), (Bytes{8, 0, 0, 0, 0x02, 0, 0, 0, 0, 0x01}));
}

TEST_F(NolfHelperTest, MalformedOutboundMessagesAreDroppedAndCounted) {
  Bytes shortRecord(1419, 0);
  shortRecord[0] = 2;
  Bytes longUse(2061, 0);
  longUse[0] = 2;
  // The length field lies 12 bytes into the record, after the 4-byte kind. The record has room for
  // 1400 bytes of payload, so 1401 is the smallest length that is too large.
  putLe32(longUse.data() + 4 + 12, 1401);  // reaches past the record
  Bytes unknown(8, 0);
  unknown[0] = 9;
  for (const Bytes& message : {shortRecord, longUse, unknown}) {
    ASSERT_TRUE(outbound.writeData(message.data(), static_cast<int>(message.size())));
  }
  // A good record behind them still goes out: the helper kept serving.
  NolfFrame record;
  const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  const uint8_t utp[1] = {0x54};
  ASSERT_TRUE(fillNolfFrame(record, mac, 0, utp, 1));
  ASSERT_TRUE(outbound.forwardOutboundFrameToServer(record));
  // One byte of utp behind the 28-byte header gives 29, plus the 6 address bytes.
  EXPECT_EQ(port.sent().size(), 6u + 29u);
  // Joining the thread first makes the counters final and lets this thread read them without a
  // race.
  stopHelper();
  EXPECT_EQ(helper->counters().messagesDropped, 3u);
  EXPECT_EQ(helper->counters().framesSent, 1u);
}

// The first pair of clients from SetUp leaves, and a new pair must get in at once, with no pause
// in between for the helper to notice.
TEST_F(NolfHelperTest, ClientsThatLeaveFreeTheirPipes) {
  outbound.closePipe();
  inbound.closePipe();
  WritingNolfPipeClient nextWriter;
  ReadingNolfPipeClient nextReader;
  EXPECT_TRUE(nextWriter.openPipe());
  EXPECT_TRUE(nextReader.openPipe());
}

} // namespace
