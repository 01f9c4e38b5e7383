// The configuration side of the firmware controller: the parameters that a container carries,
// the reset to defaults that keeps a sensor's identity, and the configuration of sensor groups.

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace zent::lumo600 {

namespace {

using configuration::ParameterGroup;

constexpr uint16_t countingGroupId = 0x0A00;
constexpr uint16_t loggerGroupId = 0x0B00;
constexpr uint16_t xPosition = 0;
constexpr uint16_t consoleThreshold = 1;
constexpr unsigned short defaultPort = 34952;
// Room for the largest value that the decoder hands out; it sizes the value buffer and the one for
// reading back.
constexpr size_t valueSize = legacy::Lumo600FirmwareContainerDecoder::valueCapacity;

// Parameters of the counting geometry that belong to the first sensor of a row, or to the last.
bool leftSide(uint16_t id, bool withSideWall) { return id == 256 || id == 276 || (withSideWall && id == 270); }
bool rightSide(uint16_t id, bool withSideWall) { return id == 257 || id == 277 || (withSideWall && id == 271); }

// Low byte first: the bytes 10 27 give 0x2710, which is 10000.
uint16_t firstWord(const unsigned char* value) { return static_cast<uint16_t>(value[0] | value[1] << 8); }
// Changes just the first two bytes; the rest of a longer value stays as the container gave it.
void setFirstWord(unsigned char* value, uint16_t word) {
  value[0] = static_cast<unsigned char>(word & 0xFF);
  value[1] = static_cast<unsigned char>(word >> 8);
}

// Where the sensor stands in its group, from its configuration as read.
struct RowPlace {
  // Stays 0 when the configuration has no communication group.
  uint8_t address;  // ownutpaddr, from 1
  uint8_t count;    // sensorcount
  bool master() const { return address == 1; }
};

// The value that a known parameter takes on this sensor, or false when its update type does
// not let the container change it.
bool adjustForRow(uint16_t group, uint16_t id, ParameterGroup::UpdateType updateType, const RowPlace& place,
                  unsigned char* value) {
  // The row parameters below are accepted whatever their update type, except 270 and 271, which
  // need one of these two types to count as such.
  const bool updatable = updateType == ParameterGroup::UPDATE_TYPE_2 || updateType == ParameterGroup::UPDATE_TYPE_3;
  if (group == countingGroupId && id == xPosition) {
    const uint16_t spacing = firstWord(value);
    // The container carries the spacing between sensors, and the position follows from the place
    // in the row: with a spacing of 250, sensor 3 gets 500. The first sensor, or a single one,
    // gets 0.
    setFirstWord(value, place.master() || place.count == 1 ? 0 : static_cast<uint16_t>(spacing * (place.address - 1)));
    return true;
  }
  if (group == countingGroupId && leftSide(id, updatable)) {
    // The container's value stays on the first sensor alone; the others get 0. The right side
    // below mirrors this for the last sensor, so a single sensor keeps both.
    if (!place.master()) setFirstWord(value, 0);
    return true;
  }
  if (group == countingGroupId && rightSide(id, updatable)) {
    if (place.address != place.count) setFirstWord(value, 0);
    return true;
  }
  if (updatable) return true;
  // These three may be changed although their update type would not allow it; other parameters
  // that get this far are refused.
  return (group == loggerGroupId && id == consoleThreshold) || (group == countingGroupId && (id == 14 || id == 15));
}

// Sets the value and reads it back; the problem when it did not take.
std::optional<CONTAINER_PARAMETER_RESULT> setAndCompare(ParameterGroup& group, uint16_t id, const unsigned char* value,
                                                        unsigned short size) {
  // The same type is used to set and to read back, so both sides of the comparison have the same
  // form.
  const ParameterGroup::DataType type = group.getParamType(id);
  if (group.setArray(id, value, type) == 0) return CONTAINER_PARAMETER_NOT_WRITE;
  unsigned char back[valueSize] = {};
  // A parameter larger than the buffer cannot be read back into it.
  if (group.getArraySize(id) > valueSize || group.getArray(id, back, type) == 0 ||
      std::memcmp(back, value, size) != 0) {
    // Covers a value that the group accepted but holds differently, as well as one that cannot be
    // read back.
    return CONTAINER_WRONG_PARAMETER_VALUE;
  }
  return std::nullopt;
}

// Runs the operation once more when it fails, and the second result counts. The operation must
// therefore be fit to repeat; its progress may start over.
template <typename Operation>
SENSOR_RESULT twice(Operation operation) {
  const SENSOR_RESULT first = operation();
  return first == SENSOR_OK ? first : operation();
}

} // namespace

// Takes one sensor through the stages: restore and read its configuration, change it in memory,
// write it, save it. Any failure returns false and leaves a result for the sensor in results; on
// success it returns true and adds no entry. The sensor receives no changed values before the
// write stage.
bool FirmwareController::performContainerParameterUpdate(Lumo600& sensor,
                                                         legacy::Lumo600FirmwareContainerDecoder& decoder,
                                                         configuration::Lumo600Configuration& configuration,
                                                         Lumo600Base::ConfigurationMismatches& mismatches,
                                                         bool resetToDefaults, UpdateResultMap& results,
                                                         void* context) {
  // Without a context the state and progress go to this local object, so the code below needs no
  // null checks.
  ContainerUpdateUserData unreported;
  ContainerUpdateUserData& data = context != nullptr ? *static_cast<ContainerUpdateUserData*>(context) : unreported;
  const auto report = [&data](double percent) { updateContainerCallback(&data, 1, 1, percent, percent); };
  // Records the result and gives back false, so that a failing stage can leave with one return
  // statement.
  const auto fail = [&results, &sensor](CONTAINER_UPDATE_RESULT result) {
    results[&sensor].result = result;
    return false;
  };

  // State and step are set before the work of a stage, so that progress calls made during it carry
  // the right ones.
  data.state = PERFORM_READ_CONFIGURATION;
  ++data.step;
  if (twice([&] { return sensor.restoreConfigurationFromFlash(); }) != SENSOR_OK) {
    return fail(CONTAINER_RESTORE_CONFIGURATION_FAILED);
  }
  // Fills the configuration and also the mismatches: parameters that just one side, this program
  // or the sensor, knows. Both are needed again for the write.
  if (twice([&] { return sensor.readConfiguration(configuration, mismatches, configurationContainerCallback, &data); }) !=
      SENSOR_OK) {
    return fail(CONTAINER_READ_CONFIGURATION_FAILED);
  }

  data.state = PERFORM_CHANGE_CONFIGURATION;
  ++data.step;
  // Must come before the container's parameters are applied, otherwise the defaults would
  // overwrite them.
  if (resetToDefaults) {
    resetToDefaultOperation(configuration);
    if (mismatches.getUnknownToPc().getGroupCount() > 0) mismatches.getUnknownToPc().reset();
  }

  if (data.hasParameterUpdate) {
    std::set<uint32_t> applied;
    // Sorted by key, so the reported list is ordered by group and then by id. A parameter that
    // fails twice appears once, with its latest problem.
    std::map<uint32_t, CONTAINER_PARAMETER_RESULT> problems;
    const int count = decoder.getUpdateConfigurationParameterCount();
    for (int i = 0; i < count; ++i) {
      // Integer division gives whole percents, 33 for the first of three. With a count of 0 the
      // loop body never runs, so nothing is divided by zero.
      report(static_cast<double>(100 * (i + 1) / count));
      // Cleared for every parameter, so that a short value does not carry bytes of a longer one
      // before it.
      unsigned char value[valueSize] = {};
      unsigned char leading = 0;
      unsigned short groupId = 0, id = 0, size = 0;
      if (!decoder.getUpdateConfigurationParameter(static_cast<uint32_t>(i), leading, groupId, id, size, value)) {
        // Gives up at once, unlike a parameter that cannot be applied: those are collected so that
        // the result names them all.
        return fail(CONTAINER_GET_UPDATE_PARAMETER_FAILED);
      }
      const auto* communication = configuration.getCommunicationGroup();
      const RowPlace place{communication != nullptr ? communication->getOwnUtpAddr() : uint8_t(0),
                           communication != nullptr ? communication->getSensorCount() : uint8_t(0)};
      // Group in the upper half, id in the lower: group 0x0A00 with id 14 gives 0x0A00000E.
      const uint32_t key = static_cast<uint32_t>(groupId) << 16 | id;
      std::optional<CONTAINER_PARAMETER_RESULT> problem;

      const ParameterGroup* lacking = mismatches.getUnknownToSensor().getParameterGroup(groupId);
      ParameterGroup* known = configuration.getWritableParameterGroup(groupId);
      ParameterGroup* sensorOnly = mismatches.getUnknownToPc().getWritableParameterGroup(groupId);
      // Asked first, because a parameter that the sensor lacks is a problem even when this program
      // knows it.
      if (lacking != nullptr && lacking->isParamKnown(id)) {
        problem = CONTAINER_UNKNOWN_SENSOR_PARAMETER;
      } else if (known != nullptr && known->isParamKnown(id)) {
        // May rewrite the value for this sensor's place in the row, so it has to run before the
        // value is set and compared.
        if (!adjustForRow(groupId, id, known->getUpdateType(id), place, value)) {
          problem = CONTAINER_PARAMETER_WRONG_UPDATE_STATE;
        } else {
          problem = setAndCompare(*known, id, value, size);
        }
      } else if (sensorOnly == nullptr || !sensorOnly->isParamKnown(id)) {
        problem = CONTAINER_UNKNOWN_PARAMETER;
      } else if (const auto type = sensorOnly->getUpdateType(id);
                 type == ParameterGroup::UPDATE_TYPE_2 || type == ParameterGroup::UPDATE_TYPE_3) {
        // A parameter known just to the sensor is set as the container gives it, without the
        // adjustment for the row.
        problem = setAndCompare(*sensorOnly, id, value, size);
      } else {
        problem = CONTAINER_PARAMETER_WRONG_UPDATE_STATE;
      }
      if (problem) {
        problems[key] = *problem;
      } else {
        applied.insert(key);
      }
    }
    if (!problems.empty()) {
      // A single problem stops the update before the write stage, so the parameters that did apply
      // are not sent either.
      _UpdateInformation& entry = results[&sensor];
      entry.result = CONTAINER_CHANGE_CONFIGURATION_FAILED;
      for (const auto& [key, problem] : problems) {
        entry.notAppliedParameters.push_back(
            {static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key & 0xFFFF), problem});
      }
      return false;
    }

    ++data.step;
    const unsigned short groups = configuration.getGroupCount();
    for (unsigned short j = 0; j < groups; ++j) {
      report(static_cast<double>(100 * (j + 1) / groups));
      ParameterGroup* group = configuration.getWritableParameterGroup(configuration.getGroupId(j));
      if (group == nullptr) continue;
      std::vector<unsigned short> ids(group->getParamCount());
      // getParamIds fills the array it is given, which must have room for getParamCount() entries.
      if (!ids.empty()) group->getParamIds(ids.data());
      for (unsigned short id : ids) {
        const uint32_t key = static_cast<uint32_t>(group->getGroupId()) << 16 | id;
        // A parameter of type 3 that the container does not carry goes back to its default, while
        // one of type 2 keeps its value. The applied set protects what the loop above has just
        // written.
        if (group->getUpdateType(id) == ParameterGroup::UPDATE_TYPE_3 && applied.count(key) == 0) {
          group->resetParam(id);
        }
      }
    }
  }

  data.state = PERFORM_WRITE_CONFIGURATION;
  ++data.step;
  // Passes the mismatches along with the configuration, because changes to parameters known just
  // to the sensor are held there.
  if (twice([&] { return sensor.writeConfiguration(configuration, mismatches, configurationContainerCallback, &data); }) !=
      SENSOR_OK) {
    return fail(CONTAINER_WRITE_CONFIG_FAILED);
  }

  data.state = PERFORM_SAVE_CONFIGURATION;
  ++data.step;
  report(50);
  // Saving is a separate stage that starts after a successful write. It has no progress callback
  // of its own, hence the fixed 50 and 100 around it.
  if (twice([&] { return sensor.saveConfigurationToFlash(); }) != SENSOR_OK) return fail(CONTAINER_SAVE_CONFIG_FAILED);
  report(100);
  return true;
}

// Resets the configuration but carries three temperature values of this sensor across: they are
// read before the reset and set again after it.
void FirmwareController::resetToDefaultOperation(configuration::Lumo600Configuration& configuration) {
  auto* picture = configuration.getWriteableFpgaPictureGroup();
  const float offset = picture != nullptr ? picture->getOffsetTemperature() : 0.0f;
  const float coefficient = picture != nullptr ? picture->getTemperatureCoefficient() : 0.0f;
  const float coefficientR2 = picture != nullptr ? picture->getTemperatureCoefficientR2() : 0.0f;
  configuration.reset();
  // The two calls below must follow the reset, which would otherwise undo what they set.
  if (auto* communication = configuration.getWriteableCommunicationGroup()) {
    communication->setIpAddrMac();
    communication->setSensorMacOwn();
  }
  // The pointer was taken before the reset, so this relies on reset() keeping the group object in
  // place.
  if (picture != nullptr) {
    picture->setOffsetTemperature(offset);
    picture->setTemperatureCoefficient(coefficient);
    picture->setTemperatureCoefficientR2(coefficientR2);
  }
}

// Makes one group of this controller and the others. It goes through the members in separate
// rounds, read all, change all in memory, write all, save all, and returns the first error it
// meets.
SENSOR_RESULT FirmwareController::configureSensorGroup(const FirmwareControllerList& others,
                                                       const unsigned char (&ipAddress)[4],
                                                       const unsigned char (&netMask)[4],
                                                       const unsigned char (&gateway)[4], unsigned short /*port*/,
                                                       const unsigned char (&sntp1)[4], const unsigned char (&sntp2)[4],
                                                       ConfigurationInterceptor& interceptor) {
  // This controller comes first and so gets address 1 and the network settings. The order of the
  // list decides the addresses of the rest.
  std::vector<FirmwareController*> members{this};
  members.insert(members.end(), others.begin(), others.end());
  const size_t n = members.size();
  std::vector<std::unique_ptr<configuration::Lumo600Configuration>> configurations;
  for (size_t i = 0; i < n; ++i) configurations.push_back(std::make_unique<configuration::Lumo600Configuration>());

  for (size_t i = 0; i < n; ++i) {
    if (const SENSOR_RESULT r = members[i]->restoreConfigurationFromFlash(); r != SENSOR_OK) return r;
    // No member is written until all have been read, so a sensor that fails here leaves the others
    // without new settings.
    if (const SENSOR_RESULT r = members[i]->readConfiguration(*configurations[i], nullptr, nullptr); r != SENSOR_OK) {
      return r;
    }
  }

  static constexpr unsigned char none[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    auto* communication = configurations[i]->getWriteableCommunicationGroup();
    // Skips the rest of the round for this member, including the call to the interceptor, but its
    // configuration is still written later.
    if (communication == nullptr) continue;
    communication->setSensorCount(static_cast<unsigned char>(n));
    communication->setOwnUtpAddr(static_cast<unsigned char>(i + 1));
    communication->setGatewayUtpAddr(1);
    unsigned char mac[6] = {};
    communication->getMacAddr(mac);
    // Enters this member's MAC address at its index in all configurations, its own included, so
    // that by the end of the outer loop each holds the table of the whole group.
    for (auto& each : configurations) {
      if (auto* target = each->getWriteableCommunicationGroup()) target->setSensorMac(static_cast<unsigned char>(i), mac);
    }
    // The first member alone gets the network addresses; the others get zeroes in all five fields.
    const bool first = i == 0;
    communication->setIpAddr(first ? ipAddress : none);
    communication->setNetMask(first ? netMask : none);
    communication->setGateway(first ? gateway : none);
    communication->setSntp1(first ? sntp1 : none);
    communication->setSntp2(first ? sntp2 : none);
    communication->setPort(defaultPort);
    // Called once the member's own settings are in. At this point its MAC table is filled for
    // members 0 to i; later rounds add the rest.
    interceptor.reviewConfiguration(static_cast<unsigned char>(i), static_cast<unsigned char>(n), *configurations[i]);
  }

  // Saving waits until every member has taken its configuration, so a failed write means that none
  // has been saved.
  for (size_t i = 0; i < n; ++i) {
    if (const SENSOR_RESULT r = members[i]->writeConfiguration(*configurations[i], nullptr, nullptr); r != SENSOR_OK) {
      return r;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // A failure here does not undo the members before it, which are already saved.
    if (const SENSOR_RESULT r = members[i]->saveConfigurationToFlash(); r != SENSOR_OK) return r;
  }
  return SENSOR_OK;
}

SENSOR_RESULT FirmwareController::configureStandalone(const unsigned char (&ipAddress)[4],
                                                      const unsigned char (&netMask)[4],
                                                      const unsigned char (&gateway)[4], unsigned short port,
                                                      const unsigned char (&sntp1)[4], const unsigned char (&sntp2)[4],
                                                      ConfigurationInterceptor& interceptor) {
  // With an empty list the group has one member: sensor count 1, address 1, and the given network
  // addresses.
  return configureSensorGroup(FirmwareControllerList{}, ipAddress, netMask, gateway, port, sntp1, sntp2, interceptor);
}

} // namespace zent::lumo600
