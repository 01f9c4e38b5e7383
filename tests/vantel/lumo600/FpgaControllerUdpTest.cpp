// The FPGA controller end to end: over the UDP driver against a simulated sensor on its own
// loopback address.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tests/vantel/signalfiles/MovieTestSupport.h"
#include "tests/vantel/signalfiles/RecordedRide.h"
#include "tools/sensorsim/FpgaHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/FpgaController.h"

using namespace zent::lumo600;
using zent::sensorsim::Fault;
using zent::sensorsim::FpgaState;
using zent::utp::_door_status;

namespace {

// Shared by all the simulated sensors here; their loopback addresses tell them apart.
constexpr uint8_t utp = 6;

// A simulated sensor with the FPGA handlers, reached over UDP.
class FpgaSensor : public zent::testing::UdpSensorSetup {
public:
  // The base is constructed first, so simulated already exists when the handlers are added to it.
  explicit FpgaSensor(const std::string& ip) : UdpSensorSetup(ip, utp), fpga(zent::sensorsim::addFpgaHandlers(simulated)) {}

  // State shared with the handlers: what the sensor received and how it is to answer. The tests
  // hold its mutex whenever they touch it.
  std::shared_ptr<FpgaState> fpga;
};

// Appends the lowest bytes of value, low byte first: put(out, 0x0230, 2) adds 0x30 and then 0x02.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

TEST(FpgaControllerUdpTest, RegistersAreWrittenAndReadBack) {
  FpgaSensor setup("127.0.5.10");
  FpgaController controller(setup.sensor());
  ASSERT_EQ(controller.setThresholdRegister(0x0230), SENSOR_OK);
  ASSERT_EQ(controller.setExposureTimeRegister(0x9C), SENSOR_OK);
  unsigned short threshold = 0;
  unsigned char exposure = 0;
  ASSERT_EQ(controller.getThresholdRegister(threshold), SENSOR_OK);
  ASSERT_EQ(controller.getExposureTimeRegister(exposure), SENSOR_OK);
  EXPECT_EQ(threshold, 0x0230);
  EXPECT_EQ(exposure, 0x9C);
  std::lock_guard<std::mutex> guard(setup.fpga->mutex);
  // The 16-bit threshold 0x0230 travels as two byte writes, 0x30 to register 4 and 0x02 to
  // register 5; the exposure goes to register 9. The two reads leave no entry in this list.
  const std::vector<std::pair<uint16_t, uint16_t>> writes{{4, 0x30}, {5, 0x02}, {9, 0x9C}};
  EXPECT_EQ(setup.fpga->writes, writes);
}

TEST(FpgaControllerUdpTest, AFailedReadIsSentOnce) {
  FpgaSensor setup("127.0.5.11");
  FpgaController controller(setup.sensor());
  // Silences just this kind of read, so the controller has to run into its time-out.
  setup.simulated.setFault('F', 0x20, 'g', Fault{Fault::Kind::NoReply});
  // The scale belongs to no controller and outlives the test, so it is put back right after the
  // call. The check in between is an EXPECT, because a failing ASSERT would leave the test with
  // the scale still at 0.1.
  setFixedTimeoutScaleForTests(0.1);
  unsigned char value = 0x5A;
  EXPECT_EQ(controller.getModeRegister(value), SENSOR_NO_REPLY);
  setFixedTimeoutScaleForTests(1);
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(setup.requestsOf('F', 0x20, 'g'), 1);
}

TEST(FpgaControllerUdpTest, ATenPictureMovieIsPreparedUploadedAndActivated) {
  FpgaSensor setup("127.0.5.12");
  FpgaController controller(setup.sensor());
  constexpr int pictures = 10;
  // Passed by reference: the controller stores the count the sensor accepts here, which in this
  // case equals the request.
  int count = pictures;
  ASSERT_EQ(controller.prepareMovieUpload(count), SENSOR_OK);
  EXPECT_EQ(count, pictures);

  std::vector<std::vector<uint8_t>> expected;
  for (int p = 0; p < pictures; ++p) {
    std::vector<unsigned short> pixels(1000);
    // The mask keeps bit 14 and the low twelve bits. Pixel 0 of picture 1 gives 1000 * 37 =
    // 0x9088, which becomes 0x0088.
    for (int i = 0; i < 1000; ++i) pixels[i] = static_cast<unsigned short>((p * 1000 + i) * 37 & 0x4FFF);
    // A different number of doors per picture, up to 3.
    std::vector<_door_status> doors;
    for (int d = 0; d < p % 4; ++d) {
      doors.push_back({static_cast<uint16_t>(0x100 + d), static_cast<uint16_t>(d + 1), static_cast<uint8_t>(p),
                       static_cast<uint8_t>(d)});
    }
    const uint32_t number = 1000 + p;
    // Bit 40 is set, so a time stamp cut to 32 bits on its way would show in the comparison.
    const uint64_t timestamp = 0x0000010000000000ull + p * 40;
    const bool led = p % 2 == 0;
    ASSERT_EQ(controller.uploadFullSingleUffMoviePicture(number, timestamp, pixels.data(),
                                                         static_cast<char>(doors.size()), doors.data(), led),
              SENSOR_OK);
    // A picture takes two messages: part 1 of type D with pixels 0 to 499 and part 2 of type A
    // with pixels 500 to 999. Number, time, LED flag and doors are repeated in both.
    for (int half = 0; half < 2; ++half) {
      std::vector<uint8_t> payload{static_cast<uint8_t>(half + 1), 2, static_cast<uint8_t>(half == 0 ? 'D' : 'A')};
      put(payload, number, 4);
      put(payload, timestamp, 8);
      for (int i = 0; i < 500; ++i) put(payload, pixels[half * 500 + i], 2);
      payload.push_back(led ? 1 : 0);
      payload.push_back(static_cast<uint8_t>(doors.size()));
      for (const auto& door : doors) {
        put(payload, door.functionArea, 2);
        put(payload, door.door, 2);
        payload.push_back(door.left);
        payload.push_back(door.right);
      }
      // 3 leading bytes, 4 for the number, 8 for the time, 1000 for the pixels and 2 for LED flag
      // and door count make 1017. A door adds 6, so three doors give 1035.
      ASSERT_EQ(payload.size(), 1017u + 6 * doors.size());
      expected.push_back(payload);
    }
  }
  ASSERT_EQ(controller.activateMovie(), SENSOR_OK);

  std::lock_guard<std::mutex> guard(setup.fpga->mutex);
  EXPECT_EQ(setup.fpga->announcedPictures, 10u);
  EXPECT_EQ(setup.fpga->activations, 1);
  // An ASSERT, since the loop below indexes movie up to the expected 20 messages.
  ASSERT_EQ(setup.fpga->movie.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(setup.fpga->movie[i].payload, expected[i]);
  }
}

TEST(FpgaControllerUdpTest, TheSensorsPictureCountReplacesTheAnnouncedOne) {
  FpgaSensor setup("127.0.5.13");
  FpgaController controller(setup.sensor());
  {
    // The inner scope releases the lock before the request below makes the handlers use the same
    // state.
    std::lock_guard<std::mutex> guard(setup.fpga->mutex);
    setup.fpga->acceptedPictures = 4;
  }
  int count = 50;
  ASSERT_EQ(controller.prepareMovieUpload(count), SENSOR_OK);
  EXPECT_EQ(count, 4);
  // From here on the sensor is silent, and the shorter time-out keeps the wait for the missing
  // reply brief.
  setup.simulated.setFault(Fault{Fault::Kind::NoReply});
  controller.setUtpTimeout(50);
  EXPECT_EQ(controller.activateMovie(), SENSOR_NO_REPLY);
}

namespace {

// Ten pictures of a ride whose stored configuration gives door address 0x0101 and function
// area 0x0202, beside a second sensor's pictures that are not to be uploaded.
std::string tenPictureMovie(zent::testing::RecordedRide& ride) {
  zent::configuration::Lumo600Configuration configuration;
  configuration.getWriteableDoorGroup()->setDoorAddress(0, 0x0101);
  configuration.getWriteableFunctionAreaGroup()->setFunctionArea(0, 0x0202);
  // An EXPECT, because a failing ASSERT returns without a value and this function has to return a
  // string.
  EXPECT_TRUE(ride.recorder(1).writeSensorConfiguration(1, configuration));
  ride.pictures(1, 10);
  ride.pictures(2, 10);
  return ride.save();
}

} // namespace

TEST(FpgaControllerUdpTest, ARecordedMovieIsUploadedAsFarAsTheSensorTakesItAndOnlyAWholeUploadIsActivated) {
  using zent::testing::RecordedRide;
  RecordedRide ride(2);
  const std::string path = tenPictureMovie(ride);
  struct Case {
    const char* ip;
    int64_t answer;  // negative: the announced count
    SENSOR_RESULT result;
    int count;
    size_t pictures;
    int activations;
  } cases[] = {
      {"127.0.13.1", 4, SENSOR_OK, 4, 4, 1},
      {"127.0.13.2", -1, SENSOR_OK, 10, 10, 1},
      // The eleventh picture is missing.
      {"127.0.13.3", 12, SENSOR_ERROR, 12, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    FpgaSensor setup(c.ip);
    FpgaController controller(setup.sensor());
    {
      std::lock_guard<std::mutex> guard(setup.fpga->mutex);
      setup.fpga->acceptedPictures = c.answer;
    }
    // No case expects this value, so a count left untouched would be noticed, even after the
    // failed upload.
    int count = -7;
    EXPECT_EQ(controller.uploadUffMovie(path, count), c.result);
    EXPECT_EQ(count, c.count);

    std::lock_guard<std::mutex> guard(setup.fpga->mutex);
    // The file's ten pictures are announced whatever the sensor answers. The answer then sets how
    // many are wanted: 4 stops the upload after four, while at 12 the file runs out after ten and
    // the movie is not activated.
    EXPECT_EQ(setup.fpga->announcedPictures, 10u);
    EXPECT_EQ(setup.fpga->activations, c.activations);
    ASSERT_EQ(setup.fpga->movie.size(), 2 * c.pictures);
    for (size_t m = 0; m < setup.fpga->movie.size(); ++m) {
      SCOPED_TRACE(m);
      const auto& sent = setup.fpga->movie[m];
      // The halves of a picture follow each other: message 7 is the second half of picture 3.
      const auto i = static_cast<uint32_t>(m / 2);
      const int half = static_cast<int>(m % 2);
      EXPECT_EQ(sent.payload.size(), 1017u + 6);
      EXPECT_EQ(sent.subPictureNumber, half + 1);
      EXPECT_EQ(sent.subPictureTotal, 2);
      EXPECT_EQ(sent.subPictureType, half == 0 ? 'D' : 'A');
      // The base plus the stored number, which counts from 1.
      EXPECT_EQ(sent.pictureNumber, RecordedRide::firstNumber + i + 1);
      EXPECT_EQ(sent.timestamp, RecordedRide::timestampOf(i));
      EXPECT_TRUE(sent.ledOn);
      ASSERT_EQ(sent.pixels.size(), 500u);
      // The second half starts at pixel 500 of the picture, so its pixel 499 is the picture's
      // pixel 999.
      EXPECT_EQ(sent.pixels[0], RecordedRide::pixelOf(1, i, 500 * half));
      EXPECT_EQ(sent.pixels[499], RecordedRide::pixelOf(1, i, 500 * half + 499));
      ASSERT_EQ(sent.doors.size(), 1u);
      EXPECT_EQ(sent.doors[0].functionArea, 0x0202);
      EXPECT_EQ(sent.doors[0].door, 0x0101);
      EXPECT_EQ(sent.doors[0].left, 0);
      EXPECT_EQ(sent.doors[0].right, 0);
    }
  }
}

TEST(FpgaControllerUdpTest, AMovieWithoutBasesUploadsItsOwnNumbersAndTimesAndNoMovieIsAnError) {
  std::vector<unsigned char> bytes;
  zent::legacy::Lumo600MovieBuilder b;
  ASSERT_TRUE(zent::testing::openMovie(b, bytes));
  ASSERT_TRUE(zent::testing::declareSensor(b));
  int16_t picture[1000] = {};
  for (int p = 0; p < 2; ++p) {
    // Just the last pixel is set, which arrives as pixel 499 of the second half.
    picture[999] = static_cast<int16_t>(p + 1);
    ASSERT_TRUE(b.writeImage(7 + p, 3000 * (p + 1), picture));
  }
  ASSERT_TRUE(b.close());
  zent::testing::TempFolder folder("upload");
  zent::testing::writeBytes(folder / "bare.uff", bytes);

  FpgaSensor setup("127.0.13.4");
  FpgaController controller(setup.sensor());
  int count = 0;
  EXPECT_EQ(controller.uploadUffMovie(folder / "absent.uff", count), SENSOR_ERROR);
  ASSERT_EQ(controller.uploadUffMovie(folder / "bare.uff", count), SENSOR_OK);
  EXPECT_EQ(count, 2);
  std::lock_guard<std::mutex> guard(setup.fpga->mutex);
  // One preparation for two calls: the absent file failed before anything was announced to the
  // sensor.
  EXPECT_EQ(setup.fpga->prepares, 1);
  EXPECT_EQ(setup.fpga->activations, 1);
  ASSERT_EQ(setup.fpga->movie.size(), 4u);
  for (int p = 0; p < 2; ++p) {
    const auto& second = setup.fpga->movie[2 * p + 1];
    EXPECT_EQ(second.pictureNumber, 7u + p);
    // The times written were 3000 and 6000; they are uploaded as 3 and 6, a thousandth of the
    // stored value.
    EXPECT_EQ(second.timestamp, 3u * (p + 1));
    EXPECT_EQ(second.pixels[499], p + 1);
    ASSERT_EQ(second.doors.size(), 1u);
    // Without a stored configuration, the defaults'.
    EXPECT_EQ(second.doors[0].door, zent::configuration::Lumo600Configuration().getDoorGroup()->getDoorAddress(0));
  }
}
