// HEX image updates, info blocks and verifications of the firmware controller over the UDP
// driver against a simulated sensor's flash, each test on its own loopback address. The flash
// starts filled with zeros, so an erased sector shows as 0xFF and a write into a sector that was
// not erased is refused.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/HexText.h"
#include "tests/support/TempFile.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/runtime/Exception.h"

using namespace zent::lumo600;
using zent::sensorsim::FlashState;
using zent::testing::HexSegments;
using zent::testing::hexText;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t appBase = FirmwareController::APPLICATION_BASE;
constexpr uint32_t bootBase = FirmwareController::BOOTLOADER_BASE;
constexpr uint32_t sectorSize = FirmwareController::FLASH_SECTOR_SIZE;
// The controller looks for this text in the image: a bootloader has to contain it and an
// application must not.
const std::string bootWatermark = "THIS IS THE BOOT LOADER !";

struct Report {
  unsigned int step, steps;
  double part, total;
  bool operator==(const Report& o) const {
    // Compares all four values exactly, the doubles included, so expected reports have to be
    // written as the same arithmetic.
    return std::tie(step, steps, part, total) == std::tie(o.step, o.steps, o.part, o.total);
  }
};

void record(void* context, unsigned int step, unsigned int steps, double part, double total) {
  static_cast<std::vector<Report>*>(context)->push_back({step, steps, part, total});
}

class FlashSensor : public zent::testing::UdpSensorSetup {
public:
  // A fill of 0 makes each missing erase show, since a write into such a sector is refused. A fill
  // of 0xFF stands for flash that is erased already, for updates that are meant to write without
  // an erase.
  explicit FlashSensor(const std::string& ip, uint8_t fill = 0)
      : UdpSensorSetup(ip), flash(zent::sensorsim::addFlashHandlers(simulated)), controller(sensor()) {
    // Every request here is answered: the reads' time-out only bounds a lost reply (the default
    // second was missed on a loaded machine).
    controller.setUtpTimeout(20000);
    // The flash is shared with the simulated sensor's handlers, so this fill and the accessors
    // below hold its mutex.
    std::lock_guard<std::mutex> guard(flash->mutex);
    std::fill(flash->memory.begin(), flash->memory.end(), fill);
  }

  Bytes memory(uint32_t address, size_t n) {
    std::lock_guard<std::mutex> guard(flash->mutex);
    return Bytes(&flash->at(address), &flash->at(address) + n);
  }
  // Whether the sector was erased: the fill of zeros is gone from the middle of it, where no
  // test puts data.
  bool erased(uint32_t base, uint32_t sector) {
    const Bytes start = memory(base + sector * sectorSize + sectorSize / 2, 16);
    return std::all_of(start.begin(), start.end(), [](uint8_t b) { return b == 0xFF; });
  }
  // Both counters are read under one lock and compared as a pair. They count requests carried out
  // by the simulation, including those whose reply is edited into a refusal afterwards.
  std::pair<int, int> erasesAndWrites() {
    std::lock_guard<std::mutex> guard(flash->mutex);
    return {flash->erases, flash->writes};
  }
  // One edit is kept per command, so a second call for the same command replaces the first.
  void editReplies(uint8_t command, zent::sensorsim::ReplyEdit edit) {
    std::lock_guard<std::mutex> guard(flash->mutex);
    flash->edits[{0x20, command}] = std::move(edit);
  }

  std::shared_ptr<FlashState> flash;
  FirmwareController controller;
};

std::string ip(int n) { return "127.0.12." + std::to_string(n); }

Bytes with(Bytes bytes, size_t at, const std::string& text) {
  // Grows the bytes with 0x11 if the text would not fit. Existing bytes under the text are
  // overwritten, not moved.
  if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), 0x11);
  std::copy(text.begin(), text.end(), bytes.begin() + at);
  return bytes;
}

// The text is taken by value because the update gets a writable pointer to it. The caller's string
// stays as it was and can be used for a verification afterwards.
SENSOR_RESULT updateFrom(FirmwareController& c, std::string text, bool application, bool infoOnly = false,
                         std::vector<Report>* reports = nullptr) {
  return c.performFirmwarePartUpdate(text.data(), text.size(), "app.hex", "", reports, reports ? record : nullptr,
                                     application, infoOnly);
}

// Fixed write time, names and time zone for as long as it lives.
class FixedInfoSources {
public:
  FixedInfoSources(std::string user, std::string computer) {
    // The old zone is copied before TZ is changed, because the pointer from getenv may not survive
    // setenv. A null savedZone means that TZ was not set, which is not the same as an empty value.
    const char* zone = std::getenv("TZ");
    savedZone = zone ? std::make_unique<std::string>(zone) : nullptr;
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // The sources are static and apply to every controller until the destructor resets them. The
    // lambdas hold copies of the names, so they don't depend on the constructor's arguments.
    FirmwareController::setInfoBlockSources(
        {[] { return std::time_t{1600000000}; }, [user] { return user; }, [computer] { return computer; }});
  }
  ~FixedInfoSources() {
    // Without this, later tests would get the fixed time and names in their info blocks.
    FirmwareController::setInfoBlockSources({});
    if (savedZone) {
      ::setenv("TZ", savedZone->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

private:
  std::unique_ptr<std::string> savedZone;
};

} // namespace

// Four bytes at 0x40000 make an image of 0x40004 bytes from the start of the area. It reaches into
// sectors 0 to 2, and the info block lies in sector 15, which gives four erases.
TEST(FirmwareControllerHexUpdateUdpTest, DataAtOneAddressIsWrittenFromTheAreaStartAfterItsSectorsAndTheInfoSectorAreErased) {
  FlashSensor s(ip(1));
  std::vector<Report> reports;
  ASSERT_EQ(updateFrom(s.controller, hexText({{0x40000, {1, 2, 3, 4}}}), true, false, &reports), SENSOR_OK);

  for (uint32_t sector = 0; sector < 16; ++sector) {
    EXPECT_EQ(s.erased(appBase, sector), sector <= 2 || sector == 15) << sector;
  }
  const Bytes image = s.memory(appBase, 0x40008);
  // The gap below the data is written as 0xFF, so it can't be told from erased flash here. The
  // write count below shows that it was sent.
  EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 0x40000, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(Bytes(image.begin() + 0x40000, image.end()), (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
  // 257 image blocks of at most 1024 bytes and the info block.
  EXPECT_EQ(s.erasesAndWrites(), std::make_pair(4, 258));
  const Bytes info = s.memory(appBase + FirmwareController::START_FIRMWARE_INFO_APPL, 12);
  // The tag is followed by the image length, low byte first: 0x40004 gives 04 00 04 00.
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 8), (Bytes{'Z', 'E', 'N', 'T', 0x04, 0x00, 0x04, 0x00}));

  // Three reports for the first step, a start and three sectors for the second, a start and 257
  // blocks for the third, and three for the info block: 268 in all.
  ASSERT_EQ(reports.size(), 3 + 1 + 3 + 1 + 257 + 3);
  const std::vector<Report> start(reports.begin(), reports.begin() + 8);
  // The second step moves the total from 10 to 40 in thirds, one for each of the image's three
  // sectors. The erase of the info sector is not among them.
  EXPECT_EQ(start, (std::vector<Report>{{1, 4, 0, 0},
                                        {1, 4, 50, 5},
                                        {1, 4, 100, 10},
                                        {2, 4, 0, 10},
                                        {2, 4, 100.0 / 3, 20},
                                        {2, 4, 200.0 / 3, 30},
                                        {2, 4, 100, 40},
                                        {3, 4, 0, 40}}));
  // The last write of the image brings the total to 95, and the info block takes the remaining
  // five points.
  const std::vector<Report> end(reports.end() - 4, reports.end());
  EXPECT_EQ(end, (std::vector<Report>{{3, 4, 100, 95}, {4, 4, 0, 95}, {4, 4, 80, 96}, {4, 4, 100, 100}}));
}

TEST(FirmwareControllerHexUpdateUdpTest, TheInfoSectorIsErasedOnlyWhenTheImageLeavesItAndInfoOnlyWritesJustTheBlock) {
  struct Case {
    uint32_t address;
    bool application, infoOnly;
    int erases, writes;
  };
  // In the first row the image has 0x1E0004 bytes: 1920 full blocks, one of four bytes and the
  // info block make 1922 writes. With info only the image is not written, and the info sector is
  // erased unless the image reaches into it, as it does at 0x1E0000.
  const Case cases[] = {
      // The image's own erases cover the info block's sector.
      {0x1E0000, true, false, 16, 1 + 0x1E0004 / 1024 + 1},
      {0x60000, true, true, 1, 1},
      {0x1E0000, true, true, 0, 1},
      {0x20000, false, true, 1, 1},
  };
  int n = 10;
  for (const Case& c : cases) {
    // The info block goes unerased into the image's last sector: that must be erased already.
    const bool sectorShared = c.address / sectorSize == (c.application ? 15u : 7u);
    // When no erase is going to happen, the flash has to start as 0xFF, or the simulated sensor
    // would refuse the info block's write.
    FlashSensor s(ip(n++), c.infoOnly && sectorShared ? 0xFF : 0);
    // A bootloader image is refused without the watermark, so its data is the 25 bytes of that
    // text. The application data must not contain it.
    const Bytes data = c.application ? Bytes{9, 9} : with({}, 0, bootWatermark);
    ASSERT_EQ(updateFrom(s.controller, hexText({{c.address, data}}), c.application, c.infoOnly), SENSOR_OK)
        << c.address;
    EXPECT_EQ(s.erasesAndWrites(), std::make_pair(c.erases, c.writes)) << c.address;
    const uint32_t base = c.application ? appBase : bootBase;
    const uint32_t infoAt = c.application ? FirmwareController::START_FIRMWARE_INFO_APPL
                                          : FirmwareController::START_FIRMWARE_INFO_BOOT;
    EXPECT_EQ(s.memory(base + infoAt, 4), (Bytes{'Z', 'E', 'N', 'T'}));
    // The block's length field names the whole buffer from offset 0.
    const Bytes length = s.memory(base + infoAt + 4, 4);
    // The highest address is rounded up to a multiple of four: two bytes at 0x60000 end at 0x60001
    // and give 0x60004, and 25 bytes at 0x20000 end at 0x20018 and give 0x2001C.
    EXPECT_EQ(length[0] | length[1] << 8 | length[2] << 16, int((c.address + data.size() - 1) | 3) + 1);
    // An info-only update must leave the image's own sector alone, so the zeros in the middle of
    // it have to be there still.
    if (c.infoOnly && !sectorShared) {
      EXPECT_FALSE(s.erased(base, c.address / sectorSize)) << c.address;
    }
  }
}

TEST(FirmwareControllerHexUpdateUdpTest, ImagesEndingAtOrBeyondTheInfoBlockOrOutsideTheAreaAreRefusedBeforeAnyErase) {
  struct Case {
    bool application;
    uint32_t highest;
    SENSOR_RESULT update;
  };
  // The info block takes the top 336 bytes of its area, 0x150. For the application that is
  // 0x1FFEB0 to 0x1FFFFF, so an image whose last byte is at 0x1FFEAF just fits and one byte more
  // is refused.
  const Case cases[] = {
      {true, 0x1FFEAF, SENSOR_OK},      {true, 0x1FFEB0, SENSOR_ERROR},  {true, 0x1FFFFF, SENSOR_ERROR},
      {true, 0x200000, SENSOR_ERROR},   {false, 0xFFEAF, SENSOR_OK},     {false, 0xFFEB0, SENSOR_ERROR},
      {false, 0x100000, SENSOR_ERROR},
      // A record at the top of the address space must neither wrap nor be taken in.
      {true, 0xFFFFFFFF, SENSOR_ERROR},
  };
  int n = 20;
  for (const Case& c : cases) {
    // Erased, so that the info-only update may write its block into the image's last sector.
    FlashSensor s(ip(n++), 0xFF);
    Bytes data = {7, 7, 7, 7};
    if (!c.application) data = with(data, 0, bootWatermark);
    // Two segments, one at address 0 and a single byte at the highest address, so that the end of
    // the image is set exactly without a large text.
    std::string text = hexText({{0, data}, {c.highest, {5}}});
    EXPECT_EQ(updateFrom(s.controller, text, c.application, true), c.update) << std::hex << c.highest;
    // An accepted image reaches into the info sector, so no erase is due and the block is the one
    // write. A refused image causes neither.
    EXPECT_EQ(s.erasesAndWrites(), std::make_pair(0, c.update == SENSOR_OK ? 1 : 0)) << std::hex << c.highest;
    // Verification takes what lies below the area's limit, info block included, and finds
    // the erased flash different; what lies beyond is refused without a read.
    const SENSOR_RESULT verified =
        c.application ? s.controller.performApplicationFirmwareVerification(text.data(), text.size(), nullptr, nullptr)
                      : s.controller.performBootloaderFirmwareVerification(text.data(), text.size(), nullptr, nullptr);
    EXPECT_EQ(verified, SENSOR_ERROR) << std::hex << c.highest;
    // The limit for verification is the end of the area and not the start of the info block. At
    // 0x1FFFFF the update is refused, but verification does read the flash.
    const bool read = c.highest < (c.application ? 0x200000u : 0x100000u);
    EXPECT_EQ(s.requestsOf('M', 0x20, 'r') > 0, read) << std::hex << c.highest;
  }
}

TEST(FirmwareControllerHexUpdateUdpTest, WrongWatermarksAndBadImagesAreRefusedBeforeAnyErase) {
  FlashSensor s(ip(30));
  const std::string withMark = hexText({{0x100, with({1, 2}, 0, bootWatermark)}});
  const std::string withoutMark = hexText({{0x100, {1, 2, 3}}});
  std::string badChecksum = withoutMark;
  // Changing a single digit leaves the text valid as hex, but the sum of its record no longer
  // comes out right.
  badChecksum[10] = badChecksum[10] == '0' ? '1' : '0';
  const std::string empty = hexText({});
  // One byte at address 0 counts as no data, as does a text without any segment.
  const std::string onlyAtZero = hexText({{0, {1}}});
  for (const auto& [text, application] :
       {std::pair{withMark, true}, {withoutMark, false}, {badChecksum, true}, {empty, true}, {onlyAtZero, true}}) {
    // Each text is tried as an update and as a verification of the same kind, and both have to
    // fail on the image alone.
    EXPECT_EQ(updateFrom(s.controller, text, application), SENSOR_ERROR) << text;
    std::string copy = text;
    EXPECT_EQ(application ? s.controller.performApplicationFirmwareVerification(copy.data(), copy.size(), nullptr, nullptr)
                          : s.controller.performBootloaderFirmwareVerification(copy.data(), copy.size(), nullptr, nullptr),
              SENSOR_ERROR);
  }
  // Checked once after all the cases: none of them may have sent an erase, a write or, below, a
  // read.
  EXPECT_EQ(s.erasesAndWrites(), std::make_pair(0, 0));
  EXPECT_EQ(s.requestsOf('M', 0x20, 'r'), 0);
}

// The watermark has to be absent from an application and present in a bootloader. The third
// argument changes the wording of the message and not the rule.
TEST(FirmwareControllerHexUpdateUdpTest, TheWatermarkRuleThrowsItsFourTexts) {
  struct Case {
    bool found, application, verification;
    const char* text;
  };
  const Case cases[] = {
      {true, true, false, "The firmware you are trying to load as application contains a bootloader watermark"},
      {false, false, false, "The firmware you are trying to load as bootloader does not contain the bootloader watermark"},
      {true, true, true, "The firmware you are trying to verify as application contains a bootloader watermark"},
      {false, false, true,
       "The firmware you are trying to verify as bootloader does not contain the bootloader watermark"},
  };
  for (const Case& c : cases) {
    try {
      FirmwareController::checkBootloaderWatermark(c.found, c.application, c.verification);
      // Reached when the call above did not throw. Without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const zent::exceptions::Exception& e) {
      EXPECT_EQ(e.getCode(), 0);
      EXPECT_EQ(e.getMessage(), c.text);
    }
  }
  // The two permitted combinations: an application without the watermark and a bootloader with it.
  EXPECT_NO_THROW(FirmwareController::checkBootloaderWatermark(false, true, false));
  EXPECT_NO_THROW(FirmwareController::checkBootloaderWatermark(true, false, true));
}

TEST(FirmwareControllerHexUpdateUdpTest, AFailedFlashRequestEndsTheUpdateWithItsResult) {
  FlashSensor s(ip(31));
  // The third write is answered as refused.
  s.editReplies('w', [n = 0](uint8_t& command, std::vector<uint8_t>&) mutable {
    if (++n == 3) command = '!';
  });
  EXPECT_EQ(updateFrom(s.controller, hexText({{0x1000, Bytes(5000, 3)}}), true), SENSOR_UNEXPECTED_REPLY);
  // The image runs from the start of the area to 0x1000 plus 5000, which is 9096 bytes or nine
  // blocks in one sector. The update stops at the third block, so neither the other six nor the
  // info block is sent, and its sector is not erased.
  EXPECT_EQ(s.erasesAndWrites(), std::make_pair(1, 3));
  EXPECT_EQ(s.requestsOf('M', 0x20, 'w'), 3);

  FlashSensor e(ip(32));
  e.editReplies('e', [n = 0](uint8_t& command, std::vector<uint8_t>&) mutable {
    if (++n == 2) command = '!';
  });
  // Address 0x30000 lies in sector 1, so two sectors have to be erased. The second erase is
  // refused, and nothing may be written after that.
  EXPECT_EQ(updateFrom(e.controller, hexText({{0x30000, Bytes(4, 3)}}), true), SENSOR_UNEXPECTED_REPLY);
  EXPECT_EQ(e.erasesAndWrites(), std::make_pair(2, 0));
}

TEST(FirmwareControllerHexUpdateUdpTest, VerificationReadsFromTheLowestAddressRoundedDownAndFindsADifference) {
  FlashSensor s(ip(33));
  const Bytes data(3000, 0x5A);
  // The data starts at 0x10002 and ends at 0x10BB9. Rounded outwards to multiples of four this
  // becomes 0x10000 to 0x10BBB, 3004 bytes.
  std::string text = hexText({{0x10002, data}});
  ASSERT_EQ(updateFrom(s.controller, text, true), SENSOR_OK);
  uint32_t firstRead = 0;
  // This edit changes nothing and serves to look at the replies. The first four payload bytes hold
  // the address, and the one from the first read is kept.
  s.editReplies('r', [&firstRead](uint8_t&, std::vector<uint8_t>& payload) {
    if (firstRead == 0) std::memcpy(&firstRead, payload.data(), 4);
  });
  std::vector<Report> reports;
  EXPECT_EQ(s.controller.performApplicationFirmwareVerification(text.data(), text.size(), &reports, record), SENSOR_OK);
  EXPECT_EQ(firstRead, appBase + 0x10000);
  // 0x10000 to 0x10BBB: three blocks.
  EXPECT_EQ(s.requestsOf('M', 0x20, 'r'), 3);
  EXPECT_EQ(reports.front(), (Report{1, 2, 0, 0}));
  // The first step has three reports, so index 3 is the start of the second, in which the total
  // runs from 10 to 100.
  EXPECT_EQ(reports[3], (Report{2, 2, 0, 10}));
  EXPECT_EQ(reports[4], (Report{2, 2, 1024 * 100.0 / 3004, 1024 * 90.0 / 3004 + 10}));
  EXPECT_EQ(reports.back(), (Report{2, 2, 100, 100}));

  {
    std::lock_guard<std::mutex> guard(s.flash->mutex);
    // Flips one bit in the last byte of the data, so that a comparison ending too early would miss
    // it.
    s.flash->at(appBase + 0x10002 + 2999) ^= 1;
  }
  EXPECT_EQ(s.controller.performApplicationFirmwareVerification(text.data(), text.size(), nullptr, nullptr),
            SENSOR_ERROR);
  // A reply without memory bytes does not pass for the image.
  {
    std::lock_guard<std::mutex> guard(s.flash->mutex);
    // The same flip restores the byte. The failure below then comes from the shortened replies and
    // not from the flash.
    s.flash->at(appBase + 0x10002 + 2999) ^= 1;
  }
  s.editReplies('r', zent::sensorsim::replyWithPayloadLength(6));
  EXPECT_EQ(s.controller.performApplicationFirmwareVerification(text.data(), text.size(), nullptr, nullptr),
            SENSOR_ERROR);
}

TEST(FirmwareControllerHexUpdateUdpTest, TheInfoBlockHoldsTheImageFileWriterAndConnectionByteForByte) {
  // Time, zone and names have to be fixed for the whole test, because they are part of the block
  // that is compared byte for byte.
  FixedInfoSources fixed("tester", "bench-pc");
  std::string text = hexText({{0, {1, 2, 3, 4}}});
  int n = 34;
  // Both separators end a directory, so each path has to leave app.hex in the block, and both
  // blocks are the same.
  for (const std::string name : {"C:\\fw/x\\app.hex", "fw/app.hex"}) {
    FlashSensor each(ip(n++));
    ASSERT_EQ(each.controller.performApplicationFirmwareUpdate(text.data(), text.size(), name,
                                                               "Wed Jan  1 00:00:00 2020\n", nullptr, nullptr),
              SENSOR_OK);
    Bytes expected(336, 0);
    const auto put = [&](size_t at, const std::string& t) { std::copy(t.begin(), t.end(), expected.begin() + at); };
    put(0, "ZENT");
    expected[4] = 4;
    // CRC values are stored low byte first, so the one of the image 01 02 03 04 appears as CD FB
    // 3C B6.
    const uint32_t imageCrc = 0xB63CFBCD, blockCrc = 0x1635DC5E;
    for (int i = 0; i < 4; ++i) expected[8 + i] = static_cast<uint8_t>(imageCrc >> (8 * i));
    put(12, "app.hex");
    put(140, "Wed Jan  1 00:00:00 2020\n");
    // The fixed time 1600000000 is 12:26:40 in UTC, and the zone CET-1 lies one hour ahead. The
    // line break is part of the text.
    put(172, "Sun Sep 13 13:26:40 2020\n");
    put(204, "tester");
    put(236, "bench-pc");
    // This field is filled from getLocalConnectionName, which the next test overrides to get a
    // longer text.
    put(268, "a.b.c.d");
    put(300, "Vantel");
    for (int i = 0; i < 4; ++i) expected[332 + i] = static_cast<uint8_t>(blockCrc >> (8 * i));
    EXPECT_EQ(each.memory(appBase + FirmwareController::START_FIRMWARE_INFO_APPL, 336), expected) << name;
  }
}

TEST(FirmwareControllerHexUpdateUdpTest, NamesThatDoNotFitTheirFieldsAreLeftOutAndLongTextsAreCut) {
  class LongConnection : public FirmwareController {
  public:
    // Lumo600Base is a virtual base, so the most derived class has to initialise it itself.
    explicit LongConnection(zent::drivers::Sensor& sensor) : Lumo600Base(sensor), FirmwareController(sensor) {}
    void getLocalConnectionName(char* out) override { std::strcpy(out, std::string(40, 'c').c_str()); }
  };
  FlashSensor s(ip(37));
  LongConnection controller(s.sensor());
  const Bytes image = {1, 2, 3, 4};
  struct Case {
    std::string user, computer;
    size_t userLength, computerLength;
  };
  // The limits are 31 characters for the user and 30 for the computer. One more and the field
  // stays empty instead of holding a shortened name.
  const Case cases[] = {{std::string(31, 'u'), std::string(30, 'h'), 31, 30},
                        {std::string(32, 'u'), std::string(31, 'h'), 0, 0}};
  for (const Case& c : cases) {
    FixedInfoSources fixed(c.user, c.computer);
    const auto block = controller.makeFirmwareInfoBlock(image.data(), 4, std::string(200, 'n'), std::string(40, 't'));
    // Reads up to the first zero byte, so the lengths below also show that each text is terminated
    // within its field.
    const auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(block.data() + at)); };
    // File name, time and connection are cut, unlike the two names: 200 characters become 127 in
    // the 128 bytes from 12 to 139, and 40 become 31.
    EXPECT_EQ(text(12), std::string(127, 'n'));
    EXPECT_EQ(text(140), std::string(31, 't'));
    EXPECT_EQ(text(204).size(), c.userLength);
    EXPECT_EQ(text(236).size(), c.computerLength);
    EXPECT_EQ(text(268), std::string(31, 'c'));
    EXPECT_EQ(text(300), "Vantel");
  }
}

TEST(FirmwareControllerHexUpdateUdpTest, AFileUpdateTakesItsNameAndModificationTimeAndTheSystemWriter) {
  FlashSensor s(ip(38));
  zent::testing::TempFile file("_boot.hex");
  // The watermark starts at 0x203, behind three bytes of filler, so it has to be found at an
  // address that is no multiple of four.
  std::ofstream(file.name()) << hexText({{0x200, with({}, 3, bootWatermark)}});
  ASSERT_EQ(s.controller.performBootloaderFirmwareUpdate(file.name(), nullptr, nullptr), SENSOR_OK);
  const Bytes block = s.memory(bootBase + FirmwareController::START_FIRMWARE_INFO_BOOT, 336);
  const auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(block.data() + at)); };
  // The block holds the name without its directory, cut to the 127 characters the field can take.
  EXPECT_EQ(text(12), file.name().substr(file.name().rfind('/') + 1).substr(0, 127));
  struct stat status {};
  ASSERT_EQ(::stat(file.name().c_str(), &status), 0);
  // The text from ctime ends with a line break, which the block keeps. Both sides use the local
  // time zone.
  EXPECT_EQ(text(140), std::string(std::ctime(&status.st_mtime)));
  EXPECT_EQ(text(172).size(), 25u);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // The same limit as for a given computer name: a host name of more than 30 characters leaves the
  // field empty.
  EXPECT_EQ(text(236), std::strlen(host) <= 30 ? std::string(host) : std::string());
  EXPECT_EQ(s.controller.performBootloaderFirmwareVerification(file.name(), nullptr, nullptr), SENSOR_OK);
  // The block alone again: only its own sector is erased, and it says the same of the image.
  const auto before = s.erasesAndWrites();
  ASSERT_EQ(s.controller.writeBootloaderFirmwareInfoBlock(file.name(), nullptr, nullptr), SENSOR_OK);
  // The image ends far below the info sector, so that sector has to be erased before the new block
  // can go in. The image itself is not written again.
  EXPECT_EQ(s.erasesAndWrites(), std::make_pair(before.first + 1, before.second + 1));
  const Bytes again = s.memory(bootBase + FirmwareController::START_FIRMWARE_INFO_BOOT, 336);
  // The comparison covers the first 140 bytes: tag, length, image CRC and file name. The time of
  // writing comes later in the block and may differ between the two calls.
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 140), Bytes(block.begin(), block.begin() + 140));
  EXPECT_EQ(s.controller.writeBootloaderFirmwareInfoBlock(file.name() + ".missing", nullptr, nullptr), SENSOR_ERROR);
}
