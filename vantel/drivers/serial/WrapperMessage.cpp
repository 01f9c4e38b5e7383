/*
 * Packs a sensor message and its CAN identifier into the payload of an outer message, and unpacks
 * them again. The constructor starts with an empty outer payload and has writeComponents append to
 * it. writeComponents and getComponents must keep to one layout: identifier in bytes 0 to 3, level
 * byte at 4, L at 5 and 6, the three codes at 7 to 9, then the inner payload.
 */
#include "vantel/drivers/serial/WrapperMessage.h"

#include <cstring>
#include <memory>

namespace zent::drivers::serial {

WrapperMessage::WrapperMessage(uint8_t receiver, uint8_t sender, uint32_t identifier, const Utp20Message* message,
                               int level)
    : Utp20Message(receiver, sender, wrapperType, wrapperVersion, sendCommand, 0, nullptr) {
  // Takes ownership first, so the message is freed on every way out, also when it is too large to
  // be written.
  std::unique_ptr<const Utp20Message> inner(message);
  writeComponents(*this, identifier, *inner, level);
}

void WrapperMessage::writeComponents(Utp20Message& wrapper, uint32_t identifier, const Utp20Message& inner,
                                     int level) {
  if (inner.getPayloadLen() > maxInnerPayload) return;
  wrapper.writeULong(identifier);
  // Level 2 gives 3 | 0x30 = 0x33; getComponents hands this byte back as it is, without taking the
  // 1 off again.
  wrapper.writeUByte(static_cast<uint8_t>((level + 1) | 0x30));
  wrapper.writeUWord(static_cast<uint16_t>(inner.getPayloadLen() + 3));
  wrapper.writeUByte(inner.getType());
  wrapper.writeUByte(inner.getVersion());
  wrapper.writeUByte(inner.getCommand());
  wrapper.writeBlock(inner.getPayload(), inner.getPayloadLen());
}

WrapperMessage::~WrapperMessage() = default;

bool WrapperMessage::getComponents(const Utp20Message& wrapper, uint32_t& identifier, uint8_t& levelByte,
                                   uint16_t& length, uint8_t& type, uint8_t& version, uint8_t& command,
                                   char* payload) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(wrapper.getPayload());
  const uint16_t available = wrapper.getPayloadLen();
  if (available < headerLength) return false;
  const uint16_t announced = static_cast<uint16_t>(bytes[5] | bytes[6] << 8);
  // The inner length comes from the line: it must cover the three codes and fit the wrapper.
  if (announced < 3 || announced - 3 > available - headerLength) return false;
  identifier = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  levelByte = bytes[4];
  length = announced;
  type = bytes[7];
  version = bytes[8];
  command = bytes[9];
  if (announced > 3) std::memcpy(payload, bytes + headerLength, announced - 3u);
  return true;
}

} // namespace zent::drivers::serial
