#pragma once

#include <cstdint>

namespace zent::drivers::can {

// One CAN frame as the driver and an adapter implementation exchange it.
struct CanFrame {
  static constexpr uint32_t DATA_FRAME = 0;
  static constexpr uint32_t REMOTE_FRAME = 1;
  static constexpr uint32_t ERROR_FRAME = 2;

  uint32_t frameKind = DATA_FRAME;
  bool extended = false;  // 29-bit identifier
  uint32_t identifier = 0;
  uint8_t dataLength = 0;  // valid bytes of data, 0 to 8
  uint8_t data[8] = {};
};

// What an adapter reports about the bus besides frames; each implementation derives its own.
class CanErrorCondition {
public:
  virtual ~CanErrorCondition() = default;
};

// What a recombiner made of one frame.
enum UtpCanTavoRecombinerStatus {
  FRAME_TOO_SHORT = 0,
  ASSEMBLY_RESTARTED = 1,
  LENGTH_TOO_LARGE = 2,
  SEQUENCE_ERROR = 3,
  LENGTH_MISMATCH = 4,
  FRAME_ACCEPTED = 5,
  MESSAGE_COMPLETE = 6,
};

} // namespace zent::drivers::can
