/*
 * Checks that the reset request keeps an empty payload through a frame round trip and that its
 * class matches version 0x10 but not 0x20.
 */
#include "vantel/utp/UtpDspResetMessages.h"

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpMessageCases.h"

namespace zent::utp {
namespace {

TEST(UtpDspResetMessagesTest, RequestHasNoPayload) {
  testing::runCases({testing::messageCase(std::make_shared<UtpUpdateResetDspRequestMessage>(9, 0), {})});
  EXPECT_TRUE(UtpUpdateResetDspRequestMessage::isMatchingClass('W', 0x10, 'r'));
  EXPECT_FALSE(UtpUpdateResetDspRequestMessage::isMatchingClass('W', 0x20, 'r'));
}

} // namespace
} // namespace zent::utp
