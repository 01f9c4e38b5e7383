#pragma once

#include <cstdint>
#include <optional>

namespace zent::drivers::can {

// The 29-bit CAN-TAVO identifier: MsgType in bits 22 to 28, RecClass in 19 to 21, DevAddr in
// 0 to 18. Which MsgType and RecClass carry UTP depends on whether the PC acts as a service PC.
class CanTavoIdentifier {
public:
  static constexpr uint32_t msgType(uint32_t identifier) { return (identifier >> 22) & 0x7F; }
  static constexpr uint32_t recClass(uint32_t identifier) { return (identifier >> 19) & 0x7; }
  static constexpr uint32_t devAddr(uint32_t identifier) { return identifier & 0x7FFFF; }

  // From the PC: to every sensor, or to one (the device address is ORed in unmasked).
  static uint32_t broadcast(bool servicePcMode);
  static uint32_t unicast(bool servicePcMode, uint32_t deviceAddress);
  // A sensor's UTP frame to the PC, of any device address.
  static bool isFromSensor(uint32_t identifier, bool servicePcMode);

  // The sensor's side: the mode in which a PC frame was sent, nothing for a frame that
  // carries no UTP to sensors; and the identifier of a sensor's answer in that mode.
  static std::optional<bool> modeOfPcFrame(uint32_t identifier);
  static bool isBroadcast(uint32_t identifier) { return recClass(identifier) == broadcastClass; }
  static uint32_t fromSensor(bool servicePcMode, uint32_t deviceAddress);

  static constexpr uint32_t broadcastClass = 5;
  static constexpr uint32_t unicastClass = 1;
};

} // namespace zent::drivers::can
