#pragma once

#include "vantel/configuration/BaseConfiguration.h"

namespace zent::configuration {

// A configuration whose values live in its groups' own value blocks.
class InMemoryConfiguration : public BaseConfiguration {
public:
  InMemoryConfiguration();
  InMemoryConfiguration(const InMemoryConfiguration& source) = default;
  InMemoryConfiguration& operator=(const InMemoryConfiguration& source) = default;
  ~InMemoryConfiguration() override;
};

} // namespace zent::configuration
