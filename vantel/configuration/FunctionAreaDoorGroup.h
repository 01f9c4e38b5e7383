/*
 * Offers typed access to the assignment count and, by index, to the two halves of each assignment.
 * The halves are separate parameters, so setting a pair takes two calls.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0900 "functionareadoor": up to sixteen assignments of a function area to a door.
class FunctionAreaDoorGroup : public ParameterGroup {
public:
  FunctionAreaDoorGroup();

  unsigned char getFaDoorCount() const { return readParameter<unsigned char>(*this, 0x0000); }
  unsigned short setFaDoorCount(unsigned char value) { return writeParameter(*this, 0x0000, value); }
  // The first id and the distance of 0x0100 between assignments must match the table, where 0x0100
  // is followed by 0x0200.
  unsigned short getAssignmentFaIndex(unsigned char index) const {
    return readParameter<unsigned short>(*this, indexedId(0x0100, 0x0100, index));
  }
  unsigned short setAssignmentFaIndex(unsigned char index, unsigned short value) {
    return writeParameter(*this, indexedId(0x0100, 0x0100, index), value);
  }
  // Starts at 0x0101, one above the function area id of the same assignment.
  unsigned short getAssignmentDoorIndex(unsigned char index) const {
    return readParameter<unsigned short>(*this, indexedId(0x0101, 0x0100, index));
  }
  unsigned short setAssignmentDoorIndex(unsigned char index, unsigned short value) {
    return writeParameter(*this, indexedId(0x0101, 0x0100, index), value);
  }
};

} // namespace zent::configuration
