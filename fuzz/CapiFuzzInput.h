#pragma once

// The fuzz input of the C-interface targets read as a sequence of operations and their
// arguments; past its end every read gives 0.

#include <cstddef>
#include <cstdint>

namespace zent::fuzzing {

class Input {
public:
  Input(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool empty() const { return position >= size; }
  uint8_t byte() { return position < size ? data[position++] : 0; }
  uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
  int32_t index() {
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | byte());
    // Mostly small indices near the sizes, sometimes any value.
    return (value & 0x100) != 0 ? value : static_cast<int8_t>(value);
  }

private:
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};

} // namespace zent::fuzzing
