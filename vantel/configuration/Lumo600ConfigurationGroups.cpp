/*
 * Creates the groups, hands them to a configuration and keeps typed pointers to them. Both ways of
 * filling go through add: createGroups passes it makers of new groups, copyGroups makers of
 * copies. The owner holds the groups, while the pointers here serve the getters and holdsGroup. A
 * flag set during copyGroups makes holdsGroup answer no, so that the owner can drop and take
 * groups in that time.
 */
#include "vantel/configuration/Lumo600ConfigurationGroups.h"

#include <memory>
#include <type_traits>

namespace zent::configuration {

template <typename Group, typename Make>
void Lumo600ConfigurationGroups::add(BaseConfiguration& owner, Group*& member, Make make) {
  std::unique_ptr<Group> group = make();
  // Taken before the move, after which the unique_ptr is empty.
  member = group.get();
  owner.registerGroup(std::move(group));
}

void Lumo600ConfigurationGroups::createGroups(BaseConfiguration& owner) {
  // The argument serves only to deduce the type: *member is an lvalue, so its reference is removed
  // to name the group's class. The null pointer itself is not followed.
  const auto fresh = [](auto*& member) {
    return [] { return std::make_unique<std::remove_reference_t<decltype(*member)>>(); };
  };
  add(owner, communication, fresh(communication));
  add(owner, component, fresh(component));
  add(owner, counting, fresh(counting));
  add(owner, door, fresh(door));
  add(owner, firmware, fresh(firmware));
  add(owner, fpgaPicture, fresh(fpgaPicture));
  add(owner, functionAreaDoor, fresh(functionAreaDoor));
  add(owner, functionArea, fresh(functionArea));
  add(owner, ipServices, fresh(ipServices));
  add(owner, logger, fresh(logger));
  add(owner, timestamp, fresh(timestamp));
  add(owner, toolInfo, fresh(toolInfo));
  add(owner, configuration, fresh(configuration));
  add(owner, hallSensor, fresh(hallSensor));
  add(owner, image, fresh(image));
  add(owner, reserved, fresh(reserved));
  add(owner, separation, fresh(separation));
}

bool Lumo600ConfigurationGroups::holdsGroup(unsigned short groupId) const {
  if (refilling) return false;
  const ParameterGroup* const views[] = {communication, component, configuration, counting, door, firmware,
                                         fpgaPicture, functionAreaDoor, functionArea, ipServices, logger,
                                         timestamp, toolInfo, hallSensor, image, reserved, separation};
  for (const ParameterGroup* view : views) {
    // Views that a failed copyGroups did not reach are null and are passed over.
    if (view != nullptr && view->getGroupId() == groupId) return true;
  }
  return false;
}

void Lumo600ConfigurationGroups::copyGroups(BaseConfiguration& owner, const Lumo600ConfigurationGroups& source) {
  // The owner's clear and registrations may replace the groups only here.
  struct Refill {
    bool& flag;
    // Runs on a throwing copy too, so the groups count as fixed again afterwards.
    ~Refill() { flag = false; }
  } refill{refilling = true};
  // The flag must already be set here: with it unset, holdsGroup would still report the groups as
  // fixed.
  owner.clear();
  // Deduces the concrete class from the view's type, so that the copy is a whole group of that
  // class and not just its ParameterGroup part. A null source view gives a null pointer.
  const auto copyOf = [](const auto* group) {
    using Group = std::remove_const_t<std::remove_pointer_t<decltype(group)>>;
    return [group] { return group ? std::make_unique<Group>(*group) : std::unique_ptr<Group>(); };
  };
  // Every view goes before the copying starts, so that none points at a deleted group.
  communication = nullptr, component = nullptr, configuration = nullptr, counting = nullptr, door = nullptr;
  firmware = nullptr, fpgaPicture = nullptr, functionAreaDoor = nullptr, functionArea = nullptr;
  ipServices = nullptr, logger = nullptr, timestamp = nullptr, toolInfo = nullptr, hallSensor = nullptr;
  image = nullptr, reserved = nullptr, separation = nullptr;
  add(owner, communication, copyOf(source.communication));
  add(owner, component, copyOf(source.component));
  add(owner, configuration, copyOf(source.configuration));
  add(owner, counting, copyOf(source.counting));
  add(owner, door, copyOf(source.door));
  add(owner, firmware, copyOf(source.firmware));
  add(owner, fpgaPicture, copyOf(source.fpgaPicture));
  add(owner, functionAreaDoor, copyOf(source.functionAreaDoor));
  add(owner, functionArea, copyOf(source.functionArea));
  add(owner, ipServices, copyOf(source.ipServices));
  add(owner, logger, copyOf(source.logger));
  add(owner, timestamp, copyOf(source.timestamp));
  add(owner, toolInfo, copyOf(source.toolInfo));
  add(owner, hallSensor, copyOf(source.hallSensor));
  add(owner, image, copyOf(source.image));
  add(owner, reserved, copyOf(source.reserved));
  add(owner, separation, copyOf(source.separation));
}

} // namespace zent::configuration
