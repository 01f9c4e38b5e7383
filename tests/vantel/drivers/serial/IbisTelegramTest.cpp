/*
 * Compares makeIbisTelegram with whole telegrams for addresses written as one or two characters.
 */
#include "vantel/drivers/serial/IbisTelegram.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::serial::makeIbisTelegram;

TEST(IbisTelegramTest, OneAndTwoDigitAddresses) {
  // The last byte is 0x7F combined by XOR with the bytes before it, so an added '0' turns 0x0C
  // into 0x3C. With one character only the low nibble is sent: 0x1A gives ':'.
  const struct {
    uint8_t address;
    bool twoDigits;
    Bytes telegram;
  } cases[] = {
      {1, false, {'b', '!', '1', 'T', 'A', 'V', 'O', 0x0D, 0x0C}},
      {1, true, {'b', '!', '0', '1', 'T', 'A', 'V', 'O', 0x0D, 0x3C}},
      {3, false, {'b', '!', '3', 'T', 'A', 'V', 'O', 0x0D, 0x0E}},
      {8, true, {'b', '!', '0', '8', 'T', 'A', 'V', 'O', 0x0D, 0x35}},
      // Hexadecimal nibbles: 10 to 15 are the characters after '9'.
      {0x1A, true, {'b', '!', '1', ':', 'T', 'A', 'V', 'O', 0x0D, 0x36}},
      {0x1A, false, {'b', '!', ':', 'T', 'A', 'V', 'O', 0x0D, 0x07}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeIbisTelegram(c.address, c.twoDigits), c.telegram) << int(c.address) << " " << c.twoDigits;
  }
}

} // namespace
