#pragma once

// The CAN layer's frame and bit-rate helpers.

#include <cstdint>

namespace pendlor::comm {

// The adapters' bit rates in kbit/s: 125, 250, 500 and 1000.
bool IsValidCanBitRate(int32_t rate);

} // namespace pendlor::comm
