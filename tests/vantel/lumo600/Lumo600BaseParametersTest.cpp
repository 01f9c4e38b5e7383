// The sensor's configuration requests over the in-memory driver: the reply rules of the single
// requests against scripted replies, and lists, whole groups, flash and the immanent-data
// unlock against a simulated sensor.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/Lumo600Base.h"

using namespace zent::lumo600;
using zent::configuration::ParameterGroup;
using zent::sensorsim::ConfigurationState;
using zent::testing::InMemoryDriver;
using zent::testing::InMemorySimulatedSensor;

namespace {

constexpr uint8_t pc = 252;
const std::string address = "10.0.0.5#3";

// Builds a configuration reply on the heap. The receiver has to pass the pointer on: deliver()
// takes it over, and a message that is not delivered must be deleted. Whole-group replies use
// version 0x12 in place of the default.
Utp20Message* reply(uint8_t command, const std::string& payload, uint8_t version = 0x10) {
  return new Utp20Message(pc, 3, 'K', version, command, static_cast<uint16_t>(payload.size()), payload.data());
}

// Low byte first, so 0x0500 becomes the bytes 00 05. The le16(5) in some replies is another id,
// 0x0005.
std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// The cast to unsigned comes before the shift, so a negative value gives its two's complement
// bytes: -5 becomes FB FF FF FF.
std::string le32(int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return out;
}
// The payload of a 'D' description: ids, type, array size, total size, limits, default, update
// type, array default.
std::string description(uint16_t type, uint16_t arraySize, uint16_t totalSize, const std::string& arrayDefault,
                        uint16_t announcedDefault) {
  // The fields before the array default take 25 bytes: five 16-bit values, three 32-bit values,
  // the update type and the 16-bit announced length. That length is independent of arrayDefault's
  // real size, which lets a test announce more than it sends.
  return le16(0x0500) + le16(0x0400) + le16(type) + le16(arraySize) + le16(totalSize) + le32(-5) + le32(70000) +
         le32(7) + std::string(1, '\x03') + le16(announcedDefault) + arrayDefault;
}

// The device answers at once, so an exchange that expects an answer waits long for it, which a
// loaded machine needs; one that expects silence waits briefly.
constexpr int answeredUtpTimeoutMs = 5000;
// Unanswered requests are sent again, so a silent case costs this wait several times over.
constexpr int silentUtpTimeoutMs = 60;

// Runs a Lumo600Base on the in-memory driver, with the sensor's side played by a function that
// each test installs. That function runs on the driver's device thread, so whatever it captures
// has to be usable from there.
class ScriptedSensorTest : public ::testing::Test {
protected:
  // base is built on the sensor that the driver holds for this address, so the address is enabled
  // first.
  void SetUp() override {
    driver.enableAddress(address, nullptr);
    base = std::make_unique<Lumo600Base>(*driver.getSensor(address));
    base->setUtpTimeout(answeredUtpTimeoutMs);
  }
  // To be called before the request: true for a case with a reply of any kind, even a wrong one,
  // and false only where silence is expected.
  void expectAnswer(bool answered) { base->setUtpTimeout(answered ? answeredUtpTimeoutMs : silentUtpTimeoutMs); }
  // Removes the device function, which may capture this, before the fixture's members are
  // destroyed.
  void TearDown() override { driver.setDevice(nullptr); }

  // Every request gets what answer makes of it (nothing for null), after delayMs.
  void answerWith(std::function<Utp20Message*(const Utp20Message&)> answer, int delayMs = 0) {
    driver.setDevice([answer, delayMs, this](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      // Recorded before the delay and before the answer is made, so an unanswered request is
      // listed too, and so is each repetition.
      commands.push_back(static_cast<char>(sent.message.getCommand()));
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      // The reply goes back on the level the request came in on; a null answer is not delivered,
      // which the caller sees as silence.
      if (Utp20Message* message = answer(sent.message)) d.deliver(sent.level, address, message);
    });
  }
  void answerAlways(const std::function<Utp20Message*()>& make) {
    // make runs anew for each request, because a delivered message is given away and cannot be
    // used twice.
    answerWith([make](const Utp20Message&) { return make(); });
  }

  // Written by the device thread, read once an exchange is over; declared before the driver, so
  // that it outlives the device thread, which the driver's destruction joins.
  std::vector<char> commands;
  InMemoryDriver driver;
  std::unique_ptr<Lumo600Base> base;
};

} // namespace

// The record owns its array default through a unique_ptr, so copying has to make a second buffer;
// the checks therefore compare content and address.
TEST(ParameterRecordsTest, InfoOwnsItsArrayDefaultAndCopiesIt) {
  Lumo600Base::ParameterInfo fresh;
  EXPECT_TRUE(fresh.name.empty());
  EXPECT_EQ(fresh.dataType, ParameterGroup::UBYTE);
  EXPECT_EQ(fresh.arraySize, 0);
  EXPECT_EQ(fresh.totalSize, 0);
  // The OR of the three is 0 only if each of them is 0.
  EXPECT_EQ(fresh.minValue | fresh.maxValue | fresh.defaultValue, 0);
  EXPECT_FALSE(fresh.arrayDefault);
  EXPECT_EQ(fresh.updateType, ParameterGroup::UPDATE_TYPE_2);

  Lumo600Base::ParameterInfo info;
  info.name = "text";
  info.arraySize = 4;
  info.totalSize = 4;
  // The sizes are set first, because totalSize gives the buffer its length: 2 bytes arrive, 4 are
  // held, and the last 2 are zero.
  info.setArrayDefault(reinterpret_cast<const uint8_t*>("ab"), 2);
  ASSERT_TRUE(info.arrayDefault);
  EXPECT_EQ(std::memcmp(info.arrayDefault.get(), "ab\0\0", 4), 0) << "zero-filled past what arrived";

  Lumo600Base::ParameterInfo copy(info);
  ASSERT_TRUE(copy.arrayDefault);
  EXPECT_NE(copy.arrayDefault.get(), info.arrayDefault.get());
  EXPECT_EQ(std::memcmp(copy.arrayDefault.get(), "ab\0\0", 4), 0);
  EXPECT_EQ(copy.name, "text");

  // An assignment that released the old buffer before copying would lose the bytes when source and
  // target are the same record.
  auto& same = info;
  info = same;
  ASSERT_TRUE(info.arrayDefault);
  EXPECT_EQ(std::memcmp(info.arrayDefault.get(), "ab\0\0", 4), 0);

  // A scalar's copy has no array default, whatever its source holds.
  info.arraySize = 1;
  fresh = info;
  EXPECT_FALSE(fresh.arrayDefault);

  // An array default put in from outside is copied at the total size.
  Lumo600Base::ParameterInfo outside;
  outside.arraySize = 3;
  outside.totalSize = 3;
  // Set without setArrayDefault(), so the copy has to take the length from totalSize.
  outside.arrayDefault = std::make_unique<unsigned char[]>(3);
  std::memcpy(outside.arrayDefault.get(), "xyz", 3);
  const Lumo600Base::ParameterInfo outsideCopy = outside;
  ASSERT_EQ(outsideCopy.getArrayDefaultLength(), 3);
  EXPECT_EQ(std::memcmp(outsideCopy.arrayDefault.get(), "xyz", 3), 0);

  // At most 256 bytes, whatever the description claims.
  Lumo600Base::ParameterInfo large;
  large.arraySize = 300;
  large.totalSize = 300;
  const std::vector<uint8_t> bytes(300, 0x5A);
  // The buffer stops at 256 although totalSize claims 300, so code that walks it has to go by
  // getArrayDefaultLength() and not by totalSize.
  large.setArrayDefault(bytes.data(), 300);
  EXPECT_EQ(large.getArrayDefaultLength(), 256);
  const Lumo600Base::ParameterInfo largeCopy = large;
  EXPECT_EQ(largeCopy.getArrayDefaultLength(), 256);
}

TEST(ParameterRecordsTest, ValueHoldsAtMost256Bytes) {
  Lumo600Base::ParameterValue empty;
  EXPECT_EQ(empty.getLen(), 0);
  EXPECT_EQ(empty.getDefinedLen(), 0);
  const Lumo600Base::ParameterValue value(3, 16, "abc");
  // value holds 3 bytes of a parameter defined with 16. out has room for 4, so getValue() may copy
  // only the held bytes and not the defined size.
  char out[4] = "...";
  EXPECT_EQ(value.getValue(out), out);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(value.getDefinedLen(), 16);
  const std::vector<char> bytes(400, 'q');
  const Lumo600Base::ParameterValue clipped(400, 400, bytes.data());
  EXPECT_EQ(clipped.getLen(), 256);
}

TEST_F(ScriptedSensorTest, SingleRequestsJudgeTheirReplies) {
  using Op = std::function<SENSOR_RESULT(Lumo600Base&)>;
  std::string name = "kept";
  Lumo600Base::ParameterInfo info;
  const Op paramName = [&](Lumo600Base& b) { return b.getParameterName(0x0500, 0x0400, name); };
  const Op groupName = [&](Lumo600Base& b) { return b.getGroupName(0x0500, name); };
  const Op describe = [&](Lumo600Base& b) { return b.describeParameterWithoutName(0x0500, 0x0400, info); };
  // Type 11 is read as UBYTE_ARRAY, with 4 elements in 4 bytes and the default "wxyz"; the update
  // type byte 3 gives UPDATE_TYPE_3.
  const std::string fullDescription = description(11, 4, 4, "wxyz", 4);
  // A parameter name reply needs 6 bytes before its text (two ids and a length) and a group name
  // reply 4, so 5 and 3 bytes are rejected. A name announced with 9 bytes but holding 3 is
  // accepted as "xyz". The ids in the good name replies, 0x0005 and 0x0004, are not the requested
  // ones, so these rows also show that names are taken without a match of ids.
  const struct {
    const char* what;
    Op op;
    std::function<Utp20Message*()> answer;
    SENSOR_RESULT result;
    std::string name;
  } cases[] = {
      {"parameter name up to its zero", paramName, [] { return reply('M', le16(5) + le16(4) + le16(6) + std::string("ab\0cd!", 6)); }, SENSOR_OK, "ab"},
      {"parameter name shorter than announced", paramName, [] { return reply('M', le16(5) + le16(4) + le16(9) + "xyz"); }, SENSOR_OK, "xyz"},
      {"parameter name reply of 5 bytes", paramName, [] { return reply('M', std::string(5, '\0')); }, SENSOR_UNEXPECTED_REPLY, "kept"},
      {"parameter name as error reply", paramName, [] { return reply('!', le16(5) + le16(4) + le16(0)); }, SENSOR_UNEXPECTED_REPLY, "kept"},
      {"parameter name, no reply", paramName, [] { return nullptr; }, SENSOR_NO_REPLY, "kept"},
      {"group name", groupName, [] { return reply('N', le16(5) + le16(13) + "communication"); }, SENSOR_OK, "communication"},
      {"group name reply of 3 bytes", groupName, [] { return reply('N', std::string(3, '\0')); }, SENSOR_UNEXPECTED_REPLY, "kept"},
      {"group name of version 0x12", groupName, [] { return reply('N', le16(5) + le16(1) + "c", 0x12); }, SENSOR_UNEXPECTED_REPLY, "kept"},
      {"description", describe, [fullDescription] { return reply('D', fullDescription); }, SENSOR_OK, "kept"},
      {"description of 4 bytes", describe, [] { return reply('D', le16(5) + le16(4)); }, SENSOR_UNEXPECTED_REPLY, "kept"},
      {"description of 24 bytes", describe, [fullDescription] { return reply('D', fullDescription.substr(0, 24)); }, SENSOR_UNEXPECTED_REPLY, "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The operations write to name and info by reference, so both are reset for each row; "kept"
    // afterwards means that the call did not touch the name.
    name = "kept";
    info = Lumo600Base::ParameterInfo();
    answerAlways(c.answer);
    expectAnswer(c.result != SENSOR_NO_REPLY);
    EXPECT_EQ(c.op(*base), c.result);
    EXPECT_EQ(name, c.name);
    // std::function objects cannot be compared with each other, but each lambda has a type of its
    // own, so the stored type tells the describe rows from the rest.
    if (c.op.target_type() == describe.target_type() && c.result == SENSOR_OK) {
      EXPECT_EQ(info.dataType, ParameterGroup::UBYTE_ARRAY);
      EXPECT_EQ(info.arraySize, 4);
      EXPECT_EQ(info.totalSize, 4);
      EXPECT_EQ(info.minValue, -5);
      EXPECT_EQ(info.maxValue, 70000);
      EXPECT_EQ(info.defaultValue, 7);
      EXPECT_EQ(info.updateType, ParameterGroup::UPDATE_TYPE_3);
      ASSERT_TRUE(info.arrayDefault);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(info.arrayDefault.get()), 4), "wxyz");
    } else if (c.op.target_type() == describe.target_type()) {
      EXPECT_EQ(info.totalSize, 0) << "nothing taken from a rejected description";
    }
  }
}

TEST_F(ScriptedSensorTest, DescriptionsBoundTheirArrayDefaults) {
  // A scalar's array default is not read, and the old one goes.
  Lumo600Base::ParameterInfo info;
  // info starts with an array default of its own, so the null pointer afterwards shows that a
  // scalar's description removes it.
  info.arraySize = 2;
  info.totalSize = 2;
  info.setArrayDefault(reinterpret_cast<const uint8_t*>("zz"), 2);
  answerAlways([] { return reply('D', description(0, 1, 1, "q", 1)); });
  ASSERT_EQ(base->describeParameterWithoutName(0x0500, 0x0400, info), SENSOR_OK);
  EXPECT_FALSE(info.arrayDefault);

  // Announced beyond the payload and beyond 256 bytes: what arrived, in 256 zero-filled bytes.
  answerAlways([] { return reply('D', description(11, 400, 400, std::string(10, 'a'), 400)); });
  // 400 bytes are announced and 10 arrive: indexes 0 to 9 hold 'a' and 10 to 255 are zero.
  ASSERT_EQ(base->describeParameterWithoutName(0x0500, 0x0400, info), SENSOR_OK);
  ASSERT_EQ(info.getArrayDefaultLength(), 256);
  EXPECT_EQ(info.arrayDefault[9], 'a');
  EXPECT_EQ(info.arrayDefault[10], 0);
  EXPECT_EQ(info.arrayDefault[255], 0);

  // Without the name flag one request goes out; with it the name follows.
  commands.clear();
  ASSERT_EQ(base->describeParameter(0x0500, 0x0400, info, false), SENSOR_OK);
  EXPECT_TRUE(info.name.empty());
  EXPECT_EQ(std::string(commands.begin(), commands.end()), "d");
  // Both requests reach the same function, which tells them apart by command: 'd' gets a scalar's
  // description, the 'm' after it a name.
  answerWith([](const Utp20Message& request) {
    return request.getCommand() == 'd' ? reply('D', description(0, 1, 1, "", 0))
                                       : reply('M', le16(5) + le16(4) + le16(4) + "name");
  });
  commands.clear();
  ASSERT_EQ(base->describeParameter(0x0500, 0x0400, info, true), SENSOR_OK);
  EXPECT_EQ(info.name, "name");
  EXPECT_EQ(std::string(commands.begin(), commands.end()), "dm");
}

TEST_F(ScriptedSensorTest, ValueReadsStayWithinTheCapacity) {
  // Returns a function that builds the reply for the given length. Each value byte is 'v', so that
  // the copied bytes can be counted in the buffer.
  const auto value = [](uint16_t length) {
    return [length] { return reply('G', le16(0x0500) + le16(0x0400) + le16(length) + std::string(length, 'v')); };
  };
  // Capacity 0 selects the overload without a capacity, which takes up to 256 bytes. A value that
  // does not fit is refused whole: no byte is copied and the length becomes 0.
  const struct {
    const char* what;
    uint16_t valueLength;
    uint16_t capacity;  // 0: the form without one
    SENSOR_RESULT result;
    uint16_t length;
  } cases[] = {
      {"fits", 4, 4, SENSOR_OK, 4},
      {"one byte more than the buffer", 5, 4, SENSOR_UNEXPECTED_REPLY, 0},
      {"256 bytes without capacity", 256, 0, SENSOR_OK, 256},
      {"257 bytes without capacity", 257, 0, SENSOR_UNEXPECTED_REPLY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answerAlways(value(c.valueLength));
    // 300 bytes are more than the longest value of 257, so a copy that goes too far still lands in
    // the buffer and is counted; '.' marks what was not written.
    std::vector<char> buffer(300, '.');
    uint16_t length = 99;
    const SENSOR_RESULT result =
        c.capacity == 0 ? base->getConfigurationParameter(0x0500, 0x0400, buffer.data(), length, false)
                        : base->getConfigurationParameter(0x0500, 0x0400, buffer.data(), c.capacity, length, false);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(length, c.length);
    const size_t written = static_cast<size_t>(std::count(buffer.begin(), buffer.end(), 'v'));
    EXPECT_EQ(written, c.result == SENSOR_OK ? c.valueLength : 0u);
  }
}

TEST_F(ScriptedSensorTest, WritesTakeRejectionsAsTheCallerAsks) {
  const auto acknowledge = [](uint16_t parameter) {
    return [parameter] { return reply('S', le16(0x0500) + le16(parameter) + le16(1)); };
  };
  const std::function<Utp20Message*()> refuse = [] { return reply('!', le16(0x0500) + le16(0x0400)); };
  // A refusal is a '!' reply with group and parameter id. It sets rejected in both forms, and
  // acceptRejection decides whether the result is SENSOR_OK. A '!' reply of one byte is no refusal
  // and counts as unexpected. A reply, even a wrong one, ends the call after one sending, while
  // silence leads to 9.
  const struct {
    const char* what;
    std::function<Utp20Message*()> answer;
    bool acceptRejection;
    SENSOR_RESULT result;
    bool rejected;
    int sends;
  } cases[] = {
      {"acknowledged", acknowledge(0x0400), false, SENSOR_OK, false, 1},
      {"acknowledged for another parameter", acknowledge(0x0401), false, SENSOR_UNEXPECTED_REPLY, false, 1},
      {"acknowledgement without the parameter id", [] { return reply('S', le16(0x0500)); }, false,
       SENSOR_UNEXPECTED_REPLY, false, 1},
      {"rejected, not accepted", refuse, false, SENSOR_UNEXPECTED_REPLY, true, 1},
      {"rejected, accepted", refuse, true, SENSOR_OK, true, 1},
      {"error reply of one byte", [] { return reply('!', "x"); }, true, SENSOR_UNEXPECTED_REPLY, false, 1},
      {"never answered", [] { return nullptr; }, true, SENSOR_NO_REPLY, false, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answerAlways(c.answer);
    expectAnswer(c.result != SENSOR_NO_REPLY);
    const int before = driver.sentCount();
    // Starts as the opposite of what the row expects, so a call that does not set it fails the
    // check.
    bool rejected = !c.rejected;
    const SENSOR_RESULT result = c.acceptRejection
                                     ? base->setConfigurationParameterIfKnown(0x0500, 0x0400, "z", 1, rejected, true)
                                     : base->_setConfigurationParameter(0x0500, 0x0400, "z", 1, true, false, rejected);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rejected, c.rejected);
    // sentCount() runs on through the whole test, so each row takes the difference.
    EXPECT_EQ(driver.sentCount() - before, c.sends);
  }
  answerAlways(refuse);
  EXPECT_EQ(base->setConfigurationParameter(0x0500, 0x0400, "z", 1, false), SENSOR_UNEXPECTED_REPLY);
}

TEST_F(ScriptedSensorTest, FlashAndLockCommandsWantAnEmptyAcknowledgement) {
  using Op = SENSOR_RESULT (Lumo600Base::*)();
  // Each command wants its own letter back in upper case with an empty payload. An empty '!' means
  // SENSOR_ERROR for the save but is unexpected for the restore, and a '!' with bytes is
  // unexpected for the save as well.
  const struct {
    const char* what;
    Op op;
    std::function<Utp20Message*()> answer;
    SENSOR_RESULT result;
  } cases[] = {
      {"save", &Lumo600Base::saveConfigurationToFlash, [] { return reply('W', ""); }, SENSOR_OK},
      {"save failed", &Lumo600Base::saveConfigurationToFlash, [] { return reply('!', ""); }, SENSOR_ERROR},
      {"save, error with payload", &Lumo600Base::saveConfigurationToFlash, [] { return reply('!', "ab"); }, SENSOR_UNEXPECTED_REPLY},
      {"save, acknowledgement with payload", &Lumo600Base::saveConfigurationToFlash, [] { return reply('W', "a"); }, SENSOR_UNEXPECTED_REPLY},
      {"restore", &Lumo600Base::restoreConfigurationFromFlash, [] { return reply('R', ""); }, SENSOR_OK},
      {"restore, error", &Lumo600Base::restoreConfigurationFromFlash, [] { return reply('!', ""); }, SENSOR_UNEXPECTED_REPLY},
      {"activate", &Lumo600Base::activateConfiguration, [] { return reply('A', ""); }, SENSOR_OK},
      {"activate, wrong acknowledgement", &Lumo600Base::activateConfiguration, [] { return reply('R', ""); }, SENSOR_UNEXPECTED_REPLY},
      {"lock", &Lumo600Base::lockImmanentData, [] { return reply('J', ""); }, SENSOR_OK},
      {"lock, no reply", &Lumo600Base::lockImmanentData, [] { return nullptr; }, SENSOR_NO_REPLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answerAlways(c.answer);
    expectAnswer(c.result != SENSOR_NO_REPLY);
    EXPECT_EQ((base.get()->*c.op)(), c.result);
  }

  // The save waits far beyond the UTP time-out for its acknowledgement; the others do not. The
  // save's comes after 200 ms, three UTP time-outs and more. The activation's comes once the
  // activation has given up, or after three seconds, which it sees only if it waits that long.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  // Shared with the device function, which may still be waiting on the gate when the test body
  // ends.
  const auto gate = std::make_shared<Gate>();
  driver.setDevice([gate](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    const auto command = static_cast<uint8_t>(sent.message.getCommand());
    if (command == 'w') {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } else {
      std::unique_lock<std::mutex> lock(gate->mutex);
      // The predicate covers a gate that was opened before the wait began and wake-ups without a
      // cause.
      gate->opened.wait_for(lock, std::chrono::seconds(3), [&gate] { return gate->open; });
    }
    // In ASCII an upper-case letter lies 32 below its lower-case one, so 'w' (119) is answered
    // with 'W' (87).
    d.deliver(sent.level, address, reply(static_cast<uint8_t>(command - 32), ""));
  });
  base->setUtpTimeout(silentUtpTimeoutMs);
  EXPECT_EQ(base->saveConfigurationToFlash(), SENSOR_OK);
  EXPECT_EQ(base->activateConfiguration(), SENSOR_NO_REPLY);
  {
    // open changes under the mutex that the waiting thread checks it with, so the notification
    // cannot fall between its check and its wait.
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
}

TEST_F(ScriptedSensorTest, AGroupPartThatLacksItsValueIsDiscarded) {
  const auto part = [](uint16_t number, uint16_t id, uint16_t announced, const std::string& value) {
    return le16(0x0A00) + le16(number) + le16(2) + le16(id) + le16(4) + le16(announced) + value;
  };
  driver.setDevice([&part](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    // Part 1 announces 4 bytes and carries 2, so it is dropped and not marked as received. Part 2
    // is the last one and still ends the exchange, whose result reports the dropped part.
    d.deliver(sent.level, address, reply('G', part(1, 0x0001, 4, "ab"), 0x12));
    d.deliver(sent.level, address, reply('G', part(2, 0x0002, 4, "abcd"), 0x12));
  });
  Lumo600Base::GroupParameterValues values;
  Lumo600Base::ReceivedParts received;
  uint16_t count = 0;
  EXPECT_EQ(base->_readAllGroupParameters(0x0A00, values, false, false, received, count), SENSOR_INCONSISTENT_REPLY);
  EXPECT_EQ(values.size(), 1u);
  EXPECT_EQ(values.count(0x0002), 1u);
  EXPECT_EQ(received.count(), 1u);
}

namespace {

// Answers with every puzzle byte plus one, and counts its calls.
struct PlusOneSolver : ImmanentDataKeySolver {
  // answer needs room for length bytes. The sum is cut to 8 bits, so a puzzle byte of 255 gives 0.
  bool solveKeyPuzzle(const unsigned char* puzzle, uint16_t length, unsigned char* answer) override {
    ++calls;
    for (uint16_t i = 0; i < length; ++i) answer[i] = static_cast<unsigned char>(puzzle[i] + 1);
    return true;
  }
  int calls = 0;
};

// The solver is set for the class, not for one object, and would otherwise stay behind for later
// tests. The destructor removes it even when an ASSERT returns early. The solver has to be
// declared before its scope, so that it outlives it.
struct SolverScope {
  explicit SolverScope(ImmanentDataKeySolver* solver) { Lumo600Base::setImmanentDataKeySolver(solver); }
  ~SolverScope() { Lumo600Base::setImmanentDataKeySolver(nullptr); }
};

} // namespace

TEST_F(ScriptedSensorTest, TheUnlockSendsTheSolversAnswerOrNothing) {
  std::string answerSeen;
  // Plays a sensor in two steps: 'k' gets the given puzzle reply, and a request with another
  // command is taken as the answer, kept in answerSeen and acknowledged with 'I'.
  const auto sensorWithPuzzle = [&answerSeen](std::string puzzleReply) {
    return [&answerSeen, puzzleReply](const Utp20Message& request) -> Utp20Message* {
      if (request.getCommand() == 'k') return reply('K', puzzleReply);
      answerSeen.assign(request.getPayload(), request.getPayloadLen());
      return reply('I', "");
    };
  };
  PlusOneSolver solver;

  answerWith(sensorWithPuzzle(le16(3) + "abc"));
  // Without a solver the call fails before it asks for the puzzle, so no command is recorded.
  EXPECT_EQ(base->unlockImmanentData(), SENSOR_ERROR) << "no solver";
  EXPECT_TRUE(commands.empty());

  SolverScope scope(&solver);
  EXPECT_EQ(base->unlockImmanentData(), SENSOR_OK);
  // The answer goes out in the puzzle's form, a 16-bit length and then the bytes: "abc" with one
  // added to each is "bcd".
  EXPECT_EQ(answerSeen, le16(3) + "bcd");
  EXPECT_EQ(std::string(commands.begin(), commands.end()), "ki");

  // Puzzle replies that must not be answered: one too short for its own 16-bit length, one that
  // announces 5 bytes and holds 3, and one that is complete but has 101 bytes.
  const struct {
    const char* what;
    std::string puzzleReply;
  } refused[] = {
      {"one payload byte", "\x03"},
      {"shorter than announced", le16(5) + "abc"},
      {"101 bytes", le16(101) + std::string(101, 'p')},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    commands.clear();
    answerWith(sensorWithPuzzle(c.puzzleReply));
    EXPECT_EQ(base->unlockImmanentData(), SENSOR_UNEXPECTED_REPLY);
    EXPECT_EQ(std::string(commands.begin(), commands.end()), "k") << "no answer sent";
  }
  commands.clear();
  // The form that takes a ready answer refuses 101 bytes itself, before a request goes out.
  const std::vector<unsigned char> longAnswer(101, 1);
  EXPECT_EQ(base->unlockImmanentData(101, longAnswer.data()), SENSOR_ERROR);
  EXPECT_TRUE(commands.empty());
}

// Against the simulated sensor.

namespace {

// Runs Lumo600Base against a simulated sensor whose configuration and faults a test changes
// through state. The sensor's side uses that state as well, so helpers and tests lock its mutex
// for each access.
class SimulatedConfigurationTest : public ::testing::Test {
protected:
  SimulatedConfigurationTest()
      : state(zent::sensorsim::addConfigurationHandlers(sim.simulated)), base(sim.sensor()) {
    base.setUtpTimeout(answeredUtpTimeoutMs);
  }

  // A group that only the sensor has, with parameters 1 to n of one byte each (value = id).
  void addSensorOnlyGroup(uint16_t groupId, uint16_t n) {
    std::lock_guard<std::mutex> guard(state->mutex);
    for (uint16_t id = 1; id <= n; ++id) {
      ConfigurationState::SensorOnlyParameter p;
      p.groupName = "extra";
      p.name = "p" + std::to_string(id);
      // The value is one byte, so it equals the id only up to 255.
      p.value = {static_cast<uint8_t>(id)};
      state->sensorOnly[{groupId, id}] = p;
    }
  }
  void setPartFault(ConfigurationState::PartFault::Kind kind, int part, int requests) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // requests is how many requests the fault hits, with 0 for every one. The counter restarts
    // with it, so groupRequests() counts from this call on.
    state->partFault = {kind, part, requests};
    state->groupRequests = 0;
  }
  int groupRequests() {
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->groupRequests;
  }

  // The order matters: the handlers are added to sim and base is built on its sensor, so sim has
  // to be constructed first and destroyed last.
  InMemorySimulatedSensor sim;
  std::shared_ptr<ConfigurationState> state;
  Lumo600Base base;
};

} // namespace

// The list calls treat their containers differently: the group ids replace what the set held,
// while the parameter ids are added to it. A caller that wants one group's ids alone has to pass
// an empty set.
TEST_F(SimulatedConfigurationTest, ListsFillTheirContainersAsTheyShould) {
  addSensorOnlyGroup(0x7000, 2);
  std::set<uint16_t> groups{0x4242};
  ASSERT_EQ(base.getParameterGroupIds(groups), SENSOR_OK);
  EXPECT_EQ(groups.size(), 18u) << "emptied first: 17 groups and the sensor's own";
  EXPECT_EQ(groups.count(0x4242), 0u);

  std::set<uint16_t> ids{0x9999};
  ASSERT_EQ(base.getParameterIds(0x0D00, ids), SENSOR_OK);
  EXPECT_EQ(ids, (std::set<uint16_t>{0x0000, 0x0001, 0x0002, 0x9999})) << "added to what was there";

  std::map<uint16_t, std::string> named;
  ASSERT_EQ(base.getParameterGroups(named), SENSOR_OK);
  EXPECT_EQ(named.size(), 18u);
  EXPECT_EQ(named[0x0A00], "counting");
  EXPECT_EQ(named[0x7000], "extra");

  Lumo600Base::GroupParameterInfos infos;
  ASSERT_EQ(base.getParameterInfos(0x0D00, infos, true), SENSOR_OK);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0x0002].name, "obstaclebitmap");
  EXPECT_EQ(infos[0x0002].totalSize, 80);
  EXPECT_TRUE(infos[0x0002].arrayDefault);

  // A short list is taken as far as it goes.
  sim.simulated.setFault('K', 0x10, 'o', zent::sensorsim::Fault::replacing('K', 0x10, 'O', {5, 0, 0x00, 0x01, 0x00, 0x02}));
  ASSERT_EQ(base.getParameterGroupIds(groups), SENSOR_OK);
  EXPECT_EQ(groups, (std::set<uint16_t>{0x0100, 0x0200}));
}

TEST_F(SimulatedConfigurationTest, AWholeGroupComesBackWithEveryPart) {
  Lumo600Base::GroupParameterValues values;
  ASSERT_EQ(base.readAllGroupParameters(0x0A00, values, false, false), SENSOR_OK);
  EXPECT_EQ(values.size(), 161u);
  // All 161 values arrive for one request; a second one would mean that a part was missed.
  EXPECT_EQ(groupRequests(), 1);
  Lumo600Base::GroupParameterInfos infos;
  ASSERT_EQ(base.describeAllGroupParametersWithoutNames(0x0100, infos), SENSOR_OK);
  ASSERT_EQ(infos.size(), 25u);
  EXPECT_EQ(infos[0x0002].totalSize, 16);
  EXPECT_EQ(infos[0x0002].dataType, ParameterGroup::SBYTE_ARRAY);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(infos[0x0002].arrayDefault.get())), "00_00000");
  EXPECT_TRUE(infos[0x0002].name.empty());

  // The serial number, cut to its text, and an empty value where a parameter holds its default.
  ASSERT_EQ(base.readAllGroupParameters(0x0100, values, true, true), SENSOR_OK);
  // One byte more than the parameter's 16, so a zero follows the text even at full length.
  char serial[17] = {};
  values[0x0002].getValue(serial);
  EXPECT_EQ(std::string(serial, values[0x0002].getLen()), "SN-MEM");
  // Cutting the value to its text shortens the held length to 6 and leaves the defined length at
  // 16.
  EXPECT_EQ(values[0x0002].getDefinedLen(), 16);
  EXPECT_EQ(values[0x0000].getLen(), 0) << "sensornamelong holds its default";
}

// Parts from repeated requests add up until as many are received as announced. The read gives up
// after three requests in a row without a new part: with part 3 always lost, request 1 brings four
// parts and requests 2 to 4 nothing new, which makes 4 requests.
TEST_F(SimulatedConfigurationTest, TheGroupSchemeRetriesWhileNewPartsCome) {
  using Kind = ConfigurationState::PartFault::Kind;
  addSensorOnlyGroup(0x7000, 5);
  const struct {
    const char* what;
    Kind kind;
    int part;
    int requests;  // 0: every request
    SENSOR_RESULT values, descriptions;
    int valueRequests, descriptionRequests;
  } cases[] = {
      {"part 3 lost once", Kind::Lost, 3, 1, SENSOR_OK, SENSOR_OK, 2, 2},
      {"part 5 lost once", Kind::Lost, 5, 1, SENSOR_OK, SENSOR_OK, 2, 2},
      {"part 3 always lost", Kind::Lost, 3, 0, SENSOR_INCOMPLETE_REPLY, SENSOR_INCOMPLETE_REPLY, 4, 4},
      {"contradicting count once", Kind::ContradictingCount, 2, 1, SENSOR_OK, SENSOR_OK, 2, 2},
      {"contradicting count always", Kind::ContradictingCount, 2, 0, SENSOR_INCONSISTENT_REPLY,
       SENSOR_INCONSISTENT_REPLY, 4, 4},
      {"part numbered 1028 once", Kind::NumberAbove1023, 4, 1, SENSOR_OK, SENSOR_OK, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setPartFault(c.kind, c.part, c.requests);
    Lumo600Base::GroupParameterValues values{{0x4444, {}}};
    EXPECT_EQ(base.readAllGroupParameters(0x7000, values, false, false), c.values);
    EXPECT_EQ(groupRequests(), c.valueRequests);
    EXPECT_EQ(values.count(0x4444), 0u) << "emptied first";
    if (c.values == SENSOR_OK) {
      ASSERT_EQ(values.size(), 5u);
      uint8_t byte = 0;
      values[3].getValue(&byte);
      EXPECT_EQ(byte, 3);
    }
    // Set again, so that the description read meets the fault from its first request and is
    // counted from 0.
    setPartFault(c.kind, c.part, c.requests);
    Lumo600Base::GroupParameterInfos infos;
    EXPECT_EQ(base.describeAllGroupParametersWithoutNames(0x7000, infos), c.descriptions);
    EXPECT_EQ(groupRequests(), c.descriptionRequests);
    if (c.descriptions == SENSOR_OK) {
      EXPECT_EQ(infos.size(), 5u);
    }
  }
}

TEST_F(SimulatedConfigurationTest, OneExchangeReportsWhatItsPartsSay) {
  using Kind = ConfigurationState::PartFault::Kind;
  addSensorOnlyGroup(0x7000, 5);
  // An exchange ends with the part whose number equals the count, here 5, whether or not the
  // others came. With part 3 lost it gives SENSOR_OK although 4 of 5 are received, so a caller has
  // to compare received with count to find the gap. With part 5 lost it waits in vain and is
  // incomplete.
  const struct {
    const char* what;
    Kind kind;
    int part;
    SENSOR_RESULT result;
    size_t received;
  } cases[] = {
      {"every part", Kind::None, 0, SENSOR_OK, 5},
      {"part 3 lost: the last part ends it", Kind::Lost, 3, SENSOR_OK, 4},
      {"last part lost", Kind::Lost, 5, SENSOR_INCOMPLETE_REPLY, 4},
      {"contradicting count: reported after the last part", Kind::ContradictingCount, 2, SENSOR_INCONSISTENT_REPLY, 4},
      {"part numbered above 1023", Kind::NumberAbove1023, 2, SENSOR_INCONSISTENT_REPLY, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setPartFault(c.kind, c.part, 1);
    Lumo600Base::GroupParameterValues values;
    Lumo600Base::ReceivedParts received;
    // Starts at a wrong value, since the count must be taken from the parts even when the exchange
    // fails.
    uint16_t count = 99;
    EXPECT_EQ(base._readAllGroupParameters(0x7000, values, false, false, received, count), c.result);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(received.count(), c.received);
    EXPECT_EQ(values.size(), c.received);
    // Parts are numbered from 1, so bit 0 stays clear.
    EXPECT_FALSE(received.test(0));
  }

  // A group of one part that always comes numbered above 1023 makes no progress: three
  // requests, each waiting in vain for the part that ends it, and no fourth.
  addSensorOnlyGroup(0x7100, 1);
  setPartFault(Kind::NumberAbove1023, 1, 0);
  Lumo600Base::GroupParameterValues values;
  EXPECT_EQ(base.readAllGroupParameters(0x7100, values, false, false), SENSOR_INCOMPLETE_REPLY);
  EXPECT_EQ(groupRequests(), 3);
  EXPECT_TRUE(values.empty());
}

TEST_F(SimulatedConfigurationTest, GroupPartsWithOversizedValuesAreDiscarded) {
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->oversized.insert({0x0D00, 0x0002});
  }
  Lumo600Base::GroupParameterValues values;
  // The part with the oversized value is dropped, the other two of the group's three values are
  // kept, and the result tells the caller that the group is not whole.
  EXPECT_EQ(base.readAllGroupParameters(0x0D00, values, false, false), SENSOR_INCONSISTENT_REPLY);
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(values.count(0x0002), 0u);
  // Its description says 300 bytes; the array default is bounded.
  Lumo600Base::GroupParameterInfos infos;
  ASSERT_EQ(base.describeAllGroupParametersWithoutNames(0x0D00, infos), SENSOR_OK);
  EXPECT_EQ(infos[0x0002].totalSize, 300);
  EXPECT_EQ(infos[0x0002].getArrayDefaultLength(), 256);
}

TEST_F(SimulatedConfigurationTest, FlashRestoreAndTheUnlockReachTheSensor) {
  // 7 is saved to flash and 5 is set only afterwards, so reading 7 after the restore shows that
  // the saved value came back.
  const char value = 7;
  ASSERT_EQ(base.setConfigurationParameter(0x0500, 0x0400, &value, 1, false), SENSOR_OK);
  ASSERT_EQ(base.saveConfigurationToFlash(), SENSOR_OK);
  const char other = 5;
  ASSERT_EQ(base.setConfigurationParameter(0x0500, 0x0400, &other, 1, true), SENSOR_OK);
  ASSERT_EQ(base.restoreConfigurationFromFlash(), SENSOR_OK);
  char read = 0;
  ASSERT_EQ(base.getConfigurationParameter(0x0500, 0x0400, &read, false), SENSOR_OK);
  EXPECT_EQ(read, 7);
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->saveFails = true;
  }
  EXPECT_EQ(base.saveConfigurationToFlash(), SENSOR_ERROR);

  // The serial number is immanent: refused until the unlock with the right answer.
  const char serial[16] = "SN-NEW";
  bool rejected = false;
  // This form gives SENSOR_OK for a refused write and reports the refusal through rejected, so a
  // caller has to look at both.
  EXPECT_EQ(base.setConfigurationParameterIfKnown(0x0100, 0x0002, serial, 16, rejected, false), SENSOR_OK);
  EXPECT_TRUE(rejected);
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    // The counterpart of PlusOneSolver. The cast cuts the sum to 8 bits as the solver does, so
    // both agree on a puzzle byte of 255.
    state->acceptsAnswer = [](const std::vector<uint8_t>& puzzle, const std::vector<uint8_t>& answer) {
      if (puzzle.size() != answer.size()) return false;
      for (size_t i = 0; i < puzzle.size(); ++i) {
        if (answer[i] != static_cast<uint8_t>(puzzle[i] + 1)) return false;
      }
      return true;
    };
  }
  PlusOneSolver solver;
  SolverScope scope(&solver);
  ASSERT_EQ(base.unlockImmanentData(), SENSOR_OK);
  EXPECT_EQ(solver.calls, 1);
  EXPECT_EQ(base.setConfigurationParameterIfKnown(0x0100, 0x0002, serial, 16, rejected, false), SENSOR_OK);
  EXPECT_FALSE(rejected);
  ASSERT_EQ(base.lockImmanentData(), SENSOR_OK);
  // Locked again, the same write is refused, which the plain form reports as an unexpected reply.
  EXPECT_EQ(base.setConfigurationParameter(0x0100, 0x0002, serial, 16, false), SENSOR_UNEXPECTED_REPLY);

  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->shortPuzzleReply = true;
    // The earlier unlock left its answer here; without clearing the list the last check would find
    // that one.
    state->answersSeen.clear();
  }
  EXPECT_EQ(base.unlockImmanentData(), SENSOR_UNEXPECTED_REPLY);
  std::lock_guard<std::mutex> guard(state->mutex);
  EXPECT_TRUE(state->answersSeen.empty());
}

// The flash save's long wait and the wait for a group's next part are fixed time-outs, which
// the tests' scale shortens like every other. Each answer comes late: well inside the unscaled
// time-out, which would take it, and far past the scaled one. The test stops the late answers
// once the call has given up, so it never waits for them.
TEST_F(ScriptedSensorTest, TheFlashSaveAndTheGroupPartWaitsFollowTheTimeoutScale) {
  // One late answer, shared with the device thread, which may still hold it back when the test
  // ends; on that thread, deliver() waits until lateMs has passed or the call has given up.
  struct Late {
    int lateMs;
    std::mutex mutex;
    std::condition_variable changed;
    bool givenUp = false;
    explicit Late(int lateMs) : lateMs(lateMs) {}
    // Takes over message: it is either handed to the driver or deleted, so nothing leaks when the
    // call has given up.
    void deliver(InMemoryDriver& d, int level, Utp20Message* message) {
      std::unique_lock<std::mutex> lock(mutex);
      // wait_for returns the predicate's value: true means that the call gave up, false that
      // lateMs has passed and the answer is due.
      if (changed.wait_for(lock, std::chrono::milliseconds(lateMs), [this] { return givenUp; })) {
        delete message;
        return;
      }
      // Unlocked first, so that giveUp() is not held up while the driver delivers.
      lock.unlock();
      d.deliver(level, address, message);
    }
    void giveUp() {
      std::lock_guard<std::mutex> guard(mutex);
      givenUp = true;
      changed.notify_all();
    }
  };

  setFixedTimeoutScaleForTests(0.001);
  // Half the unscaled time-out is 500 times the one scaled by 0.001, so an unscaled wait would
  // take this answer while a scaled one is long over.
  const auto save = std::make_shared<Late>(FixedTimeouts::saveConfigurationToFlashMs / 2);
  driver.setDevice([save](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    save->deliver(d, sent.level, reply('W', ""));
  });
  EXPECT_EQ(base->saveConfigurationToFlash(), SENSOR_NO_REPLY);
  driver.setDevice(nullptr);
  // Without this the device thread would hold the answer back for the full lateMs.
  save->giveUp();

  // The second of two parts comes late.
  const auto second = std::make_shared<Late>(FixedTimeouts::followUpPartMs * 9 / 10);
  driver.setDevice([second](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    const auto part = [](uint16_t number, const std::string& value) {
      return reply('G', le16(0x0A00) + le16(number) + le16(2) + le16(number) + le16(2) + le16(2) + value, 0x12);
    };
    // Part 1 of 2 goes out at once, so the exchange is already waiting for the follow-up part when
    // its time-out applies.
    d.deliver(sent.level, address, part(1, "ab"));
    second->deliver(d, sent.level, part(2, "cd"));
  });
  Lumo600Base::GroupParameterValues values;
  Lumo600Base::ReceivedParts received;
  uint16_t count = 0;
  EXPECT_EQ(base->_readAllGroupParameters(0x0A00, values, false, false, received, count), SENSOR_INCOMPLETE_REPLY);
  driver.setDevice(nullptr);
  second->giveUp();
  // This fixture's TearDown leaves the scale alone, so the test resets it. The checks above are
  // EXPECTs, which do not return early, so a failed one still leads here.
  setFixedTimeoutScaleForTests(1);
}
