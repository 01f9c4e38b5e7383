#pragma once

#include "vantel/configuration/BaseConfiguration.h"

namespace zent::lumo600 {
class Lumo600;
}

namespace zent::configuration {

// A configuration whose values live on a sensor: every typed access of its groups becomes
// requests to the sensor object, which is not owned and must outlive the configuration.
class LiveConfiguration : public BaseConfiguration {
public:
  explicit LiveConfiguration(lumo600::Lumo600* sensor);
  // Live on the same sensor.
  LiveConfiguration(const LiveConfiguration& source) = default;
  LiveConfiguration& operator=(const LiveConfiguration& source) = default;
  ~LiveConfiguration() override;
};

} // namespace zent::configuration
