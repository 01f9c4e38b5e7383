/*
 * Drives installation mode controllers over an in-memory driver and checks what reaches the sinks,
 * the callbacks and the sensor. Picture and debug messages are handed straight to the controller's
 * static handlers on the test's thread. Requests go through the driver, where the fixture keeps a
 * copy of each and delivers the replies that the current answer function returns. A recorder
 * collects pictures, registers, debug data and callback events under one mutex, because the end of
 * a run can be reported from the controllers' request thread. Teardown stops a controller that is
 * still running before it is destroyed.
 */
#include "vantel/lumo600/InstallationModeController.h"

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/DataSinks.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/runtime/TimeSource.h"
#include "vantel/utp/UtpDataSourceMessages.h"
#include "vantel/utp/UtpInstallationModeMessages.h"
#include "vantel/utp/UtpPictureTransferMessages.h"

using namespace zent::lumo600;
using namespace zent::utp;
using zent::testing::InMemoryDriver;
using Controller = InstallationModeController;
using SubType = TypedEnum<__sub_pic_type, unsigned char>;

namespace {

constexpr uint8_t pc = 252;
constexpr uint8_t utpAddress = 5;
// The number behind the # is the UTP address, so it has to agree with utpAddress.
const std::string address = "10.0.0.9#5";

// What reaches the sinks and the callbacks, in order, as text.
class Recorder : public PictureSink, public RegisterValuesSink, public DebugDataSink {
public:
  // Detaches here, while the mutex and the lists still exist; the base destructors run after these
  // members are gone. The calls are qualified because all three bases have a detach.
  ~Recorder() override {
    PictureSink::detach();
    RegisterValuesSink::detach();
    DebugDataSink::detach();
  }
  void processNewPicture(Picture* picture, uint32_t index, uint32_t count) override {
    std::lock_guard<std::mutex> guard(mutex);
    pictures.push_back({picture->getPictureNumber(), index, count});
    // Copies all 1000 pixels, 2000 bytes, so that the checks do not depend on how long the picture
    // object lives.
    std::memcpy(last, picture->getPicture()->pixels, sizeof last);
  }
  void processNewRegisterValues(RegisterValues* values, uint32_t, uint32_t) override {
    std::lock_guard<std::mutex> guard(mutex);
    registers.push_back(*values);
  }
  void processNewDebugData(DebugData* data, uint32_t, uint32_t) override {
    std::lock_guard<std::mutex> guard(mutex);
    const auto* bytes = static_cast<const char*>(data->getData());
    // Source, status, data and sensor number, as in "4/1/abcd@9". The data is taken by its length,
    // so it needs no terminating zero and may be empty.
    debug.push_back(std::to_string(data->getDataSource()) + "/" + std::to_string(data->getStatus()) + "/" +
                    std::string(bytes, bytes + data->getDataSize()) + "@" + std::to_string(data->getSensorNo()));
  }
  // The callbacks are plain functions, so the recorder travels as the context pointer. The
  // trailing space separates the events: a whole run reads "on off ".
  static void state(void* context, bool on) { static_cast<Recorder*>(context)->log(on ? "on " : "off "); }
  static void progress(void* context, int32_t delivered, int32_t limit, uint64_t elapsed, uint64_t timeLimit) {
    // Gives, for example, "p2/3/40/0 ": two of three pictures delivered, 40 elapsed, no time
    // limit.
    static_cast<Recorder*>(context)->log("p" + std::to_string(delivered) + "/" + std::to_string(limit) + "/" +
                                         std::to_string(elapsed) + "/" + std::to_string(timeLimit) + " ");
  }
  // Takes the mutex itself, which is not recursive, so a caller must not hold it already.
  void log(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex);
    events += text;
  }

  struct Delivery {
    uint32_t number, index, count;
    bool operator==(const Delivery&) const = default;
  };
  std::mutex mutex;
  std::vector<Delivery> pictures;
  std::vector<RegisterValues> registers;
  std::vector<std::string> debug;
  std::string events;
  // Pixels of the latest picture. Clearing the pictures list leaves them in place.
  uint16_t last[1000] = {};
};

class InstallationModeControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    driver.enableAddress(address, nullptr);
    // Every answer is in the mailbox before its request waits, so the short time-outs here only
    // end the exchanges that get no answer (or too few parts), whoever's thread runs late.
    driver.answerOnTheSendersThread();
    controller = std::make_unique<Controller>(*driver.getSensor(address));
    // Bounds the wait for a reply that does not come; a test whose replies must not miss it under
    // load sets a longer one.
    controller->setUtpTimeout(50);
    // From the sink side, as every sink-side method locks: sink, then source.
    recorder.PictureSink::attachSource(controller.get());
    recorder.RegisterValuesSink::attachSource(controller.get());
    recorder.DebugDataSink::attachSource(controller.get());
    // Every mode request is acknowledged; the requests are kept.
    answer(modeAnswers);
  }
  // Acknowledges a mode request with the same letter in upper case, since 0x20 separates the
  // cases: 'e' (0x65) is answered by 'E' (0x45), 'd' by 'D'. Requests of another type or version
  // get no answer.
  static std::vector<Utp20Message*> modeAnswers(const Utp20Message& request) {
    if (request.getType() == 'Y' && request.getVersion() == 0x20) {
      return {new Utp20Message(pc, utpAddress, 'Y', 0x20, static_cast<uint8_t>(request.getCommand() - 0x20), 0, nullptr)};
    }
    return {};
  }
  void TearDown() override {
    // Retriggering goes off first, so that no further enable request is due while the run is being
    // stopped. The controller is then destroyed while driver, sensor and recorder are still there.
    controller->disableInstallationModeRetrigger();
    if (Controller::isSensorInUse(controller.get())) controller->disableInstallationMode();
    controller.reset();
  }

  // Replaces the sensor's behaviour from the next request on; the requests recorded so far are
  // kept. The function is stored by value in the device, but whatever it captures by reference
  // must live as long as requests can arrive.
  void answer(std::function<std::vector<Utp20Message*>(const Utp20Message&)> replies) {
    driver.setDevice([this, replies](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      {
        // The lock covers the recording alone and is released before replies are made and
        // delivered.
        std::lock_guard<std::mutex> guard(requestsMutex);
        const Utp20Message& m = sent.message;
        requests.push_back(std::make_unique<Utp20Message>(m.getReceiver(), m.getSender(), m.getType(), m.getVersion(),
                                                          m.getCommand(), m.getPayloadLen(), m.getPayload()));
      }
      // The raw pointers made by the answer function are handed over to the driver here. Level 2
      // is also the level from which the tests fetch stray messages.
      for (Utp20Message* reply : replies(sent.message)) d.deliver(2, address, reply);
    });
  }

  // The enable requests seen so far, as "code limit time count numbers...".
  std::vector<std::string> enableRequests() {
    std::lock_guard<std::mutex> guard(requestsMutex);
    std::vector<std::string> out;
    for (const auto& r : requests) {
      // Disable and other requests share the list, so they are passed over here.
      if (!UtpEnableInstallationModeRequestMessage::isMatchingClass(r.get())) continue;
      const UtpEnableInstallationModeRequestMessage e(r.get());
      TypedEnum<__inst_mode, unsigned char> code;
      uint32_t limit = 0, time = 0;
      uint8_t count = 0;
      // The && stops at the first field that cannot be read; the later ones then keep their zeros
      // and the text shows it.
      EXPECT_TRUE(e.getType(code) && e.getPicLimit(limit) && e.getTimeLimit(time) && e.getRegCount(count));
      // An enable for type F, 7 pictures, time limit 5 and the registers 9 and 11 reads "F 7 5 2 9
      // 11".
      std::string text = std::string(1, char(code.getValue())) + " " + std::to_string(limit) + " " +
                         std::to_string(time) + " " + std::to_string(count);
      for (uint16_t i = 0; i < count; ++i) {
        uint16_t n = 0;
        EXPECT_TRUE(e.getRegNos(i, n));
        text += " " + std::to_string(n);
      }
      out.push_back(text);
    }
    return out;
  }

  // Hands one half of a picture, 500 equal pixels, directly to the handler. No thread or driver is
  // involved, so a test can check the recorder as soon as this returns. The pairs are register
  // numbers with their values.
  void half16(uint8_t number, uint8_t total, uint8_t type, uint32_t picture, uint64_t time, uint16_t value,
              std::vector<_reg> pairs = {}) {
    std::vector<px_val> pixels(500, value);
    const UtpSingleSubPictureTransferMessage m(pc, utpAddress, number, total, SubType(type), picture, time,
                                               pixels.data(), static_cast<uint8_t>(pairs.size()), pairs.data());
    Controller::handleSpontaneousPictureMessage30(controller.get(), &m);
  }
  // Both halves in order, with 1 in the first 500 pixels and 2 in the rest, so the last call
  // completes the picture.
  void full16(uint32_t picture, uint64_t time) {
    half16(1, 2, 'D', picture, time, 1);
    half16(2, 2, 'A', picture, time, 2);
  }

  // Members are destroyed in reverse order, so the recorder outlives the controller that delivers
  // to it.
  Recorder recorder;
  std::mutex requestsMutex;
  std::vector<std::unique_ptr<Utp20Message>> requests;
  // Its device thread records into requests, so it goes first.
  InMemoryDriver driver;
  // Holds a reference to a sensor of the driver, so it is declared after the driver and destroyed
  // before it.
  std::unique_ptr<Controller> controller;
};

} // namespace

TEST_F(InstallationModeControllerTest, SubPicturesAreAssembledIntoPictures) {
  controller->disableInstallationModeRetrigger();
  // With both limits 0, the pictures below do not end the run.
  ASSERT_EQ(controller->enableInstallationMode(Controller::Full16, nullptr, nullptr, nullptr, 0, 0), SENSOR_OK);
  half16(1, 2, 'D', 7, 70, 0x0123);
  EXPECT_TRUE(recorder.pictures.empty());
  half16(2, 2, 'A', 7, 70, 0x4456);
  ASSERT_EQ(recorder.pictures.size(), 1u);
  EXPECT_EQ(recorder.pictures[0].number, 7u);
  EXPECT_EQ(recorder.last[0], 0x0123);
  // Pixels 499 and 500 are the two sides of the seam between the halves.
  EXPECT_EQ(recorder.last[499], 0x0123);
  EXPECT_EQ(recorder.last[500], 0x4456);
  EXPECT_EQ(recorder.last[999], 0x4456);

  // Mismatched picture numbers deliver nothing; the second becomes the one to match.
  half16(1, 2, 'D', 8, 80, 1);
  half16(2, 2, 'A', 9, 90, 2);
  EXPECT_EQ(recorder.pictures.size(), 1u);
  half16(2, 2, 'A', 9, 90, 3);
  EXPECT_EQ(recorder.pictures.size(), 2u);

  // One half alone (total 1) is delivered at once and keeps the other half.
  half16(1, 1, 'A', 10, 100, 0x0777);
  ASSERT_EQ(recorder.pictures.size(), 3u);
  // The first half still holds the value 1 sent with picture 8, since the parts after it brought
  // second halves.
  EXPECT_EQ(recorder.last[0], 1);
  EXPECT_EQ(recorder.last[500], 0x0777);

  // 'B' parts place themselves by number; 0 and 3 would leave the picture and are dropped.
  half16(1, 2, 'B', 11, 110, 0x0AAA);
  // Part n begins at pixel (n - 1) * 500, so part 3 would begin at 1000, just past the end, and
  // part 0 before the start.
  half16(3, 3, 'B', 11, 110, 0x0BBB);
  half16(0, 1, 'B', 12, 120, 0x0CCC);
  EXPECT_EQ(recorder.pictures.size(), 3u);
  // The dropped part 0 carried picture number 12, yet 11 is still the number to match: a dropped
  // part does not disturb the assembly.
  half16(2, 2, 'B', 11, 110, 0x0DDD);
  ASSERT_EQ(recorder.pictures.size(), 4u);
  EXPECT_EQ(recorder.last[0], 0x0AAA);
  EXPECT_EQ(recorder.last[999], 0x0DDD);

  // 8-bit pixels widen: bit 7 marks saturation, bits 0 to 6 become bits 5 to 11.
  std::vector<uint8_t> first(500, 0x85), second(500, 0x7F);
  const UtpShortDoubleSubPictureTransferMessage both(pc, utpAddress, 1, 1, SubType('x'), 13, 130, first.data(),
                                                     second.data(), 0, nullptr);
  Controller::handleSpontaneousPictureMessage32(controller.get(), &both);
  ASSERT_EQ(recorder.pictures.size(), 5u);
  // 0x85 has bit 7 set, which becomes 0x4000, and its low seven bits 0x05 shifted by 5 give 0xA0,
  // together 0x40A0. 0x7F has no saturation bit and gives 0x7F << 5 = 0x0FE0.
  EXPECT_EQ(recorder.last[0], 0x40A0);
  EXPECT_EQ(recorder.last[999], 0x0FE0);
  // One 8-bit half of type D, total 1: it goes to the first 500 pixels and is delivered at once.
  const UtpShortSingleSubPictureTransferMessage single(pc, utpAddress, 1, 1, SubType('D'), 14, 140, second.data(), 0,
                                                       nullptr);
  Controller::handleSpontaneousPictureMessage31(controller.get(), &single);
  ASSERT_EQ(recorder.pictures.size(), 6u);
  EXPECT_EQ(recorder.last[0], 0x0FE0);

  // A message too short for its pixels is dropped.
  const Utp20Message cut(pc, utpAddress, 'P', 0x30, '*', 20, std::string(20, '\1').data());
  Controller::handleSpontaneousPictureMessage30(controller.get(), &cut);
  EXPECT_EQ(recorder.pictures.size(), 6u);
}

TEST_F(InstallationModeControllerTest, RegisterValuesRideOnTheLastPartOnly) {
  const std::vector<_reg> two{{9, 90}, {11, 110}};
  // The same pairs come with both parts. Those on part 1 of 2 are passed over, so one record
  // results and not two.
  half16(1, 2, 'D', 1, 10, 0, two);
  EXPECT_TRUE(recorder.registers.empty());
  half16(2, 2, 'A', 1, 10, 0, two);
  ASSERT_EQ(recorder.registers.size(), 1u);
  EXPECT_EQ(recorder.registers[0].getNumRegisters(), 2);
  EXPECT_EQ(recorder.registers[0].getRegisterNumber(1), 11);
  EXPECT_EQ(recorder.registers[0].getRegisterValue(1), 110);
  EXPECT_EQ(recorder.registers[0].getPictureNumber(), 1u);
  // A last part without pairs makes no record.
  half16(1, 1, 'D', 2, 20, 0, {});
  // More pairs than a record holds: none of them.
  half16(1, 1, 'D', 3, 30, 0, std::vector<_reg>(33, _reg{1, 2}));
  EXPECT_EQ(recorder.registers.size(), 1u);
  // Not active: no picture, but the register values still go out.
  EXPECT_TRUE(recorder.pictures.empty());
  // 32 pairs are the most a record holds, one fewer than the refused 33 above.
  half16(1, 1, 'D', 4, 40, 0, std::vector<_reg>(32, _reg{1, 2}));
  EXPECT_EQ(recorder.registers.size(), 2u);
}

TEST_F(InstallationModeControllerTest, APictureLimitEndsTheRunAndTheStopIsSent) {
  ASSERT_EQ(controller->enableInstallationMode(Controller::Full16, &recorder, Recorder::state, Recorder::progress, 3, 0),
            SENSOR_OK);
  // One picture more than the limit: the fourth arrives after the end and must not be delivered.
  for (uint32_t p = 1; p <= 4; ++p) full16(p, p * 40);
  // Picture number, index within the run counted from 0, and the limit as the count.
  EXPECT_EQ(recorder.pictures, (std::vector<Recorder::Delivery>{{1, 0, 3}, {2, 1, 3}, {3, 2, 3}}));
  // Elapsed time counts from the first picture's stamp: 40 gives 0 and 80 gives 40. The third
  // picture reaches the limit and is reported by the end event instead of a progress event.
  EXPECT_EQ(recorder.events, "on p1/3/0/0 p2/3/40/0 off ");
  EXPECT_TRUE(controller->waitForInstallationModeEnd(0));
  // The request thread sends the disable request at its next tick.
  EXPECT_TRUE(zent::testing::eventually([&] { return !Controller::isSensorInUse(controller.get()); }));
  std::lock_guard<std::mutex> guard(requestsMutex);
  // Retriggering is on here, so further enable requests may lie between the first enable and the
  // final disable.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.back()->getCommand(), 'd');
}

TEST_F(InstallationModeControllerTest, ATimeLimitEndsTheRunByTheTimeStamps) {
  // In the first case 6000 lies exactly 1000 after the first stamp and still counts, while 6100 is
  // past the limit, so three pictures arrive. In the second the stamps step back, and two of the
  // three pictures arrive.
  const struct {
    std::vector<uint64_t> stamps;
    size_t delivered;
  } cases[] = {{{5000, 5600, 6000, 6100}, 3}, {{5000, 4000, 4100}, 2}};
  // Every request here is answered, so the time-out only bounds a lost reply: 50 ms let the
  // enable's acknowledgement miss it under load.
  controller->setUtpTimeout(20000);
  for (const auto& c : cases) {
    // Without retriggering, the limit of 1000 is also carried in the enable request.
    controller->disableInstallationModeRetrigger();
    recorder.pictures.clear();
    recorder.events.clear();
    ASSERT_EQ(controller->enableInstallationMode(0, &recorder, Recorder::state, nullptr, 0, 1000), SENSOR_OK);
    uint32_t p = 100;
    for (uint64_t stamp : c.stamps) full16(++p, stamp);
    // The end of the run is reported once the limit is seen; the pictures before it are in.
    const auto ended = [&] {
      std::lock_guard<std::mutex> guard(recorder.mutex);
      return recorder.events == "on off ";
    };
    EXPECT_TRUE(zent::testing::eventually(ended));
    {
      std::lock_guard<std::mutex> guard(recorder.mutex);
      EXPECT_EQ(recorder.pictures.size(), c.delivered);
      EXPECT_EQ(recorder.events, "on off ");
    }
    // Waits until the stop has been carried out, so that the next case's enable begins a new run.
    EXPECT_TRUE(zent::testing::eventually([&] { return !Controller::isSensorInUse(controller.get()); }));
  }
}

TEST_F(InstallationModeControllerTest, EnableRequestsCarryTypeLimitsAndRegisters) {
  controller->disableInstallationModeRetrigger();
  // 0 to 5 map to F, D, A, f, d and a; 9 is no known type and falls back to F.
  for (int type : {0, 1, 2, 3, 4, 5, 9}) {
    // The request's time field has 32 bits, so of 0x100000005 the low part 5 is sent. Enabling
    // again while active is allowed and sends another request.
    ASSERT_EQ(controller->enableInstallationMode(type, nullptr, nullptr, nullptr, 7, 0x100000005ull), SENSOR_OK);
  }
  // 9 and 11 are the registers asked for when no set has been chosen.
  EXPECT_EQ(enableRequests(), (std::vector<std::string>{"F 7 5 2 9 11", "D 7 5 2 9 11", "A 7 5 2 9 11", "f 7 5 2 9 11",
                                                        "d 7 5 2 9 11", "a 7 5 2 9 11", "F 7 5 2 9 11"}));
  // Active now: the set is refused and the old one stays.
  EXPECT_FALSE(controller->setInstallationModeRegisterSet({1, 2}));

  Controller fresh(*driver.getSensor(address));
  fresh.setUtpTimeout(50);
  // Without this the request would carry the retrigger's own picture limit instead of the 0
  // expected below.
  fresh.disableInstallationModeRetrigger();
  std::set<uint16_t> forty;
  // Inserted from 100 down to 61, but a std::set iterates in ascending order.
  for (uint16_t n = 100; n > 60; --n) forty.insert(n);
  ASSERT_TRUE(fresh.setInstallationModeRegisterSet(forty));
  ASSERT_EQ(fresh.enableInstallationMode(0, nullptr, nullptr, nullptr, 0, 0), SENSOR_OK);
  std::string smallest = "F 0 0 32";
  // A request takes 32 register numbers, the smallest ones: 61 to 92 of the forty.
  for (int n = 61; n <= 92; ++n) smallest += " " + std::to_string(n);
  EXPECT_EQ(enableRequests().back(), smallest);

  // With retrigger on the enable asks for 400 pictures and no time limit.
  Controller third(*driver.getSensor(address));
  third.setUtpTimeout(50);
  // An empty set is accepted and replaces the default, so the request ends with a register count
  // of 0.
  ASSERT_TRUE(third.setInstallationModeRegisterSet({}));
  // The caller's limits, 3 pictures and 1000, do not appear in the request; the sensor is asked
  // for 400 and 0.
  ASSERT_EQ(third.enableInstallationMode(Controller::Distance8, nullptr, nullptr, nullptr, 3, 1000), SENSOR_OK);
  EXPECT_TRUE(Controller::isSensorInUse(&third));
  EXPECT_EQ(enableRequests().back(), "d 400 0 0");
  EXPECT_EQ(third.disableInstallationMode(), SENSOR_OK);
  EXPECT_FALSE(Controller::isSensorInUse(&third));
}

TEST_F(InstallationModeControllerTest, EnableAndDisableResultsAndCallbacks) {
  answer([](const Utp20Message& request) -> std::vector<Utp20Message*> {
    // Answers the enable with a command other than the acknowledging 'E', so a reply arrives but
    // is the wrong one.
    if (request.getCommand() == 'e') return {new Utp20Message(pc, utpAddress, 'Y', 0x20, 'X', 0, nullptr)};
    return {};
  });
  EXPECT_EQ(controller->enableInstallationMode(0, &recorder, Recorder::state, nullptr, 0, 0), SENSOR_UNEXPECTED_REPLY);
  // A wrong reply leaves the controller inactive, whereas after a missing reply, as in the next
  // call, the run counts as going on.
  EXPECT_FALSE(Controller::isSensorInUse(controller.get()));
  answer([](const Utp20Message&) { return std::vector<Utp20Message*>{}; });
  EXPECT_EQ(controller->enableInstallationMode(0, &recorder, Recorder::state, nullptr, 0, 0), SENSOR_NO_REPLY);
  // A wait of 0 just asks for the state: the run that got no reply has not ended.
  EXPECT_FALSE(controller->waitForInstallationModeEnd(0));
  // No reply to the disable: still 0 and the end event.
  EXPECT_EQ(controller->disableInstallationMode(), SENSOR_OK);
  EXPECT_TRUE(controller->waitForInstallationModeEnd(0));
  // Both enables reported "on" although neither succeeded; the single "off" comes from the
  // disable.
  EXPECT_EQ(recorder.events, "on on off ");
  // The active mark stays: pictures still reach the sinks, no callback hears of them.
  full16(1, 1);
  EXPECT_EQ(recorder.pictures.size(), 1u);
  EXPECT_EQ(recorder.events, "on on off ");
}

TEST_F(InstallationModeControllerTest, SingleShotAndTestRideModeJudgeTheReplies) {
  // Builds a real picture part and wraps its payload again under a chosen command, so that a case
  // can send a well-formed part with the wrong letter.
  const auto part = [](uint8_t n, uint8_t command, uint16_t value) {
    std::vector<px_val> pixels(500, value);
    const UtpSinglePictureResponseMessage m(pc, utpAddress, n, 2, SubType(n == 1 ? 'D' : 'A'), 77, 770, pixels.data());
    return new Utp20Message(pc, utpAddress, 'Y', 0x20, command, m.getPayloadLen(), m.getPayload());
  };
  // Shortens the fixed time-outs to a twentieth, because the case with one part has to wait one
  // out. The scale is shared, so it is set back to 1 after the loop.
  setFixedTimeoutScaleForTests(0.05);
  const struct {
    const char* name;
    std::function<std::vector<Utp20Message*>()> replies;
    int result;
  } cases[] = {
      {"two parts", [&] { return std::vector<Utp20Message*>{part(1, 'S', 5), part(2, 'S', 6)}; }, SENSOR_OK},
      {"one part", [&] { return std::vector<Utp20Message*>{part(1, 'S', 5)}; }, SENSOR_NO_REPLY},
      {"second not S", [&] { return std::vector<Utp20Message*>{part(1, 'S', 5), part(2, 'T', 6)}; },
       SENSOR_UNEXPECTED_REPLY},
      {"first not S", [&] { return std::vector<Utp20Message*>{part(1, 'T', 5), part(2, 'S', 6)}; },
       SENSOR_UNEXPECTED_REPLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The replies are copied into the answer function, so it does not refer to the table entry.
    answer([replies = c.replies](const Utp20Message&) { return replies(); });
    uint32_t number = 0;
    uint64_t time = 0;
    // A filler that neither part contains, so pixels written by a failed shot would show.
    std::vector<uint16_t> pixels(1000, 0xEEEE);
    EXPECT_EQ(controller->singleShot(number, time, pixels.data()), c.result);
    if (c.result == SENSOR_OK) {
      EXPECT_EQ(number, 77u);
      EXPECT_EQ(time, 770u);
      // Part 1 fills pixels 0 to 499 and part 2 the rest; number and time are the same in both.
      EXPECT_EQ(pixels[499], 5);
      EXPECT_EQ(pixels[500], 6);
    } else {
      // A failed shot leaves the caller's number and pixels alone, even if its first part was
      // good.
      EXPECT_EQ(number, 0u);
      EXPECT_EQ(pixels[0], 0xEEEE);
    }
  }
  setFixedTimeoutScaleForTests(1);

  // The acknowledgement has to be empty: with the right letter but one byte of payload it counts
  // as an unexpected reply, for the enable as for the disable.
  const struct {
    uint8_t command;
    std::string payload;
    int on, off;
  } rides[] = {{0, "", SENSOR_OK, SENSOR_OK}, {0, "x", SENSOR_UNEXPECTED_REPLY, SENSOR_UNEXPECTED_REPLY}};
  for (const auto& ride : rides) {
    answer([&](const Utp20Message& request) {
      return std::vector<Utp20Message*>{new Utp20Message(pc, utpAddress, 'Y', 0x20,
                                                         static_cast<uint8_t>(request.getCommand() - 0x20),
                                                         static_cast<uint16_t>(ride.payload.size()), ride.payload.data())};
    });
    EXPECT_EQ(controller->enableTestrideMode(), ride.on);
    EXPECT_EQ(controller->disableTestrideMode(), ride.off);
  }
  answer([](const Utp20Message&) { return std::vector<Utp20Message*>{}; });
  EXPECT_EQ(controller->enableTestrideMode(), SENSOR_NO_REPLY);
}

namespace {

// Encodes a record: source in 4 bytes, status in 1 and size in 4, low byte first, then the data.
// record(4, 1, "abcd") takes 9 + 4 = 13 bytes.
std::string record(uint32_t source, uint8_t status, const std::string& data) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += char(source >> (8 * i));
  out += char(status);
  const auto size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out += char(size >> (8 * i));
  return out + data;
}

} // namespace

TEST_F(InstallationModeControllerTest, DebugDataPiecesAreReassembledIntoRecords) {
  // 13 + 9 + 3000 = 3022 bytes, cut into pieces of 1024, 1024 and 974. Read as a record, the
  // filler 'z' (0x7A) announces a size of 0x7A7A7A7A.
  const std::string stream = record(4, 1, "abcd") + record(6, 2, "") + std::string(3000, 'z');
  // The filler makes three pieces; its bytes run past the end as a record and are dropped.
  const auto piece = [&](uint8_t k, uint8_t t, uint32_t picture, uint64_t time, std::string data = {}) {
    // Takes piece k of the stream unless the test gives its own data. Number 0 is left out because
    // k - 1 would then lie before the start.
    if (data.empty() && k >= 1) data = stream.substr((k - 1) * 1024u, 1024);
    // The sender is 9 and not utpAddress, so the "@9" in the results shows that the sensor number
    // comes from the message.
    const UtpSensorDataTransferMessage m(pc, 9, k, t, picture, time, static_cast<uint16_t>(data.size()),
                                         reinterpret_cast<const uint8_t*>(data.data()));
    Controller::handleSpontaneousDebugDataMessage(controller.get(), &m);
  };
  const std::vector<std::string> expected{"4/1/abcd@9", "6/2/@9"};
  // Pieces 1 and 2 may come in either order; the set is delivered when its last-numbered piece
  // arrives.
  piece(2, 3, 5, 50);
  piece(1, 3, 5, 50);
  EXPECT_TRUE(recorder.debug.empty());
  piece(3, 3, 5, 50);
  EXPECT_EQ(recorder.debug, expected);
  // The last piece again delivers the set again.
  piece(3, 3, 5, 50);
  EXPECT_EQ(recorder.debug.size(), 4u);

  recorder.debug.clear();
  piece(1, 3, 6, 60);
  piece(3, 3, 6, 60);
  // The missing piece comes after the last one. Filling the gap does not deliver the set, because
  // completeness is judged on the arrival of piece 3.
  piece(2, 3, 6, 60);
  EXPECT_TRUE(recorder.debug.empty());

  // Pieces that would leave the buffer are dropped and change nothing.
  piece(0, 1, 7, 70, record(1, 1, "x"));
  piece(2, 1, 7, 70, record(1, 1, "x"));
  // 1020 bytes of data with the 9 in front make 1029, more than the 1024 of a piece.
  piece(1, 1, 7, 70, record(1, 1, std::string(1020, 'q')));
  EXPECT_TRUE(recorder.debug.empty());
  // A record running past the data ends the set's records there.
  piece(1, 1, 7, 70, record(1, 1, "ok") + record(2, 2, "toolong").substr(0, 12));
  // The second record was cut to 12 bytes, its 9 leading bytes and 3 of 7 data bytes, so the first
  // one alone is delivered.
  EXPECT_EQ(recorder.debug, (std::vector<std::string>{"1/1/ok@9"}));
  // Picture number 0 never continues a set: only a single piece completes.
  recorder.debug.clear();
  piece(1, 2, 0, 70, std::string(1024, '\0'));
  piece(2, 2, 0, 70, record(3, 3, "x"));
  EXPECT_TRUE(recorder.debug.empty());
  // Piece 1 of 1 needs no earlier piece, so the number 0 does not matter.
  piece(1, 1, 0, 70, record(3, 3, "y"));
  EXPECT_EQ(recorder.debug, (std::vector<std::string>{"3/3/y@9"}));
}

namespace {

// The maximum data size is derived from the id, so that it can be checked along with it: id 2
// announces 200.
Utp20Message* listEntry(uint8_t index, uint8_t total, uint32_t id, const std::string& name) {
  return new UtpDataSourceListResponseMessage(pc, utpAddress, index, total, id, id * 100,
                                              static_cast<uint8_t>(name.size()),
                                              reinterpret_cast<const uint8_t*>(name.data()));
}

// One word per source, made of id, name and size: "2b200 ".
std::string listText(const std::list<Controller::DataSourceInfo>& sources) {
  std::string out;
  for (const auto& s : sources) out += std::to_string(s.getSourceId()) + s.getName() + std::to_string(s.getMaxDataSize()) + " ";
  return out;
}

} // namespace

TEST_F(InstallationModeControllerTest, DebugDataSourcesAreListedFromSeveralResponses) {
  setFixedTimeoutScaleForTests(0.05);
  const struct {
    const char* name;
    std::function<std::vector<Utp20Message*>()> replies;
    int result;
    std::string list;
    // Bits 3 down to 0 of the received set. Indexes count from 1, so entries 1 and 2 give "0110"
    // and bit 0 stays clear.
    std::string bits;
  } cases[] = {
      {"three", [] { return std::vector<Utp20Message*>{listEntry(1, 3, 1, "a"), listEntry(2, 3, 2, "b"), listEntry(3, 3, 3, "c")}; },
       SENSOR_OK, "1a100 2b200 3c300 ", "1110"},
      {"stops early", [] { return std::vector<Utp20Message*>{listEntry(1, 3, 1, "a"), listEntry(2, 3, 2, "b")}; },
       SENSOR_INCOMPLETE_REPLY, "1a100 2b200 ", "0110"},
      {"other total between",
       [] { return std::vector<Utp20Message*>{listEntry(1, 3, 1, "a"), listEntry(2, 4, 2, "b"), listEntry(3, 3, 3, "c")}; },
       SENSOR_INCONSISTENT_REPLY, "1a100 3c300 ", "1010"},
      {"other message follows",
       [] { return std::vector<Utp20Message*>{listEntry(1, 2, 1, "a"), new Utp20Message(pc, utpAddress, 'Y', 0x21, 'S', 0, nullptr)}; },
       SENSOR_INCONSISTENT_REPLY, "1a100 ", "0010"},
      {"wrong reply", [] { return std::vector<Utp20Message*>{new Utp20Message(pc, utpAddress, 'Y', 0x21, 'S', 0, nullptr)}; },
       SENSOR_UNEXPECTED_REPLY, "old ", "0000"},
      {"no reply", [] { return std::vector<Utp20Message*>{}; }, SENSOR_NO_REPLY, "old ", "0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // By value: the device may still answer after this case, and after the test.
    answer([replies = c.replies](const Utp20Message& request) {
      EXPECT_EQ(request.getCommand(), 'l');
      return replies();
    });
    // The old entry shows whether the list was touched: the first valid response replaces it,
    // while a wrong or missing first reply leaves it.
    std::list<Controller::DataSourceInfo> sources{{0, "old", 0}};
    std::bitset<1024> received;
    EXPECT_EQ(controller->_listDebugDataSources(sources, received), c.result);
    // The old entry is compared by name, because listText would render it as "0old0 ".
    EXPECT_EQ(c.list == "old " ? (sources.size() == 1 && sources.front().getName() == "old" ? "old " : "changed")
                               : listText(sources),
              c.list);
    std::string bits;
    // Index 3 is the highest used by the cases; the loop prints it first.
    for (int i = 3; i >= 0; --i) bits += received.test(i) ? '1' : '0';
    EXPECT_EQ(bits, c.bits);
    // Nothing left behind for the next exchange.
    std::unique_ptr<Utp20Message> stray(driver.getSensor(address)->receiveMessage(2, 0));
    // A message still in the mailbox would be taken for the reply to the next case's request.
    EXPECT_FALSE(stray);
  }
  setFixedTimeoutScaleForTests(1);
}

TEST_F(InstallationModeControllerTest, DebugDataSourcesAreSelected) {
  std::string sent;
  answer([&](const Utp20Message& request) {
    sent.assign(request.getPayload(), request.getPayloadLen());
    // A payload of one zero byte is a valid answer with a count of no selectors.
    const uint8_t none = 0;
    return std::vector<Utp20Message*>{new Utp20Message(pc, utpAddress, 'Y', 0x21, 'S', 1, reinterpret_cast<const char*>(&none))};
  });
  // Filled beforehand, to show that the sensor's answer replaces the contents and does not add to
  // them.
  std::list<Controller::DataSourceSelector> answerList{{1, true, 1}};
  EXPECT_EQ(controller->selectDebugDataSources({{0x01020304, true, 0x0A0B0C0D}, {5, false, 6}}, answerList), SENSOR_OK);
  // The count 2, then 9 bytes per selector: id in 4, enabled in 1 and flags in 4, low byte first,
  // so 1 + 2 * 9 = 19. The length is given because the text contains zero bytes.
  EXPECT_EQ(sent, std::string("\x02\x04\x03\x02\x01\x01\x0D\x0C\x0B\x0A\x05\x00\x00\x00\x00\x06\x00\x00\x00", 19));
  EXPECT_TRUE(answerList.empty());

  // The sensor's answer is read back selector by selector.
  answer([](const Utp20Message& request) {
    // Answer and request share one layout, so echoing the payload gives a valid answer with the
    // same selectors.
    return std::vector<Utp20Message*>{new Utp20Message(pc, utpAddress, 'Y', 0x21, 'S', request.getPayloadLen(), request.getPayload())};
  });
  ASSERT_EQ(controller->selectDebugDataSources({{7, true, 3}, {8, false, 4}}, answerList), SENSOR_OK);
  ASSERT_EQ(answerList.size(), 2u);
  EXPECT_EQ(answerList.front().getSourceId(), 7);
  EXPECT_TRUE(answerList.front().isEnabled());
  EXPECT_EQ(answerList.back().getNotificationFlags(), 4);

  // 166 selectors fit one request, 167 do not and nothing goes out.
  std::list<Controller::DataSourceSelector> many(166, Controller::DataSourceSelector(1, true, 0));
  EXPECT_EQ(controller->selectDebugDataSources(many, answerList), SENSOR_OK);
  EXPECT_EQ(answerList.size(), 166u);
  const int before = driver.sentCount();
  many.emplace_back(2, true, 0);
  EXPECT_EQ(controller->selectDebugDataSources(many, answerList), SENSOR_ERROR);
  // The size is checked before sending, so the refused call leaves the sensor's selection
  // unchanged.
  EXPECT_EQ(driver.sentCount(), before);

  answer([](const Utp20Message&) {
    return std::vector<Utp20Message*>{new Utp20Message(pc, utpAddress, 'Y', 0x21, 'S', 0, nullptr)};
  });
  // An empty payload lacks even the count byte, unlike the zero count above. This call passes no
  // list for the answer.
  EXPECT_EQ(controller->selectDebugDataSources({{1, true, 0}}), SENSOR_UNEXPECTED_REPLY);
}

TEST(InstallationModeCompositeTest, TheSensorObjectIsItsPictureSource) {
  InMemoryDriver driver;
  driver.enableAddress(address, nullptr);
  Lumo600 object(*driver.getSensor(address));
  // A cast to a base may shift the pointer. Equal raw addresses show that both bases start where
  // the object starts, so a change in the order of the bases would be noticed here.
  EXPECT_EQ(static_cast<void*>(static_cast<PictureSource*>(&object)), static_cast<void*>(&object));
  EXPECT_EQ(static_cast<void*>(static_cast<InstallationModeController*>(&object)), static_cast<void*>(&object));
  // A type below the known range falls back to F, as one above it does.
  EXPECT_EQ(Controller::typeCode(-1), 'F');
}

TEST_F(InstallationModeControllerTest, ControllersShareOneRequestThreadThatEndsWithTheLastStop) {
  // Polls until the stop has been carried out, since the request thread does that some time after
  // the limit is reached.
  const auto waitIdle = [](Controller* c) {
    return zent::testing::eventually([c] { return !Controller::isSensorInUse(c); });
  };
  auto other = std::make_unique<Controller>(*driver.getSensor(address));
  other->setUtpTimeout(50);
  // A limit of one picture for this controller and none for the other, so a single picture ends
  // one run and leaves the other going.
  ASSERT_EQ(controller->enableInstallationMode(0, nullptr, nullptr, nullptr, 1, 0), SENSOR_OK);
  ASSERT_EQ(other->enableInstallationMode(0, nullptr, nullptr, nullptr, 0, 0), SENSOR_OK);
  // The first one's limit: the thread that the other keeps running carries out the stop.
  full16(1, 1);
  EXPECT_TRUE(waitIdle(controller.get()));
  // Both controllers use the same sensor address, yet the state is kept per controller: the stop
  // of the first does not touch the second.
  EXPECT_TRUE(Controller::isSensorInUse(other.get()));
  EXPECT_EQ(other->disableInstallationMode(), SENSOR_OK);
  // No controller is registered any more, so the next enable cannot rely on a thread that is still
  // running.
  other.reset();
  // A new registration starts a new thread, which carries out the next stop.
  ASSERT_EQ(controller->enableInstallationMode(0, nullptr, nullptr, nullptr, 1, 0), SENSOR_OK);
  EXPECT_TRUE(Controller::isSensorInUse(controller.get()));
  // Reaches the limit of the second run, whose picture count began again with the enable.
  full16(2, 2);
  EXPECT_TRUE(waitIdle(controller.get()));
}

namespace {

// A list response holding only the first bytes of an encoded entry.
Utp20Message* cutListEntry(uint8_t index, uint8_t total, uint32_t id, const std::string& name, size_t kept) {
  // Encodes the entry completely and passes on its first bytes. kept must not exceed the encoded
  // length, which is 11 plus the name.
  std::unique_ptr<Utp20Message> whole(listEntry(index, total, id, name));
  return new Utp20Message(pc, utpAddress, 'Y', 0x21, 'L', static_cast<uint16_t>(kept), whole->getPayload());
}

} // namespace

// A listing holds the sensor's access mutex: a cut, repeated or endless run of responses ends
// it with the wrong-reply result and keeps the entries read before.
TEST_F(InstallationModeControllerTest, DebugDataSourceListingEndsAtACutOrRepeatedResponse) {
  // A listing waits for its next response by the fixed time-outs; the shorter scale keeps the
  // cases quick and is set back at the end.
  setFixedTimeoutScaleForTests(0.05);
  const struct {
    const char* name;
    std::function<std::vector<Utp20Message*>()> replies;
    std::string list;
  } cases[] = {
      // index, total, id and size take 10 bytes, the name length 1, then the name.
      {"fixed fields cut", [] { return std::vector<Utp20Message*>{listEntry(1, 2, 1, "a"), cutListEntry(2, 2, 2, "b", 7)}; },
       "1a100 "},
      {"name length missing", [] { return std::vector<Utp20Message*>{listEntry(1, 2, 1, "a"), cutListEntry(2, 2, 2, "b", 10)}; },
       "1a100 "},
      {"name cut", [] { return std::vector<Utp20Message*>{listEntry(1, 2, 1, "a"), cutListEntry(2, 2, 2, "bcd", 12)}; },
       "1a100 "},
      {"first entry cut", [] { return std::vector<Utp20Message*>{cutListEntry(1, 1, 1, "a", 11)}; }, ""},
      {"index repeated",
       [] { return std::vector<Utp20Message*>{listEntry(1, 2, 1, "a"), listEntry(1, 2, 1, "a"), listEntry(2, 2, 2, "b")}; },
       "1a100 "},
      {"never the last",
       [] {
         std::vector<Utp20Message*> run;
         // The indexes run from 0 to 254 and then start over, so 255, which would be the last,
         // does not occur. The entry at i = 255 repeats index 0.
         for (int i = 0; i < 300; ++i) run.push_back(listEntry(static_cast<uint8_t>(i % 255), 255, 1, ""));
         return run;
       },
       std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer([replies = c.replies](const Utp20Message&) { return replies(); });
    // Starts empty, so a cut first entry has to leave it empty.
    std::list<Controller::DataSourceInfo> sources;
    std::bitset<1024> received;
    EXPECT_EQ(controller->_listDebugDataSources(sources, received), SENSOR_UNEXPECTED_REPLY);
    if (std::string(c.name) == "never the last") {
      // Indexes 0 to 254 are read once each, and the repeated index 0 ends the listing.
      EXPECT_EQ(sources.size(), 255u);
    } else {
      EXPECT_EQ(listText(sources), c.list);
    }
    // Drain what the sensor sent past the end, for the next case.
    for (int i = 0; i < 20; ++i) {
      // Waits briefly for a first leftover, then empties the mailbox without waiting. Leftovers
      // would otherwise be read as the answer to the next request.
      std::unique_ptr<Utp20Message> stray(driver.getSensor(address)->receiveMessage(2, 5));
      if (!stray) break;
      while (std::unique_ptr<Utp20Message>(driver.getSensor(address)->receiveMessage(2, 0))) {
      }
    }
  }
  setFixedTimeoutScaleForTests(1);
}

// The disable request's reply is not examined: a silent sensor gets the request once.
TEST_F(InstallationModeControllerTest, DisablingASilentSensorSendsTheRequestOnce) {
  answer([](const Utp20Message&) { return std::vector<Utp20Message*>{}; });
  // Nothing was enabled before; the request goes out all the same and the missing reply does not
  // change the result.
  EXPECT_EQ(controller->disableInstallationMode(), SENSOR_OK);
  EXPECT_TRUE(controller->waitForInstallationModeEnd(0));
  std::lock_guard<std::mutex> guard(requestsMutex);
  int disables = 0;
  // Counts the disable requests alone, so a repeated attempt after the time-out would make this 2.
  for (const auto& r : requests) disables += r->getType() == 'Y' && r->getCommand() == 'd' ? 1 : 0;
  EXPECT_EQ(disables, 1);
}

// A sensor that falls silent while running and comes back: the time of its first unanswered
// re-trigger stands however many more go unanswered, and the first answer clears it.
TEST_F(InstallationModeControllerTest, ASensorThatFallsSilentKeepsTheTimeOfItsFirstUnansweredRetrigger) {
  // Counts single attempts, so a re-trigger that is tried again adds more than one.
  const auto enables = [this] { return enableRequests().size(); };
  // Retriggering stays on here, unlike in other tests: the repeated enable requests are what meets
  // the silent sensor.
  ASSERT_EQ(controller->enableInstallationMode(0, nullptr, nullptr, nullptr, 0, 0), SENSOR_OK);
  // 0 stands for no unanswered re-trigger, so a real time can be told from it.
  EXPECT_EQ(controller->getRetriggerUnansweredSince(), 0u) << "an answered enable";
  // Read before the sensor is silenced, so the recorded time cannot lie before it.
  const uint64_t quiet = zent::utilities::TimeSource::getInstance()->currentTime();
  answer([](const Utp20Message&) { return std::vector<Utp20Message*>{}; });
  // A first re-trigger goes unanswered, then a second one.
  ASSERT_TRUE(zent::testing::eventually([&] { return controller->getRetriggerUnansweredSince() != 0; },
                                        std::chrono::seconds(30)));
  // Kept to compare with after further re-triggers have failed, which must not move it on.
  const uint64_t since = controller->getRetriggerUnansweredSince();
  EXPECT_GE(since, quiet);
  // The second re-trigger's three tries, and the third's first: the second has ended unanswered.
  const size_t silent = enables();
  ASSERT_TRUE(zent::testing::eventually([&] { return enables() > silent + 3; }, std::chrono::seconds(30)));
  EXPECT_EQ(controller->getRetriggerUnansweredSince(), since);
  // The sensor acknowledges again, and the next re-trigger that is answered sets the time back to
  // 0.
  answer(modeAnswers);
  ASSERT_TRUE(zent::testing::eventually([&] { return controller->getRetriggerUnansweredSince() == 0; },
                                        std::chrono::seconds(30)));
  // Nothing of it reached the caller: the run goes on.
  EXPECT_TRUE(Controller::isSensorInUse(controller.get()));
}
