/*
 * Looks up a parameter's definition, sizes a buffer from it and switches on the stored type to
 * call the matching accessor. Scalars come back by value and are copied into the buffer, while
 * arrays are written into it by the accessor, which returns the bytes moved.
 */
#pragma once

// A parameter read through the typed accessor of its stored type, as bytes, for the walks that
// read every parameter of a configuration.

#include <cstring>
#include <vector>

#include "vantel/configuration/ParameterGroup.h"

namespace zent::testing {

// The value bytes, or an empty vector when the accessor refused it.
inline std::vector<unsigned char> readTyped(const configuration::ParameterGroup& group, unsigned short id) {
  using G = configuration::ParameterGroup;
  const auto* definition = group._getParameterDefinition(id);
  if (definition == nullptr) return {};
  std::vector<unsigned char> bytes(definition->size);
  // Scalar accessors return a value and no byte count, so the size of the value serves as the
  // count, 4 for a ULONG. The copy relies on the definition's size being at least that large.
  const auto scalar = [&bytes](auto value) {
    std::memcpy(bytes.data(), &value, sizeof value);
    return static_cast<unsigned short>(sizeof value);
  };
  void* out = bytes.data();
  unsigned short moved = 0;
  switch (definition->type) {
    case G::UBYTE: moved = scalar(group.getUbyteValue(id)); break;
    case G::SBYTE: moved = scalar(group.getSbyteValue(id)); break;
    case G::USHORT: moved = scalar(group.getUshortValue(id)); break;
    case G::SSHORT: moved = scalar(group.getSshortValue(id)); break;
    case G::ULONG: moved = scalar(group.getUlongValue(id)); break;
    case G::SLONG: moved = scalar(group.getSlongValue(id)); break;
    case G::ULONGLONG: moved = scalar(group.getUlonglongValue(id)); break;
    case G::SLONGLONG: moved = scalar(group.getSlonglongValue(id)); break;
    case G::FLOAT: moved = scalar(group.getFloatValue(id)); break;
    case G::DOUBLE: moved = scalar(group.getDoubleValue(id)); break;
    case G::BOOL: moved = scalar(static_cast<unsigned char>(group.getBoolValue(id))); break;
    case G::UBYTE_ARRAY: moved = group.getUbyteArray(id, static_cast<unsigned char*>(out)); break;
    case G::SBYTE_ARRAY: moved = group.getSbyteArray(id, static_cast<signed char*>(out)); break;
    case G::USHORT_ARRAY: moved = group.getUshortArray(id, static_cast<unsigned short*>(out)); break;
    case G::SSHORT_ARRAY: moved = group.getSshortArray(id, static_cast<short*>(out)); break;
    case G::ULONG_ARRAY: moved = group.getUlongArray(id, static_cast<uint32_t*>(out)); break;
    case G::SLONG_ARRAY: moved = group.getSlongArray(id, static_cast<int32_t*>(out)); break;
    case G::ULONGLONG_ARRAY: moved = group.getUlonglongArray(id, static_cast<uint64_t*>(out)); break;
    case G::SLONGLONG_ARRAY: moved = group.getSlonglongArray(id, static_cast<int64_t*>(out)); break;
    case G::FLOAT_ARRAY: moved = group.getFloatArray(id, static_cast<float*>(out)); break;
    case G::DOUBLE_ARRAY: moved = group.getDoubleArray(id, static_cast<double*>(out)); break;
    // The accessor needs real bool storage, which a vector of bool cannot offer since it packs
    // bits, so a char buffer stands in. The flags are then written out as 0 or 1, the same form
    // the scalar BOOL case gives.
    case G::BOOL_ARRAY: {
      std::vector<char> values(definition->size);
      moved = group.getBoolArray(id, reinterpret_cast<bool*>(values.data()));
      for (unsigned short i = 0; i < moved && i < bytes.size(); ++i) bytes[i] = values[i] ? 1 : 0;
      break;
    }
    // A type without a case leaves moved at 0 and so ends as an empty vector.
    default: break;
  }
  // The buffer was created full of zeros, which would pass for a real value if nothing was moved.
  // An array of size 0 gives an empty vector too.
  if (moved == 0) bytes.clear();
  return bytes;
}

} // namespace zent::testing
