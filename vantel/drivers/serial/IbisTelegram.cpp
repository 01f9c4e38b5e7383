/*
 * Builds the telegram byte by byte and closes it with a checksum over everything before it;
 * address 0x12 gives "2", or "12" with two digits.
 */
#include "vantel/drivers/serial/IbisTelegram.h"

namespace zent::drivers::serial {

std::vector<uint8_t> makeIbisTelegram(uint8_t address, bool twoDigits) {
  std::vector<uint8_t> telegram = {'b', '!'};
  if (twoDigits) telegram.push_back(static_cast<uint8_t>('0' + (address >> 4)));
  telegram.push_back(static_cast<uint8_t>('0' + (address & 0x0F)));
  for (uint8_t b : {'T', 'A', 'V', 'O', '\r'}) telegram.push_back(b);
  uint8_t check = 0x7F;
  for (uint8_t b : telegram) check ^= b;
  telegram.push_back(check);
  return telegram;
}

} // namespace zent::drivers::serial
