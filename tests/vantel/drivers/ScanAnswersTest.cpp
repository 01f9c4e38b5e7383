/*
 * Checks how the answers to an address scan are gathered between begin() and collect(), and which
 * messages count as such answers. The tests call record() themselves, and the callback is expected
 * to get the driver that the collector was built with.
 */
#include "vantel/drivers/ScanAnswers.h"

#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"

using zent::drivers::Driver;
using zent::drivers::ScanAnswers;
using zent::testing::InMemoryDriver;

namespace {

struct Seen {
  const Driver* driver = nullptr;
  std::vector<std::string> addresses;
};

void remember(void* context, const Driver& driver, const std::string& address) {
  auto& seen = *static_cast<Seen*>(context);
  seen.driver = &driver;
  seen.addresses.push_back(address);
}

} // namespace

TEST(ScanAnswersTest, CollectsDistinctAnswersInOrderAndCallsBackUntilCollected) {
  InMemoryDriver driver;
  ScanAnswers answers(driver);
  answers.begin();
  answers.record("left over");

  Seen seen;
  // Beginning again must drop the earlier answer, which appears in neither of the results expected
  // below.
  answers.begin(&seen, &remember);
  for (const char* address : {"10.0.0.2#1", "10.0.0.10#1", "10.0.0.2#1"}) answers.record(address);
  EXPECT_EQ(answers.collect(), (std::list<std::string>{"10.0.0.10#1", "10.0.0.2#1"}));
  EXPECT_EQ(seen.driver, &driver);
  EXPECT_EQ(seen.addresses, (std::vector<std::string>{"10.0.0.2#1", "10.0.0.10#1", "10.0.0.2#1"}));

  // An answer after the scan has been collected reaches no callback and is not kept.
  answers.record("10.0.0.3#1");
  EXPECT_EQ(seen.addresses.size(), 3u);
  EXPECT_TRUE(answers.collect().empty());
}

TEST(ScanAnswersTest, AnswersOutsideAScanAreNotKept) {
  InMemoryDriver driver;
  ScanAnswers answers(driver);
  for (int i = 0; i < 1000; ++i) answers.record("10.0.0." + std::to_string(i % 250) + "#1");
  EXPECT_TRUE(answers.collect().empty()) << "never begun";
  answers.begin();
  EXPECT_EQ(answers.collect(), std::list<std::string>{});
}

TEST(ScanAnswersTest, RecognisesOnlyTheBroadcastAnswer) {
  struct Case {
    uint8_t type, version, command;
    bool answer;
  };
  // Each rejected case differs from the accepted one in a single field.
  for (const Case& c : {Case{'c', 0x10, 'B', true}, Case{'c', 0x10, 'b', false}, Case{'c', 0x11, 'B', false},
                        Case{'C', 0x10, 'B', false}}) {
    const Utp20Message message(252, 1, c.type, c.version, c.command, 0, nullptr);
    EXPECT_EQ(ScanAnswers::isAnswer(message), c.answer) << c.type << " " << int(c.version) << " " << c.command;
  }
}
