/*
 * Defines the ids, value types, limits and defaults of the separation parameters and registers
 * them when the group is constructed. The accessors of the class repeat these ids as literals and
 * choose their C++ types to fit the type column, so a changed id or type here needs the same
 * change there.
 */
#include "vantel/configuration/SeparationGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// Borders are SSHORT because they reach below zero, while distances and person sizes are USHORT.
// The ULONG rows allow up to 86400000, far beyond the 65535 of a USHORT. Limits belong to one row
// alone: both person heights accept 0 to 2500, and no row refers to another. Rows 0x0016 to 0x001B
// repeat the types, limits and defaults of 0x0001 to 0x0006, each 0x15 higher, but are values of
// their own.
constexpr ParameterTableRow parameters[] = {
    // id    name                                      type    count update minimum maximum   default
    {0x0000, "toleratederrorframerate",                USHORT, 1,    2,     0,      100,      10},
    {0x0001, "monitoredvolumeleftborder",              SSHORT, 1,    2,     -5000,  5000,     -350},
    {0x0002, "monitoredvolumerightborder",             SSHORT, 1,    2,     -5000,  5000,     350},
    {0x0003, "monitoredvolumeoutsideborder",           SSHORT, 1,    2,     -5000,  5000,     -250},
    {0x0004, "monitoredvolumeinsideborder",            SSHORT, 1,    2,     -5000,  5000,     150},
    {0x0005, "monitoredvolumemindistance",             USHORT, 1,    2,     0,      5000,     150},
    {0x0006, "monitoredvolumemaxdistance",             USHORT, 1,    2,     0,      5000,     2150},
    {0x0007, "minimumpersonheight",                    USHORT, 1,    2,     0,      2500,     1400},
    {0x0008, "maximumpersonheight",                    USHORT, 1,    2,     0,      2500,     1950},
    {0x0009, "minimumpersonwidth",                     USHORT, 1,    2,     0,      1500,     400},
    {0x000A, "maximumpersonwidth",                     USHORT, 1,    2,     0,      1500,     870},
    {0x000B, "minimumpersonthickness",                 USHORT, 1,    2,     0,      1500,     150},
    {0x000C, "maximumpersonthickness",                 USHORT, 1,    2,     0,      1500,     680},
    {0x000D, "issensorinrevolvingdoordrum",            BOOL,   1,    2,     0,      1,        0},
    {0x000E, "persondirectionrestriction",             UBYTE,  1,    2,     0,      2,        2},
    {0x000F, "maxtoleratedbacktrackingdistance",       USHORT, 1,    2,     0,      5000,     500},
    {0x0010, "securitymintoleratedobjdistance",        USHORT, 1,    2,     0,      5000,     100},
    {0x0011, "securitymaxtoleratedfovocclusion",       UBYTE,  1,    2,     0,      100,      60},
    {0x0012, "securitymaxtoleratedocclusiontime",      ULONG,  1,    2,     0,      86400000, 500},
    {0x0013, "securityseparationsensitivitylevel",     UBYTE,  1,    2,     0,      2,        2},
    {0x0014, "securityrigmaxtoleratederrortime",       ULONG,  1,    2,     0,      86400000, 500},
    {0x0015, "securitypubmaxtoleratederrortime",       ULONG,  1,    2,     0,      86400000, 500},
    {0x0016, "monitoredvolumeleftborderpublicmode",    SSHORT, 1,    2,     -5000,  5000,     -350},
    {0x0017, "monitoredvolumerightborderpublicmode",   SSHORT, 1,    2,     -5000,  5000,     350},
    {0x0018, "monitoredvolumeoutsideborderpublicmode", SSHORT, 1,    2,     -5000,  5000,     -250},
    {0x0019, "monitoredvolumeinsideborderpublicmode",  SSHORT, 1,    2,     -5000,  5000,     150},
    {0x001A, "monitoredvolumemindistancepublicmode",   USHORT, 1,    2,     0,      5000,     150},
    {0x001B, "monitoredvolumemaxdistancepublicmode",   USHORT, 1,    2,     0,      5000,     2150},
};

} // namespace

// The base receives the group id and name first; only then can the rows be registered on it.
SeparationGroup::SeparationGroup() : ParameterGroup(0x0E00, "separation") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
