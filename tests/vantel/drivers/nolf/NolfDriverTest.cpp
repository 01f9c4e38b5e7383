/*
 * Exercises the driver without its services or pipes: records built in memory go straight into
 * receptionCallback, and what the driver lets through is read back from the sensor. To get there a
 * record has to decode and carry the driver's sender address as its receiver. The other tests
 * cover the driver's fixed answers, the address syntax and calls made before a start.
 */
#include "vantel/drivers/nolf/NolfDriver.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/drivers/Sensor.h"
#include "vantel/utp/FrameCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace zent::drivers::nolf;

// An incoming record from source MAC 00:0a:1b:2c:3d:4e carrying one frame, as the helper
// delivers it.
NolfFrame incoming(uint8_t rx, uint8_t tx, uint8_t type, uint8_t version, const Bytes& commandAndPayload,
                   uint16_t level) {
  char frame[256];
  // The first byte of commandAndPayload is the command and the rest the payload, so {'P', 2, 0,
  // 0xAB, 0xCD} arrives as 'P' with four bytes. The frame is given level + 1, the record the plain
  // level.
  const uint16_t length = makeFrame(frame, rx, tx, type, version, reinterpret_cast<const char*>(commandAndPayload.data()),
                                    static_cast<uint16_t>(commandAndPayload.size()), static_cast<uint8_t>(level + 1));
  NolfFrame record{};
  const uint8_t self[6] = {0x02, 0, 0, 0, 0, 1};
  EXPECT_TRUE(fillNolfFrame(record, self, level, reinterpret_cast<uint8_t*>(frame), length));
  const uint8_t source[6] = {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  // Together with a tx of 1 this MAC forms the fixture's address, 00:0a:1b:2c:3d:4e#1, by which
  // the driver finds the sensor.
  std::memcpy(record.sourceMac, source, 6);
  return record;
}

TEST(NolfDriverTest, IdentityAndAddresses) {
  NolfDriver driver;
  EXPECT_EQ(driver.getName(), "UTP-on-NOLF");
  EXPECT_EQ(driver.getUrlPrefix(), "nolf");
  EXPECT_EQ(driver.getVersion(), "1.0");
  EXPECT_EQ(driver.getExclusionGroupName(), "udp-nolf");
  EXPECT_FALSE(driver.supportsParallelAccess());
  EXPECT_TRUE(driver.getOptionNames(false).empty());
  EXPECT_FALSE(driver.isActive());
  struct Case {
    const char* address;
    bool valid;
  };
  // Accepted are six lowercase hex octets, '#' and a sensor number; 8 passes and 9 does not.
  for (const Case& c : {Case{"00:0a:1b:2c:3d:4e#1", true}, Case{"ff:ff:ff:ff:ff:ff#8", true},
                        Case{"00:0A:1B:2C:3D:4E#1", false}, Case{"00:0a:1b:2c:3d:4e#9", false},
                        Case{"00:0a:1b:2c:3d#1", false}, Case{"00:0a:1b:2c:3d:4e", false},
                        Case{"192.168.1.2#1", false}}) {
    EXPECT_EQ(driver.isAddressValid(c.address), c.valid) << c.address;
  }
}

class NolfReceptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    driver.enableAddress(address, nullptr);
    sensor = driver.getSensor(address);
  }
  // The driver does not release enabled connections by itself, so the test that enabled one
  // disables it.
  void TearDown() override { driver.disableAllAddresses(); }

  // A wait of 0 is enough because receptionCallback has delivered the message by the time it
  // returns. The caller owns the result, which is null when nothing is queued on that level.
  std::unique_ptr<Utp20Message> received(int level) { return std::unique_ptr<Utp20Message>(sensor->receiveMessage(level, 0)); }

  const std::string address = "00:0a:1b:2c:3d:4e#1";
  NolfDriver driver;
  zent::drivers::Sensor* sensor = nullptr;
};

TEST_F(NolfReceptionTest, ARecordForUsReachesTheSensorOfItsSourceAddress) {
  driver.receptionCallback(incoming(252, 1, 'p', 0x10, {'P', 2, 0, 0xAB, 0xCD}, 2));
  auto reply = received(2);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->getCommand(), 'P');
  EXPECT_EQ(reply->getPayloadLen(), 4);
  EXPECT_EQ(reply->getLevel(), 2);
}

TEST_F(NolfReceptionTest, RecordsForOthersOrThatDoNotDecodeAreDropped) {
  driver.receptionCallback(incoming(5, 1, 'p', 0x10, {'P'}, 2));
  NolfFrame broken = incoming(252, 1, 'p', 0x10, {'P'}, 2);
  // Only the stated length changes; the frame bytes stay intact, so the drop comes from the length
  // alone.
  putLe16(broken.frameLength, 1373);
  driver.receptionCallback(broken);
  EXPECT_FALSE(received(2));

  driver.setSenderAddress(5);
  // The same record as the first one above, which was refused while the driver's address was still
  // 252.
  driver.receptionCallback(incoming(5, 1, 'p', 0x10, {'P'}, 2));
  EXPECT_TRUE(received(2)) << "the filter follows the sender address";
}

TEST_F(NolfReceptionTest, OnlyAnEmptyDiscoveryAnswerOnTheStackLevelIsKeptFromTheSensor) {
  // Command 'B', an empty payload and level 0 must all coincide for a record to be held back; the
  // next two records each change one of them.
  driver.receptionCallback(incoming(252, 1, 'c', 0x10, {'B'}, 0));
  EXPECT_FALSE(received(0)) << "a scan answer";
  driver.receptionCallback(incoming(252, 1, 'c', 0x10, {'B', 7}, 0));
  EXPECT_TRUE(received(0)) << "with a payload it is an ordinary message";
  driver.receptionCallback(incoming(252, 1, 'c', 0x10, {'B'}, 2));
  EXPECT_TRUE(received(2)) << "on another level it is an ordinary message";
}

TEST(NolfDriverTest, SendingAndScanningBeforeAStartLoseTheMessagesQuietly) {
  NolfDriver driver;
  // This message fits a record and is lost without being counted, so the count of 1 below comes
  // from the large one alone.
  driver.sendMessage(2, "00:0a:1b:2c:3d:4e", new Utp20Message(1, 252, 'p', 0x10, 'p', 0, nullptr));
  const std::vector<char> large(1400, 'x');
  driver.sendMessage(2, "00:0a:1b:2c:3d:4e", new Utp20Message(1, 252, 'p', 0x10, 'p', 1400, large.data()));
  EXPECT_EQ(driver.getDroppedCount(), 1u) << "a frame larger than the record's frame area";
  // No message is nothing to send, as on the other transports.
  driver.sendMessage(2, "00:0a:1b:2c:3d:4e", nullptr);
  driver.sendBroadcastMessage(0, nullptr);
  EXPECT_EQ(driver.getDroppedCount(), 1u);
  EXPECT_TRUE(driver.performAddressScan(nullptr, nullptr).empty());
  // A shutdown without an earlier start has to return normally.
  driver.shutdownDriver();
}

} // namespace
