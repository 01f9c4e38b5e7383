/*
 * Describes the service ports and the administrator password in a constant table and registers it
 * on construction.
 */
#include "vantel/configuration/IpServicesGroup.h"

#include "vantel/configuration/ParameterTable.h"
#include "vantel/configuration/ConfigurationDefaults.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The port range spans the full USHORT. For the string row the count 32 is its length in
// characters, and its default text comes from ConfigurationDefaults.h.
constexpr ParameterTableRow parameters[] = {
    // id    name             type    count update minimum maximum default
    {0x0000, "httpport",      USHORT, 1,    4,     0,      65535,  0},
    {0x0001, "telnetport",    USHORT, 1,    4,     0,      65535,  0},
    {0x0002, "ftpport",       USHORT, 1,    4,     0,      65535,  0},
    {0x0100, "adminpasswort", STRING, 32,   4,     0,      0,      defaultAdminPasswort},
};

} // namespace

IpServicesGroup::IpServicesGroup() : ParameterGroup(0x0C00, "ipservices") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
