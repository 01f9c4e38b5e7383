// The flash controller over the UDP driver against a simulated sensor with a flash memory and
// firmware images, each test on its own loopback address.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/FlashController.h"

using namespace zent::lumo600;
using zent::sensorsim::FlashState;
using zent::sensorsim::Fault;
using zent::sensorsim::ReplyEdit;
using zent::sensorsim::replyEdits;
using zent::sensorsim::replyWithChangedByte;
using zent::sensorsim::replyWithCommand;
using zent::sensorsim::replyWithPayloadLength;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using FirmwareType = FlashController::FirmwareType;

namespace {

// Start of the second sector. The erase tests depend on this being exactly a sector start, since
// the sensor refuses an erase at an address 0x400 further on.
constexpr uint32_t sector1 = FlashState::base + FlashState::sectorSize;

// A UDP test sensor whose simulated device also has flash memory and firmware images. The flash
// state is read and changed from the test under its own mutex, which the two methods below take
// for their callers; a test that reaches into the state directly has to take it itself.
class FlashSensor : public zent::testing::UdpSensorSetup {
public:
  // The base class has to be built first, because the handlers are added to its simulated sensor.
  // What addFlashHandlers returns is the state those handlers work on, so the tests can look at
  // the result of a request and not just at its reply.
  explicit FlashSensor(const std::string& ip) : UdpSensorSetup(ip), flash(zent::sensorsim::addFlashHandlers(simulated)) {}

  // Installs a change to the replies of one request kind, or removes it when change is empty,
  // which is how passing nullptr restores the plain reply. An installed change is not tied to a
  // single exchange, so tests remove it before they rely on unchanged replies.
  void edit(uint8_t version, uint8_t command, ReplyEdit change) {
    std::lock_guard<std::mutex> guard(flash->mutex);
    if (change) {
      // The key is the version and command of the request, not of the reply. Memory reads (0x20
      // 'r') and firmware reads (0x30 'r') therefore have separate entries.
      flash->edits[{version, command}] = std::move(change);
    } else {
      flash->edits.erase({version, command});
    }
  }

  // Copies n bytes out while the lock is held, so the result stays stable while the sensor goes
  // on. Only the first address goes through at; the caller has to keep the whole range inside the
  // memory.
  Bytes memory(uint32_t address, size_t n) {
    std::lock_guard<std::mutex> guard(flash->mutex);
    return Bytes(&flash->at(address), &flash->at(address) + n);
  }

  std::shared_ptr<FlashState> flash;
};

// Fills n bytes with seed, seed + 7, seed + 14 and so on, modulo 256. As 7 is odd, the values
// repeat only after 256 bytes, so data that arrive shifted by a few places do not compare equal.
// Seed 1 gives 1, 8, 15.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The reply of one request kind as the sensor changes it, and the result that follows.
struct ReplyCheckRow {
  const char* name;
  uint8_t version;  // of the request whose reply is edited
  uint8_t command;
  // Empty for a row that wants the sensor's own reply.
  ReplyEdit edit;
  // Takes the controller as an argument, so that plain functions fit and one controller can serve
  // the whole table.
  std::function<SENSOR_RESULT(FlashController&)> operation;
  SENSOR_RESULT expected;
};

// Runs from 1 to 106 (1 + 15 * 7), so no byte equals the 0xFF of erased memory. It sits at
// namespace scope because the operations below are plain functions that cannot capture it.
const Bytes data16 = pattern(16, 1);
// The array carries no length of its own; calls pass the count 2 next to it.
const FirmwareType switchTypes[] = {FirmwareType(2), FirmwareType(3)};

SENSOR_RESULT eraseSector1(FlashController& c) { return c.eraseMemory(sector1); }
SENSOR_RESULT writeUnverified(FlashController& c) { return c.writeMemory(sector1, data16.data(), 16, false); }
// The last argument decides which reply command counts as success: 'V' when true, 'W' when false.
// The simulated sensor answers 'W' unless edited, so this operation succeeds only with a reply
// changed to 'V'.
SENSOR_RESULT writeVerified(FlashController& c) { return c.writeMemory(sector1, data16.data(), 16, true); }
// Gives back the result alone and drops the data, since the table compares result codes. What
// lands in the buffer is covered by the test on cut read data.
SENSOR_RESULT readMemory(FlashController& c) {
  uint8_t buffer[16];
  return c.readMemory(sector1, buffer, 16);
}
SENSOR_RESULT readImage(FlashController& c) {
  uint8_t buffer[16];
  return c.readFirmware(7, FirmwareType(1), 0, 0, buffer, 16);
}
// The request carries count 7, type 1, offset 32 and length 16, each of which the reply has to
// repeat. That is why the table can spoil them one at a time by changing reply bytes 0, 2, 3 and
// 7.
SENSOR_RESULT writeImage(FlashController& c) { return c.writeFirmware(7, FirmwareType(1), 32, data16.data(), 16); }
SENSOR_RESULT eraseImage(FlashController& c) { return c.eraseFirmware(FirmwareType(1)); }
SENSOR_RESULT switchImages(FlashController& c) { return c.switchFirmware(0x1122334455667788u, 2, switchTypes); }

} // namespace

// Runs one operation per row against a reply that is intact or spoiled in a known place. A wrong
// command gives SENSOR_UNEXPECTED_REPLY, a wrong count SENSOR_INCONSISTENT_REPLY, and another
// wrong or missing echo SENSOR_CHECK_FAILED. The rows that spoil the count together with other
// fields fix the precedence: the count decides the result.
TEST(FlashControllerTest, EachReplyCheckGivesItsResult) {
  FlashSensor setup("127.0.8.1");
  FlashController controller(setup.sensor());
  // Reply offsets: 'M' 0x30 'R' count 0, type 2, backup 3, offset 4; 'W' count 0, type 2,
  // offset 3, bytes 7; 'E' type 0; 'S' uid 0, flags count 8, types 9.
  const ReplyCheckRow rows[] = {
      {"erase memory", 0x20, 'e', nullptr, eraseSector1, SENSOR_OK},
      {"erase memory answered 'W'", 0x20, 'e', replyWithCommand('W'), eraseSector1, SENSOR_UNEXPECTED_REPLY},
      {"erase memory answered with an error", 0x20, 'e', replyWithCommand('!'), eraseSector1, SENSOR_UNEXPECTED_REPLY},
      {"write memory expecting 'W'", 0x20, 'w', nullptr, writeUnverified, SENSOR_OK},
      {"write memory expecting 'W', answered 'V'", 0x20, 'w', replyWithCommand('V'), writeUnverified,
       SENSOR_UNEXPECTED_REPLY},
      {"write memory expecting 'V', answered 'W'", 0x20, 'w', nullptr, writeVerified, SENSOR_UNEXPECTED_REPLY},
      {"write memory expecting 'V'", 0x20, 'w', replyWithCommand('V'), writeVerified, SENSOR_OK},
      {"read memory", 0x20, 'r', nullptr, readMemory, SENSOR_OK},
      {"read memory answered 'W'", 0x20, 'r', replyWithCommand('W'), readMemory, SENSOR_UNEXPECTED_REPLY},
      {"read memory with a reply of 5 bytes", 0x20, 'r', replyWithPayloadLength(5), readMemory,
       SENSOR_UNEXPECTED_REPLY},
      {"read memory with a reply of 6 bytes", 0x20, 'r', replyWithPayloadLength(6), readMemory, SENSOR_OK},
      {"read firmware", 0x30, 'r', nullptr, readImage, SENSOR_OK},
      {"read firmware answered 'W'", 0x30, 'r', replyWithCommand('W'), readImage, SENSOR_UNEXPECTED_REPLY},
      {"read firmware with another count", 0x30, 'r', replyWithChangedByte(0), readImage, SENSOR_INCONSISTENT_REPLY},
      {"read firmware with another count, type, backup and offset", 0x30, 'r',
       replyEdits({replyWithChangedByte(0), replyWithChangedByte(2), replyWithChangedByte(3), replyWithChangedByte(4)}),
       readImage, SENSOR_INCONSISTENT_REPLY},
      {"read firmware with another type", 0x30, 'r', replyWithChangedByte(2), readImage, SENSOR_CHECK_FAILED},
      {"read firmware with another backup", 0x30, 'r', replyWithChangedByte(3), readImage, SENSOR_CHECK_FAILED},
      {"read firmware with another offset", 0x30, 'r', replyWithChangedByte(4), readImage, SENSOR_CHECK_FAILED},
      {"read firmware with a reply too short for the offset", 0x30, 'r', replyWithPayloadLength(6), readImage,
       SENSOR_CHECK_FAILED},
      {"write firmware", 0x30, 'w', nullptr, writeImage, SENSOR_OK},
      {"write firmware answered 'R'", 0x30, 'w', replyWithCommand('R'), writeImage, SENSOR_UNEXPECTED_REPLY},
      {"write firmware with another count", 0x30, 'w', replyWithChangedByte(0), writeImage, SENSOR_INCONSISTENT_REPLY},
      {"write firmware with another count and number of bytes", 0x30, 'w',
       replyEdits({replyWithChangedByte(0), replyWithChangedByte(7)}), writeImage, SENSOR_INCONSISTENT_REPLY},
      {"write firmware with another type", 0x30, 'w', replyWithChangedByte(2), writeImage, SENSOR_CHECK_FAILED},
      {"write firmware with another offset", 0x30, 'w', replyWithChangedByte(3), writeImage, SENSOR_CHECK_FAILED},
      {"write firmware echoing another number of bytes", 0x30, 'w', replyWithChangedByte(7), writeImage,
       SENSOR_CHECK_FAILED},
      {"write firmware with a reply without the number of bytes", 0x30, 'w', replyWithPayloadLength(7), writeImage,
       SENSOR_CHECK_FAILED},
      {"erase firmware", 0x30, 'e', nullptr, eraseImage, SENSOR_OK},
      {"erase firmware answered with an error", 0x30, 'e', replyWithCommand('!'), eraseImage, SENSOR_UNEXPECTED_REPLY},
      {"erase firmware with another type", 0x30, 'e', replyWithChangedByte(0), eraseImage, SENSOR_CHECK_FAILED},
      {"erase firmware with an empty reply", 0x30, 'e', replyWithPayloadLength(0), eraseImage, SENSOR_CHECK_FAILED},
      {"switch firmware", 0x30, 's', nullptr, switchImages, SENSOR_OK},
      {"switch firmware answered 'E'", 0x30, 's', replyWithCommand('E'), switchImages, SENSOR_UNEXPECTED_REPLY},
      {"switch firmware with another uid", 0x30, 's', replyWithChangedByte(0), switchImages, SENSOR_CHECK_FAILED},
      {"switch firmware with another flags count", 0x30, 's', replyWithChangedByte(8), switchImages,
       SENSOR_CHECK_FAILED},
      {"switch firmware with another second type", 0x30, 's', replyWithChangedByte(10), switchImages,
       SENSOR_CHECK_FAILED},
      {"switch firmware with one type missing", 0x30, 's', replyWithPayloadLength(10), switchImages,
       SENSOR_CHECK_FAILED},
  };
  for (const ReplyCheckRow& row : rows) {
    // All rows share the same assertion, so the name is what tells a failing row from the others.
    SCOPED_TRACE(row.name);
    {
      // Every row writes into an erased sector.
      std::lock_guard<std::mutex> guard(setup.flash->mutex);
      // The write rows leave data16 in this sector, and the sensor refuses to write over bytes
      // that are not erased. Without the fill, a later write row would get a refusal that has
      // nothing to do with the edit it tests.
      std::fill_n(&setup.flash->at(sector1), FlashState::sectorSize, FlashState::erased);
    }
    // The block above has released the mutex by now. That matters because edit locks the same
    // mutex, and a std::mutex must not be locked twice by one thread.
    setup.edit(row.version, row.command, row.edit);
    EXPECT_EQ(row.operation(controller), row.expected);
    // Taken out again so that a row's result does not depend on the rows before it.
    setup.edit(row.version, row.command, nullptr);
  }
}

// Follows one block through write, read, refused rewrite, erase and second write, comparing the
// sensor's memory with what the controller reports. The steps build on each other: the refusal
// needs the first write, and the last comparison needs the second.
TEST(FlashControllerTest, MemoryIsErasedWrittenAndReadBackAndAWriteWithoutEraseIsRefused) {
  FlashSensor setup("127.0.8.2");
  FlashController controller(setup.sensor());
  const Bytes block = pattern(1024, 9);
  // Lies 0x400 inside the sector, so the erase at the sector start has to reach well beyond its
  // own address, and the byte just below the block can show a write that begins too early.
  const uint32_t address = sector1 + 0x400;
  ASSERT_EQ(controller.writeMemory(address, block.data(), 1024, false), SENSOR_OK);
  EXPECT_EQ(setup.memory(address, 1024), block);
  EXPECT_EQ(setup.memory(address - 1, 1), Bytes{0xFF});

  // Starts as zeros, so equality with the block has to come from the bytes that were read.
  Bytes read(1024, 0);
  ASSERT_EQ(controller.readMemory(address, read.data(), 1024), SENSOR_OK);
  EXPECT_EQ(read, block);

  // The same bytes again: the sensor refuses them until the sector is erased.
  EXPECT_EQ(controller.writeMemory(address, block.data(), 1024, false), SENSOR_UNEXPECTED_REPLY);
  EXPECT_EQ(controller.eraseMemory(sector1), SENSOR_OK);
  EXPECT_EQ(setup.memory(address, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(controller.writeMemory(address, block.data(), 1024, false), SENSOR_OK);
  // Only the start of a sector can be erased, and only inside the memory.
  EXPECT_EQ(controller.eraseMemory(sector1 + 0x400), SENSOR_UNEXPECTED_REPLY);
  // This is the first address behind the memory: it is a multiple of the sector size away from the
  // base, so the refusal comes from the range and not from the alignment.
  EXPECT_EQ(controller.eraseMemory(FlashState::base + FlashState::size), SENSOR_UNEXPECTED_REPLY);
  // Neither refused erase may have touched the second copy of the block.
  EXPECT_EQ(setup.memory(address, 1024), block);
}

// Reads into buffers filled beforehand with a marker value, so that bytes the controller did not
// write can be recognised afterwards.
TEST(FlashControllerTest, ReadDataAreCutToTheRequestAndWrongEchoesCopyNothing) {
  FlashSensor setup("127.0.8.3");
  FlashController controller(setup.sensor());
  const Bytes block = pattern(64, 3);
  ASSERT_EQ(controller.writeMemory(sector1, block.data(), 64, false), SENSOR_OK);

  // The sensor sends 64 bytes; a request for 10 takes 10 and the byte behind stays.
  setup.edit(0x20, 'r', [block](uint8_t&, Bytes& payload) {
    // Keeps the 6 bytes in front of the data and puts all 64 bytes of the block behind them, a
    // reply of 70 bytes where a read of 10 would have 16.
    payload.resize(6);
    payload.insert(payload.end(), block.begin(), block.end());
  });
  // The marker 0xEE does not occur in the block. One byte copied too many would put 73 (3 + 10 *
  // 7) at index 10 instead.
  Bytes buffer(12, 0xEE);
  ASSERT_EQ(controller.readMemory(sector1, buffer.data(), 10), SENSOR_OK);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(block.begin(), block.begin() + 10));
  EXPECT_EQ(buffer[10], 0xEE);
  // A reply of exactly 6 bytes leaves the buffer as it was.
  setup.edit(0x20, 'r', replyWithPayloadLength(6));
  Bytes untouched(12, 0xEE);
  // The result is SENSOR_OK even though no data came, so a caller cannot tell from the result how
  // many bytes were filled in.
  ASSERT_EQ(controller.readMemory(sector1, untouched.data(), 12), SENSOR_OK);
  EXPECT_EQ(untouched, Bytes(12, 0xEE));
  setup.edit(0x20, 'r', nullptr);

  // Firmware images: written bytes come back, cut to the request.
  const Bytes image = pattern(40, 5);
  ASSERT_EQ(controller.writeFirmware(1, FirmwareType(4), 0, image.data(), 40), SENSOR_OK);
  Bytes imageBuffer(40, 0);
  // Asks for 20 bytes from offset 8, which are image bytes 8 to 27, the first being 61 (5 + 8 *
  // 7). The buffer has room for 40, so a copy that ignored the requested length would show at
  // index 20.
  ASSERT_EQ(controller.readFirmware(2, FirmwareType(4), 9, 8, imageBuffer.data(), 20), SENSOR_OK);
  EXPECT_EQ(Bytes(imageBuffer.begin(), imageBuffer.begin() + 20), Bytes(image.begin() + 8, image.begin() + 28));
  EXPECT_EQ(imageBuffer[20], 0);
  // Another offset fails the check and copies nothing.
  setup.edit(0x30, 'r', replyWithChangedByte(4));
  Bytes kept(20, 0xAB);
  EXPECT_EQ(controller.readFirmware(3, FirmwareType(4), 9, 8, kept.data(), 20), SENSOR_CHECK_FAILED);
  EXPECT_EQ(kept, Bytes(20, 0xAB));
  setup.edit(0x30, 'r', nullptr);

  ASSERT_EQ(controller.eraseFirmware(FirmwareType(4)), SENSOR_OK);
  // Reading an erased image still succeeds but brings no data, so kept holds the 0xAB it was given
  // before the failed read.
  EXPECT_EQ(controller.readFirmware(4, FirmwareType(4), 0, 0, kept.data(), 20), SENSOR_OK);
  EXPECT_EQ(kept, Bytes(20, 0xAB));
  ASSERT_EQ(controller.switchFirmware(42, 2, switchTypes), SENSOR_OK);
  // The state is read directly here, so the test takes the lock itself. Declared after setup, the
  // guard is released before the sensor goes away.
  std::lock_guard<std::mutex> guard(setup.flash->mutex);
  EXPECT_EQ(setup.flash->bootTypes, (Bytes{2, 3}));
}

// What each request carries, byte for byte, recorded by a sensor that never answers.
TEST(FlashControllerTest, RequestsCarryTheirFieldsInOrderAndAnUnansweredOneGivesNoReply) {
  // A sensor without memory requests in its table: it sees them all and answers none.
  zent::testing::UdpSensorSetup setup("127.0.8.4");
  // A repeated request would be recorded a second time and break the comparison of the whole list
  // below.
  const zent::testing::AutomaticRetriesOff retriesOff;
  // Erase, write and switch wait for fixed times that setUtpTimeout does not reach. Scaled by
  // 0.01, the 35000 ms of an erase become 350 ms and the 1000 ms of a write 10 ms.
  setFixedTimeoutScaleForTests(0.01);
  FlashController controller(setup.sensor());
  controller.setUtpTimeout(50);
  Bytes buffer(0x1000);
  const uint8_t data[] = {0xA1, 0xA2, 0xA3};
  EXPECT_EQ(controller.eraseMemory(0x20040000), SENSOR_NO_REPLY);
  EXPECT_EQ(controller.writeMemory(0x20040010, data, 3, false), SENSOR_NO_REPLY);
  EXPECT_EQ(controller.readMemory(0x20040010, buffer.data(), 0x0102), SENSOR_NO_REPLY);
  // The bytes of the fields count upwards from 0x03 to 0x0C, so a swapped field or byte order
  // shows at once: 0x0304 has to appear as 04 03 and 0x0708090A as 0A 09 08 07.
  EXPECT_EQ(controller.readFirmware(0x0304, FirmwareType(5), 6, 0x0708090A, buffer.data(), 0x0B0C), SENSOR_NO_REPLY);
  // Passes a length of 2 for an array of 3, so 0xA3 must not turn up in the request.
  EXPECT_EQ(controller.writeFirmware(0x0D0E, FirmwareType(0x0F), 0x10111213, data, 2), SENSOR_NO_REPLY);
  EXPECT_EQ(controller.eraseFirmware(FirmwareType(0x14)), SENSOR_NO_REPLY);
  EXPECT_EQ(controller.switchFirmware(0x15161718191A1B1Cu, 2, switchTypes), SENSOR_NO_REPLY);
  // The scale outlives this test and has to be put back. The checks above are EXPECT and not
  // ASSERT, so a failing one does not skip this line.
  setFixedTimeoutScaleForTests(1);

  const auto hash = [](uint8_t version, uint8_t command) { return Utp20Message::getTypeHash('M', version, command); };
  const std::vector<std::pair<uint32_t, Bytes>> expected = {
      {hash(0x20, 'e'), {0x00, 0x00, 0x04, 0x20}},
      {hash(0x20, 'w'), {0x10, 0x00, 0x04, 0x20, 0x03, 0x00, 0xA1, 0xA2, 0xA3}},
      {hash(0x20, 'r'), {0x10, 0x00, 0x04, 0x20, 0x02, 0x01}},
      {hash(0x30, 'r'), {0x04, 0x03, 0x05, 0x06, 0x0A, 0x09, 0x08, 0x07, 0x0C, 0x0B}},
      {hash(0x30, 'w'), {0x0E, 0x0D, 0x0F, 0x13, 0x12, 0x11, 0x10, 0x02, 0x00, 0xA1, 0xA2}},
      {hash(0x30, 'e'), {0x14}},
      {hash(0x30, 's'), {0x1C, 0x1B, 0x1A, 0x19, 0x18, 0x17, 0x16, 0x15, 0x02, 0x02, 0x03}},
  };
  std::vector<std::pair<uint32_t, Bytes>> recorded;
  // The type sits above the low 16 bits of the hash, and the filter keeps the memory and firmware
  // requests of type 'M'. Comparing the vectors then checks their order and number along with
  // their bytes.
  for (const auto& request : setup.simulated.seenRequests()) {
    if (request.typeHash >> 16 == 'M') recorded.emplace_back(request.typeHash, request.payload);
  }
  EXPECT_EQ(recorded, expected);
}

TEST(FlashControllerTest, EraseWaitsLongerThanAWriteAndReadsUseTheUtpTimeout) {
  // The full 35 seconds are checked on the constants alone; the exchange below shows just that an
  // erase outlasts a reply 1.5 s late.
  EXPECT_EQ(FlashController::eraseTimeoutMs, 35000);
  EXPECT_EQ(FlashController::switchTimeoutMs, 35000);
  EXPECT_EQ(FlashController::writeTimeoutMs, 1000);
  FlashSensor setup("127.0.8.5");
  zent::testing::ReceivedMessages received(setup.driver);
  // A retried write would take the late reply to its first copy.
  const zent::testing::AutomaticRetriesOff retriesOff;
  FlashController controller(setup.sensor());
  EXPECT_EQ(controller.getUtpTimeout(), 1000);

  setup.simulated.setFault('M', 0x20, 'e', Fault{Fault::Kind::Late, 1500});
  const auto start = Clock::now();
  // 1500 ms is longer than both the write's 1000 ms and the default UTP time-out, so success
  // proves that the erase uses neither.
  EXPECT_EQ(controller.eraseMemory(sector1), SENSOR_OK);
  EXPECT_GE(secondsSince(start), 1.4);

  // Late by far more than the write's second, so that a loaded machine does not bring it within.
  setup.simulated.setFault('M', 0x20, 'w', Fault{Fault::Kind::Late, 3000});
  EXPECT_EQ(controller.writeMemory(sector1, data16.data(), 16, false), SENSOR_NO_REPLY);

  // The late write reply is drained before the next exchange, which gets its own reply.
  setup.simulated.setFault('M', 0x20, 'r', Fault{Fault::Kind::Late, 600});
  // Waits until the late 'W' has really reached the driver. Otherwise the read could start before
  // it, and the test would not show that an old reply is passed over.
  ASSERT_TRUE(zent::testing::eventually([&] { return received.of('M', 0x20, 'W') == 1; }));
  // Room for the 600 ms on a loaded machine.
  controller.setUtpTimeout(20000);
  uint8_t buffer[16] = {};
  EXPECT_EQ(controller.readMemory(sector1, buffer, 16), SENSOR_OK);
  // The data are there although the write returned SENSOR_NO_REPLY: a missing reply does not mean
  // that the memory is unchanged.
  EXPECT_EQ(Bytes(buffer, buffer + 16), data16);
  controller.setUtpTimeout(300);
  setup.simulated.setFault('M', 0x20, 'r', Fault{Fault::Kind::Late, 3000});
  // With 300 ms set and the reply 3000 ms late the read gives up, whereas it accepted a reply 600
  // ms late under the longer setting.
  EXPECT_EQ(controller.readMemory(sector1, buffer, 16), SENSOR_NO_REPLY);
}

TEST(FlashControllerTest, DataThatDoNotFitIntoOneRequestAreRefusedUnsent) {
  FlashSensor setup("127.0.8.6");
  FlashController controller(setup.sensor());
  const Bytes big = pattern(Utp20Message::capacity, 2);
  // The fields in front of the data take 6 bytes: 4 for the address and 2 for the length.
  const uint16_t memoryMost = Utp20Message::capacity - 6;
  // Here they take 9 bytes: count 2, type 1, offset 4 and length 2.
  const uint16_t imageMost = Utp20Message::capacity - 9;
  EXPECT_EQ(controller.writeMemory(sector1, big.data(), memoryMost + 1, false), SENSOR_ERROR);
  EXPECT_EQ(controller.writeFirmware(1, FirmwareType(1), 0, big.data(), imageMost + 1), SENSOR_ERROR);
  EXPECT_EQ(controller.writeMemory(sector1, nullptr, 4, false), SENSOR_ERROR);
  EXPECT_EQ(controller.switchFirmware(1, 2, nullptr), SENSOR_ERROR);
  // The sum is 0 only if none of the three request kinds reached the sensor, so the refusals came
  // from the controller itself.
  EXPECT_EQ(setup.requestsOf('M', 0x20, 'w') + setup.requestsOf('M', 0x30, 'w') + setup.requestsOf('M', 0x30, 's'), 0);

  // One byte less than the refused length goes through, which pins the limit from both sides.
  EXPECT_EQ(controller.writeMemory(sector1, big.data(), memoryMost, false), SENSOR_OK);
  EXPECT_EQ(setup.memory(sector1, memoryMost), Bytes(big.begin(), big.begin() + memoryMost));
  EXPECT_EQ(controller.writeFirmware(1, FirmwareType(1), 0, big.data(), imageMost), SENSOR_OK);
  // Locked only now because setup.memory above takes the same mutex.
  std::lock_guard<std::mutex> guard(setup.flash->mutex);
  EXPECT_EQ(setup.flash->images[1], Bytes(big.begin(), big.begin() + imageMost));
}
