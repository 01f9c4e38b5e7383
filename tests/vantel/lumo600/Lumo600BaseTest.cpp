#include "vantel/lumo600/Lumo600Base.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"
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
  std::unique_ptr<Utp20Message> stray(sensor->receiveMessage(2, 5000));
  EXPECT_TRUE(stray);
}
