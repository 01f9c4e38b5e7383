#include "vantel/lumo600/Lumo600Base.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/utp/UtpWorkingModeMessages.h"
#include "vantel/utp/UtpConfigMessages.h"

using zent::lumo600::Lumo600Base;
using zent::lumo600::SENSOR_RESULT;
using zent::testing::InMemoryDriver;
using zent::utp::UtpGetConfigFromRamResponseMessage;

namespace {

constexpr uint8_t pc = 252;
const std::string address = "10.0.0.5#3";

class Lumo600BaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    driver.enableAddress(address, nullptr);
    sensor = driver.getSensor(address);
    base = std::make_unique<Lumo600Base>(*sensor);
    base->setUtpTimeout(100);
  }

  // The simulated sensor answers every request with what reply makes of it, on the level
  // given, or the request's level when that is negative.
  void answerWith(std::function<Utp20Message*(const Utp20Message&)> reply, int level = -1) {
    driver.setDevice([reply, level](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      lastRequestLevel = sent.level;
      if (Utp20Message* message = reply(sent.message)) d.deliver(level < 0 ? sent.level : level, address, message);
    });
  }

  static inline std::atomic<int> lastRequestLevel{-1};
  InMemoryDriver driver;
  zent::drivers::Sensor* sensor = nullptr;
  std::unique_ptr<Lumo600Base> base;
};

Utp20Message* valueReply(uint16_t group, uint16_t parameter, uint16_t length, const char* value, uint8_t sender = 3) {
  return new UtpGetConfigFromRamResponseMessage(pc, sender, group, parameter, length,
                                                reinterpret_cast<const uint8_t*>(value));
}

Utp20Message* rawReply(uint8_t command, const std::string& payload) {
  return new Utp20Message(pc, 3, 'K', 0x10, command, static_cast<uint16_t>(payload.size()), payload.data());
}

} // namespace

TEST_F(Lumo600BaseTest, ConfigurationParameterReadsJudgeTheReply) {
  const struct {
    const char* name;
    std::function<Utp20Message*(const Utp20Message&)> reply;
    SENSOR_RESULT result;
    std::string buffer;
    uint16_t length;
  } cases[] = {
      {"value", [](const Utp20Message&) { return valueReply(0x0500, 0x0400, 3, "abc"); }, zent::lumo600::SENSOR_OK,
       "abc.....", 3},
      {"empty value", [](const Utp20Message&) { return valueReply(0x0500, 0x0400, 0, ""); },
       zent::lumo600::SENSOR_OK, "........", 0},
      {"length beyond payload", [](const Utp20Message&) { return rawReply('G', std::string("\x00\x05\x00\x04\x09\x00xy", 8)); },
       zent::lumo600::SENSOR_OK, "xy......", 2},
      {"no reply", [](const Utp20Message&) { return nullptr; }, zent::lumo600::SENSOR_NO_REPLY, "........", 77},
      {"other parameter", [](const Utp20Message&) { return valueReply(0x0500, 0x0401, 1, "z"); },
       zent::lumo600::SENSOR_UNEXPECTED_REPLY, "........", 0},
      {"other group", [](const Utp20Message&) { return valueReply(0x0600, 0x0400, 1, "z"); },
       zent::lumo600::SENSOR_UNEXPECTED_REPLY, "........", 0},
      {"error reply", [](const Utp20Message&) { return rawReply('!', std::string("\x00\x05\x00\x04", 4)); },
       zent::lumo600::SENSOR_UNEXPECTED_REPLY, "........", 0},
      {"one payload byte", [](const Utp20Message&) { return rawReply('G', std::string("\x00", 1)); },
       zent::lumo600::SENSOR_UNEXPECTED_REPLY, "........", 0},
      {"no length field", [](const Utp20Message&) { return rawReply('G', std::string("\x00\x05\x00\x04", 4)); },
       zent::lumo600::SENSOR_UNEXPECTED_REPLY, "........", 0},
      {"from a PC address", [](const Utp20Message&) { return valueReply(0x0500, 0x0400, 1, "z", 250); },
       zent::lumo600::SENSOR_NO_REPLY, "........", 77},
  };
  // Each answer is in the mailbox before the read waits, also the one it must not take: the
  // 100 ms only end the reads that get no answer they take.
  driver.answerOnTheSendersThread();
  for (const auto& c : cases) {
    answerWith(c.reply);
    char buffer[8];
    std::memset(buffer, '.', sizeof buffer);
    uint16_t length = 77;
    EXPECT_EQ(base->getConfigurationParameter(0x0500, 0x0400, buffer, length, true), c.result) << c.name;
    EXPECT_EQ(std::string(buffer, sizeof buffer), c.buffer) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
  }
}

TEST_F(Lumo600BaseTest, RequestsGoToTheSensorOnTheChosenLevelAndStaleRepliesAreDrained) {
  // Every request is answered, by the device's own thread: the time-out only bounds a lost reply.
  base->setUtpTimeout(20000);
  uint8_t receiver = 0;
  driver.setDevice([&receiver](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    receiver = sent.message.getReceiver();
    lastRequestLevel = sent.level;
    d.deliver(sent.level, address, valueReply(0x0100, 0x0002, 1, "S"));
  });
  for (bool stack : {true, false}) {
    // A late reply of an earlier exchange waits in the mailbox of the level.
    driver.deliver(stack ? 0 : 2, address, valueReply(0x0100, 0x0002, 1, "L"));
    char value = 0;
    EXPECT_EQ(base->getConfigurationParameter(0x0100, 0x0002, &value, stack), zent::lumo600::SENSOR_OK);
    EXPECT_EQ(value, 'S');
    EXPECT_EQ(lastRequestLevel, stack ? 0 : 2);
  }
  EXPECT_EQ(receiver, 3);

  base->setUtpAddress(5);
  EXPECT_EQ(base->getUtpAddress(), 5);
  char value = 0;
  EXPECT_EQ(base->getConfigurationParameter(0x0100, 0x0002, &value, true), zent::lumo600::SENSOR_OK);
  EXPECT_EQ(receiver, 5);
}

TEST_F(Lumo600BaseTest, AReplyOnAnotherLevelDoesNotAnswer) {
  answerWith([](const Utp20Message&) { return valueReply(0x0500, 0x0400, 1, "z"); }, 2);
  char value = '.';
  EXPECT_EQ(base->getConfigurationParameter(0x0500, 0x0400, &value, true), zent::lumo600::SENSOR_NO_REPLY);
  EXPECT_EQ(value, '.');
  std::unique_ptr<Utp20Message> stray(sensor->receiveMessage(2, 20000));
  EXPECT_TRUE(stray);
}

namespace {

// What the simulated sensor does with every attempt of one exchange.
struct ExchangeCase {
  const char* name;
  uint8_t type, version, command;  // of the request
  int expectedParts;
  bool retryIncomplete;
  bool retriesDisabled;
  int answeredAttempt;  // 1-based attempt that gets an answer; 0: none
  int partsSent;        // per answered attempt
  uint8_t sender;
  int sends;            // requests on the wire
  int partsReturned;    // 0: null
};

int chainLength(const Message* first) {
  int n = 0;
  for (const Message* m = first; m != nullptr; m = m->getNextMessage()) ++n;
  return n;
}

} // namespace

TEST_F(Lumo600BaseTest, TheExchangeRetriesCollectsPartsAndAppliesTheAcceptanceRule) {
  const ExchangeCase cases[] = {
      {"no reply: three attempts", 'K', 0x10, 'g', 1, true, false, 0, 1, 3, 3, 0},
      {"answered on the third attempt", 'K', 0x10, 'g', 1, true, false, 3, 1, 3, 3, 1},
      {"retries disabled: one attempt", 'K', 0x10, 'g', 1, true, true, 0, 1, 3, 1, 0},
      {"get count results is sent once", 'C', 0x60, 'g', 1, true, false, 0, 1, 3, 1, 0},
      {"set FPGA registers is sent once", 'F', 0x20, 's', 1, true, false, 0, 1, 3, 1, 0},
      {"get DSP registers is sent once", 'R', 0x20, 'g', 1, true, false, 0, 1, 3, 1, 0},
      {"ping 'f' is sent once", 'p', 0x10, 'f', 1, true, false, 0, 1, 3, 1, 0},
      {"get FPGA registers is sent once", 'F', 0x20, 'g', 1, true, false, 0, 1, 3, 1, 0},
      {"ping is sent once", 'p', 0x10, 'p', 1, true, false, 0, 1, 3, 1, 0},
      {"reset sensor statuses is sent once", 'S', 0x30, 'r', 1, true, false, 0, 1, 3, 1, 0},
      {"communication test is sent once", 'd', 0x10, 'p', 1, true, false, 0, 1, 3, 1, 0},
      {"communication test reset is sent once", 'd', 0x10, 'r', 1, true, false, 0, 1, 3, 1, 0},
      {"the reply's command case matters", 'K', 0x10, 'G', 1, true, false, 0, 1, 3, 3, 0},
      {"sender 250 is no reply", 'K', 0x10, 'g', 1, true, false, 1, 1, 250, 1, 0},
      {"sender 239 is a sensor", 'K', 0x10, 'g', 1, true, false, 1, 1, 239, 1, 1},
      {"2 of 2", 'K', 0x10, 'g', 2, true, false, 1, 2, 3, 1, 2},
      {"1 of 2 returned", 'K', 0x10, 'g', 2, true, false, 1, 1, 3, 1, 1},
      {"1 of 3 resent", 'K', 0x10, 'g', 3, true, false, 1, 1, 3, 3, 0},
      {"1 of 3 then 3 of 3", 'K', 0x10, 'g', 3, true, false, 2, 3, 3, 2, 3},
      {"1 of 3 without retry-incomplete", 'K', 0x10, 'g', 3, false, false, 1, 1, 3, 1, 1},
      {"0 parts expected", 'K', 0x10, 'g', 0, true, false, 0, 1, 3, 3, 0},
  };
  // Each attempt's answer (or part) is there before the attempt waits, so which attempt gets
  // what does not depend on how soon a device thread runs; the 40 ms only end the attempts
  // that get nothing more.
  driver.answerOnTheSendersThread();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Owned by the device too: it may still see this case's last sends during the next case.
    auto attempt = std::make_shared<std::atomic<int>>(0);
    driver.setDevice([attempt, c](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      const int n = ++*attempt;
      // In the 1-of-3 case every attempt but the answered one gets a single part.
      const int parts = n == c.answeredAttempt ? c.partsSent : (c.answeredAttempt > 1 && c.expectedParts > 1 ? 1 : 0);
      for (int part = 0; part < parts; ++part) {
        const char payload = static_cast<char>('0' + part);
        d.deliver(sent.level, address, new Utp20Message(pc, c.sender, 'K', 0x10, 'G', 1, &payload));
      }
    });
    c.retriesDisabled ? Lumo600Base::disableAutomaticRetries() : Lumo600Base::enableAutomaticRetries();
    const int before = driver.sentCount();
    std::unique_ptr<Utp20Message> reply(base->sendAndGetApplReply(
        new Utp20Message(3, 0, c.type, c.version, c.command, 0, nullptr), 40, c.expectedParts, c.retryIncomplete));
    Lumo600Base::enableAutomaticRetries();
    EXPECT_EQ(driver.sentCount() - before, c.sends);
    EXPECT_EQ(chainLength(reply.get()), c.partsReturned);
    int index = 0;
    for (const Message* m = reply.get(); m != nullptr; m = m->getNextMessage(), ++index) {
      EXPECT_EQ(static_cast<const Utp20Message*>(m)->getPayload()[0], '0' + index);
    }
    // Parts of a discarded attempt are drained by the next exchange at the latest.
    while (Utp20Message* late = sensor->receiveMessage(2, 60)) delete late;
  }
}

TEST_F(Lumo600BaseTest, EveryAttemptSendsAFreshCopyAndANullRequestTouchesNothing) {
  driver.setDevice([](InMemoryDriver&, const InMemoryDriver::Sent& sent) {
    EXPECT_EQ(sent.message.getReceiver(), 3);
    EXPECT_EQ(std::string(sent.message.getPayload(), sent.message.getPayloadLen()), "ab");
  });
  auto* request = new Utp20Message(3, 0, 'K', 0x10, 'g', 2, "ab");
  EXPECT_EQ(base->doSendAndGetServiceReply(request, 20, 1, true), nullptr);
  // Each attempt hands the driver a copy of its own, which the driver deletes.
  EXPECT_EQ(driver.sentCount(), 3);

  driver.deliver(2, address, valueReply(1, 2, 1, "x"));
  EXPECT_EQ(base->doSendAndGetReply(2, nullptr, 20, 1, true), nullptr);
  EXPECT_EQ(driver.sentCount(), 3);
  std::unique_ptr<Utp20Message> left(sensor->receiveMessage(2, 0));
  EXPECT_TRUE(left);
}

TEST_F(Lumo600BaseTest, SendUtpCommandHandsBackWhateverTheSensorAnswers) {
  answerWith([](const Utp20Message& request) {
    return new Utp20Message(pc, 3, 'q', 0x11, '!', request.getPayloadLen(), request.getPayload());
  });
  char type = 0, command = 0;
  uint8_t version = 0;
  uint16_t length = 0;
  std::vector<char> payload(Utp20Message::capacity, '.');
  // Answered: the time-out only bounds a lost reply.
  EXPECT_EQ(base->sendUtpCommand('q', 0x11, 'x', 3, "abc", 20000, type, version, command, length, payload.data()),
            zent::lumo600::SENSOR_OK);
  EXPECT_EQ(std::string(1, type) + std::string(1, command), "q!");
  EXPECT_EQ(version, 0x11);
  EXPECT_EQ(std::string(payload.data(), length), "abc");
  EXPECT_EQ(lastRequestLevel, 2);

  answerWith([](const Utp20Message&) { return nullptr; });
  EXPECT_EQ(base->sendUtpCommand('q', 0x11, 'x', 0, nullptr, 10, type, version, command, length, payload.data()),
            zent::lumo600::SENSOR_NO_REPLY);
}

TEST_F(Lumo600BaseTest, NamesTimeoutsAndTheNoRetrySet) {
  base->setUtpAddress(5);
  char name[64];
  base->getName(name, sizeof name);
  // The Sensor's own UTP address stays 3; the name shows the object's.
  EXPECT_STREQ(name, "5 @ 10.0.0.5#3");
  base->getName(name, 6);
  EXPECT_STREQ(name, "5 @ 1");
  char connection[64];
  base->getConnectionName(connection);
  EXPECT_STREQ(connection, "10.0.0.5#3");
  base->getLocalConnectionName(connection);
  EXPECT_STREQ(connection, "a.b.c.d");

  EXPECT_EQ(base->getTimeoutOffset(), 0);
  EXPECT_EQ(base->getTimeoutFactor(), 1.0f);
  EXPECT_EQ(base->determineTimeoutParameters(), 1);

  const Utp20Message ping(3, 0, 'p', 0x10, 'p', 0, nullptr);
  const Utp20Message pong(3, 0, 'p', 0x10, 'P', 0, nullptr);
  EXPECT_FALSE(base->automaticRetriesSupported(&ping));
  EXPECT_TRUE(base->automaticRetriesSupported(&pong));
  base->registerNoRetryMessage('p', 0x10, 'P');
  base->registerNoRetryMessage('p', 0x10, 'P');
  EXPECT_FALSE(base->automaticRetriesSupported(&pong));

  using zent::lumo600::FixedTimeouts;
  using zent::lumo600::fixedTimeout;
  EXPECT_EQ(fixedTimeout(FixedTimeouts::firstEventLogEntryMs), 60000);
  zent::lumo600::setFixedTimeoutScaleForTests(0.001);
  EXPECT_EQ(fixedTimeout(FixedTimeouts::firstEventLogEntryMs), 60);
  EXPECT_EQ(fixedTimeout(FixedTimeouts::fpgaRegistersMs), 2);
  zent::lumo600::setFixedTimeoutScaleForTests(1);
  EXPECT_EQ(fixedTimeout(FixedTimeouts::saveConfigurationToFlashMs), 20000);
}

TEST_F(Lumo600BaseTest, AnAccessHoldKeepsFollowUpPartsFromOtherExchanges) {
  // Every request gets its reply and one follow-up part, as multi-part reads do; the time-out
  // only bounds a lost reply.
  base->setUtpTimeout(20000);
  driver.setDevice([](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
    d.deliver(sent.level, address, valueReply(0x0100, 0x0002, 1, "R"));
    d.deliver(sent.level, address, valueReply(0x0100, 0x0002, 1, "F"));
  });
  std::atomic<bool> otherDone{false};
  std::thread other;
  {
    Lumo600Base::AccessHold hold(*base);
    char value = 0;
    ASSERT_EQ(base->getConfigurationParameter(0x0100, 0x0002, &value, true), zent::lumo600::SENSOR_OK);
    EXPECT_EQ(value, 'R');
    // Another thread's exchange would drain the follow-up; it waits for the hold.
    other = std::thread([&] {
      char ignored = 0;
      (void)base->getConfigurationParameter(0x0100, 0x0002, &ignored, true);
      otherDone = true;
    });
    std::unique_ptr<Utp20Message> followUp(sensor->receiveMessage(0, 20000));
    ASSERT_TRUE(followUp);
    EXPECT_EQ(followUp->getPayload()[6], 'F');
    EXPECT_FALSE(otherDone);
  }
  other.join();
  EXPECT_TRUE(otherDone);
}

namespace {

// A sensor object that follows working-mode changes, as none of the library's does.
class ModeFollower : public Lumo600Base, public zent::lumo600::WorkingModeStatusSource {
public:
  using Lumo600Base::Lumo600Base;
};

class ModeLog : public zent::lumo600::Sink<zent::lumo600::WorkingModeStatus*> {
public:
  ~ModeLog() override { detach(); }
  void processNewData(zent::lumo600::WorkingModeStatus* status, uint32_t, uint32_t) override {
    modes.push_back(status->getMode().getValue());
    pictures.push_back(status->getPictureNumber());
  }
  std::vector<unsigned char> modes;
  std::vector<uint32_t> pictures;
};

} // namespace

TEST_F(Lumo600BaseTest, TheWorkingModeHandlerPushesToAWorkingModeSourceOnly) {
  using zent::utp::UtpSpontaneousWorkingModeMessage;
  ModeFollower follower(*sensor);
  ModeLog log;
  log.attachSource(&follower);
  const UtpSpontaneousWorkingModeMessage change(252, 3, 77, 1234, 'N', 'C');
  follower.getSpontaneousHandlers().forward(&change);
  EXPECT_EQ(log.modes, std::vector<unsigned char>{'C'});
  EXPECT_EQ(log.pictures, std::vector<uint32_t>{77});
  // Cut before the new mode: nothing.
  const Utp20Message cut(252, 3, 'U', 0x20, '*', 13, change.getPayload());
  follower.getSpontaneousHandlers().forward(&cut);
  EXPECT_EQ(log.modes.size(), 1u);
  // The plain base is no working-mode source; the message changes nothing.
  base->getSpontaneousHandlers().forward(&change);
}
