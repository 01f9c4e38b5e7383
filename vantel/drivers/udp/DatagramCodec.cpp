#include "vantel/drivers/udp/DatagramCodec.h"

#include <cstring>

#include "vantel/utp/FrameCodec.h"

namespace zent::drivers::udp {

uint16_t DatagramCodec::encode(const Utp20Message& message, uint8_t sender, int level, char* commandBuffer,
                               char* frame) {
  const uint16_t payloadLength = message.getPayloadLen();
  commandBuffer[0] = static_cast<char>(message.getCommand());
  if (payloadLength > 0) std::memcpy(commandBuffer + 1, message.getPayload(), payloadLength);
  return makeFrame(frame, message.getReceiver(), sender, message.getType(), message.getVersion(), commandBuffer,
                   static_cast<uint16_t>(payloadLength + 1), static_cast<uint8_t>(level + 1));
}

std::unique_ptr<Utp20Message> DatagramCodec::decode(const uint8_t* datagram, std::size_t length) {
  if (length > bufferSize) return nullptr;
  uint8_t receiver = 0, sender = 0, type = 0, version = 0, level = 0;
  int16_t n = 0;
  // Checked in place: the message is the only copy of the payload.
  if (!decodeFrame(datagram, static_cast<uint16_t>(length), &receiver, &sender, &type, &version, nullptr, &n, false,
                   &level) ||
      n <= 0) {
    return nullptr;
  }
  // A message cannot hold more; building one would silently leave its payload empty.
  const auto payloadLength = static_cast<uint16_t>(n - 1);
  if (payloadLength > Utp20Message::capacity) return nullptr;
  // In both forms the command byte and the payload end just before the check byte.
  const auto* body = reinterpret_cast<const char*>(datagram + length - 1 - n);
  return std::make_unique<Utp20Message>(receiver, sender, type, version, static_cast<uint8_t>(body[0]), payloadLength,
                                        body + 1);
}

} // namespace zent::drivers::udp
