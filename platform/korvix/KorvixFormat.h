#pragma once

// Chunk kinds and the file's magic, shared by the builder and the reader.

#include <cstdint>

namespace zent::platform::korvix {

inline constexpr char FileMagic[8] = {'K', 'O', 'R', 'V', 'I', 'X', 'S', 'F'};
inline constexpr uint16_t FormatVersion = 1;

enum class ChunkKind : uint8_t {
  Producer = 1,
  Metadata = 2,
  DebugBlock = 3,
  Cycle = 4,
  DoorChange = 5,
  Temperature = 6,
  End = 0xFF,
};

} // namespace zent::platform::korvix
