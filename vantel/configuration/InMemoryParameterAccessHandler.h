#pragma once

#include "vantel/configuration/AbstractParameterAccessHandler.h"

namespace zent::configuration {

// Keeps the values in the groups' own value blocks.
class InMemoryParameterAccessHandler : public AbstractParameterAccessHandler {
public:
  unsigned short getArray(const ParameterGroup* group, unsigned short paramId, void* out,
                          ParameterGroup::DataType accessType) const override;
  // An immanent parameter of a locked configuration is not written, and an invalid value
  // resets the parameter; both still give the size (see getLastWriteOutcome).
  unsigned short setArray(ParameterGroup* group, unsigned short paramId, const void* in,
                          ParameterGroup::DataType accessType) override;
  std::unique_ptr<AbstractParameterAccessHandler> clone() const override;
};

} // namespace zent::configuration
