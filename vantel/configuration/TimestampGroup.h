/*
 * Reads and writes the dates as whole arrays of 20 signed chars. The array is taken by reference,
 * so its length is part of the type and one of 19 or 32 elements does not compile. Getters fill
 * the caller's array and return the group's unsigned short result; no accessor parses the text.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0200 "timestamp": production, test and upload dates.
class TimestampGroup : public ParameterGroup {
public:
  TimestampGroup();

  // signed char picks getSbyteArray. A plain char array does not bind, since char is a distinct
  // type.
  unsigned short getDateOfBirth(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0000, value);
  }
  // All 20 elements are handed over, so for a shorter text the caller has to set the rest as well.
  unsigned short setDateOfBirth(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0000, value);
  }
  unsigned short getDateOfBurnIn(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0001, value);
  }
  unsigned short setDateOfBurnIn(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0001, value);
  }
  unsigned short getDateOfFunctionalTest(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0002, value);
  }
  unsigned short setDateOfFunctionalTest(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0002, value);
  }
  unsigned short getUploadCommunicationDate(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0100, value);
  }
  unsigned short setUploadCommunicationDate(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0100, value);
  }
  unsigned short getUploadApplicationDate(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0101, value);
  }
  unsigned short setUploadApplicationDate(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0101, value);
  }
  // The digit in the name is not the low byte of the id: file 1 is at 0x0102, file 2 at 0x0103.
  unsigned short getUploadFpgaFileDate1(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0102, value);
  }
  unsigned short setUploadFpgaFileDate1(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0102, value);
  }
  unsigned short getUploadFpgaFileDate2(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0103, value);
  }
  unsigned short setUploadFpgaFileDate2(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0103, value);
  }
};

} // namespace zent::configuration
