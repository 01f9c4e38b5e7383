#pragma once

#include <cstdint>

#include "vantel/utp/Utp20Message.h"

namespace zent::drivers::serial {

// A message for (or from) a CAN sensor behind the serial forwarding device: the sensor's CAN
// identifier and the message in its UTP-over-CAN layout, carried as the payload of an
// 'A' 0x60 message ('s' towards the sensor, '*' from it).
class WrapperMessage : public Utp20Message {
public:
  static constexpr uint8_t wrapperType = 'A';
  static constexpr uint8_t wrapperVersion = 0x60;
  static constexpr uint8_t sendCommand = 's';
  static constexpr uint8_t receivedCommand = '*';
  // Identifier, level byte, L, type, version and command ahead of the inner payload.
  static constexpr uint16_t headerLength = 10;
  static constexpr uint16_t maxInnerPayload = Utp20Message::capacity - headerLength;

  // Wraps the message and deletes it. An inner payload above maxInnerPayload leaves the
  // wrapper's payload empty rather than cut short.
  WrapperMessage(uint8_t receiver, uint8_t sender, uint32_t identifier, const Utp20Message* message, int level);
  ~WrapperMessage() override;

  // Writes the wrapper payload for the inner message at the position of wrapper; the device
  // side of a test writes its '*' wrappers with it.
  static void writeComponents(Utp20Message& wrapper, uint32_t identifier, const Utp20Message& inner, int level);

  // Reads the fields from the start of a wrapper's payload and copies the inner payload
  // (L - 3 bytes) into payload, which holds maxInnerPayload bytes. False, with nothing
  // copied, when the payload is too short for the header or for the L it announces.
  [[nodiscard]] static bool getComponents(const Utp20Message& wrapper, uint32_t& identifier, uint8_t& levelByte,
                                          uint16_t& length, uint8_t& type, uint8_t& version, uint8_t& command,
                                          char* payload);
  [[nodiscard]] bool getComponents(uint32_t& identifier, uint8_t& levelByte, uint16_t& length, uint8_t& type,
                                   uint8_t& version, uint8_t& command, char* payload) const {
    return getComponents(*this, identifier, levelByte, length, type, version, command, payload);
  }
};

} // namespace zent::drivers::serial
