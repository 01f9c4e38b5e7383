#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vantel/utp/Utp20Message.h"

namespace zent::drivers::udp {

// One UTP frame per datagram, in both directions. Knows nothing of sockets.
class DatagramCodec {
public:
  // Size of each framing buffer and of a datagram that the driver receives whole.
  static constexpr std::size_t bufferSize = 2000;

  // Frames message with sender as the frame's sender and level + 1 as its level, through
  // commandBuffer (command byte and payload); both buffers hold bufferSize bytes. Returns the
  // length of the frame written into frame.
  static uint16_t encode(const Utp20Message& message, uint8_t sender, int level, char* commandBuffer, char* frame);

  // The message of one datagram; null when the datagram is not one valid frame, has no command
  // byte, or carries a payload longer than a message holds. The frame's level is not used.
  static std::unique_ptr<Utp20Message> decode(const uint8_t* datagram, std::size_t length);
};

} // namespace zent::drivers::udp
