#pragma once

#include <cstdint>
#include <vector>

#include "vantel/drivers/can/CanFrame.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::drivers::can {

// Cuts a UTP message into CAN data frames. The message is laid out as the level byte
// ((level + 1) | 0x30), L = payload length + 3 (little-endian), type, version, command and
// payload; that sequence travels in chunks of 7 bytes, each behind its sequence number 1, 2, ...
class UtpCanSegmenter {
public:
  static constexpr int chunkSize = 7;

  static uint8_t levelByte(int level) { return static_cast<uint8_t>((level + 1) | 0x30); }
  // Extended data frames with the given identifier, in sending order.
  static std::vector<CanFrame> split(int level, const Utp20Message& message, uint32_t identifier);
};

} // namespace zent::drivers::can
