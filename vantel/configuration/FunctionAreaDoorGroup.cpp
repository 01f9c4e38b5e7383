/*
 * Describes a count and sixteen numbered pairs of function area index and door index in a constant
 * table, and registers it when the group is built. The sixteen pairs have their rows whatever the
 * count says, so changing the count adds or removes no parameter. The header computes a pair's ids
 * from an index instead of naming them, which works only while the ids keep their even spacing.
 */
#include "vantel/configuration/FunctionAreaDoorGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The assignment number sits in the high byte of the id, and the low byte is 0 for the function
// area and 1 for the door. The number is hexadecimal there: assignment 10 has 0x0A00 and 0x0A01,
// and assignment 16 has 0x1000 and 0x1001. Both indexes start at 1, so 0 is outside their range,
// and each pair defaults to area 1 and door 1. The count is the one UBYTE row, and its maximum of
// 16 matches the number of pairs.
constexpr ParameterTableRow parameters[] = {
    // id    name                     type    count update minimum maximum default
    {0x0000, "functionareadoorcount", UBYTE,  1,    4,     1,      16,     1},
    {0x0100, "assignment1faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0101, "assignment1doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0200, "assignment2faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0201, "assignment2doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0300, "assignment3faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0301, "assignment3doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0400, "assignment4faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0401, "assignment4doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0500, "assignment5faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0501, "assignment5doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0600, "assignment6faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0601, "assignment6doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0700, "assignment7faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0701, "assignment7doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0800, "assignment8faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0801, "assignment8doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0900, "assignment9faindex",    USHORT, 1,    4,     1,      65535,  1},
    {0x0901, "assignment9doorindex",  USHORT, 1,    4,     1,      65535,  1},
    {0x0A00, "assignment10faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x0A01, "assignment10doorindex", USHORT, 1,    4,     1,      65535,  1},
    {0x0B00, "assignment11faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x0B01, "assignment11doorindex", USHORT, 1,    4,     1,      65535,  1},
    {0x0C00, "assignment12faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x0C01, "assignment12doorindex", USHORT, 1,    4,     1,      65535,  1},
    {0x0D00, "assignment13faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x0D01, "assignment13doorindex", USHORT, 1,    4,     1,      65535,  1},
    {0x0E00, "assignment14faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x0E01, "assignment14doorindex", USHORT, 1,    4,     1,      65535,  1},
    {0x0F00, "assignment15faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x0F01, "assignment15doorindex", USHORT, 1,    4,     1,      65535,  1},
    {0x1000, "assignment16faindex",   USHORT, 1,    4,     1,      65535,  1},
    {0x1001, "assignment16doorindex", USHORT, 1,    4,     1,      65535,  1},
};

} // namespace

// Parameter ids count only within their group: the row 0x0900 of assignment 9 is a different thing
// from the group id 0x0900 given here.
FunctionAreaDoorGroup::FunctionAreaDoorGroup() : ParameterGroup(0x0900, "functionareadoor") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
