/*
 * Builds the group by handing one constant table to registerParameters in the constructor. The
 * accessors of the class later reach the values by the ids listed here, so the table and the
 * ReservedParameterIndex enumeration have to change together.
 */
#include "vantel/configuration/ReservedGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// Ids run from 0x0000 to 0x0013 without gaps, one below the number in the name: "reservedparam20"
// has id 0x0013, which is 19. The limits are symmetric, so -2147483648 lies outside them. A row
// inserted in the middle would shift the place of the values after it in the value block.
constexpr ParameterTableRow parameters[] = {
    // id    name               type   count update minimum      maximum     default
    {0x0000, "reservedparam1",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0001, "reservedparam2",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0002, "reservedparam3",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0003, "reservedparam4",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0004, "reservedparam5",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0005, "reservedparam6",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0006, "reservedparam7",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0007, "reservedparam8",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0008, "reservedparam9",  SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0009, "reservedparam10", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x000A, "reservedparam11", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x000B, "reservedparam12", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x000C, "reservedparam13", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x000D, "reservedparam14", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x000E, "reservedparam15", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x000F, "reservedparam16", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0010, "reservedparam17", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0011, "reservedparam18", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0012, "reservedparam19", SLONG, 1,    2,     -2147483647, 2147483647, 0},
    {0x0013, "reservedparam20", SLONG, 1,    2,     -2147483647, 2147483647, 0},
};

} // namespace

// The constexpr table needs no run-time setup, so it is ready even when a group is constructed
// during static initialisation.
ReservedGroup::ReservedGroup() : ParameterGroup(0x0F00, "reserved") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
