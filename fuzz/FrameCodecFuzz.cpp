// Feeds arbitrary bytes to the frame decoder, as a receive thread does with each datagram.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vantel/utp/FrameCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
  (void)quiet;
  const auto length = static_cast<uint16_t>(size);
  uint8_t rx, tx, type, version, level;
  const uint8_t* payload = nullptr;
  int32_t n = extractPayloadLength(data, length, &rx, &tx, &type, &version, &payload, &level);
  if (n >= 0 && (payload < data || payload + n > data + size)) __builtin_trap();

  // The destination the callers size by the rule frameLength - 10.
  std::vector<char> destination(size >= 10 ? size - 10 : 1);
  int16_t decoded = 0;
  for (bool skip : {false, true}) {
    const bool accepted =
        decodeFrame(data, length, &rx, &tx, &type, &version, destination.data(), &decoded, skip, &level);
    if (accepted && static_cast<uint16_t>(decoded) > destination.size()) __builtin_trap();
    // The check byte is folded word-wise on the copy's pass: it must judge as the byte rule does
    // and copy exactly the bytes that the header points at.
    if (n >= 0 && !skip) {
      uint8_t check = 0xFF;
      for (size_t i = 0; i + 1 < size; ++i) check ^= data[i];
      if (accepted != (check == data[size - 1])) __builtin_trap();
    }
    if (accepted && n > 0 && std::memcmp(destination.data(), payload, static_cast<size_t>(n)) != 0) __builtin_trap();
  }
  return 0;
}
