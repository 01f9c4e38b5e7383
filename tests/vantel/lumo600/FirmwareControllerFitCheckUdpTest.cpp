// The firmware-fits-hardware check of loader files and containers against simulated sensors of
// several hardware revisions behind one loopback address, over the UDP driver.

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/HexText.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateContainer.h"
#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/DeviceHandlers.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/UdpSensorHost.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::testing::hexText;
using FC = FirmwareController;
using Bytes = std::vector<uint8_t>;
using Results = std::vector<FC::FirmwareFitHardwareResult>;

namespace {

// The text is 26 bytes long, 0x1A. Placed at 0x400 it ends at 0x419, and the number follows at
// 0x420, 32 bytes after the start of the text.
const std::string versionText = "THIS IS THE VERSION INFO !";

// An application image with the version info block at 0x400, or none for version < 0.
std::string loader(int version) {
  // The fill does not contain the version text, so loader(-1) gives an image whose version can
  // come from the file name alone.
  Bytes image(0x500, 0x31);
  if (version >= 0) {
    std::copy(versionText.begin(), versionText.end(), image.begin() + 0x400);
    // The number is 16 bits wide with the low byte first, so version 1 is stored as 01 00.
    image[0x420] = static_cast<uint8_t>(version);
    image[0x421] = static_cast<uint8_t>(version >> 8);
  }
  return hexText({{0, image}});
}

// Sensors 1 to 8: revision codes of class 1, 1, 2, 2 and none; one that does not know the
// revision request; one that knows it and does not answer it; one that answers nothing.
class FitSensors {
public:
  static constexpr int count = 8;
  explicit FitSensors(const std::string& ip) : host(ip), driver(ip) {
    // One code per sensor in list order. The last two entries are not used, because device
    // handlers are added for i < 6 and the seventh and eighth sensors get none.
    const uint16_t codes[] = {21040, 21041, 21042, 21065, 21066, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
      const auto utp = static_cast<uint8_t>(1 + i);
      zent::sensorsim::SimulatedSensor& s = host.addSensor(utp, "SN-" + std::to_string(utp));
      if (i < 7) {
        auto service = zent::sensorsim::addServiceHandlers(s);
        // Leaving this request out of the supported list for the sixth sensor makes it one that
        // does not know the revision query. The tests expect FIT_OK for it with each readable
        // version, 1 as well as 3.
        if (i != 5) service->supported.push_back({'I', 0x60, 'v'});
      }
      if (i < 6) {
        auto device = zent::sensorsim::addDeviceHandlers(s);
        device->revision = codes[i];
      }
    }
    // The handlers are in place before the host starts, and the driver gets its addresses before
    // its own start. The sensor objects come last, since they are built on what getSensor returns.
    host.start();
    for (int i = 0; i < count; ++i) driver.enableAddress(host.sensorAddress(static_cast<uint8_t>(1 + i)), nullptr);
    driver.startupDriver();
    for (int i = 0; i < count; ++i) {
      objects.push_back(std::make_unique<Lumo600>(*driver.getSensor(host.sensorAddress(static_cast<uint8_t>(1 + i)))));
      // The first six answer from the host's thread (the time-out only bounds a lost reply); what
      // the last two never answer is not waited for long.
      objects.back()->setUtpTimeout(i < 6 ? 20000 : 100);
      list.push_back(objects.back().get());
    }
  }

  Results results(const FC::FirmwareFitHardwareResultMap& map) const {
    Results r;
    // Results follow the order of the list, not that of the map, whose keys are pointers. A sensor
    // without an entry shows as -1 in its own place instead of shifting the ones after it.
    for (Lumo600* sensor : list) r.push_back(map.count(sensor) ? map.at(sensor) : -1);
    return r;
  }

  // Members are destroyed in reverse order: the sensor objects go before the driver they were
  // taken from, and the driver before the host. The switch for automatic retries is constructed
  // first and so outlives them all.
  zent::testing::AutomaticRetriesOff noRetries;
  zent::sensorsim::UdpSensorHost host;
  zent::testing::TestUdpDriver driver;
  std::vector<std::unique_ptr<Lumo600>> objects;
  // Plain pointers into objects, which owns the sensors. The list is valid as long as this fixture
  // lives.
  FC::Lumo600List list;
};

constexpr auto OK = FC::FIT_OK;
constexpr auto OLD = FC::FIT_FIRMWARE_TOO_OLD;
constexpr auto UNKNOWN = FC::FIT_UNKNOWN_REVISION;
constexpr auto NO_REVISION = FC::FIT_REVISION_QUERY_FAILED;
constexpr auto NO_SUPPORT = FC::FIT_SUPPORT_QUERY_FAILED;

// For failures that lie in the file itself: each of the eight sensors is expected to carry the
// same code, even those that would not answer a query.
Results all(FC::FirmwareFitHardwareResult result) { return Results(FitSensors::count, result); }

} // namespace

// Each case writes one file and checks it against all eight sensors. Version 1 fits class 1 and is
// too old for class 2, while versions 2 and 3 fit both.
TEST(FirmwareControllerFitCheckUdpTest, TheVersionFromTheImageOrItsNameMeetsEachSensorsRevisionClass) {
  FitSensors sensors("127.0.12.60");
  zent::testing::TempFolder folder("fitcheck");
  std::string topOnly;
  {
    // The text at the very end: its number would lie outside the image.
    Bytes image(0x11A, 0x31);
    // The text fills 0x100 to 0x119, the last byte of the image. Its number would start at 0x120,
    // so the version has to come from the name, top_1.ldr.
    std::copy(versionText.begin(), versionText.end(), image.begin() + 0x100);
    topOnly = hexText({{0, image}});
  }
  struct Case {
    std::string name, content;
    Results expected;
  };
  // The number in a name counts only if it follows the underscore directly and fits: 70000 is
  // above 65535, the most two bytes can hold. The extension is matched without regard to case,
  // since app.LDR gets as far as the version search. In huge_3.ldr, 0xFFFFFFF0 plus 32 bytes runs
  // past the end of the 32-bit address space.
  const Case cases[] = {
      {"fw_Application_3.ldr", loader(-1), {OK, OK, OK, OK, UNKNOWN, OK, NO_REVISION, NO_SUPPORT}},
      {"app_1.ldr", loader(-1), {OK, OK, OLD, OLD, UNKNOWN, OK, NO_REVISION, NO_SUPPORT}},
      {"app.LDR", loader(-1), all(FC::FIT_NO_VERSION)},
      {"app_.ldr", loader(-1), all(FC::FIT_NO_VERSION)},
      {"app_x1.ldr", loader(-1), all(FC::FIT_NO_VERSION)},
      {"app_70000.ldr", loader(-1), all(FC::FIT_NO_VERSION)},
      // The image's own version wins over the name.
      {"fw_5.ldr", loader(1), {OK, OK, OLD, OLD, UNKNOWN, OK, NO_REVISION, NO_SUPPORT}},
      {"fw.ldr", loader(2), {OK, OK, OK, OK, UNKNOWN, OK, NO_REVISION, NO_SUPPORT}},
      {"top_1.ldr", topOnly, {OK, OK, OLD, OLD, UNKNOWN, OK, NO_REVISION, NO_SUPPORT}},
      {"bad_3.ldr", loader(-1).substr(0, 40), all(FC::FIT_HEX_DECODE_FAILED)},
      {"empty_3.ldr", hexText({}), all(FC::FIT_NO_IMAGE_DATA)},
      {"zero_3.ldr", hexText({{0, {1}}}), all(FC::FIT_NO_IMAGE_DATA)},
      {"high_3.ldr", hexText({{0x200000, {1}}}), all(FC::FIT_OUT_OF_MEMORY)},
      {"huge_3.ldr", hexText({{0xFFFFFFF0, Bytes(32, 1)}}), all(FC::FIT_OUT_OF_MEMORY)},
      {"update_3.hex", loader(-1), all(FC::FIT_UNSUPPORTED_FILE)},
      {"update_3", loader(-1), all(FC::FIT_UNSUPPORTED_FILE)},
  };
  for (const Case& c : cases) {
    const std::string path = folder / c.name;
    // The temporary stream is closed at the end of this statement, so the whole content is on disk
    // before the check opens the file.
    std::ofstream(path) << c.content;
    // A new map for each case, because entries of an earlier call would stay in it and count
    // towards the returned value.
    FC::FirmwareFitHardwareResultMap map;
    // False even for version 3, which fits both classes: the fifth, seventh and eighth sensors get
    // a code other than FIT_OK, and one such entry is enough.
    EXPECT_FALSE(FC::performFirmwareFitsHardwareCheck(path, sensors.list, map, nullptr)) << c.name;
    EXPECT_EQ(sensors.results(map), c.expected) << c.name;
  }
}

// The loader inside the container carries version 1 in its image but 9 in its name. Class 2 is
// expected to be too old, which shows that the image decides here as well.
TEST(FirmwareControllerFitCheckUdpTest, ContainersGiveTheirFirstApplicationLoaderOrOneCodeForEverySensor) {
  FitSensors sensors("127.0.12.61");
  zent::testing::TempFolder folder("fitcheck");
  const std::string image = loader(1);
  const std::vector<char> bytes(image.begin(), image.end());
  // The upper-case extension has to be recognised as a container too. Otherwise the result would
  // not be the one for a missing application file.
  const std::string withLoader = folder / "with.l6fc", without = folder / "without.L6FC", broken = folder / "broken.l6fc";
  ASSERT_TRUE(zent::testing::writeUpdateContainer(withLoader, "Lumo600_Application_9.ldr", bytes, 100));
  ASSERT_TRUE(zent::testing::writeUpdateContainer(without, "Lumo600_Boot_9.ldr", bytes, 100));
  std::ofstream(broken) << "not a container";

  // One map serves all three calls. Each call gives a code to every sensor in the list, so the
  // entries of the call before are replaced.
  FC::FirmwareFitHardwareResultMap map;
  EXPECT_FALSE(FC::firmwareFitsHardwareForSensors(withLoader, sensors.list, map, nullptr));
  EXPECT_EQ(sensors.results(map), (Results{OK, OK, OLD, OLD, UNKNOWN, OK, NO_REVISION, NO_SUPPORT}));
  EXPECT_FALSE(FC::performFirmwareFitsHardwareCheck(without, sensors.list, map, nullptr));
  EXPECT_EQ(sensors.results(map), all(FC::FIT_NO_APPLICATION_FILE));
  EXPECT_FALSE(FC::performFirmwareFitsHardwareCheck(broken, sensors.list, map, nullptr));
  EXPECT_EQ(sensors.results(map), all(FC::FIT_CONTAINER_OPEN_FAILED));
}

TEST(FirmwareControllerFitCheckUdpTest, EntriesOfEarlierCallsCountAndTheInstanceFormsPutTheirOwnSensorFirst) {
  FitSensors sensors("127.0.12.62");
  zent::testing::TempFolder folder("fitcheck");
  const std::string old = folder / "app_1.ldr";
  std::ofstream(old) << loader(-1);
  // Objects 0 and 2 have the codes 21040 and 21042, one of each class, so the version 1 file fits
  // the first and is too old for the second.
  Lumo600& classOne = *sensors.objects[0];
  Lumo600& classTwo = *sensors.objects[2];

  FC::FirmwareFitHardwareResultMap map;
  FC::Lumo600List classTwoOnly{&classTwo};
  EXPECT_FALSE(FC::performFirmwareFitsHardwareCheck(old, classTwoOnly, map, nullptr));
  FC::Lumo600List classOneOnly{&classOne};
  // classOne fits, but the failed entry of classTwo stays in the map.
  EXPECT_FALSE(FC::performFirmwareFitsHardwareCheck(old, classOneOnly, map, nullptr));
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map[&classOne], OK);
  EXPECT_EQ(map[&classTwo], OLD);

  FC::FirmwareFitHardwareResultMap fresh;
  FC::Lumo600List others{sensors.objects[1].get()};
  // The list names only the second sensor, yet two entries result, because the instance form adds
  // its own sensor. Both are of class 1, so version 1 fits and the call returns true.
  EXPECT_TRUE(classOne.firmwareFitsHardware(old, others, fresh, nullptr));
  EXPECT_EQ(fresh.size(), 2u);
  EXPECT_EQ(classOne.firmwareFitsHardware(old, nullptr), OK);
  EXPECT_EQ(classTwo.firmwareFitsHardware(old, nullptr), OLD);

  // A controller that is not part of a sensor object checks nothing.
  FirmwareController alone(*sensors.driver.getSensor(sensors.host.sensorAddress(1)));
  // Both entries in fresh are FIT_OK from the call above, so the false here comes from the
  // controller having no sensor object of its own.
  EXPECT_FALSE(alone.firmwareFitsHardware(old, others, fresh, nullptr));
  EXPECT_EQ(alone.firmwareFitsHardware(old, nullptr), FC::FIT_CHECK_FAILED);
  EXPECT_EQ(FC::releaseInfoFirmware, nullptr);
}
