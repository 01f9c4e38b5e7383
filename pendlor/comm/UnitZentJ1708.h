#pragma once

// The J1708 check byte.

#include <string>
#include <string_view>

namespace pendlor::comm {

// The longest frame, check byte included.
inline constexpr size_t J1708FrameMaxLen = 21;

// The frame (cut to 20 bytes) with the check byte (256 - byte sum) mod 256 appended, so that
// all bytes sum to 0 modulo 256.
std::string AppendJ1708CheckByte(std::string_view frame);

} // namespace pendlor::comm
