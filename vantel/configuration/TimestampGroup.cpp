/*
 * Registers the date texts of the group with their ids, sizes and defaults when the group is
 * constructed.
 */
#include "vantel/configuration/TimestampGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// Each default has 19 characters, which with the ending zero fill the count of 20. The ids jump
// from 0x0002 to 0x0100, where the update type also changes from 0 to 1, but places in the value
// block follow row order.
constexpr ParameterTableRow parameters[] = {
    // id    name                    type    count update minimum maximum default
    {0x0000, "dateofbirth",          STRING, 20,   0,     0,      0,      "2010-11-22 12:00:00"},
    {0x0001, "dateofburnin",         STRING, 20,   0,     0,      0,      "0000-00-00 00:00:00"},
    {0x0002, "dateoffunctionaltest", STRING, 20,   0,     0,      0,      "0000-00-00 00:00:00"},
    {0x0100, "uploadcommunication",  STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0101, "uploadapplication",    STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0102, "uploadfpgafile1",      STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0103, "uploadfpgafile2",      STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
};

} // namespace

TimestampGroup::TimestampGroup() : ParameterGroup(0x0200, "timestamp") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
