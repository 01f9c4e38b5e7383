/*
 * Pins the bytes of the IBIS telegrams that request the protocol switch, with and without a baud
 * rate.
 */
#include "pendlor/comm/UnitTavoIBIS.h"

#include <gtest/gtest.h>


namespace {

using namespace pendlor::comm;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

TEST(UnitTavoIBISTest, SwitchTelegramsByteForByte) {
  // The last byte is the XOR of all bytes before it, carriage return included, started at 0x7F.
  EXPECT_EQ(Hex(BuildIbisSwitchTelegram(1)), "62 21 31 54 41 56 4F 0D 0C");
  EXPECT_EQ(Hex(BuildIbisSwitchTelegram(2)), "62 21 32 54 41 56 4F 0D 0F");
  EXPECT_EQ(Hex(BuildIbisSwitchTelegramBaud(1, 9600)), "62 21 31 54 41 56 4F 39 36 30 30 0D 03");
  EXPECT_EQ(BuildIbisSwitchTelegramBaud(1, 38400), BuildIbisSwitchTelegram(1));
  // The address goes out as '0' + address, so 10 becomes ':' and stays one character.
  EXPECT_EQ(BuildIbisSwitchTelegram(10).substr(0, 3), "b!:");
  EXPECT_EQ(BuildIbisSwitchTelegram(10).size(), 9u);
  // A rate off the standard ones goes out as its digits too.
  EXPECT_EQ(BuildIbisSwitchTelegramBaud(3, 14401).substr(0, 12), "b!3TAVO14401");
}

} // namespace
