/*
 * Gives typed access to the names, serials and revisions kept in the component group. Text travels
 * as fixed-size signed char arrays whose length is part of the accessor's signature, and the two
 * revisions travel as plain bytes. Every accessor forwards a literal id to a shared read or write
 * helper, and that id must have a row in the table the constructor registers. The class adds no
 * fields, so a getter reads through the ParameterGroup base on each call.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0100 "component": names, serial numbers and revisions of the sensor's hardware components.
class ComponentGroup : public ParameterGroup {
public:
  // Registers all rows before any accessor can run on the object.
  ComponentGroup();

  // The buffer must be exactly 64 signed chars, twice the size of the other long names. The return
  // value is a status or length from the helper, not the text, which arrives in the buffer.
  unsigned short getSensorNameLong(signed char (&value)[64]) const {
    return readParameterArray(*this, 0x0000, value);
  }
  // A string literal cannot be passed, since it is an array of char and not of signed char. Copy
  // the text into a signed char[64] first and fill the rest, because the whole array is handed on.
  unsigned short setSensorNameLong(const signed char (&value)[64]) {
    return writeParameterArray(*this, 0x0000, value);
  }
  // Holds 32 characters, while the short names of the other components hold 16.
  unsigned short getSensorNameShort(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0001, value);
  }
  unsigned short setSensorNameShort(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0001, value);
  }
  // Serials are text, not numbers, so leading zeros and separators survive, as in the default
  // "00_00000". All serials in this group use 16 characters.
  unsigned short getSensorSerial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0002, value);
  }
  unsigned short setSensorSerial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0002, value);
  }
  // The production index and the production id exist only for the sensor itself and continue its
  // block at 0x0003 and 0x0004.
  unsigned short getProductionIndex(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0003, value);
  }
  unsigned short setProductionIndex(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0003, value);
  }
  unsigned short getProductionId(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0004, value);
  }
  unsigned short setProductionId(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0004, value);
  }
  // From here the accessors repeat one pattern per component: long name with 32 characters, short
  // name with 16, serial with 16, at offsets 0, 1 and 2 of the component's id block.
  unsigned short getBasisNameLong(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0100, value);
  }
  unsigned short setBasisNameLong(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0100, value);
  }
  unsigned short getBasisNameShort(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0101, value);
  }
  // The short name is a separate parameter; setting the long name does not change it, nor the
  // other way round.
  unsigned short setBasisNameShort(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0101, value);
  }
  unsigned short getBasisSerial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0102, value);
  }
  unsigned short setBasisSerial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0102, value);
  }
  // The two LED components have separate blocks, 0x0200 and 0x0300, so an accessor of one does not
  // touch the other.
  unsigned short getLed1NameLong(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0200, value);
  }
  unsigned short setLed1NameLong(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0200, value);
  }
  unsigned short getLed1NameShort(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0201, value);
  }
  unsigned short setLed1NameShort(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0201, value);
  }
  unsigned short getLed1Serial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0202, value);
  }
  unsigned short setLed1Serial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0202, value);
  }
  unsigned short getLed2NameLong(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0300, value);
  }
  unsigned short setLed2NameLong(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0300, value);
  }
  unsigned short getLed2NameShort(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0301, value);
  }
  unsigned short setLed2NameShort(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0301, value);
  }
  unsigned short getLed2Serial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0302, value);
  }
  unsigned short setLed2Serial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0302, value);
  }
  // The default "Chassis" takes 7 of the 32 characters, so a caller should not take the array
  // length for the length of the text.
  unsigned short getChassisNameLong(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0400, value);
  }
  unsigned short setChassisNameLong(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0400, value);
  }
  unsigned short getChassisNameShort(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0401, value);
  }
  unsigned short setChassisNameShort(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0401, value);
  }
  unsigned short getChassisSerial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0402, value);
  }
  unsigned short setChassisSerial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0402, value);
  }
  // Returns the revision itself, so there is no separate status as with the text getters. A result
  // of 0 may simply be the table default.
  unsigned char getBlackfinRevision() const { return readParameter<unsigned char>(*this, 0x0500); }
  // The table range 0 to 255 covers every value of unsigned char, so no argument falls outside it.
  // Here the return value is the helper's result, not the revision.
  unsigned short setBlackfinRevision(unsigned char value) { return writeParameter(*this, 0x0500, value); }
  // Stored apart from the Blackfin revision, one id higher, with the same range and default.
  unsigned char getSensorRevision() const { return readParameter<unsigned char>(*this, 0x0501); }
  unsigned short setSensorRevision(unsigned char value) { return writeParameter(*this, 0x0501, value); }
  // The name pattern resumes at 0x0600, because 0x0500 is taken by the revisions.
  unsigned short getVoskaNameLong(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0600, value);
  }
  unsigned short setVoskaNameLong(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0600, value);
  }
  unsigned short getVoskaNameShort(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0601, value);
  }
  unsigned short setVoskaNameShort(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0601, value);
  }
  unsigned short getVoskaSerial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0602, value);
  }
  unsigned short setVoskaSerial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0602, value);
  }
  // The default "Lower Assembly Group" has 20 characters. It fits the 32 of the long name but
  // would not fit the 16 of the short one.
  unsigned short getLowerAssemblyNameLong(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0700, value);
  }
  unsigned short setLowerAssemblyNameLong(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0700, value);
  }
  unsigned short getLowerAssemblyNameShort(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0701, value);
  }
  unsigned short setLowerAssemblyNameShort(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0701, value);
  }
  unsigned short getLowerAssemblySerial(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0702, value);
  }
  // Takes exactly 16 signed chars like the other serials; a shorter array does not compile, so pad
  // a short serial before the call.
  unsigned short setLowerAssemblySerial(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0702, value);
  }
};

} // namespace zent::configuration
