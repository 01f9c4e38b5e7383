// FPGA files into the slots of a simulated sensor's flash and compared with them, over the UDP
// driver, each test on its own loopback address.

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFile.h"
#include "tests/support/UpdateContainer.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/signalfiles/ChunkBuilder.h"

using namespace zent::lumo600;
using zent::sensorsim::FlashState;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t firstSlot = FirmwareController::FIRST_FPGA_SLOT;
constexpr uint32_t secondSlot = FirmwareController::SECOND_FPGA_SLOT;
// 131072 bytes, of which the first four hold the length. That leaves 131068 for the image.
constexpr uint32_t slotSize = 0x20000;

std::string ip(int n) { return "127.0.12." + std::to_string(n); }

// size bytes without FF FF FF FF anywhere but the sync word at syncAt.
Bytes fpgaFile(size_t size, size_t syncAt, uint8_t seed = 1) {
  // The seed changes the content but not the size, so two files with the same sync position can
  // differ in their image alone.
  const std::vector<char> text = zent::testing::imageBytes(size, seed);
  Bytes bytes(text.begin(), text.end());
  // The upper bound cuts the sync word off at the end of the file. With syncAt equal to size
  // nothing is written, which gives a file without a sync word.
  for (size_t i = syncAt; i < syncAt + 4 && i < size; ++i) bytes[i] = 0xFF;
  return bytes;
}

struct Report {
  unsigned int step, steps;
  double part, total;
  bool operator==(const Report& o) const {
    // The doubles are compared exactly, so expected values are written as the same kind of
    // expression, such as 1024 * 100.0 / 2996, and not as rounded decimals.
    return step == o.step && steps == o.steps && part == o.part && total == o.total;
  }
};

// Matches the controller's progress callback. The context pointer has to be a vector of Report,
// which collects the calls in the order they come.
void record(void* context, unsigned int step, unsigned int steps, double part, double total) {
  static_cast<std::vector<Report>*>(context)->push_back({step, steps, part, total});
}

class FpgaSensor : public zent::testing::UdpSensorSetup {
public:
  explicit FpgaSensor(const std::string& ip)
      : UdpSensorSetup(ip), flash(zent::sensorsim::addFlashHandlers(simulated)), controller(sensor()) {
    // Something old in both slots, so that a missing erase shows.
    std::lock_guard<std::mutex> guard(flash->mutex);
    // One fill covers both slots because it starts at the second slot and the first one follows
    // directly behind it. If the slots moved apart, the checks for an untouched other slot would
    // no longer hold.
    std::fill_n(&flash->at(secondSlot), 2 * slotSize, 0x00);
  }
  Bytes memory(uint32_t address, size_t n) {
    // The simulated sensor's handlers work on the same flash state, so the bytes are copied while
    // the mutex is held and the caller compares a copy that can't change.
    std::lock_guard<std::mutex> guard(flash->mutex);
    return Bytes(&flash->at(address), &flash->at(address) + n);
  }
  int erases() {
    std::lock_guard<std::mutex> guard(flash->mutex);
    return flash->erases;
  }
  std::shared_ptr<FlashState> flash;
  FirmwareController controller;
};

// The slot as the sensor should hold it: the length, the pair-swapped image, 0xFF behind.
Bytes expectedSlot(const Bytes& file, size_t syncAt) {
  // What precedes the sync word is dropped, and the stored image begins with the sync word itself.
  Bytes image(file.begin() + syncAt, file.end());
  // Rounds up to a multiple of four: 101 bytes with the sync word at 16 leave 85, which become 88.
  // The size is then even, so the pair swap below can't read past the end.
  image.resize((image.size() + 3) & ~size_t{3}, 0xFF);
  Bytes slot(slotSize, 0xFF);
  // Low byte first, so a length of 88 is stored as 58 00 00 00. The padding is included in it.
  for (int i = 0; i < 4; ++i) slot[i] = static_cast<uint8_t>(image.size() >> (8 * i));
  for (size_t i = 0; i < image.size(); i += 2) {
    // The bytes a b c d are stored as b a d c. The largest image of 131068 bytes puts its last
    // byte at offset 131071, the last one of the slot.
    slot[4 + i] = image[i + 1];
    slot[5 + i] = image[i];
  }
  return slot;
}

} // namespace

// Every case gets a sensor of its own with both slots filled with zeros. A refused file must leave
// that fill and the erase count alone, and an accepted one must change its own slot and not the
// other.
TEST(FirmwareControllerFpgaImageUdpTest, FilesAreWrittenIntoTheirSlotAsLengthAndPairSwappedImageOrRefusedBeforeTheErase) {
  struct Case {
    size_t size, syncAt;
    bool first;
    SENSOR_RESULT result;
    uint32_t n;
  };
  // The sync word is found at offset 1019 but not at 1020, and at offset 0 it is refused. An image
  // of 131068 bytes fills the slot exactly, while 131069 would be padded to 131072 and leave no
  // room for the length.
  const Case cases[] = {
      {100, 16, true, SENSOR_OK, 84},
      {101, 16, true, SENSOR_OK, 88},   // three bytes of 0xFF added
      {101, 16, false, SENSOR_OK, 88},  // the second slot
      {2000, 1019, true, SENSOR_OK, 984},  // the last offset searched
      {2000, 1020, true, SENSOR_ERROR, 0},
      {100, 0, true, SENSOR_ERROR, 0},
      {100, 100, true, SENSOR_ERROR, 0},  // none at all
      {131068 + 16, 16, false, SENSOR_OK, 131068},
      {131069 + 16, 16, false, SENSOR_ERROR, 0},
  };
  int n = 40;
  for (const Case& c : cases) {
    FpgaSensor s(ip(n++));
    const Bytes file = fpgaFile(c.size, c.syncAt);
    EXPECT_EQ(s.controller.loadFpgaImage(file.data(), static_cast<unsigned int>(file.size()), c.first, nullptr, nullptr),
              c.result)
        << c.size << " " << c.syncAt;
    const uint32_t slot = c.first ? firstSlot : secondSlot;
    const uint32_t other = c.first ? secondSlot : firstSlot;
    if (c.result == SENSOR_OK) {
      const Bytes length = s.memory(slot, 4);
      // The length is compared with a number from the table as well, so that an error in
      // expectedSlot can't hide a wrong one.
      EXPECT_EQ(length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24, int(c.n));
      EXPECT_EQ(s.memory(slot, slotSize), expectedSlot(file, c.syncAt)) << c.size << " " << c.syncAt;
    } else {
      EXPECT_EQ(s.erases(), 0);
    }
    EXPECT_EQ(s.memory(other, slotSize), Bytes(slotSize, 0x00));
  }
}

TEST(FirmwareControllerFpgaImageUdpTest, VerificationComparesTheSlotWithTheFileAndReportsItsProgress) {
  FpgaSensor s(ip(50));
  const Bytes file = fpgaFile(3000, 8, 1);
  // Size and sync position are the same as in the first file, so the later mismatch can only come
  // from the image bytes.
  const Bytes another = fpgaFile(3000, 8, 2);
  std::vector<Report> load;
  // The 2996 bytes go out as 1024, 1024 and 948. Writing accounts for the last 45 points of the
  // total, so after the first block it stands at 1024 * 45 / 2996 + 55, about 70.4.
  ASSERT_EQ(s.controller.loadFpgaImage(file.data(), 3000, false, &load, record), SENSOR_OK);
  // n = 2992, 2996 bytes in three blocks.
  EXPECT_EQ(load, (std::vector<Report>{{1, 3, 50, 5},
                                       {1, 3, 100, 10},
                                       {2, 3, 0, 10},
                                       {2, 3, 100, 55},
                                       {3, 3, 0, 55},
                                       {3, 3, 1024 * 100.0 / 2996, 1024 * 45.0 / 2996 + 55},
                                       {3, 3, 2048 * 100.0 / 2996, 2048 * 45.0 / 2996 + 55},
                                       {3, 3, 100, 100}}));
  std::vector<Report> verify;
  EXPECT_EQ(s.controller.performFpgaImageVerification(file.data(), 3000, false, &verify, record), SENSOR_OK);
  // Two reports for the first step and four for the second: its start and one after each of the
  // three blocks.
  EXPECT_EQ(verify.size(), 6u);
  EXPECT_EQ(verify[2], (Report{2, 2, 0, 10}));
  EXPECT_EQ(verify.back(), (Report{2, 2, 100, 100}));
  // The first slot still holds its zero fill, so the same file must not verify there.
  EXPECT_EQ(s.controller.performFpgaImageVerification(file.data(), 3000, true, nullptr, nullptr), SENSOR_ERROR);

  ASSERT_EQ(s.controller.loadFpgaImage(another.data(), 3000, false, nullptr, nullptr), SENSOR_OK);
  EXPECT_EQ(s.controller.performFpgaImageVerification(file.data(), 3000, false, nullptr, nullptr), SENSOR_ERROR);
  EXPECT_EQ(s.controller.performFpgaImageVerification(another.data(), 3000, false, nullptr, nullptr), SENSOR_OK);
}

TEST(FirmwareControllerFpgaImageUdpTest, FilesAreReadByPathUpToTheirLimitAlsoUnderUtf8Names) {
  FpgaSensor s(ip(51));
  // The two escaped bytes are the UTF-8 form of one letter, u with diaeresis.
  zent::testing::TempFile good("_fpga_\xC3\xBC.bit");
  zent::testing::TempFile tooLong("_long.bit");
  const Bytes file = fpgaFile(1000, 16);
  std::ofstream(good.name(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 1000);
  const Bytes longFile = fpgaFile(132097, 16);
  std::ofstream(tooLong.name(), std::ios::binary).write(reinterpret_cast<const char*>(longFile.data()), 132097);

  std::vector<Report> reports;
  // The switch is static and reaches beyond this test, so it is turned off again below. The checks
  // in between are EXPECT and not ASSERT, so a failure can't skip that.
  zent::legacy::ChunkBuilder::enableUtf8();
  EXPECT_EQ(s.controller.loadFpgaImage(good.name(), true, &reports, record), SENSOR_OK);
  EXPECT_EQ(s.controller.performFpgaImageVerification(good.name(), true, nullptr, nullptr), SENSOR_OK);
  // A name that is not whole UTF-8 does not open with the switch on.
  EXPECT_EQ(s.controller.loadFpgaImage(good.name() + "\xC3", true, nullptr, nullptr), SENSOR_ERROR);
  zent::legacy::ChunkBuilder::disableUtf8();
  // Loading by path reports the start of the first step, which the load from memory in the test
  // above does not: its first report is already at 50.
  EXPECT_EQ(reports.front(), (Report{1, 3, 0, 0}));
  EXPECT_EQ(s.memory(firstSlot, slotSize), expectedSlot(file, 16));

  // Taken after the good load, so that the three refused calls below can be shown to erase nothing
  // more.
  const int erasesBefore = s.erases();
  EXPECT_EQ(s.controller.loadFpgaImage(tooLong.name(), false, nullptr, nullptr), SENSOR_ERROR);
  EXPECT_EQ(s.controller.performFpgaImageVerification(tooLong.name(), true, nullptr, nullptr), SENSOR_ERROR);
  EXPECT_EQ(s.controller.loadFpgaImage(good.name() + ".missing", false, nullptr, nullptr), SENSOR_ERROR);
  EXPECT_EQ(s.erases(), erasesBefore);
  // The one read belongs to the good verification: 984 image bytes and the length make 988, less
  // than one block of 1024. The file that is too long was therefore refused before any read.
  EXPECT_EQ(s.requestsOf('M', 0x20, 'r'), 1);
}
