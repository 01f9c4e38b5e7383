#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0000 "configuration": the version of the configuration's layout.
class ConfigurationGroup : public ParameterGroup {
public:
  ConfigurationGroup();

  unsigned short getConfigVersion() const { return readParameter<unsigned short>(*this, 0x0000); }
  unsigned short setConfigVersion(unsigned short value) { return writeParameter(*this, 0x0000, value); }
};

} // namespace zent::configuration
