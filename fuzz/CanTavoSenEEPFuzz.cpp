// Sequences of EEPROM frames of a sensor: acknowledgements and 8-byte blocks in any order,
// from the sensor and from others; the positions stay inside the 256 bytes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/CanTavoFrameInput.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"

using namespace pendlor::comm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  constexpr uint32_t senAddr = 0x12345;
  TCanTavoReceiver receiver(nullptr, 600);
  std::array<uint8_t, 256> eep{};
  receiver.StartSenEEPRead(senAddr, eep);
  for (size_t offset = 0; offset + CanTavoFrameInputSize <= size; offset += CanTavoFrameInputSize) {
    uint8_t p[CanTavoFrameInputSize];
    for (size_t i = 0; i < CanTavoFrameInputSize; ++i) p[i] = bytes[offset + i];
    // Mostly the two EEPROM answer types.
    if ((p[0] & 0x80) == 0) p[0] = (p[0] & 1) != 0 ? 101 : 105;
    bool complete = false;
    receiver.AddSenEEPFrame(CanTavoFrameOfInput(p, senAddr), eep, complete);
    if (p[0] == 0xFF) receiver.StartSenEEPRead(senAddr, eep);
  }
  return 0;
}
