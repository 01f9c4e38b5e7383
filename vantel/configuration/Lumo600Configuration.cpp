/*
 * Holds a sensor configuration in memory and derives a sensor description from its values. Both
 * copy operations lead to cloneDataFrom, which replaces the groups as a whole. The description is
 * built anew at each request from the component, firmware, assignment, function area, door and
 * communication groups, with small helpers for text, hexadecimal digits and the icon name.
 */
#include "vantel/configuration/Lumo600Configuration.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace zent::configuration {

namespace {

// A text parameter up to its terminating zero, or the whole array when it has none.
template <std::size_t N>
std::string text(const signed char (&value)[N]) {
  const auto* begin = reinterpret_cast<const char*>(value);
  return std::string(begin, std::find(begin, begin + N, '\0'));
}

std::string upperHex(unsigned int value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The body runs before the test so that 0 gives "0". Digits come out lowest first and are put in
  // front: 42 gives "A", then "2A".
  do {
    out.insert(out.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

std::string iconFor(const std::string& longName) {
  if (longName.find("LUMO600") == std::string::npos) return "eval";
  if (longName.find("-E") != std::string::npos || longName.find("-F") != std::string::npos) return "m3e";
  return "m3a";
}

} // namespace

Lumo600Configuration::Lumo600Configuration() { createGroups(*this); }

Lumo600Configuration::Lumo600Configuration(const Lumo600Configuration& source)
    : InMemoryConfiguration(), Lumo600ConfigurationGroups() {
  // The groups part starts with null views, because its own copy constructor is deleted, and gets
  // copies of the source's groups here.
  cloneDataFrom(source);
}

Lumo600Configuration& Lumo600Configuration::operator=(const Lumo600Configuration& source) {
  cloneDataFrom(source);
  return *this;
}

Lumo600Configuration::~Lumo600Configuration() = default;

lumo600::SensorInfo Lumo600Configuration::getSensorInfo(bool) { return static_cast<lumo600::SensorInfo>(*this); }

Lumo600Configuration::operator lumo600::SensorInfo() const {
  // Zeroed, so that a read that leaves a buffer untouched gives an empty text.
  signed char serial[16] = {};
  signed char longName[64] = {};
  signed char firmwareVersion[16] = {};
  (void)getComponentGroup()->getSensorSerial(serial);
  (void)getComponentGroup()->getSensorNameLong(longName);
  const FirmwareGroup& firmware = *getFirmwareGroup();
  (void)firmware.getActiveDspFirmwareVersion(firmwareVersion);
  const std::string typeName = text(longName);
  const std::string firmwareName =
      firmware.getActiveDspFirmware() == FirmwareGroup::DspFirmware::Application ? "Application" : "Communication";
  // The assignments count from 1; their indexes are used modulo 256.
  const FunctionAreaDoorGroup& assignments = *getFunctionAreaDoorGroup();
  // An assignment of 1 gives index 0, and 0 wraps to 255.
  const auto functionAreaIndex = static_cast<unsigned char>(assignments.getAssignmentFaIndex(0) - 1);
  const auto doorIndex = static_cast<unsigned char>(assignments.getAssignmentDoorIndex(0) - 1);
  const std::string none = "N/A";
  return lumo600::SensorInfo(text(serial), typeName, none, none, none, firmwareName, text(firmwareVersion),
                             upperHex(firmware.getActiveFpgaFirmwareVersion()), std::string(), std::string(), none,
                             iconFor(typeName), getFunctionAreaGroup()->getFunctionArea(functionAreaIndex),
                             getDoorGroup()->getDoorAddress(doorIndex),
                             static_cast<uint16_t>(getCommunicationGroup()->getOwnUtpAddr()), nullptr);
}

void Lumo600Configuration::cloneDataFrom(const Lumo600Configuration& source) {
  // copyGroups empties the target first, which for a copy onto itself would delete the very groups
  // it is to copy.
  if (&source == this) return;
  copyGroups(*this, source);
}

} // namespace zent::configuration
