/*
 * Turns parameter groups into plain values that a test can compare: a text line for a parameter,
 * byte vectors for values and defaults, and names for changes. A test first registers its group,
 * then passes it by reference to the free functions, which keep no state between calls.
 * describeParameter builds on the small formatters above it, while changedParameters takes two
 * rawValues snapshots around an action and compares them by index. otherValue picks a new value
 * from the parameter's own range, so a caller can write it without knowing the limits.
 */
#pragma once

// Helpers of the configuration group tests: a group registered in an in-memory configuration
// of its own, and each parameter described as one line of text for the expected tables.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "vantel/configuration/ConfigurationDefaults.h"
#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::testing {

using configuration::ParameterGroup;

// The group as the sensor configuration holds it: registered, hence prepared, with immanent
// data locked.
template <typename Group>
struct RegisteredGroup {
  // The group is created on the heap and its raw pointer handed to the configuration; nothing in
  // this struct deletes it.
  RegisteredGroup() : group(*new Group) { configuration.registerGroup(&group); }

  // Declared before the reference, so it is constructed first and is ready when the constructor
  // body registers the group.
  configuration::InMemoryConfiguration configuration;
  Group& group;
};

// to_chars without a precision gives the shortest text that reads back as the same float. It
// writes no terminator, so the string is built from the range up to the returned end.
inline std::string shortestFloat(int32_t word) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, ParameterGroup::sl2f(word)).ptr;
  return std::string(text, end);
}

// More than eight equal bytes collapse to one byte and a count: 32 zero bytes give "{00*32}".
// Anything else is spelled out, as in "{1A 2B}", and size 0 gives "{}".
inline std::string hexBytes(const unsigned char* bytes, size_t size) {
  bool same = size > 8;
  // Compares with the first byte and stops at the first difference. A size of eight or less skips
  // the loop, because same is already false.
  for (size_t i = 1; same && i < size; ++i) same = bytes[i] == bytes[0];
  char text[8];
  if (same) {
    std::snprintf(text, sizeof text, "%02X", bytes[0]);
    return "{" + std::string(text) + "*" + std::to_string(size) + "}";
  }
  std::string out = "{";
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(text, sizeof text, i ? " %02X" : "%02X", bytes[i]);
    out += text;
  }
  return out + "}";
}

// Types without a case share the text "other", so an expected table cannot tell them apart.
inline const char* typeName(ParameterGroup::DataType type) {
  switch (type) {
  case ParameterGroup::UBYTE: return "ubyte";
  case ParameterGroup::SBYTE: return "sbyte";
  case ParameterGroup::USHORT: return "ushort";
  case ParameterGroup::SSHORT: return "sshort";
  case ParameterGroup::ULONG: return "ulong";
  case ParameterGroup::SLONG: return "slong";
  case ParameterGroup::ULONGLONG: return "ulonglong";
  case ParameterGroup::FLOAT: return "float";
  case ParameterGroup::BOOL: return "bool";
  case ParameterGroup::UBYTE_ARRAY: return "ubyte_array";
  case ParameterGroup::STRING: return "string";
  default: return "other";
  }
}

// One registered parameter as a line of an expected table. The administrator password's
// default is never spelled out, and the MAC maker prefix shows as "maker".
inline std::string describeParameter(const ParameterGroup& group, unsigned short id) {
  ParameterGroup::DataType type;
  unsigned short count, size;
  ParameterGroup::UpdateType updateType;
  int32_t minimum, maximum, defaultValue;
  // Fills every local declared above, none of which has a value before this call.
  group.getFullParamInfo(id, type, count, size, updateType, minimum, maximum, defaultValue);
  char idText[8];
  std::snprintf(idText, sizeof idText, "0x%04X", id);
  const bool isFloat = type == ParameterGroup::FLOAT;
  // The order is id, name, type, element count, update type as a number, minimum, maximum, and
  // last the default added below. Float limits arrive as 32-bit words and need shortestFloat to be
  // readable.
  std::string line = std::string(idText) + " " + group.getParamName(id) + " " + typeName(type) + " " +
                     std::to_string(count) + " " + std::to_string(updateType) + " " +
                     (isFloat ? shortestFloat(minimum) : std::to_string(minimum)) + " " +
                     (isFloat ? shortestFloat(maximum) : std::to_string(maximum)) + " ";
  if (type == ParameterGroup::STRING) {
    // Strings are handled before the array branch, which would otherwise show those with a count
    // other than 1 as hex bytes. A null default becomes "none", which differs from an empty
    // default, shown as two quotes.
    const char* text = group.getStringDefaultValue(id);
    if (!text) return line + "none";
    if (group.getParamName(id) == "adminpasswort") {
      return line + (std::strcmp(text, configuration::defaultAdminPasswort) == 0 ? "<setting>" : "<other>");
    }
    return line + "\"" + text + "\"";
  }
  // The count catches several elements of a plain type; isArrayType catches array types whose
  // count is 1.
  if (count != 1 || ParameterGroup::isArrayType(type)) {
    std::vector<unsigned char> bytes(size);
    if (!group.getArrayParameterDefault(id, bytes.data())) return line + "none";
    // The size test comes first, so bytes[5] exists when it is read. Only the first three bytes
    // are compared with the default address; the other three must be FF.
    if (size == 6 && std::memcmp(bytes.data(), configuration::defaultMacAddress, 3) == 0 && bytes[3] == 0xFF &&
        bytes[4] == 0xFF && bytes[5] == 0xFF) {
      return line + "{maker FF FF FF}";
    }
    return line + hexBytes(bytes.data(), size);
  }
  return line + (isFloat ? shortestFloat(defaultValue) : std::to_string(defaultValue));
}

// The bytes a parameter holds after a reset to its default.
inline std::vector<unsigned char> defaultBytes(const ParameterGroup& group, unsigned short id) {
  ParameterGroup::DataType type = group.getParamType(id);
  unsigned short size = 0, count = group.getArraySize(id);
  std::vector<unsigned char> bytes;
  // Arrays and strings do not fit into the single word that getDefaultValue returns, so their
  // default is copied as bytes. The full description is fetched only for its size.
  if (count != 1 || ParameterGroup::isArrayType(type) || type == ParameterGroup::STRING) {
    ParameterGroup::UpdateType updateType;
    int32_t minimum, maximum, defaultValue;
    group.getFullParamInfo(id, type, count, size, updateType, minimum, maximum, defaultValue);
    bytes.resize(size);
    group.getArrayParameterDefault(id, bytes.data());
    return bytes;
  }
  const int64_t word = group.getDefaultValue(id);
  size = ParameterGroup::getElementSize(type);
  bytes.resize(size);
  // Copies the first size bytes of the 64-bit word, which on a little-endian machine are the low
  // ones: 400 in two bytes gives 90 01.
  std::memcpy(bytes.data(), &word, size);
  return bytes;
}

// Every value of the group in raw form, in id order.
inline std::vector<std::vector<unsigned char>> rawValues(const ParameterGroup& group) {
  std::vector<std::vector<unsigned char>> values;
  for (unsigned short index = 0; index < group.getParamCount(); ++index) {
    // The buffer must hold the largest parameter of the group. getRawArray returns the number of
    // bytes it wrote, and the vector is cut to that.
    std::vector<unsigned char> bytes(256);
    bytes.resize(group.getRawArray(group.getParamId(index), bytes.data()));
    values.push_back(bytes);
  }
  return values;
}

// A value of the parameter's type that differs from the current one and passes its range.
template <typename T>
T otherValue(const ParameterGroup& group, unsigned short id, T current) {
  using S = typename configuration::detail::StoredAs<T>::type;
  S now;
  // Works on the stored type S: enums are cast, wrapper classes give their value through getValue,
  // and plain types are taken as they are.
  if constexpr (std::is_enum_v<T>) now = static_cast<S>(current);
  else if constexpr (std::is_class_v<T>) now = current.getValue();
  else now = current;
  S next;
  if constexpr (std::is_same_v<S, bool>) {
    next = !now;
  } else if constexpr (std::is_floating_point_v<S>) {
    // A minimum and maximum that are both zero mean that the parameter has no range.
    const bool ranged = group.getMinValue(id) != 0 || group.getMaxValue(id) != 0;
    const S maximum = group.getFloatMaxValue(id), minimum = group.getFloatMinValue(id);
    next = !ranged ? now + 1 : (now != maximum ? maximum : minimum);
  } else {
    const bool ranged = group.getMinValue(id) != 0 || group.getMaxValue(id) != 0;
    const S maximum = static_cast<S>(group.getMaxValue(id)), minimum = static_cast<S>(group.getMinValue(id));
    // With a range of 0 to 100, 40 gives 100 and 100 gives 0. Without a range the value goes up by
    // one, and the cast wraps an unsigned byte from 255 to 0.
    next = !ranged ? static_cast<S>(now + 1) : (now != maximum ? maximum : minimum);
  }
  return T(next);
}

// The names of the parameters whose values an action changes.
template <typename Action>
std::vector<std::string> changedParameters(const ParameterGroup& group, Action&& action) {
  // Both snapshots are taken by value, so writing a value that was already there does not count as
  // a change.
  const auto before = rawValues(group);
  action();
  const auto after = rawValues(group);
  std::vector<std::string> names;
  // The index pairs the two snapshots, so the action must not add or remove parameters.
  for (unsigned short index = 0; index < after.size(); ++index) {
    if (after[index] != before[index]) names.push_back(group.getParamName(group.getParamId(index)));
  }
  return names;
}

} // namespace zent::testing
