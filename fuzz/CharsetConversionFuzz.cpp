// UTF-8 from outside (file names, signal-file texts) into 16-bit units and back, with the
// capacity taken from the input: nothing may be written beyond either buffer, and valid
// text must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vantel/runtime/CharsetConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int capacity = data[0] + 1;
  const char* text = reinterpret_cast<const char*>(data) + 1;
  const int length = static_cast<int>(size - 1);

  std::vector<char16_t> units(static_cast<size_t>(capacity));
  const int kept = utf8_to_unichar(text, length, units.data(), capacity);
  if (kept < 0 || kept >= capacity || units[static_cast<size_t>(kept)] != 0) __builtin_trap();

  std::vector<char> bytes(4 * static_cast<size_t>(kept) + 1);
  const int written = unichar_to_utf8(units.data(), kept, bytes.data(), static_cast<int>(bytes.size()));
  if (written < 0 || static_cast<size_t>(written) >= bytes.size() || bytes[static_cast<size_t>(written)] != 0) {
    __builtin_trap();
  }
  // What was kept is a prefix of the input.
  if (written > length || std::string(bytes.data(), static_cast<size_t>(written)) != std::string(text, written)) {
    __builtin_trap();
  }
  return 0;
}
