#pragma once

// The IBIS telegram that switches a B47 analyzer to UTP.

#include <cstdint>
#include <string>

namespace pendlor::comm {

// "b!" + the address character + "TAVO", finished (carriage return and check byte).
std::string BuildIbisSwitchTelegram(uint8_t address);
// The same with the decimal baud rate after the tag, unless the rate is 38400.
std::string BuildIbisSwitchTelegramBaud(uint8_t address, int32_t baudRate);

} // namespace pendlor::comm
