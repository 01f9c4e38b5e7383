#include "vantel/configuration/Lumo600LiveConfiguration.h"

namespace zent::configuration {

Lumo600LiveConfiguration::Lumo600LiveConfiguration(lumo600::Lumo600* sensor) : LiveConfiguration(sensor) {
  createGroups(*this);
}

Lumo600LiveConfiguration::~Lumo600LiveConfiguration() = default;

} // namespace zent::configuration
