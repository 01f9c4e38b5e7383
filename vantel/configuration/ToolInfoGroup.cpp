/*
 * Registers the upload details as three equally built blocks of texts when the group is
 * constructed; the accessors of the class rely on the ids and counts given here.
 */
#include "vantel/configuration/ToolInfoGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The high byte of an id picks the block and the low byte the field, so 0x0203 is field 3 of block
// 2, "fpgauploadaddress". The counts of a block, 32, 16, 16, 32 and 32, add up to 128, which makes
// 384 for the table. A changed count also needs a new array length in the accessors.
constexpr ParameterTableRow parameters[] = {
    // id    name                     type    count update minimum maximum default
    {0x0000, "commuploadtool",        STRING, 32,   1,     0,      0,      ""},
    {0x0001, "commuploadtoolversion", STRING, 16,   1,     0,      0,      ""},
    {0x0002, "commuploadpc",          STRING, 16,   1,     0,      0,      ""},
    {0x0003, "commuploadaddress",     STRING, 32,   1,     0,      0,      ""},
    {0x0004, "commuploaduser",        STRING, 32,   1,     0,      0,      ""},
    {0x0100, "appluploadtool",        STRING, 32,   1,     0,      0,      ""},
    {0x0101, "appluploadtoolversion", STRING, 16,   1,     0,      0,      ""},
    {0x0102, "appluploadpc",          STRING, 16,   1,     0,      0,      ""},
    {0x0103, "appluploadaddress",     STRING, 32,   1,     0,      0,      ""},
    {0x0104, "appluploaduser",        STRING, 32,   1,     0,      0,      ""},
    {0x0200, "fpgauploadtool",        STRING, 32,   1,     0,      0,      ""},
    {0x0201, "fpgauploadtoolversion", STRING, 16,   1,     0,      0,      ""},
    {0x0202, "fpgauploadpc",          STRING, 16,   1,     0,      0,      ""},
    {0x0203, "fpgauploadaddress",     STRING, 32,   1,     0,      0,      ""},
    {0x0204, "fpgauploaduser",        STRING, 32,   1,     0,      0,      ""},
};

} // namespace

ToolInfoGroup::ToolInfoGroup() : ParameterGroup(0x0400, "toolinfo") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
