#pragma once

#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/Lumo600ConfigurationGroups.h"

namespace zent::configuration {

// A Lumo600 sensor's configuration in memory: its seventeen groups with 543 parameters, all at
// their defaults when new.
class Lumo600Configuration : public InMemoryConfiguration, public Lumo600ConfigurationGroups {
public:
  Lumo600Configuration();
  // A deep copy whose immanent data starts locked.
  Lumo600Configuration(const Lumo600Configuration& source);
  // Copies of the source's groups; this configuration keeps its handler and its lock state.
  Lumo600Configuration& operator=(const Lumo600Configuration& source);
  ~Lumo600Configuration() override;

  // Replaces every group with a copy of the source's; a copy onto itself changes nothing.
  void cloneDataFrom(const Lumo600Configuration& source);
};

} // namespace zent::configuration
