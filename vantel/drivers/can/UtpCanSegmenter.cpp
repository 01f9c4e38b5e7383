/*
 * Serialises a UTP message once into a scratch buffer, then slices that buffer into numbered CAN
 * frames, so fields may cross frame borders without special handling. The first full chunk holds
 * the six header bytes and one payload byte.
 */
#include "vantel/drivers/can/UtpCanSegmenter.h"

#include <algorithm>
#include <cstring>

#include "vantel/utp/DynamicBuffer.h"

namespace zent::drivers::can {

std::vector<CanFrame> UtpCanSegmenter::split(int level, const Utp20Message& message, uint32_t identifier) {
  DynamicBuffer scratch(2000, nullptr);
  scratch.writeUByte(levelByte(level));
  scratch.writeUWord(static_cast<uint16_t>(message.getPayloadLen() + 3));
  scratch.writeUByte(message.getType());
  scratch.writeUByte(message.getVersion());
  scratch.writeUByte(message.getCommand());
  scratch.writeBlock(message.getPayload(), message.getPayloadLen());

  std::vector<CanFrame> frames;
  const uint16_t total = scratch.getLength();
  uint8_t sequence = 1;
  // A 10-byte payload makes total 16, so the chunks are 7, 7 and 2 bytes, and the last frame's
  // dataLength is 3.
  for (uint16_t offset = 0; offset < total; offset += chunkSize, ++sequence) {
    const int chunk = std::min<int>(chunkSize, total - offset);
    CanFrame frame;
    frame.frameKind = CanFrame::DATA_FRAME;
    frame.extended = true;
    frame.identifier = identifier;
    frame.data[0] = sequence;
    std::memcpy(frame.data + 1, scratch.getBuffer() + offset, static_cast<size_t>(chunk));
    frame.dataLength = static_cast<uint8_t>(chunk + 1);
    frames.push_back(frame);
  }
  return frames;
}

} // namespace zent::drivers::can
