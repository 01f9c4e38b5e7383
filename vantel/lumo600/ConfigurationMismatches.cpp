/*
 * Adds a parameter group to a temporary configuration unless its id is already there, in which
 * case the existing group is returned and the given name is ignored.
 */
#include <memory>

#include "vantel/lumo600/Lumo600Base.h"

namespace zent::lumo600 {

Lumo600Base::TemporaryConfiguration::~TemporaryConfiguration() = default;

configuration::ParameterGroup* Lumo600Base::TemporaryConfiguration::addGroup(unsigned short id,
                                                                             const std::string& name) {
  if (configuration::ParameterGroup* group = getWritableParameterGroup(id)) return group;
  auto group = std::make_unique<configuration::ParameterGroup>(id, name);
  // Taken before the move, which leaves group empty.
  configuration::ParameterGroup* added = group.get();
  registerGroup(std::move(group));
  return added;
}

} // namespace zent::lumo600
