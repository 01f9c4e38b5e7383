#include "pendlor/comm/UnitZentIBIS.h"

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;

TEST(UnitZentIBISTest, DigitsParityAndTheFinishedTelegram) {
  EXPECT_EQ(IbisDigitChar(1), '1');
  EXPECT_EQ(IbisDigitChar(10), ':');
  EXPECT_EQ(IbisDigitChar(63), 'o');
  EXPECT_EQ(static_cast<uint8_t>(IbisDigitChar(208)), 0); // no range check: the code wraps
  EXPECT_EQ(static_cast<uint8_t>(IbisEvenParityChar('a')), 0xE1); // 0x61 has three 1 bits
  EXPECT_EQ(IbisEvenParityChar('c'), 'c');
  EXPECT_EQ(IbisEvenParityChar(static_cast<char>(0xE3)), 'c');

  EXPECT_EQ(FinishIbisTelegram("b!1TAVO"), std::string("b!1TAVO\r\x0C"));
  // Cut before the carriage return so that the check byte fits; it never has bit 7.
  for (char fill : {'\x7F', '\xFF', 'A'}) {
    const std::string finished = FinishIbisTelegram(std::string(200, fill));
    ASSERT_EQ(finished.size(), IbisTelegramMaxLen);
    EXPECT_EQ(finished[100], fill);
    EXPECT_EQ(finished[101], '\r');
    EXPECT_EQ(static_cast<uint8_t>(finished.back()) & 0x80, 0);
  }
}

} // namespace
