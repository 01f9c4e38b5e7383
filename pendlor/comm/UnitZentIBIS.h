#pragma once

// IBIS telegrams: 7-bit characters with even parity, finished by a carriage return and a check
// byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace pendlor::comm {

// The longest telegram, check byte included.
inline constexpr size_t IbisTelegramMaxLen = 103;

// The character with code 48 + value ('1' for 1, ':' for 10, 'o' for 63); no range check.
char IbisDigitChar(uint8_t value);
// Ch with bit 7 set or cleared so that the byte has an even number of 1 bits.
char IbisEvenParityChar(char ch);
// The telegram cut to 101 bytes, then a carriage return and the check byte: 0x7F XOR the XOR of
// the low 7 bits of every byte, the carriage return included. At most 103 bytes.
std::string FinishIbisTelegram(std::string_view telegram);

} // namespace pendlor::comm
