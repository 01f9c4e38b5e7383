#pragma once

// CAN-TAVO frames made of fuzz input, 11 bytes each: message type, receiver class (low 3
// bits) and an address choice, data length (any byte: lengths above 8 are refused by the
// frame), 8 data bytes.

#include <cstddef>
#include <cstdint>

#include "pendlor/comm/UnitTavoCAN.h"

inline constexpr size_t CanTavoFrameInputSize = 11;

// The address choice: the expected address most of the time, else another one.
inline pendlor::comm::TCanTavoFrame CanTavoFrameOfInput(const uint8_t* p, uint32_t expectedAddr) {
  pendlor::comm::TCanTavoFrame frame;
  frame.SetMsgType(p[0]);
  frame.SetRecClass(p[1] & 7);
  frame.SetDevAddr((p[1] & 0x80) != 0 ? expectedAddr + (p[1] >> 3) : expectedAddr);
  pendlor::comm::TCANFrame raw = frame.CANFrame();
  raw.DataLen = p[2] <= 8 ? p[2] : static_cast<uint8_t>(p[2] % 10);
  for (size_t i = 0; i < 8; ++i) raw.Data[i] = p[3 + i];
  frame.SetCANFrame(raw);
  return frame;
}
