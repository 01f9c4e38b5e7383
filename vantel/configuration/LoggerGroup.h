#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0B00 "logger": the thresholds of the sensor's event log and its categories.
class LoggerGroup : public ParameterGroup {
public:
  LoggerGroup();

  unsigned short getConsoleThreshold() const { return readParameter<unsigned short>(*this, 0x0001); }
  unsigned short setConsoleThreshold(unsigned short value) { return writeParameter(*this, 0x0001, value); }
  unsigned short getFlashThreshold() const { return readParameter<unsigned short>(*this, 0x0002); }
  unsigned short setFlashThreshold(unsigned short value) { return writeParameter(*this, 0x0002, value); }
  unsigned char getCategoryCount() const { return readParameter<unsigned char>(*this, 0x0000); }
  unsigned short setCategoryCount(unsigned char value) { return writeParameter(*this, 0x0000, value); }

  // Categories are counted from 0; an index of 50 or more reads an empty name or level 400
  // and writes nothing.
  unsigned short getCategoryName(unsigned char category, signed char (&name)[32]) const;
  unsigned short setCategoryName(unsigned char category, const signed char (&name)[32]);
  unsigned short getLevel(unsigned char category) const;
  unsigned short setLevel(unsigned char category, unsigned short level);
};

} // namespace zent::configuration
