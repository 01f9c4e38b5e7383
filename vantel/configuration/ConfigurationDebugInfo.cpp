// The text dump of parameter groups and configurations.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "vantel/configuration/BaseConfiguration.h"
#include "vantel/configuration/ParameterGroup.h"

namespace zent::configuration {

namespace {

// The dump reads each value into a scratch area of this size, or of the value's own size when
// that is larger, so every byte of a longer value is printed.
constexpr unsigned short debugScratchSize = 128;
constexpr unsigned short bytesPerValueLine = 32;
// The value of this parameter is never shown; its line holds this mask whatever its length.
constexpr const char* maskedParameterName = "adminpasswort";
constexpr const char* valueMask = "********";

const char* dumpTypeName(ParameterGroup::DataType stored) {
  // A string is stored as an array of sbyte.
  if (stored == ParameterGroup::STRING) return "sbyte";
  if (stored < ParameterGroup::UBYTE || stored > ParameterGroup::BOOL_ARRAY) return "unknown";
  switch (ParameterGroup::getElementType(stored)) {
  case ParameterGroup::UBYTE: return "ubyte";
  case ParameterGroup::SBYTE: return "sbyte";
  case ParameterGroup::USHORT: return "ushort";
  case ParameterGroup::SSHORT: return "sshort";
  case ParameterGroup::ULONG: return "ulong";
  case ParameterGroup::SLONG: return "slong";
  case ParameterGroup::ULONGLONG: return "ulonglong";
  case ParameterGroup::SLONGLONG: return "slonglong";
  case ParameterGroup::FLOAT: return "float";
  case ParameterGroup::DOUBLE: return "double";
  case ParameterGroup::BOOL: return "bool";
  default: return "unknown";
  }
}

} // namespace

void ParameterGroup::writeDebugInfoToStream(std::ostream& out) const {
  out << std::hex << std::setfill('0');
  out << std::setw(4) << groupId << " \"" << groupName << "\"\n";
  for (const auto& [id, definition] : definitions) {
    DataType type;
    unsigned short count, size;
    UpdateType updateType;
    int32_t minValue, maxValue, defaultValue;
    getFullParamInfo(id, type, count, size, updateType, minValue, maxValue, defaultValue);
    const std::string name = getParamName(id);
    out << "     " << std::setw(4) << id << " \"" << name << "\": " << dumpTypeName(type);
    if (count == 1) {
      out << " (total size " << size << ")\n";
    } else {
      out << "[" << count << "] (element size " << std::setw(2) << getElementSize(getElementType(type))
          << ", total size " << std::setw(4) << size << ")\n";
    }
    out << "          ";
    if (name == maskedParameterName) {
      out << valueMask << "\n";
      continue;
    }
    std::vector<unsigned char> scratch(std::max(debugScratchSize, size));
    const unsigned short length = std::min<unsigned short>(getArray(id, scratch.data(), ANY), scratch.size());
    for (unsigned short i = 0; i < length; ++i) {
      out << std::setw(2) << unsigned(scratch[i]) << ' ';
      if ((i + 1) % bytesPerValueLine == 0 && i + 1 < length) out << "\n          ";
    }
    out << "\n";
  }
}

void ParameterGroup::writeDebugInfoToConsole() const { writeDebugInfoToStream(std::cout); }

std::string ParameterGroup::createDebugInfoString() const {
  std::ostringstream out;
  writeDebugInfoToStream(out);
  return out.str();
}

void BaseConfiguration::writeDebugInfoToStream(std::ostream& out) const {
  bool first = true;
  for (const auto& [id, group] : groups) {
    if (!first) out << "\n";
    first = false;
    group->writeDebugInfoToStream(out);
  }
}

void BaseConfiguration::writeDebugInfoToConsole() const { writeDebugInfoToStream(std::cout); }

std::string BaseConfiguration::createDebugInfoString() const {
  std::ostringstream out;
  writeDebugInfoToStream(out);
  return out.str();
}

} // namespace zent::configuration
