#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/configuration/Lumo600Configuration.h"

namespace zent::sensorsim {

// What a simulated sensor keeps as its configuration and how it misbehaves with it. Tests set
// it up and read it back under the mutex.
struct ConfigurationState {
  using Key = std::pair<uint16_t, uint16_t>;  // group id, parameter id

  // A parameter that only the sensor knows, in a group of the configuration or of its own.
  struct SensorOnlyParameter {
    std::string groupName;  // for a group of its own
    std::string name;
    configuration::ParameterGroup::DataType type = configuration::ParameterGroup::UBYTE;
    uint16_t count = 1;
    uint8_t updateType = 2;
    int32_t minValue = 0;
    int32_t maxValue = 255;
    int32_t defaultValue = 0;
    std::vector<uint8_t> value;  // its size is the parameter's size
  };

  // Something wrong with one part (from 1) of the group replies, for the first `requests`
  // group requests (0: all of them).
  struct PartFault {
    enum class Kind { None, Lost, ContradictingCount, NumberAbove1023 };
    Kind kind = Kind::None;
    int part = 0;
    int requests = 1;
  };

  std::mutex mutex;
  // The RAM configuration, its flash copy and the defaults, built from the library's definitions.
  configuration::Lumo600Configuration ram;
  configuration::Lumo600Configuration flash;
  const configuration::Lumo600Configuration defaults;
  std::map<Key, SensorOnlyParameter> sensorOnly;
  std::set<Key> lacking;                  // parameters of the configuration that this sensor has not
  std::set<Key> rejected;                 // writes answered with '!'
  std::set<uint16_t> lackingGroups;       // groups of the configuration that this sensor has not
  std::set<uint16_t> silentGroupValues;   // 'K' 0x12 value reads of these groups go unanswered
  std::map<Key, uint32_t> clampAbove;     // a written number above it is stored as it
  std::set<Key> oversized;                // reads answered with 300 value bytes
  PartFault partFault;
  int groupRequests = 0;                  // 'K' 0x12 requests seen
  bool groupRequestsSupported = true;     // the answer to the support check of 'K' 0x12
  bool saveFails = false;                 // 'w' answered with an empty '!'
  int saves = 0, restores = 0, activations = 0;
  // Immanent parameters are written only while unlocked.
  bool immanentLocked = true;
  std::vector<uint8_t> puzzle{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  bool shortPuzzleReply = false;          // 'K' with one payload byte
  std::function<bool(const std::vector<uint8_t>& puzzle, const std::vector<uint8_t>& answer)> acceptsAnswer;
  std::vector<std::vector<uint8_t>> answersSeen;
};

// Enters the configuration requests into the sensor's table: 'K' 0x10 (names, descriptions,
// reads and writes of single parameters, the group and parameter lists, flash, activation and
// the immanent-data lock), 'K' 0x12 (whole groups, one reply part per parameter in id order)
// and the support check 'u' 0x10 's'. Replies go out on the level of the request. The
// component group's serial number is the sensor's.
std::shared_ptr<ConfigurationState> addConfigurationHandlers(SimulatedSensor& sensor);

// Sets a parameter of the RAM configuration and of its flash copy from text, as a person writes
// it: group and parameter by name or by id (decimal or 0x hexadecimal); the text itself for a
// string, else a number, or numbers separated by commas for an array. The reason in error, and
// false, when the parameter is unknown or the value does not fit it.
bool setParameterFromText(ConfigurationState& state, const std::string& group, const std::string& parameter,
                          const std::string& value, std::string& error);

// The sensor's own MAC address and the group it is configured in: the members' MAC addresses
// in order (sensorcount, sensormac1 ...) and its own UTP address there; into RAM and flash.
using MacAddress = std::array<uint8_t, 6>;
void setGroupIdentity(ConfigurationState& state, const MacAddress& mac, const std::vector<MacAddress>& members,
                      uint8_t ownAddress);

} // namespace zent::sensorsim
