// Moving a whole configuration between the sensor and a PC-side copy.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/Lumo600Base.h"

namespace zent::lumo600 {

using configuration::BaseConfiguration;
using configuration::ParameterGroup;

namespace {

using Key = uint32_t;
// The group id fills the upper 16 bits and the parameter id the lower 16, so two different pairs
// cannot share a key: group 0x0012 with parameter 0x0003 gives 0x00120003. The group id is widened
// to 32 bits before the shift, which keeps its upper bits.
Key keyOf(uint16_t groupId, uint16_t parameterId) { return (Key(groupId) << 16) | parameterId; }

// The sensor's data type and array size as the parameter model can hold them in the value
// buffer; false for a description that it cannot.
bool holdable(const Lumo600Base::ParameterInfo& info) {
  const auto type = info.dataType;
  // A type outside these three kinds is refused before getElementSize() is asked about it.
  const bool known = ParameterGroup::isScalarType(type) || ParameterGroup::isArrayType(type) ||
                     type == ParameterGroup::STRING;
  if (!known) return false;
  // A scalar is one element by definition, so a sensor that reports a scalar type with 0 or 2
  // elements is refused.
  if (ParameterGroup::isScalarType(type) && info.arraySize != 1) return false;
  // The product is kept in 32 bits. With 4-byte elements, 16385 of them make 65540 bytes; in 16
  // bits that would wrap to 4 and pass the size test below.
  const uint32_t size = uint32_t(info.arraySize) * ParameterGroup::getElementSize(type);
  return size <= Lumo600Base::maxParameterValueSize;
}

// The size in bytes that the group itself has for the parameter, which can differ from what the
// sensor reports. The other outputs are there just because getFullParamInfo() delivers everything
// at once.
uint16_t definitionSize(const ParameterGroup& group, uint16_t id) {
  ParameterGroup::DataType type;
  unsigned short count = 0, size = 0;
  ParameterGroup::UpdateType updateType;
  int32_t minValue, maxValue, defaultValue;
  group.getFullParamInfo(id, type, count, size, updateType, minValue, maxValue, defaultValue);
  return size;
}

// The sensor's array default, at the definition's size: zero-filled behind what arrived.
void setArrayDefaultFrom(ParameterGroup& group, uint16_t id, const Lumo600Base::ParameterInfo& info) {
  // setArrayParameterDefault() takes no length, so the buffer gets the group's own size. If the
  // group defines 8 bytes and the sensor sent 4, the last 4 are zero; if the sensor sent 12, the
  // first 8 are used. The caller must have checked that info.arrayDefault is not null.
  std::vector<unsigned char> bytes(definitionSize(group, id), 0);
  std::memcpy(bytes.data(), info.arrayDefault.get(), std::min<size_t>(bytes.size(), info.getArrayDefaultLength()));
  group.setArrayParameterDefault(id, bytes.data());
}

// What the two read paths share: the start and finish, the choice of the target group for
// each reported parameter, and the comparison pass.
class ConfigurationRead {
public:
  // The lock state and the parameter total are taken in the initialisers, before the body unlocks
  // the configuration. Were the state read after the unlock, the destructor could not tell whether
  // it has to lock again.
  ConfigurationRead(Lumo600Base& sensor, configuration::Lumo600Configuration& configuration,
                    Lumo600Base::ConfigurationMismatches& mismatches, Lumo600Base::ConfigurationProgressCallback callback,
                    void* context)
      : sensor(sensor), configuration(configuration), mismatches(mismatches), callback(callback), context(context),
        total(configuration.getTotalParamCount()), wasUnlocked(configuration.isImmanentDataOverwriteAllowed()) {
    configuration.unlockImmanentData();
    // Results of an earlier read are dropped, so the mismatches describe this read alone, even
    // when it fails early.
    mismatches.clear();
    mismatches.getUnknownToSensor().unlockImmanentData();
    mismatches.getUnknownToPc().unlockImmanentData();
  }
  // Both read paths keep this object as a local, so the configuration's lock state comes back on
  // the early error returns too. The two mismatch sets stay unlocked for the caller.
  ~ConfigurationRead() {
    if (!wasUnlocked) configuration.lockImmanentData();
    mismatches.getUnknownToSensor().unlockImmanentData();
    mismatches.getUnknownToPc().unlockImmanentData();
  }

  // The group that takes parameter P of sensor group G, P registered in it with the sensor's
  // name when it is new; null with a failure when a name request fails, null with SENSOR_OK
  // when the description cannot be held.
  ParameterGroup* target(uint16_t groupId, uint16_t parameterId, const Lumo600Base::ParameterInfo& info,
                         SENSOR_RESULT& result) {
    result = SENSOR_OK;
    // Recorded before anything can fail or be refused. A parameter that the sensor reports but
    // that cannot be held must not turn up in compare() as one the sensor lacks.
    seen.insert(keyOf(groupId, parameterId));
    ParameterGroup* pc = configuration.getWritableParameterGroup(groupId);
    // The PC-side configuration has priority; the unknownToPc set takes just what it does not
    // know, which includes new parameters of a group that it does know.
    if (pc && pc->isParamKnown(parameterId)) return pc;
    ParameterGroup* group = mismatches.getUnknownToPc().getWritableParameterGroup(groupId);
    // The group name is requested when the first unknown parameter of the group needs it, and
    // later parameters find the group already there, which saves a request for each.
    if (!group) {
      std::string name;
      if ((result = sensor.getGroupName(groupId, name)) != SENSOR_OK) return nullptr;
      group = mismatches.getUnknownToPc().addGroup(groupId, name);
    }
    if (!group->isParamKnown(parameterId)) {
      std::string name;
      if ((result = sensor.getParameterName(groupId, parameterId, name)) != SENSOR_OK) return nullptr;
      // The result is SENSOR_OK at this point, so the caller skips this parameter's value and goes
      // on with the next one.
      if (!holdable(info)) return nullptr;
      group->registerParameter(parameterId, name, info.dataType, info.arraySize, info.updateType, info.minValue,
                               info.maxValue, info.defaultValue);
      // Comes after the registration and before the caller sets constraints and a value on the new
      // parameter.
      group->prepareForUse();
      // The registration is judged by its effect: if the group still does not know the parameter,
      // the caller gets null and writes nothing to it.
      if (!group->isParamKnown(parameterId)) return nullptr;
    }
    return group;
  }

  // The sensor's update type, limits and array default replace the target's.
  static void takeConstraints(ParameterGroup& group, uint16_t parameterId, const Lumo600Base::ParameterInfo& info) {
    // Must run before a value is set or reset, because resetParam() in the optimized path is meant
    // to fall back to the sensor's default and not to the PC's.
    group.setParamConstraints(parameterId, info.updateType, info.minValue, info.maxValue, info.defaultValue);
    if (info.arraySize != 1 && info.arrayDefault) setArrayDefaultFrom(group, parameterId, info);
  }

  // The callback sees the number finished before this parameter, starting at 0. The total is the
  // PC side's count from the start of the read, so done can pass it: with 10 parameters on the PC
  // and 12 reported by the sensor, the last call gets done 11 and total 10.
  void progress(uint16_t groupId, uint16_t parameterId) {
    if (callback) callback(context, done, total, groupId, parameterId);
    ++done;
  }

  // Every PC-side parameter that the sensor did not report goes to unknownToSensor.
  void compare() {
    auto& unknown = mismatches.getUnknownToSensor();
    for (unsigned short g = 0; g < configuration.getGroupCount(); ++g) {
      const uint16_t groupId = configuration.getGroupId(g);
      const ParameterGroup* pc = configuration.getParameterGroup(groupId);
      if (!pc) continue;
      for (unsigned short p = 0; p < pc->getParamCount(); ++p) {
        const uint16_t id = pc->getParamId(p);
        if (seen.count(keyOf(groupId, id))) continue;
        ParameterGroup::DataType type;
        unsigned short count = 0, size = 0;
        ParameterGroup::UpdateType updateType;
        int32_t minValue, maxValue, defaultValue;
        pc->getFullParamInfo(id, type, count, size, updateType, minValue, maxValue, defaultValue);
        // Both buffers have the definition's size, as getArray() and getArrayParameterDefault()
        // are told no capacity.
        std::vector<unsigned char> value(size), arrayDefault(size);
        pc->getArray(id, value.data(), type);
        const bool hasArrayDefault = count != 1 && pc->getArrayParameterDefault(id, arrayDefault.data());
        ParameterGroup* group = unknown.addGroup(groupId, configuration.getGroupName(groupId));
        if (!group->isParamKnown(id)) {
          // A string default marks the parameter as a string whatever type getFullParamInfo()
          // gave, so it is registered as STRING. The value is still read and written with the
          // reported type, the same on both sides.
          const auto registeredType = pc->getStringDefaultValue(id) ? ParameterGroup::STRING : type;
          group->registerParameter(id, pc->getParamName(id), registeredType, count, updateType, minValue, maxValue,
                                   defaultValue);
          group->prepareForUse();
        }
        // Done for a parameter that was already registered as well, so limits and update type
        // match the PC side in either case.
        group->setParamConstraints(id, updateType, minValue, maxValue, defaultValue);
        if (hasArrayDefault) group->setArrayParameterDefault(id, arrayDefault.data());
        group->setArray(id, value.data(), type);
      }
    }
  }

  // References to the caller's objects; nothing here is owned, and all three must outlive the
  // read.
  Lumo600Base& sensor;
  configuration::Lumo600Configuration& configuration;
  Lumo600Base::ConfigurationMismatches& mismatches;

private:
  Lumo600Base::ConfigurationProgressCallback callback;
  void* context;
  uint32_t total;
  uint32_t done = 0;
  bool wasUnlocked;
  // The keys of the parameters reported by the sensor so far: filled by target(), consulted by
  // compare().
  std::set<Key> seen;
};

} // namespace

// Asks first whether the sensor understands the whole-group request and then picks the path. If
// that question fails, neither the configuration nor the mismatches have been touched.
SENSOR_RESULT Lumo600Base::readConfiguration(configuration::Lumo600Configuration& configuration,
                                             ConfigurationMismatches& mismatches,
                                             ConfigurationProgressCallback callback, void* context) {
  bool supported = false;
  if (SENSOR_RESULT result = checkSupportForMessage('K', 0x12, 'g', supported); result != SENSOR_OK) return result;
  return supported ? _optimizedReadConfiguration(configuration, mismatches, callback, context)
                   : _legacyReadConfiguration(configuration, mismatches, callback, context);
}

// The mismatches live in a local object and are gone on return, so a caller who wants to know
// about differences needs the other overload.
SENSOR_RESULT Lumo600Base::readConfiguration(configuration::Lumo600Configuration& configuration,
                                             ConfigurationProgressCallback callback, void* context) {
  ConfigurationMismatches mismatches;
  return readConfiguration(configuration, mismatches, callback, context);
}

// One description and one value request for each parameter, plus name requests for those the PC
// does not know. Any failed request ends the read at once; what was stored until then stays in the
// configuration.
SENSOR_RESULT Lumo600Base::_legacyReadConfiguration(configuration::Lumo600Configuration& configuration,
                                                    ConfigurationMismatches& mismatches,
                                                    ConfigurationProgressCallback callback, void* context) {
  ConfigurationRead read(*this, configuration, mismatches, callback, context);
  std::set<uint16_t> groupIds;
  if (SENSOR_RESULT result = getParameterGroupIds(groupIds); result != SENSOR_OK) return result;
  for (uint16_t groupId : groupIds) {
    GroupParameterInfos infos;
    // Names are left out here, because target() requests them for the parameters that need one.
    if (SENSOR_RESULT result = getParameterInfos(groupId, infos, false); result != SENSOR_OK) return result;
    for (const auto& [parameterId, info] : infos) {
      SENSOR_RESULT result;
      ParameterGroup* group = read.target(groupId, parameterId, info, result);
      if (result != SENSOR_OK) return result;
      if (group) {
        ConfigurationRead::takeConstraints(*group, parameterId, info);
        // Zeroed because setArray() is not told the length: a reply shorter than the definition
        // then leaves zeros behind the value.
        char buffer[maxParameterValueSize] = {};
        uint16_t length = 0;
        if ((result = getConfigurationParameter(groupId, parameterId, buffer, length, false)) != SENSOR_OK)
          return result;
        // A definition larger than the buffer is skipped, since setArray() would otherwise be
        // handed fewer bytes than the parameter has.
        if (definitionSize(*group, parameterId) <= maxParameterValueSize)
          group->setArray(parameterId, buffer, info.dataType);
      }
      // Parameters without a target group count as well, so progress follows what the sensor
      // reports.
      read.progress(groupId, parameterId);
    }
  }
  read.compare();
  return SENSOR_OK;
}

SENSOR_RESULT Lumo600Base::_optimizedReadConfiguration(configuration::Lumo600Configuration& configuration,
                                                       ConfigurationMismatches& mismatches,
                                                       ConfigurationProgressCallback callback, void* context) {
  ConfigurationRead read(*this, configuration, mismatches, callback, context);
  std::set<uint16_t> groupIds;
  if (SENSOR_RESULT result = getParameterGroupIds(groupIds); result != SENSOR_OK) return result;
  // Holds a failed group read past the loop. Such a failure leaves the loop by break, so compare()
  // still runs and the failure is returned after it; a failed name request in target() returns at
  // once instead.
  SENSOR_RESULT groupFailure = SENSOR_OK;
  for (uint16_t groupId : groupIds) {
    GroupParameterInfos infos;
    GroupParameterValues values;
    if ((groupFailure = describeAllGroupParametersWithoutNames(groupId, infos)) != SENSOR_OK) break;
    // The second flag asks for empty values where a parameter stands at its default, which the
    // test on both lengths below relies on.
    if ((groupFailure = readAllGroupParameters(groupId, values, true, true)) != SENSOR_OK) break;
    for (const auto& [parameterId, value] : values) {
      auto described = infos.find(parameterId);
      const ParameterInfo info = described != infos.end() ? described->second : ParameterInfo();
      SENSOR_RESULT result;
      ParameterGroup* group = read.target(groupId, parameterId, info, result);
      if (result != SENSOR_OK) return result;
      if (group) {
        ConfigurationRead::takeConstraints(*group, parameterId, info);
        // Both lengths must be zero for a reset. A value of length 0 with a defined length of 32
        // is an empty value in its own right and is stored as 32 zero bytes.
        if (value.getLen() == 0 && value.getDefinedLen() == 0) {
          group->resetParam(parameterId);
        } else if (definitionSize(*group, parameterId) <= maxParameterValueSize) {
          // Cleared first, since getValue() writes just the bytes that arrived.
          unsigned char buffer[maxParameterValueSize] = {};
          // The value keeps at most the buffer's size; the zero fill up to the defined length
          // stops at the buffer, and so does the buffer's own zeroing.
          value.getValue(buffer);
          group->setArray(parameterId, buffer, ParameterGroup::ANY);
        }
      }
      read.progress(groupId, parameterId);
    }
  }
  read.compare();
  return groupFailure;
}

SENSOR_RESULT Lumo600Base::writeConfiguration(configuration::Lumo600Configuration& configuration,
                                              ConfigurationMismatches& mismatches,
                                              ConfigurationProgressCallback callback, void* context) {
  return _writeConfiguration(configuration, mismatches, callback, context);
}

// With fresh mismatches there are no sensor-only parameters to send back, so this writes the
// configuration alone, and the list of rejected parameters is lost on return.
SENSOR_RESULT Lumo600Base::writeConfiguration(configuration::Lumo600Configuration& configuration,
                                              ConfigurationProgressCallback callback, void* context) {
  ConfigurationMismatches mismatches;
  return _writeConfiguration(configuration, mismatches, callback, context);
}

SENSOR_RESULT Lumo600Base::_writeConfiguration(configuration::InMemoryConfiguration& configuration,
                                               ConfigurationMismatches& mismatches,
                                               ConfigurationProgressCallback callback, void* context) {
  // Just the rejections are cleared: unknownToPc is input here and holds the sensor's own
  // parameters from an earlier read.
  mismatches.clearRejectedParameters();
  const uint32_t total = configuration.getTotalParamCount() + mismatches.getUnknownToPc().getTotalParamCount();
  uint32_t done = 0;
  // The PC's parameters go first, then those that an earlier read found on the sensor alone, so a
  // read followed by a write also returns these. The casts give both entries the one type the list
  // needs.
  for (BaseConfiguration* source : {static_cast<BaseConfiguration*>(&configuration),
                                    static_cast<BaseConfiguration*>(&mismatches.getUnknownToPc())}) {
    for (unsigned short g = 0; g < source->getGroupCount(); ++g) {
      const uint16_t groupId = source->getGroupId(g);
      const ParameterGroup* group = source->getParameterGroup(groupId);
      if (!group) continue;
      for (unsigned short p = 0; p < group->getParamCount(); ++p) {
        const uint16_t parameterId = group->getParamId(p);
        // getArray() is told no capacity, so the buffer has at least the definition's size, even
        // when that exceeds maxParameterValueSize.
        std::vector<char> buffer(std::max<size_t>(maxParameterValueSize, definitionSize(*group, parameterId)));
        const uint16_t length = group->getArray(parameterId, buffer.data(), ParameterGroup::ANY);
        bool rejected = false;
        SENSOR_RESULT result = setConfigurationParameterIfKnown(groupId, parameterId, buffer.data(), length,
                                                                 rejected, false);
        // Ends the transfer with the parameters before this one already set on the sensor.
        if (result != SENSOR_OK) return result;
        // A sensor that refuses a parameter does not stop the transfer; the pair is noted for the
        // caller, who must look there even when the result is SENSOR_OK.
        if (rejected) mismatches.addRejectedParameter(groupId, parameterId);
        if (callback) callback(context, done, total, groupId, parameterId);
        ++done;
      }
    }
  }
  return SENSOR_OK;
}

} // namespace zent::lumo600
