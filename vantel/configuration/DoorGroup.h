/*
 * Lets callers read and set the door parameters through named, typed methods. Per-door accessors
 * compute the parameter id with indexedId, the others use a fixed one; both then go through
 * readParameter or writeParameter, whose result the setters return. The C++ types follow the table
 * in DoorGroup.cpp: unsigned char or an enum over it for UBYTE, unsigned short for USHORT, short
 * for SSHORT.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0800 "door": the doors that the sensor watches, up to eight, and the door-clear volume.
class DoorGroup : public ParameterGroup {
public:
  // The polarity of a door signal, as a character code.
  enum class DoorPolarity : unsigned char { Plus = '+', Comma = ',', Minus = '-' };
  // Values of "doorclearfunction", 0 or 1.
  enum class DoorClearFunction : unsigned char {};

  DoorGroup();

  // The table limits the count to 1 to 8. The per-door accessors do not consult it, so a caller
  // uses it as its own loop limit.
  unsigned char getDoorCount() const { return readParameter<unsigned char>(*this, 0x0000); }
  unsigned short setDoorCount(unsigned char value) { return writeParameter(*this, 0x0000, value); }
  // Base 0x0100 is dooraddr1, and the step of 0x0100 leads to dooraddr2 at 0x0200 and finally
  // dooraddr8 at 0x0800. One step further, 0x0900, has no row in the table.
  unsigned short getDoorAddress(unsigned char index) const {
    return readParameter<unsigned short>(*this, indexedId(0x0100, 0x0100, index));
  }
  unsigned short setDoorAddress(unsigned char index, unsigned short value) {
    return writeParameter(*this, indexedId(0x0100, 0x0100, index), value);
  }
  unsigned short getDoorDelay(unsigned char index) const {
    return readParameter<unsigned short>(*this, indexedId(0x0101, 0x0100, index));
  }
  unsigned short setDoorDelay(unsigned char index, unsigned short value) {
    return writeParameter(*this, indexedId(0x0101, 0x0100, index), value);
  }
  // The stored byte is the character code itself, so DoorPolarity::Minus is 45, not an index into
  // the three choices.
  DoorPolarity getDoorPolarity(unsigned char index) const {
    return readParameter<DoorPolarity>(*this, indexedId(0x0102, 0x0100, index));
  }
  unsigned short setDoorPolarity(unsigned char index, DoorPolarity value) {
    return writeParameter(*this, indexedId(0x0102, 0x0100, index), value);
  }
  DoorClearFunction getDoorClearFunction() const { return readParameter<DoorClearFunction>(*this, 0x1000); }
  unsigned short setDoorClearFunction(DoorClearFunction value) {
    return writeParameter(*this, 0x1000, value);
  }
  // The volume consists of six separate parameters, so resizing it can take six calls. A setter
  // does not compare its value with the opposite side; the caller keeps left and right, or top and
  // bottom, in order.
  short getDoorClearVolumeWidthLeft() const { return readParameter<short>(*this, 0x1001); }
  unsigned short setDoorClearVolumeWidthLeft(short value) { return writeParameter(*this, 0x1001, value); }
  short getDoorClearVolumeWidthRight() const { return readParameter<short>(*this, 0x1002); }
  unsigned short setDoorClearVolumeWidthRight(short value) { return writeParameter(*this, 0x1002, value); }
  short getDoorClearVolumeDepthIn() const { return readParameter<short>(*this, 0x1003); }
  unsigned short setDoorClearVolumeDepthIn(short value) { return writeParameter(*this, 0x1003, value); }
  short getDoorClearVolumeDepthOut() const { return readParameter<short>(*this, 0x1004); }
  unsigned short setDoorClearVolumeDepthOut(short value) { return writeParameter(*this, 0x1004, value); }
  short getDoorClearVolumeHeightTop() const { return readParameter<short>(*this, 0x1005); }
  unsigned short setDoorClearVolumeHeightTop(short value) { return writeParameter(*this, 0x1005, value); }
  short getDoorClearVolumeHeightBottom() const { return readParameter<short>(*this, 0x1006); }
  unsigned short setDoorClearVolumeHeightBottom(short value) { return writeParameter(*this, 0x1006, value); }
};

} // namespace zent::configuration
