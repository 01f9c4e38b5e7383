/*
 * Declares the parameters for two DSP firmware images and two FPGA files, plus those for the boot
 * mode and the active firmware, and registers them on construction. The header reaches each row by
 * id and passes strings as fixed-size arrays, so both the id and the count of a row have to agree
 * with it.
 */
#include "vantel/configuration/FirmwareGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The first four blocks share one layout: the high byte selects the image and the low byte the
// field, from name (0) to checksum (5), so 0x0304 is the size of FPGA file 2. For STRING rows the
// count is the length of the array in the header; the default time has 19 characters, which leaves
// one of its 20 for a terminator. STRING and ULONG rows have 0 for both limits, while the USHORT
// and UBYTE rows give a real range. The default of 1 for activedspfirmware is
// DspFirmware::Application.
constexpr ParameterTableRow parameters[] = {
    // id    name                          type    count update minimum maximum default
    {0x0000, "communicationname",          STRING, 32,   1,     0,      0,      "Communication"},
    {0x0001, "communicationversion",       STRING, 16,   1,     0,      0,      "0.0.0.0"},
    {0x0002, "communicationtime",          STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0003, "communicationhexfile",       STRING, 64,   1,     0,      0,      ""},
    {0x0004, "communicationsize",          ULONG,  1,    1,     0,      0,      0},
    {0x0005, "communicationchecksum",      ULONG,  1,    1,     0,      0,      0},
    {0x0100, "applicationname",            STRING, 32,   1,     0,      0,      "Application"},
    {0x0101, "applicationversion",         STRING, 16,   1,     0,      0,      "0.0.0.0"},
    {0x0102, "applicationtime",            STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0103, "applicationhexfile",         STRING, 64,   1,     0,      0,      ""},
    {0x0104, "applicationsize",            ULONG,  1,    1,     0,      0,      0},
    {0x0105, "applicationchecksum",        ULONG,  1,    1,     0,      0,      0},
    {0x0200, "fpgafilename1",              STRING, 32,   1,     0,      0,      "FPGA Bitfile 1"},
    {0x0201, "fpgafileversion1",           STRING, 16,   1,     0,      0,      "00"},
    {0x0202, "fpgafiletime1",              STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0203, "fpgafilehexfile1",           STRING, 64,   1,     0,      0,      ""},
    {0x0204, "fpgafilesize1",              ULONG,  1,    1,     0,      0,      0},
    {0x0205, "fpgafilechecksum1",          ULONG,  1,    1,     0,      0,      0},
    {0x0300, "fpgafilename2",              STRING, 32,   1,     0,      0,      "FPGA Bitfile 2"},
    {0x0301, "fpgafileversion2",           STRING, 16,   1,     0,      0,      "00"},
    {0x0302, "fpgafiletime2",              STRING, 20,   1,     0,      0,      "0000-00-00 00:00:00"},
    {0x0303, "fpgafilehexfile2",           STRING, 64,   1,     0,      0,      ""},
    {0x0304, "fpgafilesize2",              ULONG,  1,    1,     0,      0,      0},
    {0x0305, "fpgafilechecksum2",          ULONG,  1,    1,     0,      0,      0},
    {0x0400, "fpgabootmode",               USHORT, 1,    4,     1,      9,      1},
    {0x0500, "activedspfirmware",          UBYTE,  1,    5,     0,      1,      1},
    {0x0501, "activedspfirmwareversion",   STRING, 16,   5,     0,      0,      "0.0.0.0"},
    {0x0502, "activefpgafirmwareversion",  USHORT, 1,    5,     0,      255,    0},
    {0x0600, "activeUptimeCounterBitmask", UBYTE,  1,    2,     0,      255,    0},
};

} // namespace

FirmwareGroup::FirmwareGroup() : ParameterGroup(0x0300, "firmware") {
  // Runs after the base class is constructed with group id 0x0300, so the group exists before its
  // rows are added.
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
