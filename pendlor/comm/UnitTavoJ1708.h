#pragma once

// J1708 frames that carry a UTP datagram to a B47 analyzer.

#include <cstdint>
#include <string>
#include <string_view>

namespace pendlor::comm {

// AA FE, the analyzer's byte (EF for address 2, F0 for 3, C5 for every other), 'I', then the
// datagram: its Len byte (counting DK, Ver and payload), DK, Ver and the payload; no check
// byte. Len must be at least 2 and the datagram must hold Len bytes after it; the frame is at
// most 20 bytes (a payload of at most 13). A datagram that does not fit gives an empty frame.
std::string BuildJ1708TavoMsgFrame(uint8_t address, std::string_view datagram);

// The UTP protocol switch ('B' 0x11 with "TAVO") to 8N1 at baudRate in a J1708 frame, without
// its check byte.
std::string BuildJ1708SwitchFrame(uint8_t address, int32_t baudRate);

} // namespace pendlor::comm
