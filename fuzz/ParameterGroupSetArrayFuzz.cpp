// Writes random bytes with a random access type to a group holding every data type, locked
// or not. A write moves the parameter's size or nothing; a refused or dropped write leaves
// the value alone; a string always ends in zeros; what a write stored reads back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/ConfigurationFixtures.h"
#include "tests/support/SensorConfigurationGroups.h"

namespace {

using zent::configuration::ParameterGroup;

bool refuseOdd(unsigned short, unsigned short, int32_t value) { return value % 2 == 0; }
bool refuseNegative(unsigned short, unsigned short, double value) { return !(value < 0); }
bool refuseFirstFF(unsigned short, unsigned short, const void* data, unsigned short size) {
  return size == 0 || static_cast<const unsigned char*>(data)[0] != 0xFF;
}

struct Fixture {
  zent::configuration::InMemoryConfiguration configuration;
  ParameterGroup* group = nullptr;
  // Every parameter of the every-type group and of the sensor configuration's groups.
  std::vector<std::pair<ParameterGroup*, unsigned short>> targets;
  Fixture() {
    auto every = zent::testing::makeEveryTypeGroup(3, ParameterGroup::IMMANENT);
    // Ranged and checked parameters beside the free ones.
    every->registerParameter(0x50, "ranged", ParameterGroup::SSHORT, 1, ParameterGroup::UPDATE_TYPE_2, -5000, 5000, 7);
    every->registerFloatParameter(0x51, "rangedf", ParameterGroup::UPDATE_TYPE_2, -1.0f, 1.0f, 0.5f);
    every->registerDoubleParameter(0x52, "rangedd", ParameterGroup::UPDATE_TYPE_2, 0.0, 0.1, 0.05);
    every->registerParameter(0x53, "checked", ParameterGroup::ULONG, 1, ParameterGroup::UPDATE_TYPE_2, 0, 0, 2);
    every->setIntegerParameterValidityCheckCallback(0x53, refuseOdd);
    every->setFloatingPointParameterValidityCheckCallback(0x51, refuseNegative);
    every->setArrayParameterValidityCheckCallback(0x1B, refuseFirstFF);
    every->registerParameter(0x54, "one", ParameterGroup::DOUBLE_ARRAY, 1, ParameterGroup::UPDATE_TYPE_2, -1, 1, 0);
    every->registerParameter(0x55, "empty", ParameterGroup::UBYTE_ARRAY, 0, ParameterGroup::UPDATE_TYPE_2, 0, 0, 0);
    group = every.get();
    configuration.registerGroup(std::move(every));
    zent::testing::addSensorConfigurationGroups(configuration);
    for (unsigned short index = 0; index < configuration.getGroupCount(); ++index) {
      ParameterGroup* each = configuration.getWritableParameterGroup(configuration.getGroupId(index));
      for (const auto& [id, definition] : each->_getParameterDefinitions()) targets.push_back({each, id});
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size < 6) return 0;
  // Some inputs also name an id the group does not have; bits 1 to 6 of the flags reach the
  // targets beyond the first 240.
  const auto& target = fixture.targets[(data[0] + 240u * ((data[5] >> 1) & 0x3F)) % fixture.targets.size()];
  ParameterGroup& group = data[0] < 0xF0 ? *target.first : *fixture.group;
  const unsigned short id = data[0] < 0xF0 ? target.second : data[0];
  int32_t type;
  std::memcpy(&type, data + 1, 4);
  const auto accessType = static_cast<ParameterGroup::DataType>(data[5] & 0x80 ? type : type % 32);
  if (data[5] & 1)
    fixture.configuration.unlockImmanentData();
  else
    fixture.configuration.lockImmanentData();

  // The caller provides the parameter's size; the input's bytes come first.
  std::vector<unsigned char> in(512, 0);
  std::memcpy(in.data(), data + 6, size - 6 < in.size() ? size - 6 : in.size());

  const auto* definition = group._getParameterDefinition(id);
  std::vector<unsigned char> before(512, 0), after(512, 0);
  group.getRawArray(id, before.data());
  const unsigned short moved = group.setArray(id, in.data(), accessType);
  group.getRawArray(id, after.data());
  const ParameterGroup::WriteOutcome outcome = group.getLastWriteOutcome();

  if (!definition) {
    if (moved != 0 || outcome != ParameterGroup::WRITE_REFUSED) __builtin_trap();
    return 0;
  }
  if (moved != 0 && moved != definition->size) __builtin_trap();
  const bool unchanged = before == after;
  switch (outcome) {
  case ParameterGroup::WRITE_REFUSED:
  case ParameterGroup::WRITE_DROPPED_IMMANENT:
    if (!unchanged) __builtin_trap();
    break;
  case ParameterGroup::WRITE_STORED:
    if (!definition->isString && std::memcmp(after.data(), in.data(), definition->size) != 0) __builtin_trap();
    break;
  case ParameterGroup::WRITE_RESET_TO_DEFAULT:
    break;
  default:
    __builtin_trap();
  }
  if (definition->isString && definition->size > 0 && after[definition->size - 1] != 0) __builtin_trap();
  // Every typed getter of the parameter reads without trouble.
  std::vector<unsigned char> out(512, 0);
  if (moved != 0 && group.getArray(id, out.data(), accessType) != moved) __builtin_trap();
  bool flags[8];
  if (definition->type == ParameterGroup::BOOL_ARRAY) group.getBoolArray(id, flags);
  (void)group.getDoubleValue(id);
  (void)group.getBoolValue(id);
  if (auto* image = dynamic_cast<zent::configuration::ImageGroup*>(&group)) (void)image->getUncompressedObstacleBitmap();
  if (auto* communication = dynamic_cast<zent::configuration::CommunicationGroup*>(&group))
    (void)communication->getCanTavoAddress();
  return 0;
}
