#include "vantel/configuration/Lumo600Configuration.h"

namespace zent::configuration {

Lumo600Configuration::Lumo600Configuration() { createGroups(*this); }

Lumo600Configuration::Lumo600Configuration(const Lumo600Configuration& source)
    : InMemoryConfiguration(), Lumo600ConfigurationGroups() {
  cloneDataFrom(source);
}

Lumo600Configuration& Lumo600Configuration::operator=(const Lumo600Configuration& source) {
  cloneDataFrom(source);
  return *this;
}

Lumo600Configuration::~Lumo600Configuration() = default;

void Lumo600Configuration::cloneDataFrom(const Lumo600Configuration& source) {
  if (&source == this) return;
  copyGroups(*this, source);
}

} // namespace zent::configuration
