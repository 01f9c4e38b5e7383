/*
 * Chooses at compile time which typed call of ParameterGroup serves a C++ value type. Single
 * values go through StoredAs, which reduces enumerations and TypedEnum to a number type;
 * readParameter converts the number back and writeParameter unwraps it beforehand. Arrays skip
 * that step and choose between the signed and unsigned byte calls. Only the C++ type takes part in
 * the choice: the type registered for the id is not consulted.
 */
#pragma once

// The typed accessors of the configuration groups read and write through these: the value type
// picks the typed accessor of ParameterGroup, so an accessor is one line naming its id.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/utp/TypedEnum.h"

namespace zent::configuration {

namespace detail {

// The number type that holds a value: enumerations are held as their underlying number.
template <typename T, typename = void>
struct StoredAs {
  using type = T;
};
// The condition takes this specialisation out for other types, which then fall back to the primary
// template. An enumeration based on unsigned char gives unsigned char.
template <typename T>
struct StoredAs<T, std::enable_if_t<std::is_enum_v<T>>> {
  using type = std::underlying_type_t<T>;
};
// A TypedEnum is a class, so the enumeration test above does not match it; its number type is read
// from the template arguments.
template <typename Tag, typename Storage>
struct StoredAs<zent::utp::TypedEnum<Tag, Storage>> {
  using type = Storage;
};

// Depends on T so that the static_assert fails only when its branch is instantiated, not while the
// template is merely parsed.
template <typename T>
inline constexpr bool alwaysFalse = false;

} // namespace detail

// The id of entry `index` of a family that starts at `first`, `step` apart, in 16 bits.
constexpr unsigned short indexedId(unsigned short first, unsigned short step, unsigned char index) {
  // Computed as int and then cut to 16 bits: first 0x0100, step 0x10 and index 2 give 0x0120,
  // while a sum of 0x10005 becomes 0x0005. The index counts from 0.
  return static_cast<unsigned short>(first + step * index);
}

// T appears only in the return type, so callers have to name it.
template <typename T>
T readParameter(const ParameterGroup& group, unsigned short id) {
  using S = typename detail::StoredAs<T>::type;
  // Needs no initial value, as the one branch that is compiled assigns it.
  S value;
  // The types have to match exactly, without conversions. Plain char equals neither signed nor
  // unsigned char and ends at the static_assert.
  if constexpr (std::is_same_v<S, bool>) value = group.getBoolValue(id);
  else if constexpr (std::is_same_v<S, unsigned char>) value = group.getUbyteValue(id);
  else if constexpr (std::is_same_v<S, signed char>) value = group.getSbyteValue(id);
  else if constexpr (std::is_same_v<S, unsigned short>) value = group.getUshortValue(id);
  else if constexpr (std::is_same_v<S, short>) value = group.getSshortValue(id);
  else if constexpr (std::is_same_v<S, uint32_t>) value = group.getUlongValue(id);
  else if constexpr (std::is_same_v<S, int32_t>) value = group.getSlongValue(id);
  else if constexpr (std::is_same_v<S, uint64_t>) value = group.getUlonglongValue(id);
  else if constexpr (std::is_same_v<S, int64_t>) value = group.getSlonglongValue(id);
  else if constexpr (std::is_same_v<S, float>) value = group.getFloatValue(id);
  else if constexpr (std::is_same_v<S, double>) value = group.getDoubleValue(id);
  else static_assert(detail::alwaysFalse<T>, "no parameter type holds this value type");
  // Turns the number back into an enumeration or TypedEnum; plain numbers pass unchanged.
  return T(value);
}

// T is deduced from the argument, so its declared type decides the call: a bare literal 5 is an
// int and would go to setSlongValue.
template <typename T>
unsigned short writeParameter(ParameterGroup& group, unsigned short id, T value) {
  using S = typename detail::StoredAs<T>::type;
  S stored;
  // A scoped enumeration does not convert by itself and needs the cast, and a class gives its
  // number through getValue(). if constexpr drops the branches that would not compile for T.
  if constexpr (std::is_enum_v<T>) stored = static_cast<S>(value);
  else if constexpr (std::is_class_v<T>) stored = value.getValue();
  else stored = value;
  if constexpr (std::is_same_v<S, bool>) return group.setBoolValue(id, stored);
  else if constexpr (std::is_same_v<S, unsigned char>) return group.setUbyteValue(id, stored);
  else if constexpr (std::is_same_v<S, signed char>) return group.setSbyteValue(id, stored);
  else if constexpr (std::is_same_v<S, unsigned short>) return group.setUshortValue(id, stored);
  else if constexpr (std::is_same_v<S, short>) return group.setSshortValue(id, stored);
  else if constexpr (std::is_same_v<S, uint32_t>) return group.setUlongValue(id, stored);
  else if constexpr (std::is_same_v<S, int32_t>) return group.setSlongValue(id, stored);
  else if constexpr (std::is_same_v<S, uint64_t>) return group.setUlonglongValue(id, stored);
  else if constexpr (std::is_same_v<S, int64_t>) return group.setSlonglongValue(id, stored);
  else if constexpr (std::is_same_v<S, float>) return group.setFloatValue(id, stored);
  else if constexpr (std::is_same_v<S, double>) return group.setDoubleValue(id, stored);
  else static_assert(detail::alwaysFalse<T>, "no parameter type holds this value type");
}

// Strings (signed) and byte arrays (unsigned) move whole: the caller's array has exactly the
// parameter's count.
template <typename Element, std::size_t N>
unsigned short readParameterArray(const ParameterGroup& group, unsigned short id, Element (&value)[N]) {
  // N is not passed on as an argument, so the array length in the accessor's signature is what has
  // to match the count.
  if constexpr (std::is_same_v<Element, signed char>) return group.getSbyteArray(id, value);
  else if constexpr (std::is_same_v<Element, unsigned char>) return group.getUbyteArray(id, value);
  else static_assert(detail::alwaysFalse<Element>, "arrays of the groups hold bytes");
}
// The const stands outside Element, so a const signed char array still deduces signed char and
// passes the comparison.
template <typename Element, std::size_t N>
unsigned short writeParameterArray(ParameterGroup& group, unsigned short id, const Element (&value)[N]) {
  if constexpr (std::is_same_v<Element, signed char>) return group.setSbyteArray(id, value);
  else if constexpr (std::is_same_v<Element, unsigned char>) return group.setUbyteArray(id, value);
  else static_assert(detail::alwaysFalse<Element>, "arrays of the groups hold bytes");
}

} // namespace zent::configuration
