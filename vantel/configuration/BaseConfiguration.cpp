/*
 * Keeps parameter groups in a map ordered by id, which owns them, beside a name-to-id map that
 * serves as an index into it. Groups enter through registerGroup, also when a configuration is
 * copied; it prepares the group, stores it and points it back at this configuration. Lookups by
 * name resolve the id first, then search by id. A subclass can override isGroupFixed to make
 * clear, replacement and assignment keep chosen group objects in place.
 */
#include "vantel/configuration/BaseConfiguration.h"

#include <iterator>
#include <string>

#include "vantel/runtime/Exception.h"

namespace zent::configuration {

BaseConfiguration::BaseConfiguration(std::unique_ptr<AbstractParameterAccessHandler> handler)
    : accessHandler(std::move(handler)) {}

BaseConfiguration::BaseConfiguration(const BaseConfiguration& source)
    : immanentDataOverwriteAllowed(source.immanentDataOverwriteAllowed),
      accessHandler(source.accessHandler->clone()) {
  copyGroupsFrom(source);
}

BaseConfiguration& BaseConfiguration::operator=(const BaseConfiguration& source) {
  // Without this check, clear would destroy groups that are about to be copied.
  if (this == &source) return *this;
  immanentDataOverwriteAllowed = source.immanentDataOverwriteAllowed;
  accessHandler = source.accessHandler->clone();
  clear();
  for (const auto& [id, group] : source.groups) {
    // A fixed group takes the source's content in place, so pointers to it stay valid; one whose
    // id the source lacks keeps its values.
    auto own = groups.find(id);
    if (own != groups.end() && isGroupFixed(id)) {
      *own->second = *group;
      own->second->prepareForUse();
      continue;
    }
    registerGroup(std::make_unique<ParameterGroup>(*group));
  }
  groupIdsByName.clear();
  for (const auto& [id, group] : groups) groupIdsByName[group->getGroupName()] = id;
  return *this;
}

bool BaseConfiguration::isGroupFixed(unsigned short /*groupId*/) const { return false; }

// The subclass part is already gone here, so clear reaches this class's isGroupFixed, which
// returns false, and fixed groups are destroyed too.
BaseConfiguration::~BaseConfiguration() { clear(); }

void BaseConfiguration::copyGroupsFrom(const BaseConfiguration& source) {
  for (const auto& [id, group] : source.groups) registerGroup(std::make_unique<ParameterGroup>(*group));
}

void BaseConfiguration::clear() {
  // In ascending id order, as the groups were registered.
  for (auto it = groups.begin(); it != groups.end();) it = isGroupFixed(it->first) ? std::next(it) : groups.erase(it);
  groupIdsByName.clear();
  for (const auto& [id, group] : groups) groupIdsByName[group->getGroupName()] = id;
}

void BaseConfiguration::registerGroup(ParameterGroup* group) {
  if (!group) return;
  group->prepareForUse();
  const unsigned short id = group->getGroupId();
  auto it = groups.find(id);
  if (it != groups.end() && it->second.get() != group && isGroupFixed(id)) {
    delete group;
    throw exceptions::Exception(0, "Group " + std::to_string(id) + " of this configuration can not be replaced");
  }
  // Registering the stored pointer again must not reach reset, which would delete the group still
  // in use.
  if (it == groups.end())
    groups.emplace(id, group);
  else if (it->second.get() != group)
    it->second.reset(group);
  groupIdsByName[group->getGroupName()] = id;
  group->setConfiguration(this);
}

const ParameterGroup* BaseConfiguration::getParameterGroup(unsigned short groupId) const {
  auto it = groups.find(groupId);
  return it == groups.end() ? nullptr : it->second.get();
}

const ParameterGroup* BaseConfiguration::getParameterGroup(const std::string& name) const {
  // An unknown name becomes id 0xFFFF, so the result is null unless a group is registered under
  // that id.
  return getParameterGroup(getGroupId(name));
}

ParameterGroup* BaseConfiguration::getWritableParameterGroup(unsigned short groupId) {
  auto it = groups.find(groupId);
  return it == groups.end() ? nullptr : it->second.get();
}

ParameterGroup* BaseConfiguration::getWritableParameterGroup(const std::string& name) {
  return getWritableParameterGroup(getGroupId(name));
}

unsigned short BaseConfiguration::getGroupId(unsigned short index) const {
  if (index >= groups.size()) return 0xFFFF;
  // Index counts in ascending id order: with ids 0, 3 and 7, index 1 gives 3.
  return std::next(groups.begin(), index)->first;
}

unsigned short BaseConfiguration::getGroupId(const std::string& name) const {
  auto it = groupIdsByName.find(name);
  return it == groupIdsByName.end() ? 0xFFFF : it->second;
}

// The caller's array needs room for getGroupCount() entries.
void BaseConfiguration::getGroupIds(unsigned short* out) const {
  for (const auto& [id, group] : groups) *out++ = id;
}

std::string BaseConfiguration::getGroupName(unsigned short groupId) const {
  const ParameterGroup* group = getParameterGroup(groupId);
  return group ? group->getGroupName() : std::string();
}

uint32_t BaseConfiguration::getTotalParamCount() const {
  uint32_t total = 0;
  for (const auto& [id, group] : groups) total += group->getParamCount();
  return total;
}

void BaseConfiguration::reset() {
  for (auto& [id, group] : groups) group->reset();
}

bool BaseConfiguration::operator==(const BaseConfiguration& other) const {
  // With equal counts, finding each id on the other side proves that both hold the same ids.
  if (groups.size() != other.groups.size()) return false;
  for (const auto& [id, group] : groups) {
    const ParameterGroup* match = other.getParameterGroup(id);
    if (!match || *group != *match) return false;
  }
  return true;
}

} // namespace zent::configuration
