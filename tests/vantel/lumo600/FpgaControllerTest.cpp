/*
 * Runs the register and movie operations of FpgaController against a scripted sensor inside the
 * process and checks the bytes sent, the result codes and the output arguments. A controller call
 * hands its message to InMemoryDriver, whose device callback records it, asks the current script
 * for an answer and delivers that back to the waiting controller. The recorded requests are shared
 * with the device thread and guarded by a mutex. A test installs its script before the call it is
 * meant for, and counts unanswered requests through allSent, which waits for the device to catch
 * up.
 */
#include "vantel/lumo600/FpgaController.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/lumo600/FixedTimeouts.h"

using namespace zent::lumo600;
using zent::testing::eventually;
using zent::testing::InMemoryDriver;
using Bytes = std::string;

namespace {

constexpr uint8_t pc = 252;
constexpr uint8_t utp = 4;
const std::string address = "10.0.0.7#4";

// Builds a byte string from int values, so that bytes above 0x7F and computed ones can be listed
// without a cast. Zero bytes are kept, where a string made from a plain literal would end at the
// first one.
Bytes b(std::initializer_list<int> bytes) {
  Bytes out;
  for (int v : bytes) out.push_back(static_cast<char>(v));
  return out;
}

struct Request {
  // Type, version and command as three characters, so a script can tell requests apart with one
  // comparison such as "F\x20g".
  std::string codes;
  Bytes payload;
};

// Filled in this order by brace initialisation in the scripts. Sender and receiver are added when
// the answer is delivered.
struct Answer {
  uint8_t type, version, command;
  Bytes payload;
};

// A controller over the in-memory driver whose sensor answers through a script: each request
// is recorded, and the script's answer (none when empty) comes back. An answer comes at once, so
// the time-outs stay long where one is expected; a test that waits for silence shortens them
// for that step only.
class FpgaControllerTest : public ::testing::Test {
protected:
  using Script = std::function<std::optional<Answer>(const Request&)>;
  static constexpr int answeredUtpTimeoutMs = 5000;
  // Covers the movie requests. Register requests follow the fixed time-outs instead, which a test
  // shortens through the scale.
  static constexpr int silentUtpTimeoutMs = 30;

  // The address has to be enabled before the driver is asked for its sensor, because the result is
  // dereferenced at once.
  void SetUp() override {
    driver.enableAddress(address, nullptr);
    controller = std::make_unique<FpgaController>(*driver.getSensor(address));
    controller->setUtpTimeout(answeredUtpTimeoutMs);
  }
  // The scale is shared by the whole process. Resetting it here also covers a test that an ASSERT
  // ends early.
  void TearDown() override { setFixedTimeoutScaleForTests(1); }

  // Replaces the device's behaviour from the next request on. The script is copied into the
  // callback, but whatever it captures by reference has to live as long as requests can arrive.
  void script(Script answer) {
    driver.setDevice([this, answer](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      const Request request{std::string{char(sent.message.getType()), char(sent.message.getVersion()),
                                        char(sent.message.getCommand())},
                            Bytes(sent.message.getPayload(), sent.message.getPayloadLen())};
      {
        std::lock_guard<std::mutex> guard(mutex);
        // Recorded before the answer goes out, so once a call has returned with its reply, its
        // request is certain to be in the list. The lock ends before the script runs.
        requests.push_back(request);
      }
      if (auto reply = answer(request)) {
        d.deliver(2, address, new Utp20Message(pc, utp, reply->type, reply->version, reply->command,
                                               static_cast<uint16_t>(reply->payload.size()), reply->payload.data()));
      }
    });
  }

  // A register file behind the register requests; everything else is answered by other.
  void registers(Script other = [](const Request&) { return std::nullopt; }) {
    // other is captured by value because registers returns long before the first request arrives.
    script([this, other](const Request& r) -> std::optional<Answer> {
      const auto number = static_cast<uint8_t>(r.payload[1]);
      // The reply has the count 1, then the number and the value, each as 16 bits with the low
      // byte first. Register 4 holding 0x30 gives 1, 4, 0, 0x30, 0.
      if (r.codes == "F\x20g") return Answer{'F', 0x20, 'G', b({1, number, 0, file[number], 0})};
      if (r.codes == "F\x20s") {
        // Byte 3 is the low byte of the value, behind the count and the two bytes of the number.
        // The whole request then goes back as the reply.
        file[number] = static_cast<uint8_t>(r.payload[3]);
        return Answer{'F', 0x20, 'S', r.payload};
      }
      return other(r);
    });
  }

  // Returns a copy made under the lock, so a test can index it while the device thread adds more.
  std::vector<Request> sent() {
    std::lock_guard<std::mutex> guard(mutex);
    return requests;
  }
  // Every request sent so far, once the device thread has taken them all: a request that went
  // unanswered may still wait in the device's queue when the controller gives up.
  std::vector<Request> allSent() {
    EXPECT_TRUE(eventually([this] { return sent().size() >= static_cast<size_t>(driver.sentCount()); }));
    return sent();
  }

  // What the device thread touches comes first, so that it goes after the driver has joined
  // that thread.
  std::mutex mutex;
  std::vector<Request> requests;
  // Not covered by the mutex: the tests touch it between controller calls, when no register
  // request is under way.
  uint8_t file[256] = {};
  InMemoryDriver driver;
  // Declared behind the driver and so destroyed before it, as it works on a sensor that the driver
  // handed out.
  std::unique_ptr<FpgaController> controller;
};

} // namespace

TEST_F(FpgaControllerTest, SixteenBitRegistersGoLowByteFirstAndCombine) {
  registers();
  // 0x0230 is split over two registers: 0x30 goes to number 4 and then 0x02 to number 5.
  ASSERT_EQ(controller->setThresholdRegister(0x0230), SENSOR_OK);
  // One register per request: count 1, number and the value byte carried as 16 bits.
  const auto writes = sent();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].codes, "F\x20s");
  EXPECT_EQ(writes[0].payload, b({1, 4, 0, 0x30, 0}));
  EXPECT_EQ(writes[1].payload, b({1, 5, 0, 0x02, 0}));
  unsigned short value = 0;
  ASSERT_EQ(controller->getThresholdRegister(value), SENSOR_OK);
  EXPECT_EQ(value, 0x0230);
  // The list goes on from the two writes, so the reads are entries 2 and 3.
  EXPECT_EQ(sent()[2].payload, b({1, 4, 0}));
  EXPECT_EQ(sent()[3].payload, b({1, 5, 0}));

  // Both bytes are above 0x7F. If either were widened as a signed char when the halves are
  // combined, the value read back would differ from 0xABCD.
  ASSERT_EQ(controller->setSaturationRegister(0xABCD), SENSOR_OK);
  EXPECT_EQ(file[6], 0xCD);
  EXPECT_EQ(file[7], 0xAB);
  ASSERT_EQ(controller->getSaturationRegister(value), SENSOR_OK);
  EXPECT_EQ(value, 0xABCD);
}

TEST_F(FpgaControllerTest, NamedOperationsReachTheirRegisterNumbers) {
  registers();
  using Get = SENSOR_RESULT (FpgaController::*)(unsigned char&);
  using Set = SENSOR_RESULT (FpgaController::*)(unsigned char);
  // Pairs each named getter and setter with the register it has to reach. A null pointer marks an
  // operation the register does not offer, and the loop skips it.
  const struct {
    Get get;
    Set set;
    int number;
  } table[] = {
      {nullptr, &FpgaController::setCommandRegister, 0},
      {&FpgaController::getStatusRegister, nullptr, 1},
      {&FpgaController::getModeRegister, &FpgaController::setModeRegister, 2},
      {&FpgaController::getFirmwareRegister, nullptr, 3},
      {&FpgaController::getDistanceOffsetRegister, &FpgaController::setDistanceOffsetRegister, 8},
      {&FpgaController::getExposureTimeRegister, &FpgaController::setExposureTimeRegister, 9},
      {&FpgaController::getMaxTemperatureRegister, &FpgaController::setMaxTemperatureRegister, 10},
      {&FpgaController::getCurrentTemperatureRegister, nullptr, 11},
      {&FpgaController::getStatusBitSelectionRegister, &FpgaController::setStatusBitSelectionRegister, 12},
      {&FpgaController::getPicturePeriodRegister, &FpgaController::setPicturePeriodRegister, 13},
      {&FpgaController::getIlluminationControlRegister, &FpgaController::setIlluminationControlRegister, 14},
      {&FpgaController::getDebugModeRegister, &FpgaController::setDebugModeRegister, 31},
  };
  for (const auto& entry : table) {
    SCOPED_TRACE(entry.number);
    // Gives each register its own starting value, for instance 0x4B for number 11, so a getter
    // without a setter that reads the wrong register is noticed.
    file[entry.number] = static_cast<uint8_t>(0x40 + entry.number);
    if (entry.set != nullptr) {
      // The member pointer needs the raw pointer from get(), as unique_ptr has no ->* operator,
      // and the outer parentheses are needed because the call binds more tightly.
      ASSERT_EQ((controller.get()->*entry.set)(0x77), SENSOR_OK);
      EXPECT_EQ(sent().back().payload, b({1, entry.number, 0, 0x77, 0}));
    }
    if (entry.get != nullptr) {
      unsigned char value = 0;
      ASSERT_EQ((controller.get()->*entry.get)(value), SENSOR_OK);
      EXPECT_EQ(value, entry.set != nullptr ? 0x77 : 0x40 + entry.number);
      EXPECT_EQ(sent().back().payload, b({1, entry.number, 0}));
    }
  }
  // Numbers without a named operation.
  ASSERT_EQ(controller->setFpgaRegister(static_cast<FpgaController::FpgaRegister>(20), 0x12), SENSOR_OK);
  unsigned char value = 0;
  ASSERT_EQ(controller->getFpgaRegister(static_cast<FpgaController::FpgaRegister>(20), value), SENSOR_OK);
  EXPECT_EQ(value, 0x12);
}

TEST_F(FpgaControllerTest, AFirstReadWithoutReplyIsSentOnceAndLeavesTheOutput) {
  // 300 ms for a register reply: silence costs little, and the answers that come are in the
  // mailbox before their reads wait, however late a device thread would run.
  driver.answerOnTheSendersThread();
  setFixedTimeoutScaleForTests(0.2);
  script([](const Request&) { return std::nullopt; });
  unsigned short value = 0x1234;
  EXPECT_EQ(controller->getThresholdRegister(value), SENSOR_NO_REPLY);
  EXPECT_EQ(value, 0x1234);
  // The missing low byte ends the read, so the high register is not even asked for. The write
  // below stops in the same way after its first half.
  EXPECT_EQ(driver.sentCount(), 1);
  EXPECT_EQ(controller->setThresholdRegister(0x0102), SENSOR_NO_REPLY);
  EXPECT_EQ(driver.sentCount(), 2);
  const auto unanswered = allSent();
  ASSERT_EQ(unanswered.size(), 2u);
  EXPECT_EQ(unanswered[0].payload, b({1, 4, 0}));
  EXPECT_EQ(unanswered[1].payload, b({1, 4, 0, 0x02, 0}));

  // The high byte missing: still no output, though the low byte came and the high one was asked.
  script([this](const Request& r) -> std::optional<Answer> {
    // Register 4 is answered and register 5 is not, which makes the read fail halfway.
    if (r.codes == "F\x20g" && r.payload[1] == 4) return Answer{'F', 0x20, 'G', b({1, 4, 0, 0x30, 0})};
    return std::nullopt;
  });
  EXPECT_EQ(controller->getThresholdRegister(value), SENSOR_NO_REPLY);
  // Both halves have to arrive before the output is assigned; storing the low byte early would
  // have left 0x30 in it.
  EXPECT_EQ(value, 0x1234);
  const auto reads = allSent();
  // Two requests from the silent part and the two halves of this read.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[3].payload, b({1, 5, 0}));
}

TEST_F(FpgaControllerTest, OnlyFiveByteRepliesWithACountAreAccepted) {
  const struct {
    const char* name;
    Answer answer;
    int result;
  } cases[] = {
      {"one entry", {'F', 0x20, 'G', b({1, 2, 0, 0x99, 0x01})}, SENSOR_OK},
      {"two entries", {'F', 0x20, 'G', b({2, 2, 0, 0x99, 0, 3, 0, 1, 0})}, SENSOR_UNEXPECTED_REPLY},
      {"count 0", {'F', 0x20, 'G', b({0, 2, 0, 0x99, 0})}, SENSOR_UNEXPECTED_REPLY},
      {"short", {'F', 0x20, 'G', b({1, 2, 0, 0x99})}, SENSOR_UNEXPECTED_REPLY},
      {"error", {'F', 0x20, '!', b({1, 2, 0, 0x99, 0})}, SENSOR_UNEXPECTED_REPLY},
      {"other version", {'F', 0x21, 'G', b({1, 2, 0, 0x99, 0})}, SENSOR_UNEXPECTED_REPLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing by reference works because the table outlives the loop.
    script([&c](const Request&) { return c.answer; });
    // Differs from the 0x99 in the replies, so an output written despite a refusal is seen. In the
    // accepted case the value bytes are 0x99 and 0x01, and the second is dropped.
    unsigned char value = 0x55;
    EXPECT_EQ(controller->getModeRegister(value), c.result);
    // The low byte of the value, whatever register number the reply names.
    EXPECT_EQ(value, c.result == SENSOR_OK ? 0x99 : 0x55);
    Answer set = c.answer;
    // Turns the read reply into the matching write reply, while '!' stays as it is so that the
    // error case remains an error.
    set.command = set.command == 'G' ? 'S' : set.command;
    script([&set](const Request&) { return set; });
    // The accepted reply carries 0x99 although 1 was written, so a write checks the form of the
    // reply and not the value it repeats.
    EXPECT_EQ(controller->setModeRegister(1), c.result);
  }
}

TEST_F(FpgaControllerTest, AWholePictureGoesAsTwoHalvesAndStopsAtAFailure) {
  std::vector<unsigned short> pixels(1000);
  // The values run to 2997, so many pixels need both bytes, and no two are equal, which exposes a
  // half taken from the wrong place.
  for (int i = 0; i < 1000; ++i) pixels[i] = static_cast<unsigned short>(i * 3);
  const zent::utp::_door_status doors[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  // Captured by reference, so the test can silence the uploads later without installing another
  // script.
  bool answerUploads = true;
  registers([&answerUploads](const Request& r) -> std::optional<Answer> {
    if (r.codes == "s\x10u" && answerUploads) return Answer{'s', 0x10, 'U', b({1})};
    return std::nullopt;
  });
  ASSERT_EQ(controller->uploadFullSingleUffMoviePicture(0x01020304, 0x1122334455667788ull, pixels.data(), 2, doors, true),
            SENSOR_OK);
  const auto uploads = sent();
  ASSERT_EQ(uploads.size(), 2u);
  for (int half = 0; half < 2; ++half) {
    SCOPED_TRACE(half);
    const Bytes& p = uploads[half].payload;
    // 15 bytes of head, 1000 for 500 pixels and 2 more in front of the doors make 1017; two doors
    // of 6 bytes add 12.
    ASSERT_EQ(p.size(), 1017u + 12u);
    // The part number, the number of parts, and a letter that is 'D' for the first half and 'A'
    // for the last.
    EXPECT_EQ(p.substr(0, 3), b({half + 1, 2, half == 0 ? 'D' : 'A'}));
    EXPECT_EQ(p.substr(3, 12), b({4, 3, 2, 1, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    for (int i = 0; i < 500; ++i) {
      const unsigned short pixel = pixels[half * 500 + i];
      // The second half begins with pixel 500, whose value 1500 is 0x05DC and has to appear as DC
      // 05.
      ASSERT_EQ(p.substr(15 + 2 * i, 2), b({pixel & 0xFF, pixel >> 8})) << i;
    }
    // The flag and the number of doors come first. In each door the first two values take 16 bits
    // and the last two a single byte, so {1, 2, 3, 4} becomes 1, 0, 2, 0, 3, 4.
    EXPECT_EQ(p.substr(1015), b({1, 2, 1, 0, 2, 0, 3, 4, 5, 0, 6, 0, 7, 8}));
  }

  answerUploads = false;
  controller->setUtpTimeout(silentUtpTimeoutMs);
  EXPECT_EQ(controller->uploadFullSingleUffMoviePicture(1, 1, pixels.data(), 0, nullptr, false), SENSOR_NO_REPLY);
  controller->setUtpTimeout(answeredUtpTimeoutMs);
  // Sent once per attempt, and never the second half.
  const auto attempts = allSent();
  ASSERT_GT(attempts.size(), 2u);
  // Entries 0 and 1 belong to the successful upload. All later ones have to be part 1, however
  // many attempts were made.
  for (size_t i = 2; i < attempts.size(); ++i) EXPECT_EQ(attempts[i].payload.substr(0, 1), b({1}));

  // An empty acknowledgement is refused.
  registers([](const Request&) { return Answer{'s', 0x10, 'U', ""}; });
  EXPECT_EQ(controller->uploadMoviePicture(1, 1, 'D', 1, 1, pixels.data(), 0, nullptr, false), SENSOR_UNEXPECTED_REPLY);
}

TEST_F(FpgaControllerTest, DoorListsThatDoNotFitAreRefusedBeforeSending) {
  registers([](const Request&) { return Answer{'s', 0x10, 'U', b({1})}; });
  std::vector<unsigned short> pixels(1000);
  // One more than fits. The tests below also pass a negative number and null pointers, and each of
  // these has to be refused without a request.
  std::vector<zent::utp::_door_status> doors(81);
  EXPECT_EQ(controller->uploadMoviePicture(1, 1, 'D', 1, 1, pixels.data(), 81, doors.data(), false), SENSOR_ERROR);
  EXPECT_EQ(controller->uploadMoviePicture(1, 1, 'D', 1, 1, pixels.data(), -1, doors.data(), false), SENSOR_ERROR);
  EXPECT_EQ(controller->uploadMoviePicture(1, 1, 'D', 1, 1, pixels.data(), 1, nullptr, false), SENSOR_ERROR);
  EXPECT_EQ(controller->uploadFullSingleUffMoviePicture(1, 1, nullptr, 0, nullptr, false), SENSOR_ERROR);
  EXPECT_TRUE(sent().empty());
  // 80 doors fill the request.
  ASSERT_EQ(controller->uploadMoviePicture(1, 1, 'D', 1, 1, pixels.data(), 80, doors.data(), false), SENSOR_OK);
  // 80 doors of 6 bytes add 480 to the 1017, a payload of 1497 bytes.
  EXPECT_EQ(sent().back().payload.size(), 1017u + 80 * 6);
}

TEST_F(FpgaControllerTest, PrepareTakesTheSensorsCountAndActivateWantsAnEmptyReply) {
  script([](const Request& r) -> std::optional<Answer> {
    if (r.codes == "s\x10p") return Answer{'s', 0x10, 'P', b({7, 0, 0, 0})};
    // The 'a' is written as \x61 because it is a hexadecimal digit itself: directly behind \x10 it
    // would be read as part of that escape.
    if (r.codes == "s\x10\x61") return Answer{'s', 0x10, 'A', ""};
    return std::nullopt;
  });
  // Works in both directions: 10 goes out as four bytes, low byte first, and the 7 from the reply
  // replaces it.
  int count = 10;
  ASSERT_EQ(controller->prepareMovieUpload(count), SENSOR_OK);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(sent().back().payload, b({10, 0, 0, 0}));
  EXPECT_EQ(controller->activateMovie(), SENSOR_OK);

  script([](const Request& r) -> std::optional<Answer> {
    // Three bytes instead of four are refused, and count keeps the 10 it was called with.
    if (r.codes == "s\x10p") return Answer{'s', 0x10, 'P', b({7, 0, 0})};
    return Answer{'s', 0x10, 'A', b({0})};
  });
  count = 10;
  EXPECT_EQ(controller->prepareMovieUpload(count), SENSOR_UNEXPECTED_REPLY);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(controller->activateMovie(), SENSOR_UNEXPECTED_REPLY);
  script([](const Request&) { return std::nullopt; });
  controller->setUtpTimeout(silentUtpTimeoutMs);
  // Silence has its own result, distinct from the SENSOR_UNEXPECTED_REPLY that a reply with a
  // stray byte gave above.
  EXPECT_EQ(controller->activateMovie(), SENSOR_NO_REPLY);
}
