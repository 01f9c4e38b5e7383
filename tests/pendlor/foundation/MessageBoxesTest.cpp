#include "pendlor/foundation/MessageBoxes.h"

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordingBoxes.h"

// The boxes with nobody at the screen: none reaches the screen, each is logged and answered as a
// box left alone would be, and the first error goes into each ride outcome that asks for it.

namespace {

using namespace pendlor::foundation;

std::vector<std::u16string> logged;
void LogLine(std::u16string_view line) { logged.emplace_back(line); }

class MessageBoxesTest : public ::testing::Test {
protected:
  void SetUp() override { logged.clear(); }
  zent::testing::RecordingBoxes boxes;
};

TEST_F(MessageBoxesTest, UnattendedEveryKindIsLoggedAndAnsweredWithoutTheScreen) {
  boxes.answers = {true, true};
  struct Case {
    std::function<bool()> show; // true when the box answered Yes
    std::u16string text;
  };
  const Case cases[] = {
      {[] { return ShowInformationBox(u"info"), false; }, u"info"},
      {[] { return ShowWarningBox(u"warn"), false; }, u"warn"},
      {[] { return ShowErrorBox(u"first error"), false; }, u"first error"},
      {[] { return ShowErrorBox(u"second error"), false; }, u"second error"},
      {[] { return AskYesNoBox(u"Delete it?", 0); }, u"Delete it?"},
  };
  TRideOutcome outcome;
  {
    TUnattendedBoxes unattended(&LogLine);
    TUnattendedErrorsInto errors(outcome);
    EXPECT_TRUE(BoxesUnattended());
    for (const Case& c : cases) {
      EXPECT_FALSE(c.show()) << "a question is answered No";
      ASSERT_FALSE(logged.empty());
      EXPECT_EQ(logged.back(), c.text);
    }
    EXPECT_EQ(outcome.FirstUnattendedError(), u"first error");
    EXPECT_FALSE(outcome.Failed()) << "a box alone fails no ride";
  }
  EXPECT_TRUE(boxes.shown.empty() && boxes.errors.empty() && boxes.asked.empty());
  // Attended again once the scope ends: the operator's Yes counts.
  EXPECT_FALSE(BoxesUnattended());
  EXPECT_TRUE(AskYesNoBox(u"Delete it?", 0));
  ShowErrorBox(u"shown");
  EXPECT_EQ(boxes.errors, std::vector<std::u16string>{u"shown"});
  EXPECT_EQ(logged.size(), std::size(cases));
}

TEST_F(MessageBoxesTest, ScopesEndInAnyOrderAndOtherThreadsDoNotReachTheLog) {
  auto outer = std::make_unique<TUnattendedBoxes>(&LogLine);
  auto inner = std::make_unique<TUnattendedBoxes>(&LogLine);
  // A dialog's scope may end first or last; the boxes stay unattended while one is left.
  outer.reset();
  EXPECT_TRUE(BoxesUnattended());
  // An error from another thread reaches the outcomes that ask while they ask, and no other.
  TRideOutcome asking, before, after;
  { TUnattendedErrorsInto errors(before); }
  {
    TUnattendedErrorsInto errors(asking);
    std::thread([] { ShowErrorBox(u"from a thread"); }).join();
  }
  TUnattendedErrorsInto errors(after);
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(asking.FirstUnattendedError(), u"from a thread");
  EXPECT_EQ(before.FirstUnattendedError(), u"");
  EXPECT_EQ(after.FirstUnattendedError(), u"");
  inner.reset();
  EXPECT_FALSE(BoxesUnattended());
  ShowInformationBox(u"shown");
  EXPECT_EQ(boxes.shown, std::vector<std::u16string>{u"shown"});
}

} // namespace
