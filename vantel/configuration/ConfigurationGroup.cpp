#include "vantel/configuration/ConfigurationGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

constexpr ParameterTableRow parameters[] = {
    // id    name             type    count update minimum maximum default
    {0x0000, "configversion", USHORT, 1,    5,     0,      65534,  1032},
};

} // namespace

ConfigurationGroup::ConfigurationGroup() : ParameterGroup(0x0000, "configuration") {
  registerParameters(*this, parameters);
}

} // namespace zent::configuration
