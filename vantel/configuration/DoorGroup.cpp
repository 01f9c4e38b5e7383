/*
 * Describes the door parameters in one constant table and registers it when a DoorGroup is
 * constructed. The accessors in the header refer to a row by its id, not by its name or position,
 * so an id changed here has to change there too. Each door has its own rows, while the header
 * computes their ids from an index.
 */
#include "vantel/configuration/DoorGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// In the door rows the high byte of the id is the door number and the low byte the field, so
// 0x0302 is the polarity of door 3. All eight sets are present whatever doorcount holds, and its
// maximum of 8 matches them. The polarity limits 43 to 45 are the character codes of '+', ',' and
// '-', with '-' as the default. By default the clear volume runs from -200 to 200 in width and
// from 500 to 1950 in height, a span of 1450.
constexpr ParameterTableRow parameters[] = {
    // id    name                           type    count update minimum maximum default
    {0x0000, "doorcount",                   UBYTE,  1,    4,     1,      8,      1},
    {0x0100, "dooraddr1",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0101, "doordelay1",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0102, "doorpolarity1",               UBYTE,  1,    2,     43,     45,     45},
    {0x0200, "dooraddr2",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0201, "doordelay2",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0202, "doorpolarity2",               UBYTE,  1,    2,     43,     45,     45},
    {0x0300, "dooraddr3",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0301, "doordelay3",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0302, "doorpolarity3",               UBYTE,  1,    2,     43,     45,     45},
    {0x0400, "dooraddr4",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0401, "doordelay4",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0402, "doorpolarity4",               UBYTE,  1,    2,     43,     45,     45},
    {0x0500, "dooraddr5",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0501, "doordelay5",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0502, "doorpolarity5",               UBYTE,  1,    2,     43,     45,     45},
    {0x0600, "dooraddr6",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0601, "doordelay6",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0602, "doorpolarity6",               UBYTE,  1,    2,     43,     45,     45},
    {0x0700, "dooraddr7",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0701, "doordelay7",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0702, "doorpolarity7",               UBYTE,  1,    2,     43,     45,     45},
    {0x0800, "dooraddr8",                   USHORT, 1,    2,     1,      65535,  1},
    {0x0801, "doordelay8",                  USHORT, 1,    2,     0,      65535,  0},
    {0x0802, "doorpolarity8",               UBYTE,  1,    2,     43,     45,     45},
    {0x1000, "doorclearfunction",           UBYTE,  1,    2,     0,      1,      0},
    {0x1001, "doorclearvolumewidthleft",    SSHORT, 1,    2,     -3000,  3000,   -200},
    {0x1002, "doorclearvolumewidthright",   SSHORT, 1,    2,     -3000,  3000,   200},
    {0x1003, "doorclearvolumedepthin",      SSHORT, 1,    2,     -3000,  3000,   500},
    {0x1004, "doorclearvolumedepthout",     SSHORT, 1,    2,     -3000,  3000,   0},
    {0x1005, "doorclearvolumeheighttop",    SSHORT, 1,    2,     0,      3000,   1950},
    {0x1006, "doorclearvolumeheightbottom", SSHORT, 1,    2,     0,      3000,   500},
};

} // namespace

DoorGroup::DoorGroup() : ParameterGroup(0x0800, "door") {
  // The ParameterGroup base is fully constructed before this body runs, so the rows can be added
  // to it here.
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
