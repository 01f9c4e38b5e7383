/*
 * Describes a count and eight numbered slots, each with a function area and its function, and
 * registers them on construction. The slots have their rows whatever the count says. The header's
 * indexed accessors rely on the ids being 0x0100 apart.
 */
#include "vantel/configuration/FunctionAreaGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// Slot 3, for example, has its area at 0x0300 and its function at 0x0301. An area starts at 1,
// while a function may be 0, which is also its default. A ninth slot would need two more rows and
// a higher maximum for the count.
constexpr ParameterTableRow parameters[] = {
    // id    name                     type    count update minimum maximum default
    {0x0000, "functionareacount",     UBYTE,  1,    4,     1,      8,      1},
    {0x0100, "functionarea1",         USHORT, 1,    2,     1,      65535,  1},
    {0x0101, "functionareafunction1", USHORT, 1,    2,     0,      65535,  0},
    {0x0200, "functionarea2",         USHORT, 1,    2,     1,      65535,  1},
    {0x0201, "functionareafunction2", USHORT, 1,    2,     0,      65535,  0},
    {0x0300, "functionarea3",         USHORT, 1,    2,     1,      65535,  1},
    {0x0301, "functionareafunction3", USHORT, 1,    2,     0,      65535,  0},
    {0x0400, "functionarea4",         USHORT, 1,    2,     1,      65535,  1},
    {0x0401, "functionareafunction4", USHORT, 1,    2,     0,      65535,  0},
    {0x0500, "functionarea5",         USHORT, 1,    2,     1,      65535,  1},
    {0x0501, "functionareafunction5", USHORT, 1,    2,     0,      65535,  0},
    {0x0600, "functionarea6",         USHORT, 1,    2,     1,      65535,  1},
    {0x0601, "functionareafunction6", USHORT, 1,    2,     0,      65535,  0},
    {0x0700, "functionarea7",         USHORT, 1,    2,     1,      65535,  1},
    {0x0701, "functionareafunction7", USHORT, 1,    2,     0,      65535,  0},
    {0x0800, "functionarea8",         USHORT, 1,    2,     1,      65535,  1},
    {0x0801, "functionareafunction8", USHORT, 1,    2,     0,      65535,  0},
};

} // namespace

// The group id 0x0700 is independent of slot 7, whose area row has the same number.
FunctionAreaGroup::FunctionAreaGroup() : ParameterGroup(0x0700, "functionarea") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
