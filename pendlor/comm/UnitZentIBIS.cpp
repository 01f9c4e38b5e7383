#include "pendlor/comm/UnitZentIBIS.h"

#include <bit>

namespace pendlor::comm {

char IbisDigitChar(uint8_t value) { return static_cast<char>(static_cast<uint8_t>(48 + value)); }

char IbisEvenParityChar(char ch) {
  const uint8_t low = static_cast<uint8_t>(ch) & 0x7F;
  return static_cast<char>(std::popcount(low) % 2 == 0 ? low : low | 0x80);
}

std::string FinishIbisTelegram(std::string_view telegram) {
  // Room for the carriage return and the check byte within the longest telegram: cut at 102,
  // the check byte would be cut off again.
  std::string finished(telegram.substr(0, IbisTelegramMaxLen - 2));
  finished += '\r';
  uint8_t x = 0;
  for (char ch : finished) x ^= static_cast<uint8_t>(IbisEvenParityChar(ch));
  finished += static_cast<char>(~x & 0x7F);
  return finished;
}

} // namespace pendlor::comm
