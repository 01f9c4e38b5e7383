#pragma once

#include <cstdint>
#include <vector>

namespace zent::drivers::serial {

// The IBIS telegram that switches the device with UTP address `address` into UTP mode:
// 'b', '!', the address as one digit (low nibble) or, with twoDigits, as two (high and low
// nibble), "TAVO", CR, and 0x7F XOR every byte before it. Nibbles above 9 give the
// characters after '9'.
std::vector<uint8_t> makeIbisTelegram(uint8_t address, bool twoDigits);

} // namespace zent::drivers::serial
