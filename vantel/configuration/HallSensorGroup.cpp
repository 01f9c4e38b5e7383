/*
 * Describes the four hall-sensor parameters in a constant table and registers them on
 * construction.
 */
#include "vantel/configuration/HallSensorGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The polarity is stored as a character code: 43 to 45 are '+', ',' and '-', so the default 45 is
// HallSensorPolarity::Minus.
constexpr ParameterTableRow parameters[] = {
    // id    name                      type    count update minimum maximum default
    {0x0000, "hallsensorenable",       BOOL,   1,    2,     0,      1,      0},
    {0x0001, "hallsensorpolarity",     UBYTE,  1,    2,     43,     45,     45},
    {0x0002, "hallsensorfunktion",     UBYTE,  1,    2,     0,      1,      0},
    {0x0003, "hallsensordebouncetime", USHORT, 1,    2,     0,      1000,   10},
};

} // namespace

// The base class has the group id and name before the rows are added.
HallSensorGroup::HallSensorGroup() : ParameterGroup(0x0880, "hallsensor") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
