#pragma once

// The CAN layer's frame record as the adapter library reads and sends it, the routines that
// fill its data bytes, the bit rates of the adapters and the adapter library's file name.

#include <array>
#include <cstdint>
#include <string>

#include "pendlor/foundation/PortNamesAndRates.h"

namespace pendlor::comm {

using TCANData = std::array<uint8_t, 8>;

// One CAN frame as read from or handed to the adapter library.
struct TCANFrame {
  uint32_t Identifier = 0; // the 29-bit identifier in bits 0..28
  uint8_t DataLen = 0;     // valid data bytes, 0..8
  TCANData Data{};
  uint32_t TimeStamp = 0; // the adapter's time of a received frame
  int32_t ReadResp = 0;   // the adapter's event code of a received frame
};

// The adapter library's file name, "CANUSB.DLL"; cleared at program end.
extern std::u16string CANDLLName;
void FinalizeUnitZentCAN();

// The adapters' bit rates lie in the foundation (the settings check them).
using foundation::IsValidCanBitRate;

void ClearCanMsgData(uint8_t& dataLen, TCANData& data);
void ClearCanMsg(TCANData& data);
// Length 1, byte 0 = 1 to switch the muzzle on, 0 to switch it off.
void BuildMuzzleCanData(bool enable, uint8_t& dataLen, TCANData& data);
// Byte i = start + i for i below count (at most 8), the other bytes 0.
void FillConsecutiveCanData(uint8_t start, uint8_t count, TCANData& data);
// The 8 consecutive addresses of an EEPROM read from start on.
void BuildEEPReadCanData(uint8_t start, TCANData& data);
// The number of UTP-over-CT answer frames that carry n message bytes: 7 to a frame.
uint8_t CanFramesForBytes(uint8_t n);

} // namespace pendlor::comm
