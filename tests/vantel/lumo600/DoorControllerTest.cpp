/*
 * Checks the door and hall-sensor requests of DoorController, and the messages it receives
 * unasked, without a network. The fixture's scripted sensor supplies the reply, so a request can
 * be judged by its return code, by the output values it leaves behind and by the bytes it sent.
 * Unasked messages are built by hand and given to the static handlers or to the handler registry,
 * from where they reach the log sinks attached to the controller. A sink has to be attached before
 * the message is handed over, and the sinks keep copies that the tests compare afterwards.
 */
#include "vantel/lumo600/DoorController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/ScriptedSensor.h"
#include "vantel/lumo600/DataSinks.h"

using namespace zent::lumo600;
using zent::testing::bytes;
using zent::testing::ScriptedSensor;

namespace {

// Copies each record by value, so the tests can read it after the controller's call has returned.
// The two trailing numbers must be 0 for door states. A test clears the list between cases, since
// the sink stays attached for the whole table.
class DoorLog : public DoorStateSink {
public:
  // Detaching belongs in this destructor and not in the base: once this body has ended, the vector
  // is destroyed and a virtual call would no longer arrive at this class.
  ~DoorLog() override { detach(); }
  void processNewDoorState(DoorState* record, uint32_t a, uint32_t b) override {
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    states.push_back(*record);
  }
  std::vector<DoorState> states;
};

// The counterpart of the door log for hall-sensor records. It is a separate class because the
// controller offers the two kinds of state through separate sources.
class HallLog : public Sink<HallSensorState*> {
public:
  ~HallLog() override { detach(); }
  void processNewData(HallSensorState* record, uint32_t a, uint32_t b) override {
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    states.push_back(*record);
  }
  std::vector<HallSensorState> states;
};

class DoorControllerTest : public ::testing::Test {
protected:
  // Runs before each test, so every test has a fresh controller with no sinks attached and a
  // timeout that suits scripted replies.
  void SetUp() override {
    controller = std::make_unique<DoorController>(scripted.sensor());
    controller->setUtpTimeout(ScriptedSensor::answeredUtpTimeoutMs);
  }

  // Declared before the controller, and so destroyed after it: the controller was built on this
  // object's sensor.
  ScriptedSensor scripted;
  std::unique_ptr<DoorController> controller;
};

// Picture number 0x12345678 and time stamp 0x0807060504030201, then the rest.
std::string stamped(const std::string& rest) {
  // Both numbers travel low byte first: 78 56 34 12 reads as 0x12345678. The header is 12 bytes
  // long, so a payload's own fields start at offset 12.
  return bytes({0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8}) + rest;
}

} // namespace

// Runs each request against replies that are right, short, long, missing or of another code. On
// failure the output values must be left as they were, which is why the operations start them at
// values that no good reply in the table gives.
TEST_F(DoorControllerTest, EveryRequestJudgesItsReplyByTheTable) {
  using Op = zent::testing::ReplyCase<DoorController>::Op;
  // Area 0x0102 and door 0x0304 have four different bytes, so a swapped field or byte order would
  // show. The matching reply is count 1, then 2 1, then 4 3, then the leaves 100 and 0.
  const Op setDoor = [](DoorController& c, std::string&) { return c.setDoorState(0x0102, 0x0304, 100, 0); };
  // Left starts at 7 and right at 8, so the text "7/8" in the table means that neither was
  // written, even when the reply holds the left leaf and is cut before the right one.
  const Op getDoor = [](DoorController& c, std::string& out) {
    uint8_t left = 7, right = 8;
    const int r = c.getDoorState(0x0102, 0x0304, left, right);
    out = std::to_string(left) + "/" + std::to_string(right);
    return r;
  };
  // The reply need not repeat the state that was sent: the table accepts an echo of 2 and of 0 for
  // this same request, but not 3, which is out of range.
  const Op setHall = [](DoorController& c, std::string&) {
    return c.setHallSensorState(DoorController::hallSensorAutomatic);
  };
  // Reading is stricter than setting: 0 and 1 are accepted, while a reply of 2 is refused and
  // leaves the 9 in place.
  const Op getHall = [](DoorController& c, std::string& out) {
    uint8_t state = 9;
    const int r = c.getHallSensorState(state);
    out = std::to_string(state);
    return r;
  };
  const Op enable = [](DoorController& c, std::string&) { return c.enableHallSensor(); };
  const Op disable = [](DoorController& c, std::string&) { return c.disableHallSensor(); };
  // Starts at 9 to show an untouched output. The value itself is not limited to the known settings
  // here, as 5 is accepted; the reply's length of one byte is what counts.
  const Op getFunction = [](DoorController& c, std::string& out) {
    DoorController::HallSensorFunction function(9);
    const int r = c.getHallSensorFunction(function);
    out = std::to_string(function.getValue());
    return r;
  };
  // Here the echo has to match: function 1 is requested, so a reply holding 0 is refused although
  // its length is right.
  const Op setFunction = [](DoorController& c, std::string&) { return c.setHallSensorFunction(1); };

  // A row gives the name, the operation, the reply's type, version, code and payload, then the
  // expected result and output text. A type of 0 stands for no reply. For a read door the first
  // entry is taken without comparing its numbers with the request: {2, 9 0, 9 0, 30, 40, ...}
  // yields 30/40.
  const zent::testing::ReplyCase<DoorController> cases[] = {
      {"set door", &setDoor, 'D', 0x30, 'S', bytes({1, 2, 1, 4, 3, 100, 0}), SENSOR_OK, ""},
      {"set door, 6 bytes", &setDoor, 'D', 0x30, 'S', bytes({1, 2, 1, 4, 3, 100}), SENSOR_OK, ""},
      {"set door, 5 bytes", &setDoor, 'D', 0x30, 'S', bytes({1, 2, 1, 4, 3}), SENSOR_UNEXPECTED_REPLY, ""},
      {"set door, other command", &setDoor, 'D', 0x30, 'G', bytes({1, 2, 1, 4, 3, 100, 0}), SENSOR_UNEXPECTED_REPLY, ""},
      {"set door, no reply", &setDoor, 0, 0, 0, "", SENSOR_NO_REPLY, ""},
      {"get door", &getDoor, 'D', 0x30, 'G', bytes({1, 2, 1, 4, 3, 100, 50}), SENSOR_OK, "100/50"},
      {"get door, another door's entry", &getDoor, 'D', 0x30, 'G', bytes({2, 9, 0, 9, 0, 30, 40, 0, 0, 0, 0, 1, 1}), SENSOR_OK, "30/40"},
      {"get door, zero doors", &getDoor, 'D', 0x30, 'G', bytes({0, 2, 1, 4, 3, 100, 50}), SENSOR_UNEXPECTED_REPLY, "7/8"},
      {"get door, 4 bytes", &getDoor, 'D', 0x30, 'G', bytes({1, 2, 1, 4}), SENSOR_UNEXPECTED_REPLY, "7/8"},
      {"get door, cut before the right leaf", &getDoor, 'D', 0x30, 'G', bytes({1, 2, 1, 4, 3, 100}), SENSOR_UNEXPECTED_REPLY, "7/8"},
      {"get door, 3 bytes", &getDoor, 'D', 0x30, 'G', bytes({1, 2, 1}), SENSOR_UNEXPECTED_REPLY, "7/8"},
      {"get door, wrong version", &getDoor, 'D', 0x31, 'G', bytes({1, 2, 1, 4, 3, 100, 50}), SENSOR_UNEXPECTED_REPLY, "7/8"},
      {"set hall, echo 2", &setHall, 'D', 0x31, 'S', bytes({2}), SENSOR_OK, ""},
      {"set hall, echo 0", &setHall, 'D', 0x31, 'S', bytes({0}), SENSOR_OK, ""},
      {"set hall, echo 3", &setHall, 'D', 0x31, 'S', bytes({3}), SENSOR_UNEXPECTED_REPLY, ""},
      {"set hall, 2 bytes", &setHall, 'D', 0x31, 'S', bytes({2, 0}), SENSOR_UNEXPECTED_REPLY, ""},
      {"get hall, 1", &getHall, 'D', 0x31, 'G', bytes({1}), SENSOR_OK, "1"},
      {"get hall, 0", &getHall, 'D', 0x31, 'G', bytes({0}), SENSOR_OK, "0"},
      {"get hall, 2", &getHall, 'D', 0x31, 'G', bytes({2}), SENSOR_UNEXPECTED_REPLY, "9"},
      {"get hall, empty", &getHall, 'D', 0x31, 'G', "", SENSOR_UNEXPECTED_REPLY, "9"},
      {"get hall, no reply", &getHall, 0, 0, 0, "", SENSOR_NO_REPLY, "9"},
      {"enable", &enable, 'D', 0x31, 'E', "", SENSOR_OK, ""},
      {"enable, 1 byte", &enable, 'D', 0x31, 'E', bytes({0}), SENSOR_UNEXPECTED_REPLY, ""},
      {"enable, answered as disable", &enable, 'D', 0x31, 'D', "", SENSOR_UNEXPECTED_REPLY, ""},
      {"disable", &disable, 'D', 0x31, 'D', "", SENSOR_OK, ""},
      {"disable, wrong type", &disable, 'd', 0x31, 'D', "", SENSOR_UNEXPECTED_REPLY, ""},
      {"get function", &getFunction, 'D', 0x31, 'F', bytes({5}), SENSOR_OK, "5"},
      {"get function, 2 bytes", &getFunction, 'D', 0x31, 'F', bytes({5, 5}), SENSOR_UNEXPECTED_REPLY, "9"},
      {"set function", &setFunction, 'D', 0x31, 'H', bytes({1}), SENSOR_OK, ""},
      {"set function, other function", &setFunction, 'D', 0x31, 'H', bytes({0}), SENSOR_UNEXPECTED_REPLY, ""},
      {"set function, error reply", &setFunction, 'D', 0x31, '!', bytes({1}), SENSOR_UNEXPECTED_REPLY, ""},
  };
  // The rows hold pointers to the local operations above, so the table has to be run while these
  // are still in scope.
  zent::testing::runReplyCases(scripted, *controller, cases);
}

TEST_F(DoorControllerTest, RequestsCarryTheirFieldsInOrderOnTheApplicationChannel) {
  // An answer of other codes ends each exchange after its first attempt.
  scripted.answer('x', 0x10, 'X', "");
  // Looks at the sent bytes only. The return codes are thrown away because the scripted answer
  // fits none of the requests.
  const struct {
    std::function<void()> call;
    // Type, version and code as one text: "D\x30s" is 'D', 0x30, 's'. Some literals are split
    // because a hex escape takes every hex digit that follows: "\x31e" would be read as one
    // number, whereas 's', 'g' and 'h' end the escape.
    std::string codes;
    std::string payload;
  } cases[] = {
      {[&] { (void)controller->setDoorState(0x0102, 0x0304, 100, 50); }, "D\x30s", bytes({1, 2, 1, 4, 3, 100, 50})},
      {[&] {
         uint8_t l = 0, r = 0;
         (void)controller->getDoorState(0x0102, 0x0304, l, r);
       },
       "D\x30g", bytes({1, 2, 1, 4, 3})},
      {[&] { (void)controller->setHallSensorState(DoorController::hallSensorActive); }, "D\x31s", bytes({1})},
      {[&] {
         uint8_t s = 0;
         (void)controller->getHallSensorState(s);
       },
       "D\x31g", ""},
      {[&] { (void)controller->enableHallSensor(); }, "D\x31" "e", ""},
      {[&] { (void)controller->disableHallSensor(); }, "D\x31" "d", ""},
      {[&] {
         DoorController::HallSensorFunction f;
         (void)controller->getHallSensorFunction(f);
       },
       "D\x31" "f", ""},
      {[&] { (void)controller->setHallSensorFunction(1); }, "D\x31h", bytes({1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    c.call();
    scripted.expectOnlyRequest(2, c.codes, c.payload);
    // Scripted again so that the next request starts under the same conditions as the first.
    scripted.answer('x', 0x10, 'X', "");
  }
}

// After the 12 header bytes come a count and entries of 8 bytes: area, door, two skipped bytes,
// left and right. In the first case 2 1, 4 3, 9 9, 10, 20 gives area 0x0102, door 0x0304 and
// leaves 10/20. A payload thus needs 12 + 1 + 8 = 21 bytes to deliver anything, whatever count it
// announces.
TEST_F(DoorControllerTest, ASpontaneousDoorMessageDeliversItsFirstEntryOnly) {
  DoorLog log;
  // The controller is a source of door states and of hall-sensor states; the cast picks which of
  // the two this sink joins.
  log.attachSource(static_cast<DoorStateSource*>(controller.get()));
  const struct {
    const char* name;
    std::string payload;
    bool pushed;
    uint16_t area, door;
    uint8_t left, right;
  } cases[] = {
      {"two entries", stamped(bytes({2, 2, 1, 4, 3, 9, 9, 10, 20, 5, 0, 6, 0, 1, 1, 30, 40})), true, 0x0102, 0x0304, 10, 20},
      {"bytes 4 and 5 are not read", stamped(bytes({1, 1, 0, 2, 0, 0, 0, 100, 100})), true, 1, 2, 100, 100},
      {"more announced than held", stamped(bytes({200, 1, 0, 2, 0, 0, 0, 0, 100})), true, 1, 2, 0, 100},
      {"zero entries", stamped(bytes({0, 1, 0, 2, 0, 0, 0, 100, 100})), false, 0, 0, 0, 0},
      {"first entry cut short", stamped(bytes({1, 1, 0, 2, 0, 0, 0, 100})), false, 0, 0, 0, 0},
      {"no count", stamped(""), false, 0, 0, 0, 0},
      {"no time stamp", bytes({0x78, 0x56, 0x34, 0x12, 1, 2}), false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.states.clear();
    const Utp20Message message(ScriptedSensor::pc, 4, 'D', 0x30, '*', static_cast<uint16_t>(c.payload.size()),
                               c.payload.data());
    // The handler is static and gets the controller as an argument, so it can be called without
    // any driver or registration.
    DoorController::handleSpontaneousDoorMessage(controller.get(), &message);
    // Has to stop the test on a wrong size, because the first element is read below.
    ASSERT_EQ(log.states.size(), c.pushed ? 1u : 0u);
    if (!c.pushed) continue;
    const DoorState& s = log.states[0];
    EXPECT_EQ(s.getPictureNumber(), 0x12345678u);
    EXPECT_EQ(s.getTimestamp(), 0x0807060504030201ull);
    EXPECT_EQ(s.getFunctionArea(), c.area);
    EXPECT_EQ(s.getDoor(), c.door);
    EXPECT_EQ(s.getLeft(), c.left);
    EXPECT_EQ(s.getRight(), c.right);
  }
}

// The header is followed by the old status and then the new one, and the second byte is what the
// sink gets: {1, 0} delivers 0. With the old status alone nothing is delivered.
TEST_F(DoorControllerTest, ASpontaneousHallSensorMessageDeliversTheNewStatus) {
  HallLog log;
  log.attachSource(static_cast<HallSensorStateSource*>(controller.get()));
  const struct {
    const char* name;
    std::string payload;
    bool pushed;
    uint8_t state;
  } cases[] = {
      {"0 to 1", stamped(bytes({0, 1})), true, 1},
      {"1 to 0", stamped(bytes({1, 0})), true, 0},
      {"old status only", stamped(bytes({0})), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.states.clear();
    const Utp20Message message(ScriptedSensor::pc, 4, 'D', 0x31, '*', static_cast<uint16_t>(c.payload.size()),
                               c.payload.data());
    DoorController::handleSpontaneousHallSensorMessage(controller.get(), &message);
    ASSERT_EQ(log.states.size(), c.pushed ? 1u : 0u);
    if (!c.pushed) continue;
    EXPECT_EQ(log.states[0].getState(), c.state);
    EXPECT_EQ(log.states[0].getPictureNumber(), 0x12345678u);
    EXPECT_EQ(log.states[0].getTimestamp(), 0x0807060504030201ull);
  }
  // A door message does not reach the hall-sensor sinks, nor the reverse.
  DoorLog doors;
  doors.attachSource(static_cast<DoorStateSource*>(controller.get()));
  log.states.clear();
  const std::string payload = stamped(bytes({1, 1, 0, 2, 0, 0, 0, 100, 100}));
  const Utp20Message door(ScriptedSensor::pc, 4, 'D', 0x30, '*', static_cast<uint16_t>(payload.size()), payload.data());
  // Deliberately the wrong handler. The door payload's 9 bytes after the header would be long
  // enough for a hall status, so its length is no reason to drop it; the message's version, 0x30
  // instead of 0x31, is.
  DoorController::handleSpontaneousHallSensorMessage(controller.get(), &door);
  const std::string hall = stamped(bytes({0, 1}));
  const Utp20Message change(ScriptedSensor::pc, 4, 'D', 0x31, '*', static_cast<uint16_t>(hall.size()), hall.data());
  DoorController::handleSpontaneousDoorMessage(controller.get(), &change);
  EXPECT_TRUE(log.states.empty());
  EXPECT_TRUE(doors.states.empty());
}

// Sends the messages through the registry instead of calling the handlers directly, so a count of
// one in each log shows that both handlers were registered and that neither took the other's
// message.
TEST_F(DoorControllerTest, TheConstructorRegistersBothHandlersAndTheDestructorDetachesTheSinks) {
  DoorLog doors;
  HallLog halls;
  doors.attachSource(static_cast<DoorStateSource*>(controller.get()));
  halls.attachSource(static_cast<HallSensorStateSource*>(controller.get()));
  const std::string doorPayload = stamped(bytes({1, 1, 0, 2, 0, 0, 0, 100, 0}));
  const std::string hallPayload = stamped(bytes({0, 1}));
  const Utp20Message door(ScriptedSensor::pc, 4, 'D', 0x30, '*', static_cast<uint16_t>(doorPayload.size()),
                          doorPayload.data());
  const Utp20Message hall(ScriptedSensor::pc, 4, 'D', 0x31, '*', static_cast<uint16_t>(hallPayload.size()),
                          hallPayload.data());
  controller->getSpontaneousHandlers().forward(&door);
  controller->getSpontaneousHandlers().forward(&hall);
  EXPECT_EQ(doors.states.size(), 1u);
  EXPECT_EQ(halls.states.size(), 1u);
  // Destroys the controller while the sinks are still alive, the reverse of the other tests. Their
  // source must be null afterwards, or their own destructors would detach from a destroyed object.
  controller.reset();
  EXPECT_EQ(doors.getSource(), nullptr);
  EXPECT_EQ(halls.getSource(), nullptr);
}
