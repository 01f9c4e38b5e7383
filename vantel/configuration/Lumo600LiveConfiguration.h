#pragma once

#include "vantel/configuration/LiveConfiguration.h"
#include "vantel/configuration/Lumo600ConfigurationGroups.h"

namespace zent::configuration {

// A Lumo600 sensor's configuration live on the sensor: the same groups as a
// Lumo600Configuration, every access a request. Valid while its sensor object lives.
class Lumo600LiveConfiguration : public LiveConfiguration, public Lumo600ConfigurationGroups {
public:
  explicit Lumo600LiveConfiguration(lumo600::Lumo600* sensor);
  Lumo600LiveConfiguration(const Lumo600LiveConfiguration&) = delete;
  Lumo600LiveConfiguration& operator=(const Lumo600LiveConfiguration&) = delete;
  ~Lumo600LiveConfiguration() override;
};

} // namespace zent::configuration
