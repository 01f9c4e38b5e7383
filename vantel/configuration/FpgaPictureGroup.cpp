/*
 * Describes the picture parameters in one constant table and registers it when the group object is
 * built. Each row gives a parameter's id inside the group, its name, stored type, element count,
 * update value, range and default. The typed accessors in the header reach their parameters
 * through the same ids, written there as literals, so an id or type changed here has to change
 * there too.
 */
#include "vantel/configuration/FpgaPictureGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// Limits and defaults are written in the row's own kind, whole numbers for USHORT and BOOL and
// float literals for FLOAT. The high byte of an id ties related rows together, as 0x0500 to 0x0502
// do for the HDR values. The ids therefore have gaps and cannot serve as row indexes: 0x0100 is
// the eighth row, right after 0x0006.
constexpr ParameterTableRow parameters[] = {
    // id    name                        type    count update minimum maximum  default
    {0x0000, "frequency",                USHORT, 1,    4,     0,      4,       1},
    {0x0001, "offset",                   USHORT, 1,    0,     0,      255,     180},
    {0x0002, "illumination",             USHORT, 1,    4,     0,      255,     3},
    {0x0003, "threshold",                USHORT, 1,    2,     0,      4095,    0},
    {0x0004, "saturation",               USHORT, 1,    2,     0,      4095,    4095},
    {0x0005, "integrationtime",          USHORT, 1,    2,     1,      255,     128},
    {0x0006, "uploadfrequency",          USHORT, 1,    4,     0,      4,       1},
    {0x0100, "pictureperiod",            USHORT, 1,    2,     4,      255,     5},
    {0x0101, "maxtemp",                  USHORT, 1,    2,     0,      125,     85},
    {0x0102, "ledpermanent",             BOOL,   1,    2,     0,      1,       0},
    {0x0200, "mirroring",                USHORT, 1,    4,     0,      3,       0},
    {0x0300, "exposurecontrol",          BOOL,   1,    3,     0,      1,       1},
    {0x0301, "w",                        FLOAT,  1,    3,     0.0f,   2000.0f, 1800.0f},
    {0x0302, "kp",                       FLOAT,  1,    3,     0.0f,   2.0f,    0.5f},
    {0x0303, "ki",                       FLOAT,  1,    3,     0.0f,   2.0f,    0.6f},
    {0x0304, "kd",                       FLOAT,  1,    3,     0.0f,   2.0f,    0.5f},
    {0x0305, "ks",                       FLOAT,  1,    3,     0.0f,   20.0f,   0.2f},
    {0x0306, "maxsatpix",                FLOAT,  1,    3,     1.0f,   500.0f,  2.0f},
    {0x0307, "kwdec",                    FLOAT,  1,    3,     0.0f,   2.0f,    1.0f},
    {0x0308, "kwinc",                    FLOAT,  1,    3,     0.0f,   1.0f,    0.4f},
    {0x0309, "minexpv",                  FLOAT,  1,    3,     1.0f,   255.0f,  16.0f},
    {0x030A, "maxexpv",                  FLOAT,  1,    3,     1.0f,   255.0f,  255.0f},
    {0x030B, "minexpvr2",                FLOAT,  1,    3,     1.0f,   255.0f,  26.0f},
    {0x030C, "maxexpvr2",                FLOAT,  1,    3,     1.0f,   255.0f,  255.0f},
    {0x0400, "offsettemperature",        FLOAT,  1,    4,     0.0f,   85.0f,   0.0f},
    {0x0401, "temperaturecoefficient",   FLOAT,  1,    2,     0.0f,   10.0f,   4.5f},
    {0x0402, "temperaturecoefficientr2", FLOAT,  1,    2,     0.0f,   10.0f,   2.4f},
    {0x0500, "hdrmode",                  USHORT, 1,    2,     0,      2,       0},
    {0x0501, "hdrfactor",                FLOAT,  1,    2,     0.0f,   15.0f,   7.0f},
    {0x0502, "hdrfactorr2",              FLOAT,  1,    2,     0.0f,   15.0f,   3.5f},
};

} // namespace

// The base constructor takes the group id and name before the body runs, so the rows go to a group
// that already has its identity. No row count is passed, so a new row needs no change here.
FpgaPictureGroup::FpgaPictureGroup() : ParameterGroup(0x0600, "fpgapicture") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
