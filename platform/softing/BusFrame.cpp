/*
 * Packs a frame into a fixed 24-byte datagram and back. The two methods must agree on each offset,
 * and a change of layout needs a new version number, by which decode refuses the other form.
 */
#include "platform/softing/BusFrame.h"

#include <cstring>

namespace zent::platform::softing {

namespace {
constexpr uint8_t magic[4] = {'Z', 'C', 'A', 'N'};
constexpr uint8_t version = 1;

// Shifting fixes the byte order on any machine: 500000 (0x7A120) becomes 20 A1 07 00.
void putLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getLe32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}
} // namespace

void BusFrame::encode(uint8_t (&out)[wireSize]) const {
  std::memcpy(out, magic, 4);
  out[4] = version;
  out[5] = static_cast<uint8_t>((extended ? 1 : 0) | (remote ? 2 : 0));
  out[6] = dataLength;
  out[7] = 0;
  putLe32(out + 8, bitRate);
  putLe32(out + 12, identifier);
  // All 8 bytes travel, whatever dataLength says.
  std::memcpy(out + 16, data, 8);
}

std::optional<BusFrame> BusFrame::decode(const uint8_t* bytes, size_t size) {
  // The size is tested first, so the later tests never read past a short datagram.
  if (size != wireSize || std::memcmp(bytes, magic, 4) != 0 || bytes[4] != version || bytes[6] > 8) {
    return std::nullopt;
  }
  BusFrame frame;
  frame.extended = (bytes[5] & 1) != 0;
  frame.remote = (bytes[5] & 2) != 0;
  frame.dataLength = bytes[6];
  frame.bitRate = getLe32(bytes + 8);
  frame.identifier = getLe32(bytes + 12);
  std::memcpy(frame.data, bytes + 16, 8);
  return frame;
}

} // namespace zent::platform::softing
