/*
 * Reads and writes parameter values directly in the memory their definitions point to. Both
 * directions first go through accessible, which looks up the definition and checks the access
 * type. A write then passes the immanent lock and the validity check, and each way out records its
 * outcome, since the returned size alone does not tell a stored value from a dropped or reset one.
 */
#include "vantel/configuration/InMemoryParameterAccessHandler.h"

#include <cstring>

#include "vantel/configuration/BaseConfiguration.h"

namespace zent::configuration {

namespace {

using Definition = ParameterGroup::_ParameterDefinition;

// The parameter, when the access type fits its stored type and its value has a place.
template <typename Group>
auto* accessible(Group* group, unsigned short paramId, ParameterGroup::DataType accessType) {
  // As a template this serves const and non-const groups alike; a null group counts as an unknown
  // parameter.
  auto* d = group ? group->_getParameterDefinition(paramId) : nullptr;
  if (!d || !d->value) return decltype(d)(nullptr);
  // A STRING access may also reach an SBYTE_ARRAY, but not the other way round.
  const bool fits = accessType == ParameterGroup::ANY || accessType == d->type ||
                    (accessType == ParameterGroup::STRING && d->type == ParameterGroup::SBYTE_ARRAY);
  return fits ? d : nullptr;
}

} // namespace

unsigned short InMemoryParameterAccessHandler::getArray(const ParameterGroup* group, unsigned short paramId,
                                                        void* out, ParameterGroup::DataType accessType) const {
  const Definition* d = accessible(group, paramId, accessType);
  if (!d) return 0;
  // Copies the full stored size, so out must have room for d->size bytes; on refusal it stays
  // untouched.
  std::memcpy(out, d->value, d->size);
  return d->size;
}

unsigned short InMemoryParameterAccessHandler::setArray(ParameterGroup* group, unsigned short paramId,
                                                        const void* in, ParameterGroup::DataType accessType) {
  Definition* d = accessible(group, paramId, accessType);
  if (!d) {
    setLastWriteOutcome(ParameterGroup::WRITE_REFUSED);
    return 0;
  }
  const BaseConfiguration* owner = group->getConfiguration();
  // The lock comes before the validity check, so an invalid value cannot reset a locked parameter.
  // A group without a configuration has no lock.
  if (d->updateType == ParameterGroup::IMMANENT && owner && !owner->isImmanentDataOverwriteAllowed()) {
    setLastWriteOutcome(ParameterGroup::WRITE_DROPPED_IMMANENT);
    return d->size;
  }
  if (group->_isValueValid(paramId, in)) {
    // memmove allows the input to overlap the stored value itself.
    std::memmove(d->value, in, d->size);
    // Works on the stored copy, because the caller's input is const.
    if (d->isString) ParameterGroup::normalizeString(reinterpret_cast<char*>(d->value), d->size);
    setLastWriteOutcome(ParameterGroup::WRITE_STORED);
  } else {
    group->_resetParam(paramId, false);
    setLastWriteOutcome(ParameterGroup::WRITE_RESET_TO_DEFAULT);
  }
  return d->size;
}

std::unique_ptr<AbstractParameterAccessHandler> InMemoryParameterAccessHandler::clone() const {
  // The values belong to the groups, so a fresh handler is enough; the last write outcome is not
  // carried over.
  return std::make_unique<InMemoryParameterAccessHandler>();
}

} // namespace zent::configuration
