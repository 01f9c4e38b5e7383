/*
 * Sums the frame's bytes modulo 256 and appends the two's complement: 0x80 0x01 gets 0x7F, an
 * empty frame 0x00.
 */
#include "pendlor/comm/UnitZentJ1708.h"

#include <cstdint>

namespace pendlor::comm {

std::string AppendJ1708CheckByte(std::string_view frame) {
  std::string result(frame.substr(0, J1708FrameMaxLen - 1));
  uint8_t sum = 0;
  for (char ch : result) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
  result += static_cast<char>(static_cast<uint8_t>(256 - sum));
  return result;
}

} // namespace pendlor::comm
