/*
 * One getter and one setter serve all twenty values, because the enumerator passed in is itself
 * the parameter id.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0F00 "reserved": twenty signed 32-bit values without a fixed meaning.
class ReservedGroup : public ParameterGroup {
public:
  // The parameter id of "reservedparam1" to "reservedparam20".
  enum class ReservedParameterIndex : unsigned short {
    Param1 = 0,
    Param2 = 1,
    Param3 = 2,
    Param4 = 3,
    Param5 = 4,
    Param6 = 5,
    Param7 = 6,
    Param8 = 7,
    Param9 = 8,
    Param10 = 9,
    Param11 = 10,
    Param12 = 11,
    Param13 = 12,
    Param14 = 13,
    Param15 = 14,
    Param16 = 15,
    Param17 = 16,
    Param18 = 17,
    Param19 = 18,
    Param20 = 19
  };

  ReservedGroup();


  // int32_t leads to getSlongValue, which fits the SLONG rows. Param5 reads id 4, the row
  // "reservedparam5".
  int32_t getReservedParam(ReservedParameterIndex index) const {
    return readParameter<int32_t>(*this, static_cast<unsigned short>(index));
  }
  // Returns what setSlongValue gives back, not the stored value; the value type again has to stay
  // int32_t.
  unsigned short setReservedParam(ReservedParameterIndex index, int32_t value) {
    return writeParameter(*this, static_cast<unsigned short>(index), value);
  }
};

} // namespace zent::configuration
