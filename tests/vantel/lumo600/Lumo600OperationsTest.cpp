// The sensor object's own operations over the in-memory driver, each reply scripted.

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/ScriptedSensor.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/lumo600/Lumo600.h"

using namespace zent::lumo600;
using zent::testing::bytes;
using zent::testing::put16;
using zent::testing::put32;
using zent::testing::ScriptedSensor;
using Answer = ScriptedSensor::Answer;

namespace {

// Each test gets its own scripted sensor and a Lumo600 built on it. It fixes the replies with
// answers(), makes a call, and looks at what was sent. The tests rely on script() starting afresh:
// after each answers(), seen() holds nothing from before, so a size of 1 means one request.
class Lumo600OperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    setFixedTimeoutScaleForTests(0.02);
    object = std::make_unique<Lumo600>(scripted.sensor());
    object->setUtpTimeout(30);
  }
  void TearDown() override {
    object.reset();
    setFixedTimeoutScaleForTests(1);
  }

  // The sensor answers every request with one of these, by the request's number from 1. Its
  // answers come at once: where one comes the exchanges wait long for it, which a loaded machine
  // needs, and where none does they give up soon.
  void answers(std::vector<Answer> replies) {
    // An Answer of type 0 stands for silence. One real answer anywhere in the list is enough for
    // the long waits, also for silent entries beside it.
    const bool answered =
        std::any_of(replies.begin(), replies.end(), [](const Answer& answer) { return answer.type != 0; });
    object->setUtpTimeout(answered ? 5000 : 30);
    setFixedTimeoutScaleForTests(answered ? 1 : 0.02);
    // Captured by value because the script runs after this function has returned. Request n takes
    // replies[n - 1]; requests beyond the list get nothing.
    scripted.script([replies](int n, const Utp20Message&) {
      if (n > static_cast<int>(replies.size()) || replies[n - 1].type == 0) return std::vector<Answer>{};
      return std::vector<Answer>{replies[n - 1]};
    });
  }

  ScriptedSensor scripted;
  std::unique_ptr<Lumo600> object;
};

// The echo of a communication test: number, expected number, count and data.
std::string echo(uint32_t number, uint32_t expected, uint16_t count, const std::string& data) {
  std::string payload;
  put32(payload, number);
  put32(payload, expected);
  put16(payload, count);
  return payload + data;
}

// Each value is its address plus 0x1000, so 0x8001 must come back with 0x9001. The count byte is
// independent of the pairs; n pairs give 1 + 8 * n bytes, 1497 for 187.
std::string dspReply(uint8_t count, const std::vector<uint32_t>& addresses) {
  std::string payload(1, static_cast<char>(count));
  for (uint32_t a : addresses) {
    put32(payload, a);
    put32(payload, a + 0x1000);
  }
  return payload;
}

// Linux keeps one entry per thread in this directory; names starting with a dot are the directory
// itself and its parent.
int threadCount() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) n += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return n;
}

} // namespace

TEST_F(Lumo600OperationsTest, TheCommunicationTestChecksItsEchoOnTheServiceChannel) {
  const std::string data(1400, 'x');
  uint32_t expected = 0;
  answers({{'d', 0x10, 'P', echo(7, 7, 1400, data)}});
  EXPECT_EQ(object->sendCommunicationTestMessage(7, expected, 1400, data.data()), SENSOR_OK);
  EXPECT_EQ(expected, 7u);
  const auto sent = scripted.last();
  EXPECT_EQ(sent.level, Lumo600Base::serviceLevel);
  EXPECT_EQ(sent.codes, "d\x10p");
  // The number takes four bytes and the count two, both low byte first: 1400 is 0x0578, sent as 78
  // 05. The expected number is not part of the request.
  EXPECT_EQ(sent.payload, bytes({7, 0, 0, 0, 0x78, 0x05}) + data);

  // One byte over the largest message: refused before anything is sent, so seen() still holds just
  // the first request.
  const std::string more(1401, 'y');
  EXPECT_EQ(object->sendCommunicationTestMessage(8, expected, 1401, more.data()), SENSOR_ERROR);
  EXPECT_EQ(scripted.seen().size(), 1u);

  // The result depends on how far the reply gets. With a wrong command, or fewer bytes than the
  // data sent, expected keeps its 1. Once the header is read, expected takes the echo's second
  // number even if the comparison then fails, so the caller learns it: 9 in the first case. The
  // echo cut short has 12 bytes, more than the 3 of the data, and so gets as far as the
  // comparison.
  const struct {
    const char* name;
    Answer answer;
    int result;
    uint32_t expected;
  } cases[] = {
      {"another expected number", {'d', 0x10, 'P', echo(5, 9, 3, "abc")}, SENSOR_CHECK_FAILED, 9},
      {"other data", {'d', 0x10, 'P', echo(5, 5, 3, "abd")}, SENSOR_CHECK_FAILED, 5},
      {"other count", {'d', 0x10, 'P', echo(5, 5, 2, "abc")}, SENSOR_CHECK_FAILED, 5},
      {"echo cut short", {'d', 0x10, 'P', echo(5, 5, 3, "ab")}, SENSOR_CHECK_FAILED, 5},
      {"shorter than the data", {'d', 0x10, 'P', "ab"}, SENSOR_UNEXPECTED_REPLY, 1},
      {"error", {'d', 0x10, '!', ""}, SENSOR_ERROR, 1},
      {"other command", {'d', 0x10, 'R', echo(5, 5, 3, "abc")}, SENSOR_UNEXPECTED_REPLY, 1},
      {"no reply", {0, 0, 0, ""}, SENSOR_NO_REPLY, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers({c.answer});
    // No echo in the table carries a 1, so a 1 afterwards proves that the call left the variable
    // alone.
    expected = 1;
    EXPECT_EQ(object->sendCommunicationTestMessage(5, expected, 3, "abc"), c.result);
    EXPECT_EQ(expected, c.expected);
    // Sent once, never repeated.
    EXPECT_EQ(scripted.seen().size(), 1u);
  }

  const struct {
    Answer answer;
    int result;
  } resets[] = {{{'d', 0x10, 'R', "ignored"}, SENSOR_OK},
                {{'d', 0x10, '!', ""}, SENSOR_ERROR},
                {{'d', 0x10, 'P', ""}, SENSOR_UNEXPECTED_REPLY},
                {{0, 0, 0, ""}, SENSOR_NO_REPLY}};
  for (const auto& r : resets) {
    answers({r.answer});
    EXPECT_EQ(object->resetCommunicationTestCounter(), r.result);
    EXPECT_EQ(scripted.last().level, Lumo600Base::serviceLevel);
    EXPECT_EQ(scripted.seen().size(), 1u);
  }
}

TEST_F(Lumo600OperationsTest, DspRegistersAreReadOnlyWhenEveryAnnouncedPairArrived) {
  const auto listOf = [](size_t n) {
    std::list<uint32_t> addresses;
    for (uint32_t i = 0; i < n; ++i) addresses.push_back(0x8000 + i);
    return addresses;
  };
  const auto vectorOf = [](size_t n) {
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < n; ++i) addresses.push_back(0x8000 + i);
    return addresses;
  };
  // The count byte of the reply repeats the number asked for, so only missing pairs can cause a
  // refusal. With 188 announced and 187 present the whole reply is dropped, not just the last
  // pair. 255 is the most the count byte can carry.
  const struct {
    size_t asked;
    size_t answered;  // pairs the reply holds
    int result;
  } cases[] = {{187, 187, SENSOR_OK}, {188, 187, SENSOR_UNEXPECTED_REPLY}, {255, 187, SENSOR_UNEXPECTED_REPLY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    answers({{'R', 0x20, 'G', dspReply(static_cast<uint8_t>(c.asked), vectorOf(c.answered))}});
    // The reply would bring 0x9000 for this address. The preset shows that a good reply adds
    // without overwriting and that a refused one adds nothing.
    std::map<uint32_t, uint32_t> values{{0x8000, 1}};
    EXPECT_EQ(object->getDspRegisters(listOf(c.asked), values), c.result);
    const auto sent = scripted.last();
    EXPECT_EQ(sent.codes, "R\x20g");
    EXPECT_EQ(sent.level, Lumo600Base::serviceLevel);
    ASSERT_EQ(sent.payload.size(), 1 + 4 * c.asked);
    EXPECT_EQ(static_cast<uint8_t>(sent.payload[0]), c.asked);
    // The last address closes the payload, low byte first: for 187 it is 0x8000 + 186 = 0x80BA,
    // sent as BA 80 00 00 from offset 745.
    EXPECT_EQ(sent.payload.substr(1 + 4 * (c.asked - 1)), bytes({0xFF & int(0x8000 + c.asked - 1), 0x80, 0, 0}));
    if (c.result == SENSOR_OK) {
      // Asserted before the subscripts below, which would themselves insert a missing address.
      ASSERT_EQ(values.size(), c.asked);
      // Already in the map: kept.
      EXPECT_EQ(values[0x8000], 1u);
      EXPECT_EQ(values[0x8001], 0x9001u);
    } else {
      EXPECT_EQ(values, (std::map<uint32_t, uint32_t>{{0x8000, 1}}));
    }
  }

  std::map<uint32_t, uint32_t> values;
  answers({{'R', 0x20, 'G', dspReply(0, {})}});
  // 256 does not fit the count byte, so the call fails without sending.
  EXPECT_EQ(object->getDspRegisters(listOf(256), values), SENSOR_ERROR);
  EXPECT_TRUE(scripted.seen().empty());
  // An empty list sends the count 0; a reply of its count byte alone is too short.
  EXPECT_EQ(object->getDspRegisters({}, values), SENSOR_UNEXPECTED_REPLY);
  EXPECT_EQ(scripted.last().payload, bytes({0}));
  answers({{'R', 0x20, 'G', bytes({0, 0})}});
  EXPECT_EQ(object->getDspRegisters({}, values), SENSOR_OK);

  // A count other than the one asked for is a failed check, even if pairs are missing too: the
  // first reply announces 2 and holds 1, where 1 was asked for. In the earlier table the count
  // agreed, hence the other result.
  const struct {
    Answer answer;
    int result;
  } replies[] = {{{'R', 0x20, 'G', dspReply(2, vectorOf(1))}, SENSOR_CHECK_FAILED},
                 {{'R', 0x20, '!', bytes({1, 0})}, SENSOR_ERROR},
                 {{'R', 0x20, 'S', dspReply(1, vectorOf(1))}, SENSOR_UNEXPECTED_REPLY},
                 {{0, 0, 0, ""}, SENSOR_NO_REPLY}};
  for (const auto& r : replies) {
    answers({r.answer});
    EXPECT_EQ(object->getDspRegisters(listOf(1), values), r.result);
    EXPECT_EQ(scripted.seen().size(), 1u);
  }
  EXPECT_TRUE(values.empty());
}

// The payload is a two-byte count, low byte first, then one byte per feature. A count larger than
// what follows is no error: 3 announced with 4 and 5 present adds those two. Bytes beyond the
// count are not taken, as the 7 after a count of 0 shows.
TEST_F(Lumo600OperationsTest, FirmwareFeaturesAreReadOnlyInsideThePayload) {
  const struct {
    const char* name;
    std::string payload;
    std::set<unsigned char> features;
  } cases[] = {
      {"all present", bytes({3, 0, 4, 5, 6}), {4, 5, 6, 99}},
      {"one missing", bytes({3, 0, 4, 5}), {4, 5, 99}},
      {"none present", bytes({2, 0}), {0, 99}},
      {"none announced", bytes({0, 0, 7}), {99}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers({{'I', 0x60, 'F', c.payload}});
    // The 99 must survive: the call adds to the caller's set and does not clear it.
    std::set<unsigned char> features{99};
    EXPECT_EQ(object->getFirmwareFeatures(features), SENSOR_OK);
    EXPECT_EQ(features, c.features);
  }
  answers({{'I', 0x60, 'F', bytes({1})}});
  std::set<unsigned char> features;
  EXPECT_EQ(object->getFirmwareFeatures(features), SENSOR_UNEXPECTED_REPLY);
  answers({{'I', 0x60, '!', bytes({1, 0, 1})}});
  EXPECT_EQ(object->getFirmwareFeatures(features), SENSOR_UNEXPECTED_REPLY);
  EXPECT_TRUE(features.empty());
}

TEST_F(Lumo600OperationsTest, SmallOperationsJudgeTheirRepliesByTheTable) {
  // Values no reply contains, so the checks after the loop prove that the good replies were
  // stored.
  unsigned char mode = 0x55;
  unsigned short revision = 0x5555;
  // A good reply matches in type, version, command and exact payload; setting the LED mode also
  // needs the same mode echoed, 3 for 3. The calls hold mode and revision by reference, so both
  // are declared ahead of the table.
  const struct {
    const char* name;
    std::function<int(Lumo600&)> call;
    Answer good;
    std::vector<Answer> bad;
    const char* request;
  } cases[] = {
      {"set LED", [](Lumo600& o) { return o.setStatusLedMode(3); }, {'I', 0x60, 'S', bytes({3})},
       {{'I', 0x60, 'S', bytes({4})}, {'I', 0x60, 'S', bytes({3, 3})}, {'I', 0x60, '!', bytes({3})}}, "I\x60s\x03"},
      {"get LED", [&mode](Lumo600& o) { return o.getStatusLedMode(mode); }, {'I', 0x60, 'G', bytes({2})},
       {{'I', 0x60, 'G', ""}, {'I', 0x60, 'S', bytes({2})}}, "I\x60g"},
      {"revision", [&revision](Lumo600& o) { return o.getSensorRevisionCode(revision); },
       {'I', 0x60, 'V', bytes({0x03, 0x02})}, {{'I', 0x60, 'V', bytes({3})}, {'I', 0x61, 'V', bytes({3, 2})}},
       "I\x60v"},
      {"exposure on", [](Lumo600& o) { return o.enableExposureControl(); }, {'Y', 0x20, 'X', ""},
       {{'Y', 0x20, 'X', bytes({0})}, {'Y', 0x20, 'Y', ""}}, "Y\x20x"},
      {"exposure off", [](Lumo600& o) { return o.disableExposureControl(); }, {'Y', 0x20, 'Y', ""},
       {{'Y', 0x20, 'X', ""}}, "Y\x20y"},
      {"DSP reset", [](Lumo600& o) { return o.resetDsp(); }, {'W', 0x10, 'R', ""},
       {{'W', 0x10, 'R', bytes({1})}, {'W', 0x10, '!', ""}}, "W\x10r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers({c.good});
    EXPECT_EQ(c.call(*object), SENSOR_OK);
    const auto sent = scripted.last();
    EXPECT_EQ(sent.codes + sent.payload, c.request);
    EXPECT_EQ(sent.level, Lumo600Base::applicationLevel);
    for (const Answer& bad : c.bad) {
      answers({bad});
      EXPECT_EQ(c.call(*object), SENSOR_UNEXPECTED_REPLY) << bad.command;
    }
    answers({});
    EXPECT_EQ(c.call(*object), SENSOR_NO_REPLY);
  }
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(revision, 0x0203);
}

TEST_F(Lumo600OperationsTest, PictureAcquisitionGoesThroughTheFpgaRegisters) {
  const auto registerReply = [](uint8_t command, uint8_t number, uint8_t value) {
    return Answer{'F', 0x20, command, bytes({1, number, 0, value, 0})};
  };
  // One reply per request, in order: start writes 4 to register 0, and stop writes 8 to the same
  // register.
  answers({registerReply('S', 0, 4), registerReply('S', 0, 8)});
  EXPECT_EQ(object->startPictureAcquisision(), SENSOR_OK);
  EXPECT_EQ(object->stopPictureAcquisision(), SENSOR_OK);
  const auto sent = scripted.seen();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload, bytes({1, 0, 0, 4, 0}));
  EXPECT_EQ(sent[1].payload, bytes({1, 0, 0, 8, 0}));

  // Any one of the bits 0x08, 0x10 and 0x20 in register 1 means running. 0x47 is 0x40 + 0x04 +
  // 0x02 + 0x01, so it has none of the three and reads as stopped.
  const struct {
    uint8_t status;
    bool running;
  } cases[] = {{0x08, true}, {0x10, true}, {0x20, true}, {0x47, false}, {0x00, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.status));
    answers({registerReply('G', 1, c.status)});
    // Starts at the opposite, so a call that stored nothing would fail the check.
    bool running = !c.running;
    EXPECT_EQ(object->isPictureAcquisitionRunning(running), SENSOR_OK);
    EXPECT_EQ(running, c.running);
    EXPECT_EQ(scripted.last().payload, bytes({1, 1, 0}));
  }
  answers({});
  bool running = true;
  EXPECT_EQ(object->isPictureAcquisitionRunning(running), SENSOR_NO_REPLY);
  EXPECT_TRUE(running);
}

TEST_F(Lumo600OperationsTest, ADspResetDropsTheCachedSensorInformation) {
  // Every read unanswered: the record is made of question marks, and cached all the same.
  answers({});
  object->setUtpTimeout(1);
  EXPECT_TRUE(object->getSensorInfo(false).containsErrors());
  EXPECT_TRUE(object->hasSensorInfo());
  // The resets are answered: a time-out of a whole loaded machine's patience for them.
  object->setUtpTimeout(5000);
  // A refused reset leaves the cache in place; only the acknowledged one below drops it.
  answers({{'W', 0x10, '!', ""}});
  EXPECT_EQ(object->resetDsp(), SENSOR_UNEXPECTED_REPLY);
  EXPECT_TRUE(object->hasSensorInfo());
  answers({{'W', 0x10, 'R', ""}});
  EXPECT_EQ(object->resetDsp(), SENSOR_OK);
  EXPECT_FALSE(object->hasSensorInfo());
}

TEST(Lumo600LifecycleTest, AnIdleSensorObjectStartsNoThreadAndSendsNothing) {
  ScriptedSensor scripted;
  scripted.answer(0, 0, 0, "");
  // Taken after the scripted sensor exists, so that any thread of its own is part of the baseline.
  const int threads = threadCount();
  for (int i = 0; i < 3; ++i) {
    auto object = std::make_unique<Lumo600>(scripted.sensor());
    EXPECT_EQ(threadCount(), threads);
    // The guard holds the object and sends nothing either.
    auto guard = std::make_unique<Lumo600::PictureAcquisitionGuard>(object.get());
    // The guard was given a raw pointer and so has to end before the object does.
    guard.reset();
    // The object is its own picture source, at the same address.
    EXPECT_EQ(static_cast<void*>(static_cast<PictureSource*>(object.get())), static_cast<void*>(object.get()));
  }
  EXPECT_EQ(threadCount(), threads);
  EXPECT_EQ(scripted.driver.sentCount(), 0);
}
