/*
 * Fills the data bytes of CAN frames for the muzzle switch and EEPROM reads; each fill clears the
 * array first, so bytes it does not set are 0.
 */
#include "pendlor/comm/UnitZentCAN.h"

#include <algorithm>

namespace pendlor::comm {

std::u16string CANDLLName = u"CANUSB.DLL";

void FinalizeUnitZentCAN() { CANDLLName.clear(); }

void ClearCanMsgData(uint8_t& dataLen, TCANData& data) {
  dataLen = 0;
  ClearCanMsg(data);
}

void ClearCanMsg(TCANData& data) { data.fill(0); }

void BuildMuzzleCanData(bool enable, uint8_t& dataLen, TCANData& data) {
  ClearCanMsgData(dataLen, data);
  dataLen = 1;
  data[0] = enable ? 1 : 0;
}

void FillConsecutiveCanData(uint8_t start, uint8_t count, TCANData& data) {
  ClearCanMsg(data);
  // A count above 8 is cut to the array; the values wrap at 256, so start 254 gives 254, 255, 0,
  // 1.
  const size_t n = std::min<size_t>(count, data.size());
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(start + i);
}

void BuildEEPReadCanData(uint8_t start, TCANData& data) { FillConsecutiveCanData(start, 8, data); }

// Adding 6 rounds the division up: 0 bytes need 0 frames, 7 need 1 and 8 need 2.
uint8_t CanFramesForBytes(uint8_t n) { return static_cast<uint8_t>((n + 6) / 7); }

} // namespace pendlor::comm
