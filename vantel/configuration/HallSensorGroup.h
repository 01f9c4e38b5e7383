/*
 * Gives typed access to the four hall-sensor parameters, each through its fixed id. Polarity and
 * function are one byte wide, like their UBYTE rows, and travel as enum types so that callers need
 * not handle raw codes.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"
#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpHallSensorMessages.h"

namespace zent::configuration {

// Group 0x0880 "hallsensor": the sensor's hall-sensor input.
class HallSensorGroup : public ParameterGroup {
public:
  // Coded as the door polarity.
  enum class HallSensorPolarity : unsigned char { Plus = '+', Comma = ',', Minus = '-' };
  using HallSensorFunction = zent::utp::TypedEnum<zent::utp::__hall_sensor_function, unsigned char>;

  // Registers the rows that the accessors below read and write.
  HallSensorGroup();

  bool getHallSensorEnable() const { return readParameter<bool>(*this, 0x0000); }
  unsigned short setHallSensorEnable(bool value) { return writeParameter(*this, 0x0000, value); }
  // A stored 43 comes back as Plus, 44 as Comma and 45 as Minus.
  HallSensorPolarity getHallSensorPolarity() const {
    return readParameter<HallSensorPolarity>(*this, 0x0001);
  }
  unsigned short setHallSensorPolarity(HallSensorPolarity value) {
    return writeParameter(*this, 0x0001, value);
  }
  // The table allows 0 and 1 here, with 0 as default.
  HallSensorFunction getHallSensorFunction() const {
    return readParameter<HallSensorFunction>(*this, 0x0002);
  }
  unsigned short setHallSensorFunction(HallSensorFunction value) {
    return writeParameter(*this, 0x0002, value);
  }
  // Ranges from 0 to 1000 with default 10, which needs the two-byte type.
  unsigned short getHallSensorDebounceTime() const { return readParameter<unsigned short>(*this, 0x0003); }
  unsigned short setHallSensorDebounceTime(unsigned short value) {
    return writeParameter(*this, 0x0003, value);
  }
};

} // namespace zent::configuration
