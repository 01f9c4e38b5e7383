/*
 * Builds and classifies identifiers from one table with a row for each PC mode, which both
 * directions share: what fromSensor composes, isFromSensor accepts in the same mode and rejects in
 * the other.
 */
#include "vantel/drivers/can/CanTavoIdentifier.h"

namespace zent::drivers::can {

namespace {
struct Mode {
  uint32_t pcMsgType;       // frames the PC sends
  uint32_t sensorMsgType;   // frames the PC takes
  uint32_t sensorRecClass;
};
// Indexed by servicePcMode.
constexpr Mode modes[2] = {
    {0x74, 0x75, 4},
    {0x76, 0x77, 0},
};

// A service PC broadcast: 0x76 << 22 is 0x1D800000 and 5 << 19 is 0x280000, together 0x1DA80000.
constexpr uint32_t compose(uint32_t msgType, uint32_t recClass) { return msgType << 22 | recClass << 19; }
} // namespace

uint32_t CanTavoIdentifier::broadcast(bool servicePcMode) {
  return compose(modes[servicePcMode].pcMsgType, broadcastClass);
}

uint32_t CanTavoIdentifier::unicast(bool servicePcMode, uint32_t deviceAddress) {
  // A device address above 0x7FFFF would spill into RecClass.
  return compose(modes[servicePcMode].pcMsgType, unicastClass) | deviceAddress;
}

bool CanTavoIdentifier::isFromSensor(uint32_t identifier, bool servicePcMode) {
  const Mode& mode = modes[servicePcMode];
  return msgType(identifier) == mode.sensorMsgType && recClass(identifier) == mode.sensorRecClass;
}

std::optional<bool> CanTavoIdentifier::modeOfPcFrame(uint32_t identifier) {
  for (bool servicePc : {false, true}) {
    // Only MsgType is compared, so unicast and broadcast frames both match.
    if (msgType(identifier) == modes[servicePc].pcMsgType) return servicePc;
  }
  return std::nullopt;
}

uint32_t CanTavoIdentifier::fromSensor(bool servicePcMode, uint32_t deviceAddress) {
  const Mode& mode = modes[servicePcMode];
  return compose(mode.sensorMsgType, mode.sensorRecClass) | (deviceAddress & 0x7FFFF);
}

} // namespace zent::drivers::can
