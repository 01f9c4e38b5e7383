/*
 * Moves parameter values between a caller's buffer and a sensor, keeping no value in between. Both
 * directions first ask the sensor to describe the parameter and go on only when that size fits the
 * group's definition. A read then fetches that many bytes. A write sends them, fetches them again,
 * compares, and records its outcome in the handler.
 */
#include "vantel/configuration/LiveParameterAccessHandler.h"

#include <cstring>
#include <vector>

#include "vantel/lumo600/Lumo600.h"

namespace zent::configuration {

using lumo600::Lumo600Base;

namespace {

constexpr bool serviceChannel = false;

// The sensor's description of a parameter that the group defines, when the size it gives fits
// the group's own size, which is what the caller's buffer holds.
bool describeWithin(Lumo600Base& base, const ParameterGroup* group, unsigned short paramId,
                    Lumo600Base::ParameterInfo& info) {
  // A null group, or an id that the group does not define, ends here without a request to the
  // sensor.
  const auto* definition = group ? group->_getParameterDefinition(paramId) : nullptr;
  if (definition == nullptr) return false;
  return base.describeParameter(group->getGroupId(), paramId, info, false) == lumo600::SENSOR_OK &&
         info.totalSize <= definition->size;
}

} // namespace

LiveParameterAccessHandler::~LiveParameterAccessHandler() = default;

unsigned short LiveParameterAccessHandler::getArray(const ParameterGroup* group, unsigned short paramId, void* out,
                                                    ParameterGroup::DataType) const {
  if (sensor == nullptr) return 0;
  Lumo600Base& base = *sensor;
  Lumo600Base::ParameterInfo info;
  if (!describeWithin(base, group, paramId, info)) return 0;
  uint16_t length = 0;
  if (base.getConfigurationParameter(group->getGroupId(), paramId, static_cast<char*>(out), info.totalSize, length,
                                     serviceChannel) != lumo600::SENSOR_OK) {
    return 0;
  }
  return info.totalSize;
}

unsigned short LiveParameterAccessHandler::setArray(ParameterGroup* group, unsigned short paramId, const void* in,
                                                    ParameterGroup::DataType) {
  // Refused is recorded before anything else, so each early return below leaves that outcome
  // standing; only a matching read-back replaces it.
  setLastWriteOutcome(ParameterGroup::WRITE_REFUSED);
  if (sensor == nullptr) return 0;
  Lumo600Base& base = *sensor;
  Lumo600Base::ParameterInfo info;
  if (!describeWithin(base, group, paramId, info)) return 0;
  const unsigned short groupId = group->getGroupId();
  if (base.setConfigurationParameter(groupId, paramId, static_cast<const char*>(in), info.totalSize,
                                     serviceChannel) != lumo600::SENSOR_OK) {
    return 0;
  }
  std::vector<char> readBack(info.totalSize);
  uint16_t length = 0;
  // The length is compared before the bytes, so memcmp runs only when the sensor reports the full
  // size.
  if (base.getConfigurationParameter(groupId, paramId, readBack.data(), info.totalSize, length, serviceChannel) !=
          lumo600::SENSOR_OK ||
      length != info.totalSize || std::memcmp(readBack.data(), in, info.totalSize) != 0) {
    return 0;
  }
  setLastWriteOutcome(ParameterGroup::WRITE_STORED);
  return info.totalSize;
}

std::unique_ptr<AbstractParameterAccessHandler> LiveParameterAccessHandler::clone() const {
  // The clone gets the same sensor pointer, so both handlers depend on that one sensor object
  // staying alive.
  return std::make_unique<LiveParameterAccessHandler>(sensor);
}

} // namespace zent::configuration
