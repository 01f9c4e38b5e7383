#pragma once

// A group's parameters as a table: one row per parameter (or numbered family), registered in
// row order, which fixes each value's place in the group's value block.

#include <bit>
#include <cstdint>
#include <span>

#include "vantel/configuration/ParameterGroup.h"

namespace zent::configuration {

// A registration word: an integer, or the single-precision bits of a float.
struct ParameterWord {
  constexpr ParameterWord(int32_t value) : bits(value) {}
  constexpr ParameterWord(float value) : bits(std::bit_cast<int32_t>(value)) {}
  int32_t bits;
};

// A default: a word for numbers, a text for strings, the bytes of an array. An array without
// default bytes starts as zeros.
struct ParameterDefault : ParameterWord {
  constexpr ParameterDefault(int32_t value) : ParameterWord(value) {}
  constexpr ParameterDefault(float value) : ParameterWord(value) {}
  constexpr ParameterDefault(const char* text) : ParameterWord(0), text(text) {}
  constexpr ParameterDefault(const unsigned char* bytes) : ParameterWord(0), bytes(bytes) {}
  const char* text = nullptr;
  const unsigned char* bytes = nullptr;
};

struct ParameterTableRow {
  uint16_t id;
  const char* name;
  ParameterGroup::DataType type;
  uint16_t count;
  uint8_t updateType;
  ParameterWord minimum;
  ParameterWord maximum;
  ParameterDefault defaultValue;
  // A family of familySize parameters, ids idStep apart, named with a hexadecimal number from 1.
  uint16_t familySize = 0;
  uint16_t idStep = 0;
};

void registerParameters(ParameterGroup& group, std::span<const ParameterTableRow> rows);

} // namespace zent::configuration
