/*
 * Declares the identity data of the sensor and its parts as a constant table and registers it with
 * the group on construction. The typed accessors of the class then find each entry by its id. No
 * other logic lives here, so adding a parameter means a new row plus a matching accessor pair.
 */
#include "vantel/configuration/ComponentGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The high byte of an id selects the component and the low byte the field: 0 for the long name, 1
// for the short name, 2 for the serial. So 0x0302 is the serial of LED2. Block 0x0500 differs and
// holds two numeric revisions. The count of a STRING row is its size in characters and must equal
// the array length in the accessor.
constexpr ParameterTableRow parameters[] = {
    // id    name                      type    count update minimum maximum default
    {0x0000, "sensornamelong",         STRING, 64,   0,     0,      0,      "LUMO600"},
    {0x0001, "sensornameshort",        STRING, 32,   0,     0,      0,      ""},
    {0x0002, "sensorserial",           STRING, 16,   0,     0,      0,      "00_00000"},
    {0x0003, "productionindex",        STRING, 16,   0,     0,      0,      "000000"},
    {0x0004, "productionid",           STRING, 16,   0,     0,      0,      "00000"},
    {0x0100, "basisnamelong",          STRING, 32,   0,     0,      0,      "Basis"},
    {0x0101, "basisnameshort",         STRING, 16,   0,     0,      0,      ""},
    {0x0102, "basisserial",            STRING, 16,   0,     0,      0,      "0000000000"},
    {0x0200, "led1namelong",           STRING, 32,   0,     0,      0,      "LED1"},
    {0x0201, "led1nameshort",          STRING, 16,   0,     0,      0,      ""},
    {0x0202, "led1serial",             STRING, 16,   0,     0,      0,      "0000000000"},
    {0x0300, "led2namelong",           STRING, 32,   0,     0,      0,      "LED2"},
    {0x0301, "led2nameshort",          STRING, 16,   0,     0,      0,      ""},
    {0x0302, "led2serial",             STRING, 16,   0,     0,      0,      "0000000000"},
    {0x0400, "chassisnamelong",        STRING, 32,   0,     0,      0,      "Chassis"},
    {0x0401, "chassisnameshort",       STRING, 16,   0,     0,      0,      ""},
    {0x0402, "chassisserial",          STRING, 16,   0,     0,      0,      "0000000000"},
    {0x0500, "blackfinrevision",       UBYTE,  1,    5,     0,      255,    0},
    {0x0501, "sensorrevision",         UBYTE,  1,    5,     0,      255,    0},
    {0x0600, "voskanamelong",          STRING, 32,   0,     0,      0,      "Voska"},
    {0x0601, "voskanameshort",         STRING, 16,   0,     0,      0,      ""},
    {0x0602, "voskaserial",            STRING, 16,   0,     0,      0,      "0000000000"},
    {0x0700, "lowerassemblynamelong",  STRING, 32,   0,     0,      0,      "Lower Assembly Group"},
    {0x0701, "lowerassemblynameshort", STRING, 16,   0,     0,      0,      ""},
    {0x0702, "lowerassemblyserial",    STRING, 16,   0,     0,      0,      "0000000000"},
};

} // namespace

// Parameter ids need to be unique only within their group; 0x0100 is this group's id and also
// "basisnamelong", and the communication group uses 0x0100 for "ipaddr".
ComponentGroup::ComponentGroup() : ParameterGroup(0x0100, "component") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
