#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0700 "functionarea": the function areas that the sensor serves, up to eight.
class FunctionAreaGroup : public ParameterGroup {
public:
  // The function of a function area, as the sensor defines it.
  enum class FaFunction : unsigned short {};

  FunctionAreaGroup();

  unsigned char getFunctionAreaCount() const { return readParameter<unsigned char>(*this, 0x0000); }
  unsigned short setFunctionAreaCount(unsigned char value) { return writeParameter(*this, 0x0000, value); }
  unsigned short getFunctionArea(unsigned char index) const {
    return readParameter<unsigned short>(*this, indexedId(0x0100, 0x0100, index));
  }
  unsigned short setFunctionArea(unsigned char index, unsigned short value) {
    return writeParameter(*this, indexedId(0x0100, 0x0100, index), value);
  }
  FaFunction getFunction(unsigned char index) const {
    return readParameter<FaFunction>(*this, indexedId(0x0101, 0x0100, index));
  }
  unsigned short setFunction(unsigned char index, FaFunction value) {
    return writeParameter(*this, indexedId(0x0101, 0x0100, index), value);
  }
};

} // namespace zent::configuration
