#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zent::platform::softing {

// One frame on the virtual CAN bus, with the bit rate its sender's chip runs at, so that a
// receiver running at another rate can see an error instead of the frame, as on a real bus.
struct BusFrame {
  static constexpr size_t wireSize = 24;

  uint32_t bitRate = 0;  // bit/s of the sender
  uint32_t identifier = 0;
  bool extended = false;
  bool remote = false;
  uint8_t dataLength = 0;  // 0 to 8
  uint8_t data[8] = {};

  // The datagram layout, little-endian: "ZCAN", version 1, flags (bit 0 extended, bit 1
  // remote), data length, a zero byte, bit rate, identifier, 8 data bytes.
  void encode(uint8_t (&out)[wireSize]) const;
  // Nothing for a datagram of another size, magic or version, or a data length above 8.
  static std::optional<BusFrame> decode(const uint8_t* bytes, size_t size);
};

} // namespace zent::platform::softing
