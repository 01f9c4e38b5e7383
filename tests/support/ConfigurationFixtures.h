#pragma once

// Small configurations for the configuration tests, fuzz targets and benchmarks.

#include <memory>
#include <string>

#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/ParameterGroup.h"

namespace zent::testing {

using configuration::ParameterGroup;

// One parameter of every stored type: scalars at ids 0x10 + type, arrays of three elements
// at 0x10 + type, a string of 12 bytes at 0x40 and a 3-byte array at 0x41. Scalars have no
// range, so any value is kept.
inline std::unique_ptr<ParameterGroup> makeEveryTypeGroup(unsigned short groupId,
                                                          ParameterGroup::UpdateType updateType) {
  auto group = std::make_unique<ParameterGroup>(groupId, "group" + std::to_string(groupId));
  for (int type = ParameterGroup::UBYTE; type <= ParameterGroup::BOOL_ARRAY; ++type) {
    const auto dataType = static_cast<ParameterGroup::DataType>(type);
    const unsigned short count = ParameterGroup::isScalarType(dataType) ? 1 : 3;
    group->registerParameter(static_cast<unsigned short>(0x10 + type), "p" + std::to_string(type), dataType, count,
                             updateType, 0, 0, type);
  }
  group->registerStringParameter(0x40, "text", 12, updateType, "default");
  group->registerParameter(0x41, "odd", ParameterGroup::UBYTE_ARRAY, 3, updateType, 0, 0, 0);
  return group;
}

// Group 0 with the configuration version (parameter 0, immanent), an immanent group 1
// and a regular group 2, each holding every type.
inline void addEveryTypeGroups(configuration::BaseConfiguration& configuration) {
  auto versionGroup = std::make_unique<ParameterGroup>(0, "identity");
  versionGroup->registerParameter(0, "configversion", ParameterGroup::USHORT, 1, ParameterGroup::IMMANENT, 0, 0, 7);
  configuration.registerGroup(std::move(versionGroup));
  configuration.registerGroup(makeEveryTypeGroup(1, ParameterGroup::IMMANENT));
  configuration.registerGroup(makeEveryTypeGroup(2, ParameterGroup::UPDATE_TYPE_2));
}

} // namespace zent::testing
