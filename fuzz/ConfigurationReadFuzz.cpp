// The whole-configuration read by the group requests against a simulated sensor whose
// descriptions and values come from the input: data types beyond the model's, array sizes,
// total sizes, defined lengths and value lengths far beyond the 256-byte value buffer, for
// parameters that the PC side knows and for parameters of the sensor's own. No read may
// write outside a buffer, and nothing that the read registers may be larger than the buffer.
//
// Input: entries of eight bytes (group selector, parameter id, data type, array size, value
// length; the numbers little-endian), each followed by its value bytes as far as they go.
// Group selector bit 0 picks the counting group (ids below 0x200) or a group of the sensor's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace {

using namespace zent;
using configuration::ParameterGroup;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr uint16_t pcGroup = 0x0A00;
constexpr uint16_t sensorGroup = 0x7000;
constexpr size_t maxEntries = 12;
// Replies are cut at the message capacity; longer values would only be lost in the sim.
constexpr size_t maxValueBytes = 700;

void requireHeld(const configuration::BaseConfiguration& configuration) {
  for (unsigned short g = 0; g < configuration.getGroupCount(); ++g) {
    const ParameterGroup* group = configuration.getParameterGroup(configuration.getGroupId(g));
    for (unsigned short p = 0; group && p < group->getParamCount(); ++p) {
      ParameterGroup::DataType type;
      unsigned short count = 0, size = 0;
      ParameterGroup::UpdateType updateType;
      int32_t minValue, maxValue, defaultValue;
      group->getFullParamInfo(group->getParamId(p), type, count, size, updateType, minValue, maxValue, defaultValue);
      require(size <= lumo600::Lumo600Base::maxParameterValueSize);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing::InMemorySimulatedSensor sim;
  static const auto state = sensorsim::addConfigurationHandlers(sim.simulated);
  static lumo600::Lumo600Base base(sim.sensor());
  static const bool once = [] {
    base.setUtpTimeout(2);
    lumo600::Lumo600Base::disableAutomaticRetries();
    std::lock_guard<std::mutex> guard(state->mutex);
    // Only the counting group and the sensor's own, so that each input stays short.
    for (unsigned short i = 0; i < state->ram.getGroupCount(); ++i) {
      if (state->ram.getGroupId(i) != pcGroup) state->lackingGroups.insert(state->ram.getGroupId(i));
    }
    return true;
  }();
  (void)once;

  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->sensorOnly.clear();
    size_t at = 0;
    while (at + 8 <= size && state->sensorOnly.size() < maxEntries) {
      const uint8_t* e = data + at;
      const bool pc = (e[0] & 1) != 0;
      const uint16_t id = static_cast<uint16_t>(e[1] | e[2] << 8);
      sensorsim::ConfigurationState::SensorOnlyParameter p;
      p.groupName = "fuzzed";
      p.name = "fuzzed";
      p.type = static_cast<ParameterGroup::DataType>(e[3]);
      p.count = static_cast<uint16_t>(e[4] | e[5] << 8);
      const size_t length = std::min<size_t>({size_t(e[6] | e[7] << 8), size - at - 8, maxValueBytes});
      p.value.assign(e + 8, e + 8 + length);
      at += 8 + length;
      state->sensorOnly[{pc ? pcGroup : sensorGroup, pc ? static_cast<uint16_t>(id % 0x200) : id}] = p;
    }
  }

  configuration::Lumo600Configuration pc;
  lumo600::Lumo600Base::ConfigurationMismatches mismatches;
  (void)base.readConfiguration(pc, mismatches, nullptr, nullptr);
  requireHeld(mismatches.getUnknownToPc());
  requireHeld(mismatches.getUnknownToSensor());
  // The dump reads every value back through the in-memory access.
  (void)mismatches.getUnknownToPc().createDebugInfoString();
  (void)pc.createDebugInfoString();
  return 0;
}
